// SPDX-License-Identifier: GPL-2.0-or-later
// A real window manager (openbox) for the whole-program tier, and what a
// user asks of it: close, minimize, restore.
#pragma once

#include <X11/Xlib.h>
#include <string>

#include "lumaro_process.h"

// openbox on an X server of the test's own, until the test ends.
class WindowManager {
public:
	// Starts it and waits until it runs; false when it does not.
	bool Start(const std::string &displayName, Display *display);
	~WindowManager();

private:
	LumaroRun manager;
};

// Asks the window manager to close the window, as its close button or a
// pager does (_NET_CLOSE_WINDOW); the manager then asks the window.
void CloseThroughTheManager(Display *display, Window window);

// Minimizes the window as a user does (ICCCM's iconify request to the
// manager), and restores it as a pager or task bar does
// (_NET_ACTIVE_WINDOW).
void MinimizeThroughTheManager(Display *display, Window window);
void RestoreThroughTheManager(Display *display, Window window);

// Waits until the window is viewable (or, for viewable false, until it is
// not); true when that happens within timeoutSeconds.
bool WaitUntilViewable(Display *display, Window window, bool viewable,
		       double timeoutSeconds);
