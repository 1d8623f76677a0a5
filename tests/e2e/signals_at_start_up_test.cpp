// SPDX-License-Identifier: GPL-2.0-or-later
// Termination requests (SIGINT, SIGTERM, SIGHUP) at any moment of start-up,
// from the moment lumaro begins to watch for them: a user who changes their
// mind, or a session that ends. Each ends the run in order with exit code 0,
// and standard error and the log, once there is one, name the signal.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hostile.h"
#include "log_text.h"

namespace {

struct SignalCase {
	int signalNumber;
	const char *name;
	int delayMilliseconds; // after lumaro has begun to watch for them
};

class SignalsAtStartUp : public Hostile,
			 public ::testing::WithParamInterface<SignalCase> {
};

TEST_P(SignalsAtStartUp, EndInOrderWithZero)
{
	const SignalCase &c = GetParam();
	LumaroRun run = home.Start(home.Spec());
	ASSERT_TRUE(WaitForTerminationHandlers(run.pid, 30));
	std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMilliseconds));
	kill(run.pid, c.signalNumber);
	const RunOutcome outcome = home.Finish(run);

	EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
	const std::string named = std::string("lumaro: stopping on ") + c.name;
	EXPECT_EQ(CountOccurrences(outcome.output, named), 1) << outcome.output;
	// The very first moments come before the run log exists.
	if (!outcome.logName.empty()) {
		EXPECT_EQ(CountOccurrences(outcome.log, named), 1) << outcome.log;
		ExpectCompleteLog(outcome, 0);
	}
}

std::vector<SignalCase> SignalCases()
{
	std::vector<SignalCase> cases;
	const std::pair<int, const char *> kinds[] = {
		{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
	for (const auto &[number, name] : kinds)
		for (int delay : {0, 20, 80, 200, 400, 700, 1200, 2000})
			cases.push_back({number, name, delay});
	return cases;
}

INSTANTIATE_TEST_SUITE_P(
	Moments, SignalsAtStartUp, ::testing::ValuesIn(SignalCases()),
	[](const ::testing::TestParamInfo<SignalCase> &info) {
		return std::string(info.param.name) + "_after_" +
		       std::to_string(info.param.delayMilliseconds) + "ms";
	});

} // namespace
