// SPDX-License-Identifier: GPL-2.0-or-later
// An engine module that crashes while it loads (a broken or mismatched
// plugin on a user's machine) costs one start, not every start: that run
// says which module and ends with 1, later starts leave it out and say so,
// until its file changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "hostile.h"
#include "log_text.h"

namespace {

TEST_F(Hostile, AModuleThatCrashesWhileLoadingIsLeftOutFromTheNextStartOn)
{
	// Half an hour off any whole hour: the fault's line, written in
	// signal context, must be stamped in the run's own zone too.
	const EnvChanges crash = {{"LUMARO_TEST_CRASH_ON_LOAD", "lumaro-test-crash"},
				  {"TZ", "LMT-5:30"}};
	const RunOutcome crashed = home.RunToItsEnd(home.Spec(crash));
	EXPECT_EQ(crashed.exitCode, 1) << crashed.output;
	EXPECT_EQ(crashed.signal, 0);
	EXPECT_FALSE(crashed.windowShown);
	const std::string faultLine =
		"lumaro: the engine module 'lumaro-test-crash' crashed while "
		"loading (SIGSEGV); the next start leaves it out";
	EXPECT_EQ(CountOccurrences(crashed.output, faultLine + "\n"), 1)
		<< crashed.output;
	const std::vector<std::string> errors =
		LinesStartingWith(crashed.log, "error: ");
	ASSERT_FALSE(errors.empty()) << crashed.log;
	EXPECT_EQ(errors.back().substr(21), faultLine) << crashed.log;
	ExpectCompleteLog(crashed, 1);
	// Within a minute of the line before it, in the same zone.
	const std::vector<std::string> lines = LinesStartingWith(crashed.log, "");
	const std::string &fault = lines[lines.size() - 2];
	const std::string &before = lines[lines.size() - 3];
	auto minuteOf = [](const std::string &line) {
		std::smatch time;
		EXPECT_TRUE(std::regex_search(line, time,
					      std::regex("([0-9]{2}):([0-9]{2}):[0-9]{2}\\.[0-9]{3}: ")))
			<< line;
		return time.empty() ? -1 : std::stoi(time[1]) * 60 + std::stoi(time[2]);
	};
	const int apart = std::abs(minuteOf(fault) - minuteOf(before));
	EXPECT_LE(std::min(apart, 24 * 60 - apart), 1) << before << "\n" << fault;

	const std::string leftOut =
		"lumaro: module 'lumaro-test-crash' left out: an earlier run "
		"ended while it was loading";
	const RunOutcome next = home.RunAndClose(home.Spec(crash));
	EXPECT_TRUE(next.windowShown) << next.output;
	EXPECT_EQ(next.exitCode, 0) << next.output;
	ExpectCompleteLog(next, 0);
	EXPECT_EQ(CountOccurrences(next.log, leftOut), 1) << next.log;

	// Still left out, also for a run that would not crash.
	const RunOutcome third = home.RunAndClose();
	EXPECT_EQ(third.exitCode, 0) << third.output;
	EXPECT_EQ(CountOccurrences(third.log, leftOut), 1) << third.log;

	// A new version of the module is tried again.
	const std::filesystem::path module = LUMARO_CRASHING_MODULE;
	std::filesystem::last_write_time(
		module, std::filesystem::last_write_time(module) +
				std::chrono::seconds(2));
	const RunOutcome updated = home.RunAndClose();
	EXPECT_EQ(updated.exitCode, 0) << updated.output;
	EXPECT_EQ(CountOccurrences(updated.log, leftOut), 0) << updated.log;
}

} // namespace
