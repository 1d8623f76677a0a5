// SPDX-License-Identifier: GPL-2.0-or-later
// The real lumaro's command line, with no display at all: help and version on
// standard output, a bad command line named on standard error, and neither
// touching the configuration folder or starting anything.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "lumaro_process.h"
#include "lumaro_version.h"

namespace {

struct CommandLineCase {
	const char *description;
	std::vector<std::string> arguments;
	int exitCode;
	const char *output; // the whole standard output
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
	spec.outputPath = outputs + "/output.txt";
	const std::string errorPath = outputs + "/error.txt";
	const int errorFd = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	spec.errorFd = errorFd;
	LumaroRun run = StartProgram(LUMARO_PROGRAM, spec);
	close(errorFd);

	EXPECT_EQ(WaitForExit(run, 30), c.exitCode);
	EXPECT_EQ(ReadWholeFile(spec.outputPath), c.output);
	EXPECT_EQ(ReadWholeFile(errorPath), c.error);
	// No configuration folder, no run log, nothing else.
	EXPECT_TRUE(std::filesystem::is_empty(home));
	RemoveTree(outputs);
	RemoveTree(home);
}

const char *const kHelp =
	"Usage: lumaro [options]\n"
	"Shows the output of the libobs video engine in a window.\n"
	"\n"
	"Options:\n"
	"  -h, --help     Shows this help and exits.\n"
	"  -v, --version  Shows the version and exits.\n"
	"\n"
	"Qt's own options, such as -platform NAME and -display DISPLAY, are\n"
	"passed on to Qt.\n";

INSTANTIATE_TEST_SUITE_P(
	Table, CommandLine,
	::testing::Values(
		CommandLineCase{"help", {"--help"}, 0, kHelp, ""},
		CommandLineCase{"short help", {"-h"}, 0, kHelp, ""},
		CommandLineCase{"version", {"--version"}, 0,
				"lumaro " LUMARO_VERSION "\n", ""},
		CommandLineCase{"short version", {"-v"}, 0,
				"lumaro " LUMARO_VERSION "\n", ""},
		CommandLineCase{"version beside Qt's options",
				{"-display", ":99", "-platform", "xcb", "--version"},
				0, "lumaro " LUMARO_VERSION "\n", ""},
		CommandLineCase{"unknown long option", {"--frob"}, 2, "",
				"lumaro: unknown option '--frob'. Try 'lumaro --help'.\n"},
		CommandLineCase{"unknown option with a value", {"--frob=3"}, 2, "",
				"lumaro: unknown option '--frob=3'. Try 'lumaro --help'.\n"},
		CommandLineCase{"unknown short option", {"-x"}, 2, "",
				"lumaro: unknown option '-x'. Try 'lumaro --help'.\n"},
		CommandLineCase{"unknown option before help", {"--frob", "--help"}, 2,
				"",
				"lumaro: unknown option '--frob'. Try 'lumaro --help'.\n"},
		CommandLineCase{"an argument", {"file.json"}, 2, "",
				"lumaro: unexpected argument 'file.json'. Try "
				"'lumaro --help'.\n"},
		CommandLineCase{"Qt's option without its value", {"-display"}, 2, "",
				"lumaro: missing value after '-display'. Try "
				"'lumaro --help'.\n"}),
	[](const ::testing::TestParamInfo<CommandLineCase> &info) {
		return TestName(info.param.description);
	});

// `lumaro --help >/dev/full`: the help never arrived, so success would lie.
TEST(CommandLineAnswer, ThatCannotBeWrittenFailsAndSaysWhy)
{
	for (const char *option : {"--help", "--version"}) {
		SCOPED_TRACE(option);
		const std::string home = MakeTempDir();
		const std::string outputs = MakeTempDir();
		const std::string errorPath = outputs + "/error.txt";
		StartSpec spec;
		spec.arguments = {option};
		spec.env = {{"HOME", home.c_str()}, {"XDG_CONFIG_HOME", nullptr},
			    {"DISPLAY", nullptr},    {"WAYLAND_DISPLAY", nullptr}};
		spec.outputPath = "/dev/full";
		const int errorFd =
			open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		spec.errorFd = errorFd;
		LumaroRun run = StartProgram(LUMARO_PROGRAM, spec);
		close(errorFd);

		EXPECT_EQ(WaitForExit(run, 30), 1);
		EXPECT_EQ(ReadWholeFile(errorPath),
			  "lumaro: cannot write to standard output: No space left "
			  "on device\n");
		EXPECT_TRUE(std::filesystem::is_empty(home));
		RemoveTree(outputs);
		RemoveTree(home);
	}
}

} // namespace
