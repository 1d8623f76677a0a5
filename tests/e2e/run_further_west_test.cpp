// SPDX-License-Identifier: GPL-2.0-or-later
// A run further west than the earlier ones (a user who has travelled west):
// log names are local times, so its log has the oldest name of the folder,
// and pruning must still keep it and delete the oldest earlier log instead.
#include <gtest/gtest.h>

#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "earlier_run_logs.h"
#include "hostile.h"
#include "log_text.h"

namespace {

TEST_F(Hostile, ARunFurtherWestKeepsItsOwnLog)
{
	// Earlier runs just now, fourteen hours east of UTC.
	const std::vector<std::string> earlier =
		AddEarlierLogs(logs, "UTC-14", time(nullptr) - 120, 10);
	const RunOutcome outcome = home.RunAndClose(home.Spec({{"TZ", "UTC+12"}}));
	EXPECT_EQ(outcome.exitCode, 0);
	ExpectCompleteLog(outcome, 0);
	const std::set<std::string> names = RunLogNamesIn(logs);
	EXPECT_EQ(names.size(), 10u);
	EXPECT_EQ(names.count(outcome.logName), 1u);
	EXPECT_EQ(names.count(earlier.back()), 0u) << "the oldest earlier log";
}

TEST_F(Hostile, ARunAfterOneFurtherWestKeepsTheWesternLog)
{
	// Nine runs of the last hour in UTC, then one in a zone twelve hours
	// west: its log has the oldest name and is the last one written.
	const std::vector<std::string> earlier =
		AddEarlierLogs(logs, "UTC", time(nullptr) - 600, 9);
	const RunOutcome west = home.RunAndClose(home.Spec({{"TZ", "UTC+12"}}));
	EXPECT_EQ(west.exitCode, 0);
	ASSERT_FALSE(west.logName.empty());
	const RunOutcome utc = home.RunAndClose(home.Spec({{"TZ", "UTC"}}));
	EXPECT_EQ(utc.exitCode, 0);
	const std::set<std::string> names = RunLogNamesIn(logs);
	EXPECT_EQ(names.size(), 10u);
	EXPECT_EQ(names.count(west.logName), 1u) << "the western run's log";
	EXPECT_EQ(names.count(utc.logName), 1u);
	EXPECT_EQ(names.count(earlier.back()), 0u) << "the oldest earlier log";
}

} // namespace
