// SPDX-License-Identifier: GPL-2.0-or-later
// The run log while the run goes on: each line is in the file as soon as it
// is written, so a run still going, or one killed outright, has its log up
// to that moment; Qt's messages from before the window reach it too.
#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <string>

#include "hostile.h"
#include "log_text.h"

namespace {

TEST_F(Hostile, LinesAreInTheFileWhileTheRunGoesOnAndAfterItIsKilled)
{
	const std::set<std::string> before = RunLogNamesIn(logs);
	LumaroRun run = home.Start(home.Spec());
	ASSERT_NE(WaitForTopLevelWindow(display, run.pid, 60), 0u);
	std::string name;
	for (const std::string &log : RunLogNamesIn(logs))
		if (!before.count(log))
			name = log;
	ASSERT_FALSE(name.empty());
	const std::string running = ReadWholeFile(logs + name);
	EXPECT_NE(running.find(": audio settings reset:\n"), std::string::npos);
	EXPECT_NE(running.find(": \tbuffering type:  dynamically increasing\n"),
		  std::string::npos);

	kill(run.pid, SIGKILL);
	EXPECT_EQ(WaitForExit(run, 30), -1);
	const std::string killed = ReadWholeFile(logs + name);
	EXPECT_EQ(killed.compare(0, running.size(), running), 0);
	EXPECT_EQ(FirstMalformedLine(killed), "");
	// A log without its last line tells of a run that did not end in order.
	EXPECT_EQ(killed.find("lumaro: exiting with code"), std::string::npos);
}

// Qt's messages from before the window, its start-up included, reach the log:
// Qt 5 and Qt 6 both warn of a style that does not exist as the application
// object starts.
TEST_F(Hostile, QtStartUpMessagesReachTheRunLog)
{
	const RunOutcome outcome = home.RunAndClose(
		home.Spec({{"QT_STYLE_OVERRIDE", "lumaro-no-such-style"}}));
	EXPECT_EQ(outcome.exitCode, 0);
	EXPECT_NE(outcome.log.find(": QApplication: invalid style override "
				   "'lumaro-no-such-style' passed, ignoring it."),
		  std::string::npos)
		<< outcome.log.substr(0, 2000);
}

} // namespace
