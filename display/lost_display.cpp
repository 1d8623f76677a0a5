// SPDX-License-Identifier: GPL-2.0-or-later
#include "lost_display.h"

#include <QCoreApplication>
#include <QTimer>
#include <X11/Xlib.h>
#include <atomic>
#include <cstdlib>
#include <wayland-client.h>
#include <xcb/xcb.h>

#include "hang_up_watch.h"

namespace {

// Read by callbacks of Xlib and the C library, which take no context.
std::atomic<LostDisplayHandler> endRun{nullptr};
std::atomic<xcb_connection_t *> watchedXConnection{nullptr};
std::atomic<wl_display *> watchedWaylandDisplay{nullptr};

[[noreturn]] void End()
{
	if (LostDisplayHandler handler = endRun.load())
		handler(kLostDisplayConnection);
	// Only reached without a handler, which callers always give.
	std::_Exit(1);
}

bool WatchedConnectionBroke(int waitMilliseconds)
{
	if (xcb_connection_t *connection = watchedXConnection.load())
		if (xcb_connection_has_error(connection))
			return true;
	if (wl_display *display = watchedWaylandDisplay.load())
		if (wl_display_get_error(display))
			return true;
	return WatchedConnectionHungUp(waitMilliseconds);
}

// Called by exit() on the thread that called it, after every handler that
// was registered later. main's own return comes after the QApplication is
// gone (and Qt's connection with it), so only an exit() while it exists (its
// constructor included) is looked at, and only one with a broken connection
// is ours to end.
void EndIfExitingOnBrokenConnection()
{
	if (!QCoreApplication::instance())
		return;
	if (WatchedConnectionBroke(500))
		End();
}

// Called by Xlib on whichever thread's call found the connection broken;
// Xlib would call exit() after it.
int EndOnXError(Display *)
{
	End();
}

bool StartsWith(const QString &message, const char *text)
{
	return message.startsWith(QLatin1String(text));
}

} // namespace

void EndOnXInputOutputError(LostDisplayHandler onLost)
{
	endRun = onLost;
	XSetIOErrorHandler(EndOnXError);
}

void WatchDisplayFromTheStart(const DisplayChoice &choice,
			      LostDisplayHandler onLost)
{
	endRun = onLost;
	EndOnHangUp(choice.probeFd, onLost);
	std::atexit(EndIfExitingOnBrokenConnection);
}

void WatchDisplayConnections(const DisplayConnections &connections,
			     LostDisplayHandler onLost)
{
	// Qt put its own X I/O error handler in place while it started.
	EndOnXInputOutputError(onLost);
	watchedXConnection = connections.qtX;
	watchedWaylandDisplay = connections.qtWayland;
	EndOnHangUp(connections.engineFd, onLost);
	// exit() runs the newest handlers first, and the GL driver that the
	// engine loads during start-up registers handlers that free what the
	// engine's threads are still using. So once more when the event loop
	// runs, after start-up: this check then comes before them.
	QTimer::singleShot(0, [] { std::atexit(EndIfExitingOnBrokenConnection); });
}

const char *DisplayLossIn(QtMsgType type, const QString &message)
{
	// Qt's platform plugins say so right before they end the process
	// (Wayland's with _exit(), which no exit handler sees).
	if (StartsWith(message, "The X11 connection broke") ||
	    StartsWith(message, "The Wayland connection broke"))
		return kLostDisplayConnection;
	if (type == QtDebugMsg || type == QtInfoMsg)
		return nullptr;
	// Qt that cannot connect while it starts: a server that went away
	// since the probe has hung up the probe's connection by now, or does
	// so within a moment.
	const bool connecting = type == QtFatalMsg ||
				StartsWith(message, "could not connect to display") ||
				StartsWith(message, "Failed to create wl_display");
	return WatchedConnectionBroke(connecting ? 1000 : 0)
		       ? kLostDisplayConnection
		       : nullptr;
}

bool DisplayServerGone()
{
	// A hang-up shows at once; the moment covers a failure that raced it.
	return WatchedConnectionHungUp(50);
}
