// SPDX-License-Identifier: GPL-2.0-or-later
#include "reaping_posix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>

int ReapChild(pid_t child, double seconds, const char *what)
{
	const auto start = std::chrono::steady_clock::now();
	int status = 0;
	// With WNOHANG, waitpid gives 0 while the child still runs; once it has ended, the same call
	// reaps it and fills status.
	while (waitpid(child, &status, WNOHANG) == 0) {
		if (std::chrono::steady_clock::now() - start >
		    std::chrono::duration<double>(seconds)) {
			kill(child, SIGKILL);
			// Blocks until the killed child is reaped, so no zombie stays behind.
			waitpid(child, &status, 0);
			ADD_FAILURE() << what << " did not end within " << seconds
				      << " s and was killed";
			return status;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	return status;
}
