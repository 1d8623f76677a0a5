// SPDX-License-Identifier: GPL-2.0-or-later
#include "hang_up_watch.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>

#include "platform.h"

namespace {

constexpr int kMaxWatched = 4;
std::atomic<int> watchedFds[kMaxWatched] = {{-1}, {-1}, {-1}, {-1}};
std::atomic<LostDisplayHandler> endRun{nullptr};
std::atomic<bool> crashHandlerInstalled{false};
struct sigaction crashHandlerBefore;

enum class Connection { Open, HungUp, Closed };

// Asks for no events: poll() then reports only a hang-up, an error or a
// descriptor closed by its owner, and never takes anything the connection's
// readers are waiting for. Async-signal-safe.
Connection Watch(int fd, int timeoutMilliseconds)
{
	pollfd connection = {fd, 0, 0};
	if (poll(&connection, 1, timeoutMilliseconds) != 1)
		return Connection::Open; // timed out or interrupted
	if (connection.revents & POLLNVAL)
		return Connection::Closed;
	return Connection::HungUp;
}

// Whether any watched connection hangs up within the time. Async-signal-safe.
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
	const int fd = *static_cast<std::atomic<int> *>(fdAddress);
	for (;;) {
		switch (Watch(fd, -1)) {
		case Connection::Open:
			continue;
		case Connection::Closed:
			return;
		case Connection::HungUp:
			endRun.load()(kLostDisplayConnection);
		}
	}
}

// Called by the kernel on the thread that faulted. Only async-signal-safe
// calls: poll() and pause(). A connection that hangs up (now, or within a
// moment: the server closes its clients one by one) explains the fault, and
// a watch thread is ending the process; otherwise the handler before ours
// gets the fault when it recurs.
void WaitOutCrashOnDeadConnection(int, siginfo_t *, void *)
{
	if (AnyHungUp(500)) {
		for (;;)
			pause();
	}
	sigaction(SIGSEGV, &crashHandlerBefore, nullptr);
}

} // namespace

void EndOnHangUp(int fd, LostDisplayHandler onLost)
{
	if (fd < 0)
		return;
	endRun = onLost;
	for (std::atomic<int> &slot : watchedFds) {
		int none = -1;
		if (!slot.compare_exchange_strong(none, fd))
			continue;
		// Without the thread (none can be made), the other watches of
		// the connection still see a hang-up, only later.
		StartDetachedThread(WaitForHangUp, &slot);
		break;
	}
	if (crashHandlerInstalled.exchange(true))
		return;
	struct sigaction action = {};
	action.sa_sigaction = WaitOutCrashOnDeadConnection;
	action.sa_flags = SA_SIGINFO;
	sigemptyset(&action.sa_mask);
	sigaction(SIGSEGV, &action, &crashHandlerBefore);
}

bool WatchedConnectionHungUp(int waitMilliseconds)
{
	return AnyHungUp(waitMilliseconds);
}
