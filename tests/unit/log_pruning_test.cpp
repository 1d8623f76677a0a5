// SPDX-License-Identifier: GPL-2.0-or-later
// Pruning the log folder: the oldest finished run logs of this user go until
// maxLogFiles remain; logs still written, and whatever is no run log, stay.
#include <chrono>
#include <ctime>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "log_pruning.h"
#include "platform.h"
#include "run_log.h"
#include "run_log_file.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// The name of the i-th oldest of a run's earlier logs (i from 0 to 335).
std::string EarlierLog(int i)
{
	char name[64];
	// Months of 28 days keep each date real and the names in the order of i: 0 gives 2015-01-01,
	// 27 gives 2015-01-28, 28 gives 2015-02-01 and 335 gives 2015-12-28.
	std::snprintf(name, sizeof(name), "2015-%02d-%02d 14-03-07.txt",
		      1 + i / 28, 1 + i % 28);
	return name;
}

// This run's own log, the newest of all.
const char *const kOwnLog = "2016-01-01 00-00-00.txt";

// A configuration directory of its own, with the log folder in it.
class LogFolder : public ::testing::Test {
protected:
	void SetUp() override
	{
		// Names are put directly behind folder in this fixture, so it has to end in a separator.
		home = UseFreshConfigHome(logDirectoryName, &folder);
		// The counts expected in the tests below rest on this limit of ten.
		SetMaxLogFiles(10);
	}
	void TearDown() override
	{
		// The logs still held are let go before their folder is removed, since Windows may refuse
		// to delete an open file.
		running.clear();
		RemoveTree(home);
	}

	void AddFile(const std::string &name, const std::string &text = "old")
	{
		// The stream is a temporary: it is closed at the end of the statement, so the text is on
		// disk before any pruning starts.
		std::ofstream(fs::u8path(folder + name), std::ios::binary)
			<< text;
	}
	// Its file last changed at seconds (since the epoch).
	void SetLastWritten(const std::string &name, time_t seconds)
	{
		// The file clock may count from another epoch than time_t, so the time is carried over as
		// a distance from now: a value 60 seconds ago becomes this clock's now less 60 seconds.
		const auto now = fs::file_time_type::clock::now();
		fs::last_write_time(fs::u8path(folder + name),
				    now + std::chrono::seconds(seconds -
							       time(nullptr)));
	}
	void AddEarlierLogs(int count)
	{
		for (int i = 0; i < count; ++i)
			AddFile(EarlierLog(i));
	}
	// A log a run still writes, as it holds it.
	void AddRunningLog(const std::string &name)
	{
		// The log counts as being written for as long as its object lives, so the fixture keeps it
		// until a test resets it or TearDown clears the list.
		running.push_back(std::make_unique<RunLogFile>());
		std::string error;
		ASSERT_EQ(running.back()->Create(folder + name, &error),
			  NewFileResult::Created)
			<< error;
	}
	std::set<std::string> Entries() const { return EntriesIn(folder); }

	std::string home, folder;
	std::vector<std::unique_ptr<RunLogFile>> running;
};

struct PruneCase {
	const char *description;
	int earlier;
	bool ownRunning; // this run's own log, the newest, is there
	// Counts this run's own log too, when it is there.
	int remaining;
};

class Pruning : public LogFolder,
		public ::testing::WithParamInterface<PruneCase> {
};

TEST_P(Pruning, KeepsTheNewestMaxLogFiles)
{
	const PruneCase &c = GetParam();
	AddEarlierLogs(c.earlier);
	if (c.ownRunning)
		AddRunningLog(kOwnLog);
	// One call removes as many logs as it takes, not just one: of fifty earlier logs it deletes
	// forty.
	PruneOldestLog(logDirectoryName);

	std::set<std::string> expected;
	if (c.ownRunning)
		expected.insert(kOwnLog);
	// Fills up from the newest earlier log downwards. With fifteen earlier logs and this run's,
	// the set gets its own log and those of i from 14 to 6, which makes ten; 0 to 5 must be gone.
	for (int i = c.earlier - 1; int(expected.size()) < c.remaining; --i)
		expected.insert(EarlierLog(i));
	EXPECT_EQ(Entries(), expected);
}

