// SPDX-License-Identifier: GPL-2.0-or-later
// Many runs in one log folder at once, as when a user starts lumaro again and
// again: each start prunes the folder, and none may lose its log to another's
// pruning. Once they have ended, the next run brings the folder back to ten.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "earlier_run_logs.h"
#include "hostile.h"
#include "log_text.h"

namespace {

TEST_F(Hostile, ManyRunsInOneFolderEachKeepTheirWholeLog)
{
	const std::vector<std::string> earlier =
		AddEarlierLogs(logs, "UTC", 1433858587, 10);
	const int kRuns = 12;
	std::vector<LumaroRun> runs;
	for (int i = 0; i < kRuns; ++i) {
		StartSpec spec = home.Spec();
		spec.outputPath = root + "/output-" + std::to_string(i) + ".txt";
		runs.push_back(home.Start(spec));
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
	}
	// All of them are running before any ends.
	std::vector<Window> windows;
	for (LumaroRun &run : runs) {
		windows.push_back(WaitForTopLevelWindow(display, run.pid, 120));
		EXPECT_NE(windows.back(), 0u) << ReadWholeFile(run.outputPath);
	}
	for (size_t i = 0; i < runs.size(); ++i) {
		if (windows[i])
			SendCloseRequest(display, windows[i]);
		else
			kill(runs[i].pid, SIGTERM);
	}
	for (LumaroRun &run : runs)
		EXPECT_EQ(WaitForExit(run, 120), 0) << ReadWholeFile(run.outputPath);

	// Each start deleted one finished log while there were more than ten;
	// the logs of runs still going were never candidates.
	int complete = 0;
	for (const std::string &name : RunLogNamesIn(logs)) {
		const std::string log = ReadWholeFile(logs + name);
		EXPECT_EQ(std::count(earlier.begin(), earlier.end(), name), 0)
			<< name;
		if (log.find("lumaro: exiting with code 0\n") != std::string::npos)
			++complete;
		EXPECT_EQ(FirstMalformedLine(log), "") << name;
	}
	EXPECT_EQ(complete, kRuns);
	EXPECT_EQ(RunLogNamesIn(logs).size(), size_t(kRuns));

	// Once they have all ended, the next run brings the folder back to
	// ten: its own log and the nine newest.
	const RunOutcome next = home.RunAndClose();
	EXPECT_EQ(next.exitCode, 0) << next.output;
	ExpectCompleteLog(next, 0);
	const std::set<std::string> kept = RunLogNamesIn(logs);
	EXPECT_EQ(kept.size(), 10u);
	EXPECT_EQ(kept.count(next.logName), 1u);
}

} // namespace
