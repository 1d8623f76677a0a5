// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up of the real lumaro: the log folder, its two failure messages and
// the streaming service, each run ending with the window closed as a user does.
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "run_once.h"

namespace {

// Starts the program once for each case in a temporary folder of the test's own and judges it by
// its exit code, whether its window showed, and the text it printed. StartupEndToEnd owns the
// folder and the Run helper that the tests go through. UnresolvableDirectory varies the
// environment by parameter, while ServiceEndToEnd first writes a service profile below the folder
// and then reads the lines that a test module prints.
bool IsDirectory(const std::string &path)
{
	struct stat info;
	return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

class StartupEndToEnd : public ::testing::Test {
protected:
	void SetUp() override
	{
		// A fatal failure here keeps the test body from running, so no path is built on an empty
		// root: "/fresh/config" would lie at the top of the file system.
		root = MakeTempDir();
		ASSERT_FALSE(root.empty());
	}
	void TearDown() override { RemoveTree(root); }
	RunResult Run(const EnvChanges &env, const std::string &cwd = "")
	{
		return RunLumaroOnce(env, root + "/output.txt", cwd);
	}
	std::string root;
};

// The inner quotes are part of the printed text. The tests count this string and also use it as
// the start of a longer match, so it has no line break at its end.
const char *const kGetConfigPathMessage =
	"\"GetConfigPath:\" zandor/lumaro_logs/ error!";
const char *const kMkdirMessage = "\"do_mkdir:\" zandor/lumaro_logs/ error!";

TEST_F(StartupEndToEnd, CreatesTheLogFolderWithItsParents)
{
	// Neither "fresh" nor "config" exists yet, so the run has to make four levels: fresh, config,
	// zandor and lumaro_logs.
	const std::string config = root + "/fresh/config";
	RunResult run = Run({{"XDG_CONFIG_HOME", config.c_str()}});
	EXPECT_TRUE(run.windowShown);
	EXPECT_EQ(run.exitCode, 0);
	EXPECT_TRUE(IsDirectory(config + "/zandor/lumaro_logs"));
	EXPECT_EQ(run.output.find("error!"), std::string::npos) << run.output;
}

// Values for HOME and XDG_CONFIG_HOME. No case may give either one an absolute path, or the
// expected message would not apply.
struct UnresolvableCase {
	const char *home;
	const char *xdg;
};

class UnresolvableDirectory
	: public StartupEndToEnd,
	  public ::testing::WithParamInterface<UnresolvableCase> {
};

TEST_P(UnresolvableDirectory, OneCriticalMessageAndTheWindowStillShows)
{
	RunResult run = Run({{"HOME", GetParam().home},
			     {"XDG_CONFIG_HOME", GetParam().xdg}});
	EXPECT_TRUE(run.windowShown);
	EXPECT_EQ(run.exitCode, 0);
	EXPECT_EQ(CountOccurrences(run.output, kGetConfigPathMessage), 1)
		<< run.output;
	// Followed by why, on the same output.
	EXPECT_NE(run.output.find(std::string(kGetConfigPathMessage) +
				  "\nlumaro: no configuration directory: neither "
				  "XDG_CONFIG_HOME nor HOME is an absolute path\n"),
		  std::string::npos)
		<< run.output;
	// With no directory resolved there is no path to create, so the second message must not follow
	// the first.
	EXPECT_EQ(run.output.find("do_mkdir:"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Environments, UnresolvableDirectory,
			 ::testing::Values(UnresolvableCase{nullptr, nullptr},
					   UnresolvableCase{nullptr, ""},
					   UnresolvableCase{"relative", "also/relative"}));

TEST_F(StartupEndToEnd, UncreatableFolderGivesTheMkdirMessage)
{
	// "zandor" is a file, so no folder can be made under it (even as root).
	const std::string config = root + "/config";
	mkdir(config.c_str(), 0755);
	// The stream is a temporary that closes at the end of this statement, so the file is in place
	// before the program starts.
	std::ofstream(config + "/zandor") << "not a folder";

	RunResult run = Run({{"XDG_CONFIG_HOME", config.c_str()}});
	EXPECT_TRUE(run.windowShown);
	EXPECT_EQ(run.exitCode, 0);
	EXPECT_EQ(CountOccurrences(run.output, kMkdirMessage), 1) << run.output;
	// Followed by the full path and the system's reason.
	EXPECT_NE(run.output.find(std::string(kMkdirMessage) +
				  "\nlumaro: cannot create the log folder " +
				  config + "/zandor/lumaro_logs/: Not a directory\n"),
		  std::string::npos)
		<< run.output;
	EXPECT_EQ(run.output.find("GetConfigPath:"), std::string::npos);
}

class ServiceEndToEnd : public StartupEndToEnd {
protected:
	// Writes profile as service.json and runs the program on it; null writes no file. A test may
	// call this repeatedly: the folders then exist already, the failing mkdir calls change
	// nothing, and opening the stream truncates the previous profile.
	RunResult RunWithProfile(const char *profile)
	{
		const std::string config = root + "/config";
		const std::string basic = config + "/zandor/basic";
		// One call for each level, parents first, because mkdir makes only the last part of a
		// path.
		mkdir(config.c_str(), 0755);
		mkdir((config + "/zandor").c_str(), 0755);
		mkdir(basic.c_str(), 0755);
		if (profile)
			std::ofstream(basic + "/service.json") << profile;
		// Run where the engine finds the test module among its
		// default module locations.
		return Run({{"XDG_CONFIG_HOME", config.c_str()}},
			   LUMARO_MODULE_WORKING_DIRECTORY);
	}
};

TEST_F(ServiceEndToEnd, ProfileReachesTheEngineAndIsReleasedOnceAtExit)
{
	RunResult run = RunWithProfile(
		R"({"type": "lumaro_test_service",
		    "settings": {"server": "rtmp://example/live"},
		    "hotkeys": {"lumaro_test_hotkey": [{"key": "OBS_KEY_F9"}]}})");
	EXPECT_TRUE(run.windowShown);
	EXPECT_EQ(run.exitCode, 0);
	// The settings and hotkeys are expected as compact JSON, without the spaces and line breaks of
	// the profile above. A count of exactly one also catches a service created twice.
	EXPECT_EQ(CountOccurrences(
			  run.output,
			  R"(create type=lumaro_test_service name=default_service settings={"server":"rtmp://example/live"} hotkeys={"lumaro_test_hotkey":[{"key":"OBS_KEY_F9"}]})"),
		  1)
		<< run.output;
	EXPECT_EQ(CountOccurrences(run.output, "lumaro-test-services: destroy "
					       "name=default_service"),
		  1)
		<< run.output;
}

TEST_F(ServiceEndToEnd, EmptyProfileAsksForTheCommonRtmpService)
{
	// Valid JSON without a type: the expected line shows the rtmp_common type with empty settings.
	RunResult run = RunWithProfile("{}");
	EXPECT_EQ(run.exitCode, 0);
	EXPECT_EQ(CountOccurrences(run.output, "create type=rtmp_common "
					       "name=default_service settings={}"),
		  1)
		<< run.output;
	EXPECT_EQ(CountOccurrences(run.output, "lumaro-test-services: destroy"),
		  1);
}

TEST_F(ServiceEndToEnd, BadProfilesStartWithoutServiceOrMessage)
{
	// No file, broken syntax, a type that is not a string, and an unknown type. The null case must
	// stay first: the runs share one folder, and later it would find the file of the case before.
	// The cast gives the list's elements one common type, which a bare nullptr beside string
	// literals would not.
	for (const char *profile :
	     {static_cast<const char *>(nullptr), "{ not json", R"({"type": 1})",
	      R"({"type": "no_such_service"})"}) {
		RunResult run = RunWithProfile(profile);
		const char *shown = profile ? profile : "(no file)";
		EXPECT_TRUE(run.windowShown) << shown << "\n" << run.output;
		EXPECT_EQ(run.exitCode, 0) << shown << "\n" << run.output;
		EXPECT_EQ(run.output.find("lumaro-test-services: create"),
			  std::string::npos)
			<< shown;
		EXPECT_EQ(run.output.find("lumaro-test-services: destroy"),
			  std::string::npos)
			<< shown;
		EXPECT_EQ(run.output.find("error!"), std::string::npos) << shown;
	}
}

} // namespace
