// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up of the real lumaro: the log folder, its two failure messages and
// the streaming service, each run ending with the window closed as a user does.
// (The service profile's table of cases runs in-process.)
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "log_text.h"
#include "lumaro_home.h"

namespace {

bool IsDirectory(const std::string &path)
{
	struct stat info;
	return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

class StartupEndToEnd : public ::testing::Test {
protected:
	LumaroHome home;
};

const char *const kGetConfigPathMessage =
	"\"GetConfigPath:\" zandor/lumaro_logs/ error!";
const char *const kMkdirMessage = "\"do_mkdir:\" zandor/lumaro_logs/ error!";

TEST_F(StartupEndToEnd, CreatesTheLogFolderWithItsParentsPrivateToItsUser)
{
	const std::string config = home.root + "/fresh/config";
	// Under the most permissive umask, too.
	const mode_t umaskBefore = umask(0);
	const RunOutcome outcome =
		home.RunAndClose(home.Spec({{"XDG_CONFIG_HOME", config.c_str()}}));
	umask(umaskBefore);
	EXPECT_TRUE(outcome.windowShown);
	EXPECT_EQ(outcome.exitCode, 0);
	EXPECT_TRUE(IsDirectory(config + "/zandor/lumaro_logs"));
	EXPECT_EQ(ModeOf(config + "/zandor"), 0700u);
	EXPECT_EQ(ModeOf(config + "/zandor/lumaro_logs"), 0700u);
	const auto logs = RunLogNamesIn(config + "/zandor/lumaro_logs");
	ASSERT_EQ(logs.size(), 1u);
	EXPECT_EQ(ModeOf(config + "/zandor/lumaro_logs/" + *logs.begin()), 0600u);
	EXPECT_EQ(outcome.output.find("error!"), std::string::npos) << outcome.output;
}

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
	const RunOutcome outcome = home.RunAndClose(home.Spec(
		{{"HOME", GetParam().home}, {"XDG_CONFIG_HOME", GetParam().xdg}}));
	EXPECT_TRUE(outcome.windowShown);
	EXPECT_EQ(outcome.exitCode, 0);
	EXPECT_EQ(CountOccurrences(outcome.output, kGetConfigPathMessage), 1)
		<< outcome.output;
	// Followed by why, on the same output.
	EXPECT_NE(outcome.output.find(std::string(kGetConfigPathMessage) +
				      "\nlumaro: no configuration directory: "
				      "neither XDG_CONFIG_HOME nor HOME is an "
				      "absolute path\n"),
		  std::string::npos)
		<< outcome.output;
	EXPECT_EQ(outcome.output.find("do_mkdir:"), std::string::npos);
	// Without a run log the engine's messages still reach standard error.
	EXPECT_NE(outcome.output.find("audio settings reset:"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Environments, UnresolvableDirectory,
			 ::testing::Values(UnresolvableCase{nullptr, nullptr},
					   UnresolvableCase{nullptr, ""},
					   UnresolvableCase{"relative", "also/relative"}));

TEST_F(StartupEndToEnd, UncreatableFolderGivesTheMkdirMessage)
{
	// "zandor" is a file, so no folder can be made under it (even as root).
	const std::string config = home.root + "/other";
	CreateFolders(config);
	std::ofstream(config + "/zandor") << "not a folder";

	const RunOutcome outcome =
		home.RunAndClose(home.Spec({{"XDG_CONFIG_HOME", config.c_str()}}));
	EXPECT_TRUE(outcome.windowShown);
	EXPECT_EQ(outcome.exitCode, 0);
	EXPECT_EQ(CountOccurrences(outcome.output, kMkdirMessage), 1)
		<< outcome.output;
	// Followed by the full path and the system's reason.
	EXPECT_NE(outcome.output.find(std::string(kMkdirMessage) +
				      "\nlumaro: cannot create the log folder " +
				      config +
				      "/zandor/lumaro_logs/: Not a directory\n"),
		  std::string::npos)
		<< outcome.output;
	EXPECT_EQ(outcome.output.find("GetConfigPath:"), std::string::npos);
}

TEST(ServiceEndToEnd, ProfileReachesTheEngineAndIsReleasedOnceAtExit)
{
	LumaroHome home;
	std::ofstream(home.basic + "service.json")
		<< R"({"type": "lumaro_test_service",
		       "settings": {"server": "rtmp://example/live"},
		       "hotkeys": {"lumaro_test_hotkey": [{"key": "OBS_KEY_F9"}]}})";
	const RunOutcome outcome = home.RunAndClose();
	EXPECT_TRUE(outcome.windowShown);
	EXPECT_EQ(outcome.exitCode, 0);
	EXPECT_EQ(CountOccurrences(
			  outcome.output,
			  R"(create type=lumaro_test_service name=default_service settings={"server":"rtmp://example/live"} hotkeys={"lumaro_test_hotkey":[{"key":"OBS_KEY_F9"}]})"),
		  1)
		<< outcome.output;
	EXPECT_EQ(CountOccurrences(outcome.output, "lumaro-test-services: destroy "
						   "name=default_service"),
		  1)
		<< outcome.output;
}

} // namespace
