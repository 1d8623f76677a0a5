// SPDX-License-Identifier: GPL-2.0-or-later
// Log file names, their timestamps, pruning and opening the run log, in real
// temporary folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <regex>
#include <memory>
#include <new>
#include <set>
#include <util/base.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "log_handler.h"
#include "log_text.h"
#include "run_log.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// Text that matches itself in a regular expression: paths hold dots, and on
// Windows backslashes.
std::string RegexEscape(const std::string &text)
{
	static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
	return std::regex_replace(text, special, R"(\$&)");
}

struct TimestampCase {
	const char *name;
	uint64_t expected;
};

class LogTimestamps : public ::testing::TestWithParam<TimestampCase> {
};

TEST_P(LogTimestamps, ParseFromTheNameAlone)
{
	EXPECT_EQ(ParseLogTimestamp(GetParam().name), GetParam().expected)
		<< (GetParam().name ? GetParam().name : "(null)");
}

INSTANTIATE_TEST_SUITE_P(
	Table, LogTimestamps,
	::testing::Values(
		TimestampCase{"2015-06-09 14-03-07.txt", 20150609140307u},
		TimestampCase{"2015-6-9 4-3-7.txt", 201569437u},
		TimestampCase{"2015 - 06 - 09 14 - 03 - 07.txt", 20150609140307u},
		TimestampCase{"  2015-06-09\t14-03-07", 20150609140307u},
		TimestampCase{"2015-06-0914-03-07.txt", 0},
		TimestampCase{"2015-06-09 14-03-07.log", 20150609140307u},
		TimestampCase{"2015-06-09 14-03-07 copy.txt", 20150609140307u},
		TimestampCase{"2015-06-09 14-03-07 (2).txt", 20150609140307u},
		TimestampCase{"2015-06-09 14-03.txt", 0},
		TimestampCase{"2015-06-09 14-03-", 0},
		TimestampCase{"2015_06_09 14-03-07.txt", 0},
		TimestampCase{"x2015-06-09 14-03-07.txt", 0},
		TimestampCase{"99999999999-99-99 99-99-99.txt", 0},
		TimestampCase{"1844674407-37-09 55-16-15.txt",
			      18446744073709551615u},
		TimestampCase{"1844674407-37-09 55-16-16.txt", 0},
		TimestampCase{"0000-00-00 00-00-00.txt", 0},
		TimestampCase{"notes.txt", 0}, TimestampCase{"", 0},
		TimestampCase{nullptr, 0}));

struct FileNameCase {
	const char *zone;
	time_t when;
	const char *expected;
};

class LogFileNames : public ::testing::TestWithParam<FileNameCase> {
};

