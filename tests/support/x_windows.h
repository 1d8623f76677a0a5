// SPDX-License-Identifier: GPL-2.0-or-later
// Windows on an X server as a user and a window manager see them: found by
// the process that owns them, closed by a close request, read pixel by pixel.
#pragma once

#include <X11/Xlib.h>
#include <functional>
#include <string>
#include <vector>
#include <sys/types.h>

// Connects to the X server named by $DISPLAY (or name), retrying for a few
// seconds: a busy server can refuse a connection now and then. Null when it
// never takes.
Display *ConnectToXServer(const char *name = nullptr);

// The window's title (WM_NAME), empty when it has none.
std::string WindowName(Display *display, Window window);

using WindowTest = std::function<bool(const XWindowAttributes &)>;

// The process's mapped window on the X server, found by its _NET_WM_PID at
// any depth a window manager's frames give it, looked for at least once and
// waited for up to timeoutSeconds; 0 when it never appears, or at once when
// the process (a child of the test) has ended. With accept, only a window it
// accepts.
Window WaitForTopLevelWindow(Display *display, pid_t pid, double timeoutSeconds,
			     const WindowTest &accept = {});

// The process's mapped windows that accept takes (all when it is empty), as
// WaitForTopLevelWindow finds them, at this moment.
std::vector<Window> TopLevelWindowsOf(Display *display, pid_t pid,
				      const WindowTest &accept = {});

// Asks the window to close the way a window manager does (WM_DELETE_WINDOW).
void SendCloseRequest(Display *display, Window window);

// Waits until every pixel of the window has the colour 0xRRGGBB (black is
// what the engine's display clears to); true when that happens in time.
bool WaitForWindowColour(Display *display, Window window, unsigned long rgb,
			 double timeoutSeconds);

// A rectangle of a window, in its pixels, and the colour 0xRRGGBB it must
// have all over.
struct AreaColour {
	int x, y, width, height;
	unsigned long rgb;
};

// What a width x height window shows when a picture of rgb lies at x, y,
// pictureWidth x pictureHeight in it, letterboxed: the picture two pixels in
// from each of its edges, where rounding cannot reach, and the black bars
// beside it.
std::vector<AreaColour> PictureWithBars(int width, int height, int x, int y,
					int pictureWidth, int pictureHeight,
					unsigned long rgb);

// Waits until each area of the window has its colour; true when that happens
// in time, else *seen (when given) tells of the last pixel found otherwise.
bool WaitForWindowAreas(Display *display, Window window,
			const std::vector<AreaColour> &areas,
			double timeoutSeconds, std::string *seen = nullptr);