INSTANTIATE_TEST_SUITE_P(
	Table, Pruning,
	::testing::Values(
		PruneCase{"this run's alone", 0, true, 1},
		PruneCase{"nine earlier and this run's", 9, true, 10},
		PruneCase{"ten earlier and this run's", 10, true, 10},
		PruneCase{"fifteen earlier and this run's", 15, true, 10},
		PruneCase{"ten earlier", 10, false, 10},
		PruneCase{"fifty earlier", 50, false, 10}),
	[](const ::testing::TestParamInfo<PruneCase> &info) {
		return TestName(info.param.description);
	});

TEST_F(LogFolder, TheLogWrittenLastBeforeThisRunsStaysWhateverItsName)
{
	// Ten earlier runs, the last of them further west than the others:
	// the oldest name, the newest log.
	AddEarlierLogs(9);
	const std::string west = "2014-12-31 00-00-00.txt";
	AddFile(west);
	const time_t now = time(nullptr);
	// The nine logs were written about an hour ago, a second apart in the order of their names;
	// the western one follows a minute ago. Name and write time thus disagree for that one alone.
	for (int i = 0; i < 9; ++i)
		SetLastWritten(EarlierLog(i), now - 3600 + i);
	SetLastWritten(west, now - 60);
	AddRunningLog(kOwnLog);
	// Eleven logs, so one must go. By name it would be the western one; as that was written last
	// before this run's, the next oldest name, EarlierLog(0), goes in its place. The second
	// argument tells which log is this run's, whose write time is later still.
	PruneOldestLog(logDirectoryName, kOwnLog);
	const auto names = Entries();
	EXPECT_EQ(names.size(), 10u);
	EXPECT_EQ(names.count(west), 1u);
	EXPECT_EQ(names.count(kOwnLog), 1u);
	EXPECT_EQ(names.count(EarlierLog(0)), 0u);
}

TEST_F(LogFolder, ThisRunsOwnLogStaysEvenWhenItIsTheOldest)
{
	// A run further west than the earlier ones names its log earlier.
	AddEarlierLogs(10);
	AddRunningLog("2014-12-31 00-00-00.txt");
	// No own name is passed here: the log stays because its file is still held.
	PruneOldestLog(logDirectoryName);
	const auto names = Entries();
	EXPECT_EQ(names.size(), 10u);
	EXPECT_EQ(names.count("2014-12-31 00-00-00.txt"), 1u);
	EXPECT_EQ(names.count(EarlierLog(0)), 0u);
}

TEST_F(LogFolder, LogsOfRunsStillGoingStayUntilTheyEnd)
{
	AddEarlierLogs(10);
	// The three oldest belong to runs still writing them.
	const char *const stillGoing[] = {"2014-01-01 00-00-00.txt",
					  "2014-01-02 00-00-00.txt",
					  "2014-01-03 00-00-00.txt"};
	for (const char *name : stillGoing)
		AddRunningLog(name);
	// Of thirteen logs three must go. The held ones count towards the ten but are passed over, so
	// the three oldest finished ones go instead.
	PruneOldestLog(logDirectoryName);
	auto names = Entries();
	EXPECT_EQ(names.size(), 10u);
	for (const char *name : stillGoing)
		EXPECT_EQ(names.count(name), 1u) << name;
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(names.count(EarlierLog(i)), 0u) << EarlierLog(i);

	// Once a run ends, its log is as any other: the oldest goes first.
	running.front().reset();
	// Makes eleven again. The first log is no longer held and has the oldest name, so it goes,
	// while the second, still held, stays.
	AddFile(kOwnLog);
	PruneOldestLog(logDirectoryName);
	names = Entries();
	EXPECT_EQ(names.size(), 10u);
	EXPECT_EQ(names.count(stillGoing[0]), 0u);
	EXPECT_EQ(names.count(stillGoing[1]), 1u);
}

