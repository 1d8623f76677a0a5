// SPDX-License-Identifier: GPL-2.0-or-later
#include "window_manager.h"

#include <X11/Xatom.h>
#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

bool WindowManager::Start(const std::string &displayName, Display *display)
{
	manager = StartProgram("/usr/bin/openbox", {},
			       {{"DISPLAY", displayName.c_str()}},
			       "/dev/null");
	// Running once it names itself on the root window.
	const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK",
				       False);
	for (int tries = 0; tries < 600; ++tries) {
		Atom type;
		int format;
		unsigned long count, after;
		unsigned char *data = nullptr;
		if (XGetWindowProperty(display, DefaultRootWindow(display),
				       check, 0, 1, False, XA_WINDOW, &type,
				       &format, &count, &after,
				       &data) == Success &&
		    data) {
			XFree(data);
			if (count == 1)
				return true;
		}
		usleep(100 * 1000);
	}
	return false;
}

WindowManager::~WindowManager()
{
	if (manager.pid <= 0)
		return;
	EndProcessGroup(manager.pid, SIGTERM, 30);
}

namespace {

// A request to the window manager about window, as pagers send it: a
// client message to the root window.
void AskTheManager(Display *display, Window window, const char *request,
		   long first, long second)
{
	XEvent event = {};
	event.xclient.type = ClientMessage;
	event.xclient.window = window;
	event.xclient.message_type = XInternAtom(display, request, False);
	event.xclient.format = 32;
	event.xclient.data.l[0] = first;
	event.xclient.data.l[1] = second;
	XSendEvent(display, DefaultRootWindow(display), False,
		   SubstructureRedirectMask | SubstructureNotifyMask, &event);
	XFlush(display);
}

} // namespace

void CloseThroughTheManager(Display *display, Window window)
{
	// From a pager (2), as wmctrl says.
	AskTheManager(display, window, "_NET_CLOSE_WINDOW", CurrentTime, 2);
}

void MinimizeThroughTheManager(Display *display, Window window)
{
	XIconifyWindow(display, window, DefaultScreen(display));
	XFlush(display);
}

void RestoreThroughTheManager(Display *display, Window window)
{
	AskTheManager(display, window, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
}

bool WaitUntilViewable(Display *display, Window window, bool viewable,
		       double timeoutSeconds)
{
	const auto deadline = std::chrono::steady_clock::now() +
			      std::chrono::duration<double>(timeoutSeconds);
	while (std::chrono::steady_clock::now() < deadline) {
		XWindowAttributes attributes;
		if (XGetWindowAttributes(display, window, &attributes) &&
		    (attributes.map_state == IsViewable) == viewable)
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	return false;
}
