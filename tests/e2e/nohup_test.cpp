// SPDX-License-Identifier: GPL-2.0-or-later
// SIGHUP ignored by the parent, as nohup does: the run outlives its terminal
// and ends with exit code 0 when its window is closed. An ignored SIGHUP of
// the test runner's own is not passed on to lumaro.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>

#include "lumaro_home.h"

namespace {

// The signals the process ignores, from /proc (its "SigIgn" mask).
unsigned long IgnoredSignals(pid_t pid)
{
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	for (std::string line; std::getline(status, line);)
		if (line.rfind("SigIgn:", 0) == 0)
			return std::stoul(line.substr(7), nullptr, 16);
	return 0;
}

TEST(IgnoredHangUp, TheRunGoesOnAndEndsWhenItsWindowIsClosed)
{
	LumaroHome home;
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	StartSpec spec = home.Spec();
	spec.ignoredSignals = {SIGHUP};
	LumaroRun run = home.Start(spec);
	const Window window = WaitForTopLevelWindow(home.display, run.pid, 60);
	ASSERT_NE(window, 0u) << ReadWholeFile(run.outputPath);
	// Still ignored with the window shown: the kernel drops SIGHUP then,
	// and the run cannot but go on.
	ASSERT_NE(IgnoredSignals(run.pid) & (1ul << (SIGHUP - 1)), 0u);
	kill(run.pid, SIGHUP);
	SendCloseRequest(home.display, window);
	const RunOutcome outcome = home.Finish(run);

	EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
	EXPECT_EQ(outcome.signal, 0);
	EXPECT_EQ(outcome.log.find("lumaro: stopping on"), std::string::npos);
	ExpectCompleteLog(outcome, 0);
}

// The test runner itself under nohup: lumaro still starts as from a plain
// shell, and a hang-up ends it in order.
TEST(IgnoredHangUp, NotPassedOnFromTheTestRunner)
{
	LumaroHome home;
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	struct sigaction ignore = {}, before;
	ignore.sa_handler = SIG_IGN;
	sigaction(SIGHUP, &ignore, &before);
	LumaroRun run = home.Start(home.Spec());
	sigaction(SIGHUP, &before, nullptr);
	ASSERT_NE(WaitForTopLevelWindow(home.display, run.pid, 60), 0u)
		<< ReadWholeFile(run.outputPath);
	EXPECT_EQ(IgnoredSignals(run.pid) & (1ul << (SIGHUP - 1)), 0u);
	kill(run.pid, SIGHUP);
	const RunOutcome outcome = home.Finish(run);

	EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
	EXPECT_NE(outcome.log.find("lumaro: stopping on SIGHUP"), std::string::npos)
		<< outcome.log;
	ExpectCompleteLog(outcome, 0);
}

} // namespace
