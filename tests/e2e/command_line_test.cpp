// SPDX-License-Identifier: GPL-2.0-or-later
// The real lumaro's command line with no display at all, one case per kind of
// answer (the whole table runs in-process): the help on standard output, a
// bad command line named on standard error, an answer that cannot be written;
// none of them touches the configuration folder or starts anything.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "lumaro_process.h"
#include "program_under_test.h"

namespace {

struct CommandLineCase {
	const char *description;
	std::vector<std::string> arguments;
	const char *outputPath; // null: a file of the test's
	int exitCode;
	const char *output; // how standard output begins (empty: it is empty)
	const char *error;  // the whole standard error
};

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {
};

TEST_P(CommandLine, AnswersWithoutADisplayAndTouchesNothing)
{
	const CommandLineCase &c = GetParam();
	const std::string home = MakeTempDir();
	const std::string outputs = MakeTempDir();
	StartSpec spec;
	spec.arguments = c.arguments;
	spec.env = {{"HOME", home.c_str()},       {"XDG_CONFIG_HOME", nullptr},
		    {"DISPLAY", nullptr},          {"WAYLAND_DISPLAY", nullptr},
		    {"QT_QPA_PLATFORM", nullptr}};
	spec.outputPath = c.outputPath ? c.outputPath : outputs + "/output.txt";
	const std::string errorPath = outputs + "/error.txt";
	const int errorFd = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	spec.errorFd = errorFd;
	LumaroRun run = StartProgram(ProgramUnderTest(), spec);
	close(errorFd);

	EXPECT_EQ(WaitForExit(run, 30), c.exitCode);
	if (!c.outputPath) {
		const std::string output = ReadWholeFile(spec.outputPath);
		const std::string begins = c.output;
		EXPECT_EQ(output.substr(0, begins.size()), begins) << output;
		if (begins.empty()) {
			EXPECT_EQ(output, "");
		}
	}
	EXPECT_EQ(ReadWholeFile(errorPath), c.error);
	// No configuration folder, no run log, nothing else.
	EXPECT_TRUE(std::filesystem::is_empty(home));
	RemoveTree(outputs);
	RemoveTree(home);
}

INSTANTIATE_TEST_SUITE_P(
	Kinds, CommandLine,
	::testing::Values(
		CommandLineCase{"help", {"--help"}, nullptr, 0,
				"Usage: lumaro [options]\n", ""},
		CommandLineCase{"unknown option", {"--frob"}, nullptr, 2, "",
				"lumaro: unknown option '--frob'. Try 'lumaro --help'.\n"},
		// The help never arrived, so success would lie.
		CommandLineCase{"help that cannot be written", {"--help"},
				"/dev/full", 1, "",
				"lumaro: cannot write to standard output: No space "
				"left on device\n"}),
	[](const ::testing::TestParamInfo<CommandLineCase> &info) {
		return TestName(info.param.description);
	});

} // namespace
