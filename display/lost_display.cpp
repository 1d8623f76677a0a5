// SPDX-License-Identifier: GPL-2.0-or-later
#include "lost_display.h"

#include <QCoreApplication>
#include <QTimer>
#include <X11/Xlib.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <wayland-client.h>
#include <xcb/xcb.h>

#include "hang_up_watch.h"

const char *const kLostDisplayConnection =
	"the connection to the display server was lost";

namespace {

// Read by callbacks of Xlib, Qt and the C library, which take no context.
std::atomic<LostDisplayHandler> endRun{nullptr};
std::atomic<xcb_connection_t *> watchedXConnection{nullptr};
std::atomic<wl_display *> watchedWaylandDisplay{nullptr};
QtMessageHandler passMessagesOn = nullptr;

[[noreturn]] void End()
{
	if (LostDisplayHandler handler = endRun.load())
		handler(kLostDisplayConnection);
	// Only reached without a handler, which callers always give.
	std::_Exit(1);
}

bool WatchedConnectionBroke()
{
	if (xcb_connection_t *connection = watchedXConnection.load())
		if (xcb_connection_has_error(connection))
			return true;
	if (wl_display *display = watchedWaylandDisplay.load())
		if (wl_display_get_error(display))
			return true;
	return false;
}

// Called by exit() on the thread that called it, after every handler that
// was registered later. main's own return comes after the QApplication is
// gone (and Qt's connection with it), so only an exit() during the run is
// looked at, and only one with Qt's connection broken is ours to end.
void EndIfExitingOnBrokenConnection()
{
	if (!QCoreApplication::instance())
		return;
	if (WatchedConnectionBroke())
		End();
}

// Called by Qt on the thread that logs a message. Qt's platform plugins warn
// right before they end the process on a broken connection (Wayland's with
// _exit(), which no exit handler sees): the message goes on first, then the
// run ends. Any other warning goes on and nothing more.
void EndOnMessageAfterBrokenConnection(QtMsgType type,
				       const QMessageLogContext &context,
				       const QString &message)
{
	if (passMessagesOn)
		passMessagesOn(type, context, message);
	else
		fprintf(stderr, "%s\n",
			qPrintable(qFormatLogMessage(type, context, message)));
	if (type != QtDebugMsg && type != QtInfoMsg && WatchedConnectionBroke())
		End();
}

// Called by Xlib on whichever thread's call found the connection broken;
// Xlib would call exit() after it.
int EndOnXError(Display *)
{
	End();
}

} // namespace

void EndOnXInputOutputError(LostDisplayHandler onLost)
{
	endRun = onLost;
	XSetIOErrorHandler(EndOnXError);
}

void WatchDisplayConnections(const DisplayConnections &connections,
			     LostDisplayHandler onLost, QtMessageHandler passOn)
{
	EndOnXInputOutputError(onLost);
	watchedXConnection = connections.qtX;
	watchedWaylandDisplay = connections.qtWayland;
	passMessagesOn = passOn;
	qInstallMessageHandler(EndOnMessageAfterBrokenConnection);
	EndOnHangUp(connections.engineFd, onLost);

	std::atexit(EndIfExitingOnBrokenConnection);
	// exit() runs the newest handlers first, and the GL driver that the
	// engine loads during start-up registers handlers that free what the
	// engine's threads are still using. So once more when the event loop
	// runs, after start-up: this check then comes before them.
	QTimer::singleShot(0, [] { std::atexit(EndIfExitingOnBrokenConnection); });
}