// Day and month differ, and so do minute and second, so that no two fields
// can trade places unseen.
TEST_P(LogFileNames, AreTheLocalTimeInTheFixedForm)
{
	SetTimeZone(GetParam().zone);
	EXPECT_EQ(MakeTimestampFileName("txt", GetParam().when),
		  GetParam().expected);
	EXPECT_TRUE(IsRunLogName(GetParam().expected));
	SetTimeZone(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
	Table, LogFileNames,
	::testing::Values(
		// 2015-06-09 14:03:07 UTC
		FileNameCase{"UTC", 1433858587, "2015-06-09 14-03-07.txt"},
		FileNameCase{"UTC+12", 1433858587, "2015-06-09 02-03-07.txt"},
		FileNameCase{"UTC-11", 1433858587, "2015-06-10 01-03-07.txt"},
		// 1999-12-31 23:59:58 UTC, one second before a new year
		FileNameCase{"UTC", 946684798, "1999-12-31 23-59-58.txt"},
		FileNameCase{"UTC-1", 946684798, "2000-01-01 00-59-58.txt"}));

TEST(LogFileName, NowIsTheCurrentLocalTime)
{
	const time_t before = time(nullptr);
	const std::string name = MakeTimestampFileName("txt");
	const time_t after = time(nullptr);
	EXPECT_TRUE(name == MakeTimestampFileName("txt", before) ||
		    name == MakeTimestampFileName("txt", after))
		<< name;
}

struct NameCase {
	const char *name;
	bool isRunLog;
};

class RunLogNames : public ::testing::TestWithParam<NameCase> {
};

TEST_P(RunLogNames, AreOnlyTheNamesRunsGiveTheirLogs)
{
	EXPECT_EQ(IsRunLogName(GetParam().name), GetParam().isRunLog)
		<< GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
	Table, RunLogNames,
	::testing::Values(
		NameCase{"2015-06-09 14-03-07.txt", true},
		NameCase{"2015-06-09 14-03-07 (2).txt", true},
		NameCase{"2015-06-09 14-03-07 (17).txt", true},
		NameCase{"12015-06-09 14-03-07.txt", true},
		NameCase{"2015-06-09 14-03-07 (0).txt", false},
		NameCase{"2015-06-09 14-03-07 ().txt", false},
		NameCase{"2015-06-09 14-03-07 (2)", false},
		NameCase{"2015-06-09 14-03-07.log", false},
		NameCase{"2015-06-09 14-03-07.txt~", false},
		NameCase{"2015-06-09 14-03-07 copy.txt", false},
		NameCase{"1996-01-01 00-00-00 wedding.mkv", false},
		NameCase{"1995 - 01 - 01   00 - 00 - 00.txt", false},
		NameCase{"2015-6-9 4-3-7.txt", false},
		NameCase{"2015-06-0914-03-07.txt", false},
		NameCase{" 2015-06-09 14-03-07.txt", false},
		NameCase{".2015-06-09 14-03-07.txt", false},
		NameCase{"notes.txt", false}, NameCase{"", false},
		NameCase{nullptr, false}));

// A configuration directory of its own, with the log folder in it.
class LogFolder : public ::testing::Test {
protected:
	void SetUp() override
	{
		home = UseFreshConfigHome(logDirectoryName, &folder);
		SetMaxLogFiles(10);
	}
	void TearDown() override { RemoveTree(home); }

	void AddFile(const std::string &name, const std::string &text = "old")
	{
		std::ofstream(fs::u8path(folder + name), std::ios::binary) << text;
	}
	void AddDatedFiles(int count)
	{
		for (int i = 0; i < count; ++i) {
			char name[64];
			snprintf(name, sizeof(name),
				 "2015-06-%02d 14-03-07.txt", i + 1);
			AddFile(name);
		}
	}
	std::set<std::string> Entries() const
	{
		std::set<std::string> names;
		for (const auto &entry : fs::directory_iterator(fs::u8path(folder)))
			names.insert(entry.path().filename().u8string());
		return names;
	}

	std::string home, folder;
};

struct PruneCase {
	int earlier;
	int remaining;
};

class Pruning : public LogFolder,
		public ::testing::WithParamInterface<PruneCase> {
};

TEST_P(Pruning, OneStartDeletesAtMostTheOldest)
{
	AddDatedFiles(GetParam().earlier);
	AddFile("2016-01-01 00-00-00.txt"); // this run's own, the newest
	currentLogFileName = "2016-01-01 00-00-00.txt";
	PruneOldestLog(logDirectoryName);
	const auto names = Entries();
	EXPECT_EQ(int(names.size()), GetParam().remaining);
	EXPECT_EQ(names.count("2016-01-01 00-00-00.txt"), 1u);
	if (GetParam().earlier + 1 > 10) {
		EXPECT_EQ(names.count("2015-06-01 14-03-07.txt"), 0u);
	}
}

INSTANTIATE_TEST_SUITE_P(Table, Pruning,
			 ::testing::Values(PruneCase{9, 10}, PruneCase{10, 10},
					   PruneCase{15, 15}, PruneCase{0, 1}));

TEST_F(LogFolder, WhatIsNoRunLogIsNeitherCountedNorDeleted)
{
	AddDatedFiles(10);
	const std::set<std::string> foreign = {
		"notes.txt",
		".2000-01-01 00-00-00.txt",
		".hidden",
		"1996-01-01 00-00-00 wedding.mkv",
		"1995 - 01 - 01   00 - 00 - 00.txt",
		"2000-01-01 00-00-00.log",
		"2000-01-01 00-00-00 copy.txt",
		"2000-1-1 0-0-0.txt",
		"99999999999-99-99 99-99-99.txt",
		"1999-01-01 00-00-00.txt",     // a folder
#ifndef _WIN32
		"1999-01-02 00-00-00.txt",     // a link to a file elsewhere
		"1999-01-03 00-00-00.txt",     // a FIFO
#endif
	};
	for (const std::string &name : foreign)
		AddFile(name);
	const std::string elsewhere = home + "/elsewhere.txt";
	std::ofstream(fs::u8path(elsewhere)) << "not ours";
	RemoveTree(folder + "1999-01-01 00-00-00.txt");
	ASSERT_TRUE(fs::create_directory(fs::u8path(folder + "1999-01-01 00-00-00.txt")));
#ifndef _WIN32
	RemoveTree(folder + "1999-01-02 00-00-00.txt");
	ASSERT_EQ(symlink(elsewhere.c_str(),
			  (folder + "1999-01-02 00-00-00.txt").c_str()),
		  0);
	RemoveTree(folder + "1999-01-03 00-00-00.txt");
	ASSERT_EQ(mkfifo((folder + "1999-01-03 00-00-00.txt").c_str(), 0644), 0);
#endif

	currentLogFileName.clear();
	PruneOldestLog(logDirectoryName);
	// Ten run logs are not more than ten: nothing goes.
	EXPECT_EQ(Entries().size(), 10 + foreign.size());

	AddFile("2016-01-01 00-00-00.txt");
	PruneOldestLog(logDirectoryName);
	const auto names = Entries();
	EXPECT_EQ(names.size(), 10 + foreign.size());
	for (const std::string &kept : foreign)
		EXPECT_EQ(names.count(kept), 1u) << kept;
	EXPECT_EQ(names.count("2015-06-01 14-03-07.txt"), 0u);
	EXPECT_EQ(ReadWholeFile(elsewhere), "not ours");
}

TEST_F(LogFolder, OfTwoEqualTimestampsTheFirstListedGoes)
{
	AddDatedFiles(9);
	AddFile("2000-01-01 00-00-00.txt");
	AddFile("2000-01-01 00-00-00 (2).txt");
	std::string firstListed;
	for (const auto &entry : fs::directory_iterator(fs::u8path(folder))) {
		const std::string name = entry.path().filename().u8string();
		if (name.rfind("2000-", 0) == 0) {
			firstListed = name;
			break;
		}
	}
	currentLogFileName.clear();
	PruneOldestLog(logDirectoryName);
	const auto names = Entries();
	EXPECT_EQ(names.size(), 10u);
	EXPECT_EQ(names.count(firstListed), 0u) << firstListed;
}

TEST_F(LogFolder, LargestTimestampIsCountedButNeverChosen)
{
	AddDatedFiles(10);
	AddFile("1844674407-37-09 55-16-15.txt");
	currentLogFileName.clear();
	PruneOldestLog(logDirectoryName);
	const auto names = Entries();
	EXPECT_EQ(names.size(), 10u);
	EXPECT_EQ(names.count("1844674407-37-09 55-16-15.txt"), 1u);
	EXPECT_EQ(names.count("2015-06-01 14-03-07.txt"), 0u);
}

TEST_F(LogFolder, ThisRunsOwnLogStaysEvenWhenItIsTheOldest)
{
	// A run further west than the earlier ones names its log earlier.
	AddDatedFiles(10);
	AddFile("2015-01-01 00-00-00.txt");
	currentLogFileName = "2015-01-01 00-00-00.txt";
	PruneOldestLog(logDirectoryName);
	const auto names = Entries();
	EXPECT_EQ(names.size(), 10u);
	EXPECT_EQ(names.count("2015-01-01 00-00-00.txt"), 1u);
	EXPECT_EQ(names.count("2015-06-01 14-03-07.txt"), 0u);
}

TEST_F(LogFolder, LogsOfRunsStillGoingStay)
{
	AddDatedFiles(10);
	currentLogFileName.clear();
	// The three oldest belong to runs still writing them.
	std::vector<std::unique_ptr<RunLogStream>> running;
	for (const char *name : {"2014-01-01 00-00-00.txt",
				 "2014-01-02 00-00-00.txt",
				 "2014-01-03 00-00-00.txt"}) {
		running.push_back(std::make_unique<RunLogStream>());
		std::string error;
		ASSERT_EQ(running.back()->Create(folder + name, &error),
			  NewFileResult::Created)
			<< error;
	}
	PruneOldestLog(logDirectoryName);
	auto names = Entries();
	EXPECT_EQ(names.size(), 12u);
	EXPECT_EQ(names.count("2014-01-01 00-00-00.txt"), 1u);
	EXPECT_EQ(names.count("2015-06-01 14-03-07.txt"), 0u);

	// Once a run ends, its log is as any other.
	running.front().reset();
	PruneOldestLog(logDirectoryName);
	names = Entries();
	EXPECT_EQ(names.size(), 11u);
	EXPECT_EQ(names.count("2014-01-01 00-00-00.txt"), 0u);
}

TEST_F(LogFolder, MissingFolderIsLeftMissing)
{
	const std::string configDirectory = ConfigPathUnder(home, "");
	RemoveTree(configDirectory);
	PruneOldestLog(logDirectoryName);
	EXPECT_FALSE(fs::exists(fs::u8path(configDirectory)));
}

std::string capturedLog;
void CaptureLog(int level, const char *format, va_list args, void *)
{
	char text[1024];
	vsnprintf(text, sizeof(text), format, args);
	capturedLog += std::to_string(level) + " " + text + "\n";
}

class OpenRunLogTest : public LogFolder {
protected:
	void SetUp() override
	{
		LogFolder::SetUp();
		capturedLog.clear();
		base_set_log_handler(CaptureLog, nullptr);
	}
};

TEST_F(OpenRunLogTest, OpensANewFileInstallsTheHandlerAndPrunes)
{
	AddDatedFiles(10);
	{
		RunLogStream stream;
		OpenRunLog(stream, logDirectoryName);
		ASSERT_TRUE(stream.is_open());
		EXPECT_TRUE(std::regex_match(
			currentLogFileName,
			std::regex(R"(\d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.txt)")))
			<< currentLogFileName;
		blog(LOG_INFO, "into the run log");
	}
	// The stream has ended: this must reach no file and crash nothing.
	blog(LOG_WARNING, "after the end");

	const auto names = Entries();
	EXPECT_EQ(names.size(), 10u);
	EXPECT_EQ(names.count("2015-06-01 14-03-07.txt"), 0u);
	const std::string text = LogText(ReadWholeFile(folder + currentLogFileName));
	EXPECT_NE(text.find(": into the run log\n"), std::string::npos) << text;
	EXPECT_EQ(text.find("after the end"), std::string::npos);
	EXPECT_EQ(capturedLog, "");
	base_set_log_handler(CaptureLog, nullptr);
}

TEST_F(OpenRunLogTest, AnEndedRunLogIsNeverWrittenAgain)
{
	// The run log ends before the process does, while the engine's threads
	// and its handler go on; like main's, its memory stays where it was.
	alignas(RunLogStream) unsigned char memory[sizeof(RunLogStream)];
	auto *stream = new (memory) RunLogStream;
	OpenRunLog(*stream, logDirectoryName);
	ASSERT_TRUE(stream->is_open());
	const std::string path = stream->Path();
	stream->~RunLogStream();
	// A file opened now takes the ended log's descriptor (handle) number.
	const std::string other = folder + "other.txt";
#ifdef _WIN32
	HANDLE file = CreateFileW(fs::u8path(other).wstring().c_str(),
				  FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
				  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
	blog(LOG_WARNING, "after the end");
	CloseHandle(file);
#else
	const int fd = open(other.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
	blog(LOG_WARNING, "after the end");
	close(fd);
#endif
	base_set_log_handler(CaptureLog, nullptr);
	EXPECT_EQ(ReadWholeFile(other), "");
	EXPECT_EQ(ReadWholeFile(path).find("after the end"), std::string::npos);
}

TEST_F(OpenRunLogTest, NeverTakesOverAnEarlierRunsFile)
{
	// Earlier runs of this second and the next already have their files.
	const time_t now = time(nullptr);
	std::set<std::string> earlier;
	for (time_t t : {now, now + 1}) {
		tm local;
		ASSERT_TRUE(LocalTime(t, &local));
		char name[64];
		strftime(name, sizeof(name), "%Y-%m-%d %H-%M-%S.txt", &local);
		AddFile(name, "earlier run\n");
		earlier.insert(name);
	}
	{
		RunLogStream stream;
		OpenRunLog(stream, logDirectoryName);
		ASSERT_TRUE(stream.is_open());
		blog(LOG_INFO, "second run");
	}
	base_set_log_handler(CaptureLog, nullptr);
	EXPECT_EQ(earlier.count(currentLogFileName), 0u);
	EXPECT_TRUE(std::regex_match(currentLogFileName,
				     std::regex(R"(.* \(2\)\.txt)")))
		<< currentLogFileName;
	for (const std::string &name : earlier)
		EXPECT_EQ(ReadWholeFile(folder + name), "earlier run\n");
	EXPECT_NE(ReadWholeFile(folder + currentLogFileName).find("second run"),
		  std::string::npos);
}

TEST_F(OpenRunLogTest, MissingFolderFailsToTheHandlerInPlace)
{
	AddDatedFiles(12);
	const std::string missing = "zandor/not_there/";
	RunLogStream stream;
	OpenRunLog(stream, missing.c_str());
	EXPECT_FALSE(stream.is_open());
	EXPECT_TRUE(stream.fail());
	// The engine's critical line, then the path and the system's reason.
	const std::string zandor = ConfigPathUnder(home, "zandor/");
#ifdef _WIN32
	const std::string reason = SystemErrorText(ERROR_PATH_NOT_FOUND);
#else
	const std::string reason = SystemErrorText(ENOENT);
#endif
	EXPECT_TRUE(std::regex_match(
		capturedLog,
		std::regex("100 Failed to open log file\n"
			   "100 lumaro: cannot create the run log " +
			   RegexEscape(zandor) +
			   R"(not_there/\d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.txt: )" +
			   RegexEscape(reason) + "\n")))
		<< capturedLog;
	EXPECT_EQ(Entries().size(), 12u);
	// The handler in place stays in place.
	blog(LOG_INFO, "still captured");
	EXPECT_NE(capturedLog.find("still captured"), std::string::npos);
}

} // namespace
