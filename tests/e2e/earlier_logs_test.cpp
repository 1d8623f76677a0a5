// SPDX-License-Identifier: GPL-2.0-or-later
// Earlier logs, few or many, as a folder holds them after weeks of use or
// after another program's runs: fewer than ten all stay, more come back to
// ten at one start, this run's own log among them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "log_name.h"
#include "log_text.h"
#include "lumaro_home.h"

namespace {

class EarlierLogs : public ::testing::TestWithParam<int> {
protected:
	LumaroHome home;
};

TEST_P(EarlierLogs, FewerThanTenStayMoreComeBackToTen)
{
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	const int count = GetParam();
	std::vector<std::string> earlier; // newest first
	for (int i = 0; i < count; ++i) {
		earlier.push_back(
			MakeTimestampFileName("txt", 1433858587 - 60 * i));
		std::ofstream(home.logs + earlier.back()) << "an earlier run\n";
	}
	const RunOutcome outcome = home.RunAndClose();
	EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
	ExpectCompleteLog(outcome, 0);

	// This run's log and the nine newest earlier ones, or all of them.
	std::set<std::string> kept(earlier.begin(),
				   earlier.begin() + std::min(count, 9));
	kept.insert(outcome.logName);
	EXPECT_EQ(RunLogNamesIn(home.logs), kept);
}

INSTANTIATE_TEST_SUITE_P(Counts, EarlierLogs, ::testing::Values(3, 9, 10, 50));

} // namespace