enum class Kind { File, Folder, LinkElsewhere, LinkToALog, Fifo };

struct ForeignCase {
	const char *description;
	const char *name;
	Kind kind;
};

class NoRunLogs : public LogFolder,
		  public ::testing::WithParamInterface<ForeignCase> {
protected:
	// Makes the entry; false when it cannot be made.
	bool MakeForeign()
	{
		const ForeignCase &c = GetParam();
		const std::string path = folder + c.name;
		// On Windows the links and the FIFO fall to the default and give false; the table leaves
		// those cases out there.
		switch (c.kind) {
		case Kind::File:
			AddFile(c.name);
			return true;
		case Kind::Folder:
			return CreateFolders(path);
#ifndef _WIN32
		case Kind::LinkElsewhere:
			return symlink((home + "/elsewhere.txt").c_str(),
				       path.c_str()) == 0;
		case Kind::LinkToALog:
			// The target is relative, so it is looked up in the link's own folder and names the
			// oldest log beside it.
			return symlink(EarlierLog(0).c_str(), path.c_str()) == 0;
		case Kind::Fifo:
			// Opening a FIFO for reading normally waits for a writer, so a pruning that did so
			// would hang in this case.
			return mkfifo(path.c_str(), 0600) == 0;
#endif
		default:
			return false;
		}
	}
};

// First, ten logs and the foreign entry: had it been counted, something would have gone. Then an
// eleventh log forces one deletion, which must take the oldest log and not the foreign entry.
TEST_P(NoRunLogs, AreNeitherCountedNorDeleted)
{
	std::ofstream(fs::u8path(home + "/elsewhere.txt")) << "not ours";
	AddEarlierLogs(10);
	ASSERT_TRUE(MakeForeign());
	const std::string foreign = GetParam().name;

	// Ten run logs are not more than ten: nothing goes.
	PruneOldestLog(logDirectoryName);
	auto names = Entries();
	EXPECT_EQ(names.size(), 11u);

	// A plain file here, not a held one: it serves just as the eleventh log with the newest name.
	AddFile(kOwnLog);
	PruneOldestLog(logDirectoryName);
	names = Entries();
	EXPECT_EQ(names.size(), 11u);
	// In the case of a link to a log, its target has just been deleted; the link must still be
	// listed, though it now leads nowhere.
	EXPECT_EQ(names.count(foreign), 1u);
	EXPECT_EQ(names.count(EarlierLog(0)), 0u);
	// Deleting or writing through the link would show in this file outside the log folder.
	EXPECT_EQ(ReadWholeFile(home + "/elsewhere.txt"), "not ours");
}

// The entries with a date are mostly dated before 2015, older than EarlierLog(0), so a pruning
// that took them for logs would choose them first.
INSTANTIATE_TEST_SUITE_P(
	Table, NoRunLogs,
	::testing::Values(
		ForeignCase{"a note", "notes.txt", Kind::File},
		ForeignCase{"a dot file named like a log",
			    ".2000-01-01 00-00-00.txt", Kind::File},
		ForeignCase{"a dot file", ".hidden", Kind::File},
		ForeignCase{"a video of that day",
			    "1996-01-01 00-00-00 wedding.mkv", Kind::File},
		ForeignCase{"spaces around the dashes",
			    "1995 - 01 - 01   00 - 00 - 00.txt", Kind::File},
		ForeignCase{"another extension", "2000-01-01 00-00-00.log",
			    Kind::File},
		ForeignCase{"a copy made by hand",
			    "2000-01-01 00-00-00 copy.txt", Kind::File},
		ForeignCase{"fields without leading zeros", "2000-1-1 0-0-0.txt",
			    Kind::File},
		ForeignCase{"digits above 2 to the 64th",
			    "99999999999-99-99 99-99-99.txt", Kind::File},
		ForeignCase{"a folder named like a log",
			    "1999-01-01 00-00-00.txt", Kind::Folder}
#ifndef _WIN32
		,
		ForeignCase{"a link named like a log to a file elsewhere",
			    "1999-01-02 00-00-00.txt", Kind::LinkElsewhere},
		ForeignCase{"a link named like a log to a log",
			    "1999-01-03 00-00-00.txt", Kind::LinkToALog},
		ForeignCase{"a FIFO named like a log", "1999-01-04 00-00-00.txt",
			    Kind::Fifo}
#endif
		),
	[](const ::testing::TestParamInfo<ForeignCase> &info) {
		return TestName(info.param.description);
	});

