// SPDX-License-Identifier: GPL-2.0-or-later
#include "x_windows.h"

#include <algorithm>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <cstdio>
#include <sys/wait.h>

#include "lumaro_process.h"

namespace {

bool WindowPid(Display *display, Window window, pid_t *pid)
{
	*pid = -1;
	Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
	if (pidAtom == None)
		return false;
	Atom type;
	int format;
	unsigned long count, after;
	unsigned char *data = nullptr;
	if (XGetWindowProperty(display, window, pidAtom, 0, 1, False,
			       XA_CARDINAL, &type, &format, &count, &after,
			       &data) != Success ||
	    !data)
		return false;
	bool found = count == 1 && format == 32;
	if (found)
		*pid = static_cast<pid_t>(*reinterpret_cast<long *>(data));
	XFree(data);
	return found;
}
// Adds the process's mapped windows that accept takes, depth levels down
// from parent, to *found in the server's stacking order.
void FindWindowsOfProcess(Display *display, Window parent, pid_t pid,
			  const WindowTest &accept, int depth,
			  std::vector<Window> *found)
{
	Window root, up, *children = nullptr;
	unsigned count = 0;
	if (!XQueryTree(display, parent, &root, &up, &children, &count))
		return;
	for (unsigned i = 0; i < count; ++i) {
		pid_t owner;
		XWindowAttributes attributes;
		if (WindowPid(display, children[i], &owner) && owner == pid &&
		    XGetWindowAttributes(display, children[i], &attributes) &&
		    attributes.map_state == IsViewable &&
		    (!accept || accept(attributes)))
			found->push_back(children[i]);
		else if (depth > 1)
			FindWindowsOfProcess(display, children[i], pid, accept,
					     depth - 1, found);
	}
	XFree(children);
}
// True once the child process pid has ended (it stays to be waited for).
bool HasEnded(pid_t pid)
{
	siginfo_t ended = {};
	return waitid(P_PID, static_cast<id_t>(pid), &ended,
		      WEXITED | WNOHANG | WNOWAIT) == 0 &&
	       ended.si_pid != 0;
}

} // namespace

std::string WindowName(Display *display, Window window)
{
	char *name = nullptr;
	if (!XFetchName(display, window, &name) || !name)
		return std::string();
	std::string text = name;
	XFree(name);
	return text;
}

std::vector<Window> TopLevelWindowsOf(Display *display, pid_t pid,
				      const WindowTest &accept)
{
	// Other programs' windows come and go while the tree is read: a window
	// gone between listing and asking is no error of ours.
	XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
	std::vector<Window> found;
	// Deep enough for a window manager's frame around the window.
	FindWindowsOfProcess(display, DefaultRootWindow(display), pid, accept,
			     3, &found);
	return found;
}

Window WaitForTopLevelWindow(Display *display, pid_t pid, double timeoutSeconds,
			     const WindowTest &accept)
{
	const auto start = TestClock::now();
	for (;;) {
		const std::vector<Window> found =
			TopLevelWindowsOf(display, pid, accept);
		if (!found.empty())
			return found.front();
		if (Expired(start, timeoutSeconds) || HasEnded(pid))
			return 0;
		Pause();
	}
}

void SendCloseRequest(Display *display, Window window)
{
	XEvent event = {};
	event.xclient.type = ClientMessage;
	event.xclient.window = window;
	event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
	event.xclient.format = 32;
	event.xclient.data.l[0] = static_cast<long>(
		XInternAtom(display, "WM_DELETE_WINDOW", False));
	event.xclient.data.l[1] = CurrentTime;
	XSendEvent(display, window, False, NoEventMask, &event);
	XFlush(display);
}

bool WaitForWindowColour(Display *display, Window window, unsigned long rgb,
			 double timeoutSeconds)
{
	XWindowAttributes attributes;
	if (!XGetWindowAttributes(display, window, &attributes))
		return false;
	return WaitForWindowAreas(
		display, window,
		{{0, 0, attributes.width, attributes.height, rgb}}, timeoutSeconds);
}

