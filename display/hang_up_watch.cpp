// SPDX-License-Identifier: GPL-2.0-or-later
#include "hang_up_watch.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include "lost_display.h"

namespace {

int watchedFd = -1;
LostDisplayHandler endRun = nullptr;
struct sigaction crashHandlerBefore;

enum class Connection { Open, HungUp, Closed };

// Asks for no events: poll() then reports only a hang-up, an error or a
// descriptor closed by its owner, and never takes anything the connection's
// readers are waiting for.
Connection Watch(int timeoutMilliseconds)
{
	pollfd connection = {watchedFd, 0, 0};
	if (poll(&connection, 1, timeoutMilliseconds) != 1)
		return Connection::Open; // timed out or interrupted
	if (connection.revents & POLLNVAL)
		return Connection::Closed;
	return Connection::HungUp;
}

// Runs on the watch's own thread until the connection hangs up, or until its
// owner closes it in an orderly end (Qt's Wayland connection goes with the
// QApplication).
void *WaitForHangUp(void *)
{
	for (;;) {
		switch (Watch(-1)) {
		case Connection::Open:
			continue;
		case Connection::Closed:
			return nullptr;
		case Connection::HungUp:
			endRun(kLostDisplayConnection);
		}
	}
}

// Called by the kernel on the thread that faulted. Only async-signal-safe
// calls: poll() and pause(). A connection that hangs up (now, or within a
// moment: the server closes its clients one by one) explains the fault, and
// the watch thread is ending the process; otherwise the handler before ours
// gets the fault when it recurs.
void WaitOutCrashOnDeadConnection(int, siginfo_t *, void *)
{
	if (Watch(500) == Connection::HungUp) {
		for (;;)
			pause();
	}
	sigaction(SIGSEGV, &crashHandlerBefore, nullptr);
}

} // namespace

void EndOnHangUp(int fd, LostDisplayHandler onLost)
{
	if (watchedFd >= 0 || fd < 0)
		return;
	watchedFd = fd;
	endRun = onLost;
	// Without the thread (no thread can be made), the other watches of the
	// connection still see a hang-up, only later.
	pthread_t thread;
	if (pthread_create(&thread, nullptr, WaitForHangUp, nullptr) == 0)
		pthread_detach(thread);

	struct sigaction action = {};
	action.sa_sigaction = WaitOutCrashOnDeadConnection;
	action.sa_flags = SA_SIGINFO;
	sigemptyset(&action.sa_mask);
	sigaction(SIGSEGV, &action, &crashHandlerBefore);
}
