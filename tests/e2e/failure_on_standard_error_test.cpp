// SPDX-License-Identifier: GPL-2.0-or-later
// The stream a failure is told on: standard error, never standard output
// (which a user may pipe elsewhere), with a run log and without one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "log_text.h"
#include "lumaro_home.h"
#include "run_checks.h"

namespace {

struct StreamCase {
	const char *description;
	bool withLog;
};

class FailureOnStandardError : public ::testing::TestWithParam<StreamCase> {
protected:
	LumaroHome home;
};

TEST_P(FailureOnStandardError, NeverOnStandardOutput)
{
	const StreamCase &c = GetParam();
	// No display at all: the failure comes before Qt starts.
	EnvChanges env = {{"DISPLAY", nullptr},
			  {"WAYLAND_DISPLAY", nullptr},
			  {"XDG_SESSION_TYPE", nullptr},
			  {"QT_QPA_PLATFORM", nullptr}};
	if (!c.withLog) {
		// Neither names a configuration directory: both are relative.
		env["XDG_CONFIG_HOME"] = "relative/config";
		env["HOME"] = "relative";
	}
	const std::string errorPath = home.root + "/error.txt";
	const int errorFd =
		open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	ASSERT_GE(errorFd, 0);
	StartSpec spec = home.Spec(env);
	spec.errorFd = errorFd;
	LumaroRun run = home.Start(spec);
	close(errorFd);
	const RunOutcome outcome = home.Finish(run);

	const char *failure = "lumaro: no display server could be reached: "
			      "DISPLAY is not set (set DISPLAY or "
			      "WAYLAND_DISPLAY)";
	EXPECT_EQ(outcome.exitCode, 1);
	EXPECT_EQ(LinesEqualTo(ReadWholeFile(errorPath), failure), 1)
		<< ReadWholeFile(errorPath);
	EXPECT_EQ(outcome.output.find("lumaro: "), std::string::npos)
		<< outcome.output;
	if (c.withLog) {
		EXPECT_EQ(FailureLines(outcome.log),
			  std::vector<std::string>{failure});
		ExpectCompleteLog(outcome, 1);
	} else {
		EXPECT_TRUE(RunLogNamesIn(home.logs).empty());
	}
}

INSTANTIATE_TEST_SUITE_P(
	, FailureOnStandardError,
	::testing::Values(StreamCase{"with a run log", true},
			  StreamCase{"without a run log", false}),
	[](const ::testing::TestParamInfo<StreamCase> &info) {
		return TestName(info.param.description);
	});

} // namespace
