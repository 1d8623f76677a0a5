// SPDX-License-Identifier: GPL-2.0-or-later
// lumaro's command line, handled before anything else: help and version on
// standard output, a bad command line named on standard error, Qt's options
// let through, and none of it touching the configuration folder.
#include <QtGlobal>
#include <cstdio>
#include <obs.h>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <stdio_ext.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "command_line.h"
#include "lumaro_version.h"
#include "process_state.h"
#include "standard_error.h"
#include "test_files.h"

namespace {

// The command line as main gets it, from the arguments after the name.
class Arguments {
public:
	explicit Arguments(const std::vector<std::string> &arguments)
		: texts({"lumaro"})
	{
		texts.insert(texts.end(), arguments.begin(), arguments.end());
		for (std::string &text : texts)
			pointers.push_back(&text[0]);
		pointers.push_back(nullptr);
	}
	int Count() const { return int(texts.size()); }
	char **Vector() { return pointers.data(); }

private:
	std::vector<std::string> texts;
	std::vector<char *> pointers;
};

// A configuration home that must stay empty, and no display at all.
class EmptyHome : public ::testing::Test {
protected:
	void SetUp() override
	{
		home = MakeTempDir();
		ASSERT_FALSE(home.empty());
		setenv("HOME", home.c_str(), 1);
		for (const char *name : {"XDG_CONFIG_HOME", "DISPLAY",
					 "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
			unsetenv(name);
	}
	void TearDown() override
	{
		// No configuration folder, no run log, nothing else.
		EXPECT_TRUE(std::filesystem::is_empty(home));
		RemoveTree(home);
	}

	SavedEnvironment environment{{"HOME", "XDG_CONFIG_HOME", "DISPLAY",
				      "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}};
	std::string home;
};

struct CommandLineCase {
	const char *description;
	std::vector<std::string> arguments;
	std::optional<int> exitCode; // none: lumaro runs
	std::string output; // the whole standard output
	std::string error;  // the whole standard error
};

// GoogleTest names a failing case by its description.
void PrintTo(const CommandLineCase &c, std::ostream *out)
{
	*out << c.description;
}

class CommandLine : public EmptyHome,
		    public ::testing::WithParamInterface<CommandLineCase> {
};

TEST_P(CommandLine, AnswersWithoutADisplayAndTouchesNothing)
{
	const CommandLineCase &c = GetParam();
	Arguments arguments(c.arguments);
	ScopedStandardOutput output;
	ScopedStandardError error;
	const std::optional<int> exitCode =
		HandleCommandLine(arguments.Count(), arguments.Vector());
	const std::string errorText = error.Finish();
	const std::string outputText = output.Finish();

	EXPECT_EQ(exitCode, c.exitCode);
	EXPECT_EQ(outputText, c.output);
	EXPECT_EQ(errorText, c.error);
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
	"passed on to Qt.\n"
	"\n"
	"Each run writes a log into zandor/lumaro_logs/ in the configuration\n"
	"directory ($XDG_CONFIG_HOME, else ~/.config); the ten newest stay.\n"
	"zandor is the configuration folder lumaro shares with its sibling\n"
	"studio application, whose streaming service profile\n"
	"(zandor/basic/service.json) it reads and never writes.\n";

// The version, and what a bug report needs beside it: the engine and Qt as
// their own libraries tell them, and the system.
const std::string kVersion = "lumaro " LUMARO_VERSION "\n"
			     "engine: libobs " +
			     std::string(obs_get_version_string()) +
			     "\nQt: " + qVersion() + "\nsystem: " + SystemNameAsItSaysIt() +
			     "\n";

// What lumaro says of a bad command line.
std::string Refusal(const std::string &problem)
{
	return "lumaro: " + problem + " Try 'lumaro --help'.\n";
}

INSTANTIATE_TEST_SUITE_P(
	Table, CommandLine,
	::testing::Values(
		CommandLineCase{"help", {"--help"}, 0, kHelp, ""},
		CommandLineCase{"short help", {"-h"}, 0, kHelp, ""},
		CommandLineCase{"version", {"--version"}, 0, kVersion, ""},
		CommandLineCase{"short version", {"-v"}, 0, kVersion, ""},
		CommandLineCase{"version beside Qt's options",
				{"-display", ":99", "-platform", "xcb",
				 "--version"},
				0, kVersion, ""},
		CommandLineCase{"unknown long option", {"--frob"}, 2, "",
				Refusal("unknown option '--frob'.")},
		CommandLineCase{"unknown option with a value", {"--frob=3"},
				2, "", Refusal("unknown option '--frob=3'.")},
		CommandLineCase{"unknown short option", {"-x"}, 2, "",
				Refusal("unknown option '-x'.")},
		CommandLineCase{"unknown option before help",
				{"--frob", "--help"}, 2, "",
				Refusal("unknown option '--frob'.")},
		CommandLineCase{"an argument", {"file.json"}, 2, "",
				Refusal("unexpected argument 'file.json'.")},
		CommandLineCase{"Qt's option without its value", {"-display"},
				2, "",
				Refusal("missing value after '-display'.")},
		CommandLineCase{"nothing", {}, std::nullopt, "", ""},
		CommandLineCase{"Qt's options alone",
				{"-display", ":99", "--platform", "xcb",
				 "-sync"},
				std::nullopt, "", ""}),
	[](const ::testing::TestParamInfo<CommandLineCase> &info) {
		return TestName(info.param.description);
	});

// `lumaro --help >/dev/full`: the answer never arrived, so success would lie.
class AnswerToAFullDevice : public EmptyHome,
			    public ::testing::WithParamInterface<const char *> {
};

TEST_P(AnswerToAFullDevice, FailsAndSaysWhy)
{
	Arguments arguments({GetParam()});
	const int full = open("/dev/full", O_WRONLY);
	ASSERT_GE(full, 0);
	ScopedStandardError error;
	RedirectedStream output(STDOUT_FILENO, full);
	const std::optional<int> exitCode =
		HandleCommandLine(arguments.Count(), arguments.Vector());
	// What stdio could not write must not come out once standard output
	// is back.
	__fpurge(stdout);
	clearerr(stdout);
	output.Finish();
	close(full);

	EXPECT_EQ(exitCode, 1);
	EXPECT_EQ(error.Finish(),
		  "lumaro: cannot write to standard output: No space left on "
		  "device\n");
}

INSTANTIATE_TEST_SUITE_P(
	Options, AnswerToAFullDevice, ::testing::Values("--help", "--version"),
	[](const ::testing::TestParamInfo<const char *> &info) {
		return TestName(info.param);
	});

} // namespace