namespace {

// The first pixel of an area of the image that has another colour, as text
// in the window's pixels (the image starts at left, top of the window);
// empty when every pixel has the area's colour.
std::string OddPixel(XImage *image, const AreaColour &area, int left, int top)
{
	for (int y = area.y; y < area.y + area.height; ++y)
		for (int x = area.x; x < area.x + area.width; ++x) {
			const unsigned long pixel = XGetPixel(image, x, y) & 0xffffff;
			if (pixel == area.rgb)
				continue;
			char text[64];
			snprintf(text, sizeof(text), "%06lx at (%d, %d)", pixel,
				 x + left, y + top);
			return text;
		}
	return std::string();
}

} // namespace

bool WaitForWindowAreas(Display *display, Window window,
			const std::vector<AreaColour> &areas,
			double timeoutSeconds, std::string *seen)
{
	std::string odd = "no picture of the window";
	const auto start = TestClock::now();
	while (!Expired(start, timeoutSeconds)) {
		XWindowAttributes attributes;
		if (!XGetWindowAttributes(display, window, &attributes)) {
			odd = "the window is gone";
			break;
		}
		// X gives a window's pixels only where it lies on the screen, and
		// a window manager may place part of it beyond an edge: what shows
		// is read, as a user would see it.
		int rootX = 0, rootY = 0;
		Window child;
		XTranslateCoordinates(display, window, attributes.root, 0, 0,
				      &rootX, &rootY, &child);
		const int left = std::max(0, -rootX);
		const int top = std::max(0, -rootY);
		const int right = std::min(attributes.width,
					   WidthOfScreen(attributes.screen) - rootX);
		const int bottom = std::min(attributes.height,
					    HeightOfScreen(attributes.screen) - rootY);
		XImage *image = nullptr;
		if (attributes.map_state == IsViewable && right > left &&
		    bottom > top)
			image = XGetImage(display, window, left, top, right - left,
					  bottom - top, AllPlanes, ZPixmap);
		if (!image) {
			char text[160];
			snprintf(text, sizeof(text),
				 "no picture of the %dx%d window at (%d, %d) on a "
				 "%dx%d screen, map state %d",
				 attributes.width, attributes.height, rootX, rootY,
				 WidthOfScreen(attributes.screen),
				 HeightOfScreen(attributes.screen),
				 attributes.map_state);
			odd = text;
		} else {
			odd.clear();
			for (const AreaColour &area : areas) {
				const bool inside =
					area.x >= 0 && area.y >= 0 &&
					area.x + area.width <= attributes.width &&
					area.y + area.height <= attributes.height;
				AreaColour shown = area;
				shown.x = std::max(area.x, left) - left;
				shown.y = std::max(area.y, top) - top;
				shown.width = std::min(area.x + area.width, right) -
					      left - shown.x;
				shown.height = std::min(area.y + area.height, bottom) -
					       top - shown.y;
				if (!inside)
					odd = "an area beyond the window";
				else if (shown.width <= 0 || shown.height <= 0)
					odd = "an area beyond the screen's edge";
				else
					odd = OddPixel(image, shown, left, top);
				if (!odd.empty())
					break;
			}
			XDestroyImage(image);
			if (odd.empty())
				return true;
		}
		Pause();
	}
	if (seen)
		*seen = odd;
	return false;
}

Display *ConnectToXServer(const char *name)
{
	const auto start = TestClock::now();
	for (;;) {
		if (Display *display = XOpenDisplay(name))
			return display;
		if (Expired(start, 10))
			return nullptr;
		Pause();
	}
}

std::vector<AreaColour> PictureWithBars(int width, int height, int x, int y,
					int pictureWidth, int pictureHeight,
					unsigned long rgb)
{
	const int right = x + pictureWidth, bottom = y + pictureHeight;
	std::vector<AreaColour> areas = {
		{x + 2, y + 2, pictureWidth - 4, pictureHeight - 4, rgb}};
	if (y > 0) {
		areas.push_back({0, 0, width, y - 2, 0x000000});
		areas.push_back({0, bottom + 2, width, height - bottom - 2, 0x000000});
	}
	if (x > 0) {
		areas.push_back({0, 0, x - 2, height, 0x000000});
		areas.push_back({right + 2, 0, width - right - 2, height, 0x000000});
	}
	return areas;
}