TEST_F(LogFolder, OfTwoEqualTimestampsTheFirstListedGoesFirst)
{
	AddEarlierLogs(9);
	AddFile("2000-01-01 00-00-00.txt");
	AddFile("2000-01-01 00-00-00 (2).txt");
	std::string firstListed;
	// The order of a directory listing is not specified, so the test looks up which of the two
	// comes first once both files are there. The check relies on pruning meeting them in the same
	// order.
	for (const auto &entry : fs::directory_iterator(fs::u8path(folder))) {
		const std::string name = entry.path().filename().u8string();
		if (name.rfind("2000-", 0) == 0) {
			firstListed = name;
			break;
		}
	}
	PruneOldestLog(logDirectoryName);
	const auto names = Entries();
	EXPECT_EQ(names.size(), 10u);
	EXPECT_EQ(names.count(firstListed), 0u) << firstListed;
}

TEST_F(LogFolder, TheLargestTimestampIsCountedButNeverChosen)
{
	AddEarlierLogs(10);
	// This name parses to the highest 64-bit value. As one of eleven logs it makes a deletion due,
	// but the oldest goes.
	AddFile("1844674407-37-09 55-16-15.txt");
	PruneOldestLog(logDirectoryName);
	const auto names = Entries();
	EXPECT_EQ(names.size(), 10u);
	EXPECT_EQ(names.count("1844674407-37-09 55-16-15.txt"), 1u);
	EXPECT_EQ(names.count(EarlierLog(0)), 0u);
}

#ifndef _WIN32
TEST_F(LogFolder, AnotherUsersLogsAreNeitherCountedNorDeleted)
{
	AddEarlierLogs(10);
	const std::set<std::string> theirs = {"2014-01-01 00-00-00.txt",
					      "2014-01-02 00-00-00.txt"};
	// The files are made first and then given away, which needs root; without that right the test
	// is skipped.
	for (const std::string &name : theirs) {
		AddFile(name, "theirs");
		// A user id no account has.
		if (lchown((folder + name).c_str(), 4242, 4242) != 0)
			GTEST_SKIP() << "only root gives a file to another user";
	}
	PruneOldestLog(logDirectoryName);
	// Ten logs of this user and two of another: counted together they would exceed the limit, yet
	// nothing may go.
	EXPECT_EQ(Entries().size(), 12u);

	AddFile(kOwnLog);
	PruneOldestLog(logDirectoryName);
	const auto names = Entries();
	// Of thirteen entries, eleven are this user's, so one of those goes, although the other user's
	// two have older names.
	EXPECT_EQ(names.size(), 12u);
	for (const std::string &name : theirs)
		EXPECT_EQ(ReadWholeFile(folder + name), "theirs") << name;
	EXPECT_EQ(names.count(EarlierLog(0)), 0u);
}
#endif

TEST_F(LogFolder, AMissingFolderIsLeftMissing)
{
	const std::string configDirectory = ConfigPathUnder(home, "");
	// Removes the whole configuration directory, not just the log folder, so that a folder made
	// again by pruning would show, along with its parents.
	RemoveTree(configDirectory);
	PruneOldestLog(logDirectoryName);
	EXPECT_FALSE(fs::exists(fs::u8path(configDirectory)));
}

} // namespace
