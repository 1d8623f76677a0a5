// SPDX-License-Identifier: GPL-2.0-or-later
// Termination signals that the parent blocked across exec and sent at once:
// pending from before main, they stop the run as soon as main watches for
// them, with exit code 0 and the signal named, instead of being lost.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "log_text.h"
#include "lumaro_home.h"

namespace {

struct BlockedCase {
	int signalNumber;
	const char *name;
};

class SignalsBlockedAcrossExec
	: public ::testing::TestWithParam<BlockedCase> {
protected:
	LumaroHome home;
};

TEST_P(SignalsBlockedAcrossExec, StopOnTheSignalAsMainBegins)
{
	const BlockedCase &c = GetParam();
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	StartSpec spec = home.Spec();
	spec.blockedSignals = {SIGINT, SIGTERM, SIGHUP};
	LumaroRun run = home.Start(spec);
	kill(run.pid, c.signalNumber);
	// None comes: returns as soon as the run has ended.
	const Window window = WaitForTopLevelWindow(home.display, run.pid, 60);
	EXPECT_EQ(window, 0u) << "it ran on as if no signal had come";
	if (window)
		SendCloseRequest(home.display, window);
	const RunOutcome outcome = home.Finish(run);

	EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
	EXPECT_EQ(outcome.signal, 0);
	const std::string stopping =
		std::string("lumaro: stopping on ") + c.name;
	EXPECT_EQ(CountOccurrences(outcome.output, stopping), 1)
		<< outcome.output;
	EXPECT_EQ(CountOccurrences(outcome.log, stopping), 1) << outcome.log;
	ExpectCompleteLog(outcome, 0);
}

INSTANTIATE_TEST_SUITE_P(
	, SignalsBlockedAcrossExec,
	::testing::Values(BlockedCase{SIGINT, "SIGINT"},
			  BlockedCase{SIGTERM, "SIGTERM"},
			  BlockedCase{SIGHUP, "SIGHUP"}),
	[](const ::testing::TestParamInfo<BlockedCase> &info) {
		return std::string(info.param.name);
	});

} // namespace
