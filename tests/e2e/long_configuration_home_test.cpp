// SPDX-License-Identifier: GPL-2.0-or-later
// A configuration home of any length the system takes, however deep its
// folders: the run log and the service profile are still found there.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <set>
#include <string>

#include "hostile.h"
#include "log_text.h"

namespace {

class LongConfigurationHome : public Hostile,
			      public ::testing::WithParamInterface<size_t> {
};

TEST_P(LongConfigurationHome, HasItsLogAndItsProfile)
{
	// Folders of 200 characters each, to the length asked for.
	std::string longHome = root;
	while (longHome.size() + 201 <= GetParam())
		longHome += "/" + std::string(200, 'h');
	longHome += "/" + std::string(GetParam() - longHome.size() - 1, 'c');
	ASSERT_EQ(longHome.size(), GetParam());
	ASSERT_TRUE(CreateFolders(longHome + "/zandor/basic"));
	std::ofstream(longHome + "/zandor/basic/service.json")
		<< R"({"type": "lumaro_test_service"})";

	const RunOutcome outcome = home.RunAndClose(
		home.Spec({{"XDG_CONFIG_HOME", longHome.c_str()}}));
	EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
	EXPECT_EQ(outcome.output.find("error!"), std::string::npos)
		<< outcome.output;
	const std::string longLogs = longHome + "/zandor/lumaro_logs/";
	const std::set<std::string> names = RunLogNamesIn(longLogs);
	ASSERT_EQ(names.size(), 1u);
	RunOutcome logged = outcome;
	logged.logName = *names.begin();
	logged.log = ReadWholeFile(longLogs + logged.logName);
	ExpectCompleteLog(logged, 0);
	EXPECT_NE(logged.log.find("service.json loaded: type lumaro_test_service"),
		  std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongConfigurationHome,
			 ::testing::Values(486, 492, 600, 1500, 3000));

} // namespace
