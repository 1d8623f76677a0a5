// SPDX-License-Identifier: GPL-2.0-or-later
#include "stop_deadline.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "failure.h"
#include "platform.h"

namespace {

int allowedSeconds = 0;

// Runs on its own thread for the rest of the process.
void EndStuckStop(void *)
{
	WaitForTerminationRequest();
	std::this_thread::sleep_for(std::chrono::seconds(allowedSeconds));
	// The run ended in order and logged its exit: the process's own ending
	// has a limit of its own (LimitTheExit), and nothing more to say.
	if (ExitLogged())
		return;
	const std::string what =
		std::string("stopping on ") + TerminationRequestName() +
		" took more than " + std::to_string(allowedSeconds) +
		" seconds (the display server may not answer): ending at once";
	EndAtOnce(what.c_str(), 0);
}

struct ExitLimit {
	int seconds;
	int code;
};
ExitLimit exitLimit = {0, 0};

// The run log has ended: nothing to say, only the code to keep.
void EndStuckExit(void *)
{
	std::this_thread::sleep_for(std::chrono::seconds(exitLimit.seconds));
	std::_Exit(exitLimit.code);
}

} // namespace

bool LimitTheOrderlyStop(int seconds)
{
	allowedSeconds = seconds;
	return StartDetachedThread(EndStuckStop, nullptr);
}

bool LimitTheExit(int seconds, int code)
{
	exitLimit = {seconds, code};
	return StartDetachedThread(EndStuckExit, nullptr);
}
