// SPDX-License-Identifier: GPL-2.0-or-later
#include "lost_display.h"

#include <QCoreApplication>
#include <QTimer>
#include <X11/Xlib.h>
#include <atomic>
#include <cstdlib>
#include <poll.h>
#include <wayland-client.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include "platform.h"

const char *const kLostConnectionMessage =
	"the connection to the display server was lost";

namespace {

// Read by callbacks of Xlib and the C library, which take no context, and by
// the watch threads.
std::atomic<LostDisplayHandler> endRun{nullptr};
std::atomic<xcb_connection_t *> watchedXConnection{nullptr};
std::atomic<wl_display *> watchedWaylandDisplay{nullptr};
// False once the session is over.
std::atomic<bool> hangUpsEndTheRun{true};

[[noreturn]] void End()
{
	if (LostDisplayHandler handler = endRun.load())
		handler(kLostConnectionMessage);
	// Only reached without a handler, which the session always gives.
	std::_Exit(1);
}

// The connections whose hang-up ends the run, each with a thread of its own.
constexpr int kMaxWatched = 4;
std::atomic<int> watchedFds[kMaxWatched] = {{-1}, {-1}, {-1}, {-1}};

// Asks for no events: poll() then reports only a hang-up, an error or a
// descriptor closed by its owner, and never takes anything the connection's
// readers are waiting for. Async-signal-safe.
bool AnyHungUp(int timeoutMilliseconds)
{
	pollfd connections[kMaxWatched];
	nfds_t count = 0;
	for (const std::atomic<int> &fd : watchedFds)
		if (fd.load() >= 0)
			connections[count++] = {fd.load(), 0, 0};
	if (count == 0)
		return false;
	if (poll(connections, count, timeoutMilliseconds) <= 0)
		return false;
	for (nfds_t i = 0; i < count; ++i)
		if (connections[i].revents & (POLLHUP | POLLERR))
			return true;
	return false;
}

// Runs on a thread of its own until the connection hangs up, or until its
// owner closes it in an orderly end (Qt's Wayland connection goes with the
// QApplication).
void WaitForHangUp(void *fdAddress)
{
	const auto &slot = *static_cast<std::atomic<int> *>(fdAddress);
	const int fd = slot;
	for (;;) {
		pollfd connection = {fd, 0, 0};
		const int ready = poll(&connection, 1, -1);
		// No longer watched: its number may be another connection's by
		// now.
		if (slot != fd)
			return;
		if (ready != 1)
			continue; // interrupted
		if (connection.revents & POLLNVAL)
			return; // closed by its owner
		if (!hangUpsEndTheRun)
			return;
		End();
	}
}

void EndOnHangUp(int fd)
{
	if (fd < 0)
		return;
	for (std::atomic<int> &slot : watchedFds) {
		int none = -1;
		if (!slot.compare_exchange_strong(none, fd))
			continue;
		// Without the thread (none can be made), the other watches of
		// the connection still see a hang-up, only later.
		StartDetachedThread(WaitForHangUp, &slot);
		return;
	}
}

bool WatchedConnectionBroke(int waitMilliseconds)
{
	if (xcb_connection_t *connection = watchedXConnection.load())
		if (xcb_connection_has_error(connection))
			return true;
	if (wl_display *display = watchedWaylandDisplay.load())
		if (wl_display_get_error(display))
			return true;
	return AnyHungUp(waitMilliseconds);
}

// Called by exit() on the thread that called it, after every handler that
// was registered later. main's own return comes after the QApplication is
// gone (and Qt's connection with it), so only an exit() while it exists (its
// constructor included) is looked at, and only one with a broken connection
// is ours to end.
void EndIfExitingOnBrokenConnection()
{
	if (!QCoreApplication::instance() || !hangUpsEndTheRun)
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

void WatchForLostDisplay(LostDisplayHandler onLost)
{
	endRun = onLost;
	// Before any Xlib call: the engine's threads share its X connections,
	// which Xlib then locks for them.
	XInitThreads();
	XSetIOErrorHandler(EndOnXError);
}

void WatchDisplayFromTheStart(int probeFd)
{
	EndOnHangUp(probeFd);
	std::atexit(EndIfExitingOnBrokenConnection);
}

void WatchDisplayConnections(const DisplayConnections &connections)
{
	// Qt put its own X I/O error handler in place while it started.
	XSetIOErrorHandler(EndOnXError);
	watchedXConnection = connections.qtX;
	watchedWaylandDisplay = connections.qtWayland;
	EndOnHangUp(connections.engineFd);
	// exit() runs the newest handlers first, and the GL driver that the
	// engine loads during start-up registers handlers that free what the
	// engine's threads are still using. So once more when the event loop
	// runs, after start-up: this check then comes before them.
	QTimer::singleShot(0, [] { std::atexit(EndIfExitingOnBrokenConnection); });
}

namespace {

// Whether fd becomes readable within timeoutMilliseconds.
bool Answers(int fd, int timeoutMilliseconds)
{
	pollfd connection = {fd, POLLIN, 0};
	return poll(&connection, 1, timeoutMilliseconds) == 1 &&
	       (connection.revents & POLLIN);
}

} // namespace

bool DisplayServerAnswers(int timeoutMilliseconds)
{
	if (xcb_connection_t *connection = watchedXConnection.load()) {
		// Qt's own connection, which xcb lets any thread use: a
		// request, then its reply looked for without waiting on it.
		const xcb_get_input_focus_cookie_t cookie =
			xcb_get_input_focus(connection);
		xcb_flush(connection);
		for (int waited = 0; waited < timeoutMilliseconds; waited += 10) {
			void *reply = nullptr;
			xcb_generic_error_t *error = nullptr;
			if (xcb_poll_for_reply(connection, cookie.sequence, &reply,
					       &error)) {
				free(reply);
				free(error);
				return true;
			}
			if (xcb_connection_has_error(connection))
				return false;
			poll(nullptr, 0, 10);
		}
		xcb_discard_reply(connection, cookie.sequence);
		return false;
	}
	if (watchedWaylandDisplay.load()) {
		// A connection of its own: Qt's queue is Qt's. The server
		// accepts it even when it does not run; a sync's answer shows
		// that it does.
		wl_display *display = wl_display_connect(nullptr);
		if (!display)
			return false;
		wl_callback *sync = wl_display_sync(display);
		wl_display_flush(display);
		const bool answered = Answers(wl_display_get_fd(display),
					      timeoutMilliseconds);
		wl_callback_destroy(sync);
		wl_display_disconnect(display);
		return answered;
	}
	return true;
}

void StopWatchingConnection(int fd)
{
	for (std::atomic<int> &slot : watchedFds) {
		int watched = fd;
		slot.compare_exchange_strong(watched, -1);
	}
}

void StopWatchingForHangUps()
{
	hangUpsEndTheRun = false;
}

bool WatchedConnectionHungUp(int waitMilliseconds)
{
	return AnyHungUp(waitMilliseconds);
}

const char *DisplayLossIn(QtMsgType type, const QString &message)
{
	// Qt's platform plugins say so right before they end the process
	// (Wayland's with _exit(), which no exit handler sees).
	if (StartsWith(message, "The X11 connection broke") ||
	    StartsWith(message, "The Wayland connection broke"))
		return kLostConnectionMessage;
	if (type == QtDebugMsg || type == QtInfoMsg)
		return nullptr;
	// Qt that cannot connect while it starts: a server that went away
	// since the probe has hung up the probe's connection by now, or does
	// so within a moment.
	const bool connecting = type == QtFatalMsg ||
				StartsWith(message, "could not connect to display") ||
				StartsWith(message, "Failed to create wl_display");
	return WatchedConnectionBroke(connecting ? 1000 : 0)
		       ? kLostConnectionMessage
		       : nullptr;
}

bool DisplayServerGone()
{
	// A hang-up shows at once; the moment covers a failure that raced it.
	return AnyHungUp(50);
}
