// SPDX-License-Identifier: GPL-2.0-or-later
#include "hang_up_watch.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "failure.h"
#include "lost_display.h"

namespace {

int watchedFd = -1;
struct sigaction crashHandlerBefore;

// Asks for no events: poll() then reports only a hang-up or an error, and
// never takes anything the connection's readers are waiting for.
bool HungUp(int timeoutMilliseconds)
{
	pollfd connection = {watchedFd, 0, 0};
	return poll(&connection, 1, timeoutMilliseconds) == 1 &&
	       (connection.revents & (POLLHUP | POLLERR));
}

// Runs on the watch's own thread for the rest of the process.
void WaitForHangUp()
{
	while (!HungUp(-1)) {
		// poll() returns early only when interrupted.
	}
	EndAtOnce(kLostDisplayConnection);
}

// Called by the kernel on the thread that faulted. Only async-signal-safe
// calls: poll() and pause(). A connection that hangs up (now, or within a
// moment: the server closes its clients one by one) explains the fault, and
// the watch thread is ending the process; otherwise the handler before ours
// gets the fault when it recurs.
void WaitOutCrashOnDeadConnection(int, siginfo_t *, void *)
{
	if (HungUp(500)) {
		for (;;)
			pause();
	}
	sigaction(SIGSEGV, &crashHandlerBefore, nullptr);
}

} // namespace

void EndOnHangUp(int fd)
{
	if (watchedFd >= 0 || fd < 0)
		return;
	watchedFd = fd;
	std::thread(WaitForHangUp).detach();

	struct sigaction action = {};
	action.sa_sigaction = WaitOutCrashOnDeadConnection;
	action.sa_flags = SA_SIGINFO;
	sigemptyset(&action.sa_mask);
	sigaction(SIGSEGV, &action, &crashHandlerBefore);
}
