// SPDX-License-Identifier: GPL-2.0-or-later
// The display server going away while lumaro runs: Qt's connection handling
// then calls exit(), whose handlers tear down the GL libraries under the
// engine's running threads, and an X call of the engine ends in Xlib's
// exit(). Either becomes one clear line and exit code 1, at once.
// Qt's message handler is chained: one installed later must pass messages on
// to the one it replaces.
#pragma once

struct xcb_connection_t;
struct wl_display;

// The line said when the connection is lost.
extern const char *const kLostDisplayConnection;

// Watches Qt's X connection and the engine's own: an X I/O error on any Xlib
// connection, or an exit() while Qt's connection is broken, ends at once.
// Call once, after the QApplication exists.
void EndWhenXConnectionBreaks(xcb_connection_t *qtConnection);

// Watches Qt's Wayland connection, which the engine shares: an exit() while
// it is broken ends at once. Call once, after the QApplication exists.
void EndWhenWaylandConnectionBreaks(wl_display *qtDisplay);
