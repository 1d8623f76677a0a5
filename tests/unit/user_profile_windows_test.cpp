// SPDX-License-Identifier: GPL-2.0-or-later
// The run log in the user's own Windows profile, whose folder name is not
// ASCII under Wine (C:\users\李雷): the configuration path resolver, the log
// folder's creation, the run log's creation, writing and line ends, pruning
// beside a log another running process holds, and the folder's listing.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <util/base.h>
#include <util/bmem.h>

#include "child_process_windows.h"
#include "config_path.h"
#include "log_handler.h"
#include "log_line.h"
#include "log_pruning.h"
#include "log_text.h"
#include "platform.h"
#include "run_log.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// The profile folder the Wine prefix was made with (not ASCII), else the
// user's own.
std::string ProfileFolder()
{
	// getenv would give it in the ANSI code page, which cannot hold it.
	const wchar_t *folder = _wgetenv(L"LUMARO_PROFILE_FOLDER");
	if (!folder)
		folder = _wgetenv(L"USERPROFILE");
	return folder ? Utf8(folder) : "";
}

bool ProfileMadeForTheTests()
{
	return _wgetenv(L"LUMARO_PROFILE_FOLDER") != nullptr;
}

bool HasNonAscii(const std::string &text)
{
	for (unsigned char c : text)
		if (c >= 0x80)
			return true;
	return false;
}

// The user's own profile, whatever tests before made of the configuration
// directory.
class UserProfile : public ::testing::Test {
protected:
	void SetUp() override { UseOwnConfigHome(); }
};

TEST_F(UserProfile, ConfigurationDirectoryIsTheRoamingApplicationDataFolder)
{
	const std::string profile = ProfileFolder();
	ASSERT_FALSE(profile.empty());
	if (ProfileMadeForTheTests()) {
		ASSERT_TRUE(HasNonAscii(profile)) << profile;
	}
	// One separator throughout, as a user reads a path there.
	const std::string expected =
		profile + "\\AppData\\Roaming\\zandor\\lumaro_logs\\";

	char *allocated = GetConfigPathAlloc(logDirectoryName);
	ASSERT_NE(allocated, nullptr);
	EXPECT_EQ(std::string(allocated), expected);
	bfree(allocated);
}

void CollectRegularFile(void *context, const char *name, EntryKind kind)
{
	if (kind == EntryKind::RegularFile)
		static_cast<std::set<std::string> *>(context)->insert(name);
}

void KeepMessages(int, const char *, va_list, void *)
{
}

TEST_F(UserProfile, RunLogIsMadeWrittenAndPrunedThere)
{
	char *resolved = GetConfigPathAlloc(logDirectoryName);
	ASSERT_NE(resolved, nullptr);
	const std::string folder = resolved;
	bfree(resolved);
	if (ProfileMadeForTheTests()) {
		ASSERT_TRUE(HasNonAscii(folder)) << folder;
	}
	std::string error;
	ASSERT_TRUE(MakeFolders(folder.c_str(), &error)) << error;
	ASSERT_TRUE(fs::is_directory(fs::u8path(folder)));

	// Ten logs of earlier runs, one of a run still going (the oldest of
	// all, held by another process) and a file of the user's.
	for (int day = 1; day <= 10; ++day) {
		char name[64];
		std::snprintf(name, sizeof(name), "2015-06-%02d 14-03-07.txt", day);
		std::ofstream(fs::u8path(folder + name), std::ios::binary)
			<< "old\r\n";
	}
	std::ofstream(fs::u8path(folder + u8"李雷的笔记.txt")) << "mine";
	const std::string running = "2014-01-01 00-00-00.txt";
	NamedEvent ready(L"ready"), go(L"go");
	ChildRun other = StartChild({L"hold", Wide(folder + running), ready.Name(),
				     go.Name()});
	ASSERT_TRUE(Await(ready.Handle())) << WaitForChild(other) << other.output;

	{
		RunLog runLog;
		SetMaxLogFiles(10);
		OpenRunLog(runLog, logDirectoryName);
		ASSERT_TRUE(runLog.IsOpen());
		EXPECT_EQ(runLog.Path(), folder + currentLogFileName);
		blog(LOG_INFO, u8"第一行\nsecond line");
		blog(LOG_WARNING, "done");
	}
	base_set_log_handler(KeepMessages, nullptr);

	std::set<std::string> names;
	ASSERT_TRUE(ListFolder(folder.c_str(), CollectRegularFile, &names));
	// Ten run logs stay: the two oldest finished ones went, the older one
	// still written stayed.
	const std::set<std::string> expected = {
		currentLogFileName, running, u8"李雷的笔记.txt",
		"2015-06-03 14-03-07.txt",
		"2015-06-04 14-03-07.txt", "2015-06-05 14-03-07.txt",
		"2015-06-06 14-03-07.txt", "2015-06-07 14-03-07.txt",
		"2015-06-08 14-03-07.txt", "2015-06-09 14-03-07.txt",
		"2015-06-10 14-03-07.txt"};
	EXPECT_EQ(names, expected);

	// Windows text files end their lines in CR LF, every one of them.
	const std::string raw = ReadWholeFile(folder + currentLogFileName);
	EXPECT_EQ(std::string(kLogLineEnd), "\r\n");
	size_t lineEnds = 0;
	for (size_t at = raw.find('\n'); at != std::string::npos;
	     at = raw.find('\n', at + 1)) {
		EXPECT_TRUE(at > 0 && raw[at - 1] == '\r') << "bare line feed";
		++lineEnds;
	}
	EXPECT_EQ(lineEnds, 3u) << raw;
	EXPECT_TRUE(std::regex_match(
		LogText(raw),
		std::regex(u8"info: (\\d\\d:\\d\\d:\\d\\d\\.\\d{3}): 第一行\n"
			   u8"\\1: second line\n"
			   u8"warning: \\d\\d:\\d\\d:\\d\\d\\.\\d{3}: done\n")))
		<< raw;

	go.Set();
	EXPECT_EQ(WaitForChild(other), 0) << other.output;
}

} // namespace
