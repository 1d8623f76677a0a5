// SPDX-License-Identifier: GPL-2.0-or-later
// The display server going away while lumaro runs: Qt's connection handling
// then calls exit(), whose handlers tear down the GL libraries under the
// engine's running threads; an X call of the engine ends in Xlib's exit();
// an engine thread may crash on the dead connection. Each becomes one call of
// the caller's LostDisplayHandler, at once.
#pragma once

#include <QtGlobal>

#include "display_session.h"

// The reason given when the connection is lost.
extern const char *const kLostDisplayConnection;

// From now on an X I/O error on any Xlib connection of the process ends the
// run through onLost. Call before the first Xlib call; later calls only
// change the handler.
void EndOnXInputOutputError(LostDisplayHandler onLost);

// Watches the connections from BindEngineToQtDisplay: a hang-up, an exit()
// or a Qt warning while one is broken, or a crash on a dead connection, ends
// the run through onLost. Qt's messages go on to passOn (the handler main
// installed): this puts its own handler in front of it. Call once, after the
// QApplication exists.
void WatchDisplayConnections(const DisplayConnections &connections,
			     LostDisplayHandler onLost, QtMessageHandler passOn);
