// SPDX-License-Identifier: GPL-2.0-or-later
// Odd names beside the logs in the log folder: a user's videos, notes, copies,
// a folder, a link and a fifo named like a log. Only run logs are counted and
// deleted, also where the file system does not tell the kind of an entry in
// its listing: only the oldest run log goes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "earlier_run_logs.h"
#include "hostile.h"

namespace {

enum class LogFileSystem { Usual, WithoutEntryKinds };

class OddNamesBesideTheLogs
	: public Hostile,
	  public ::testing::WithParamInterface<LogFileSystem> {
protected:
	void TearDown() override
	{
		if (!mounted.empty())
			std::system(("umount '" + mounted + "'").c_str());
		Hostile::TearDown();
	}
	std::string mounted;
};

TEST_P(OddNamesBesideTheLogs, OnlyTheOldestRunLogGoes)
{
	if (GetParam() == LogFileSystem::WithoutEntryKinds) {
		if (geteuid() != 0)
			GTEST_SKIP() << "mounting a file system needs root";
		// Root of a user namespace (the Debian 13 lane of a normal
		// user) may not attach loop devices: the kernel refuses.
		if (access("/dev/loop-control", W_OK) != 0)
			GTEST_SKIP() << "no loop device can be attached here "
					"(/dev/loop-control is missing or not "
					"writable: a user namespace)";
		// ext4 without its filetype feature lists every entry as of
		// unknown kind.
		const std::string image = root + "/kinds.img";
		ASSERT_EQ(std::system(("truncate -s 8M '" + image +
				       "' && mkfs.ext4 -q -O ^filetype,^has_journal '" +
				       image + "' && mount -o loop '" + image +
				       "' '" + logs + "'")
					      .c_str()),
			  0);
		mounted = logs;
	}
	const std::vector<std::string> earlier =
		AddEarlierLogs(logs, "UTC", 1433858587, 10);
	const std::string oldest = earlier.back();
	const std::string elsewhere = root + "/elsewhere.txt";
	std::ofstream(elsewhere) << "not ours";
	std::ofstream(logs + "1996-01-01 00-00-00 wedding.mkv") << "video";
	std::ofstream(logs + "1995 - 01 - 01   00 - 00 - 00.txt") << "notes";
	std::ofstream(logs + "1994-01-01 00-00-00.log") << "other log";
	std::ofstream(logs + "1993-01-01 00-00-00 copy.txt") << "a copy";
	std::ofstream(logs + "1992-1-1 0-0-0.txt") << "unfilled";
	ASSERT_EQ(mkdir((logs + "1990-01-01 00-00-00.txt").c_str(), 0755), 0);
	ASSERT_EQ(symlink(elsewhere.c_str(),
			  (logs + "1991-01-01 00-00-00.txt").c_str()),
		  0);
	ASSERT_EQ(mkfifo((logs + "1989-01-01 00-00-00.txt").c_str(), 0644), 0);
	std::set<std::string> foreign;
	for (DIR *dir = opendir(logs.c_str()); dir; dir = nullptr) {
		while (dirent *entry = readdir(dir))
			foreign.insert(entry->d_name);
		closedir(dir);
	}
	for (const std::string &name : earlier)
		foreign.erase(name);

	const RunOutcome outcome = home.RunAndClose(home.Spec());
	EXPECT_EQ(outcome.exitCode, 0);
	ExpectCompleteLog(outcome, 0);
	std::set<std::string> after;
	for (DIR *dir = opendir(logs.c_str()); dir; dir = nullptr) {
		while (dirent *entry = readdir(dir))
			after.insert(entry->d_name);
		closedir(dir);
	}
	for (const std::string &name : foreign)
		EXPECT_EQ(after.count(name), 1u) << name;
	for (const std::string &name : earlier)
		EXPECT_EQ(after.count(name), name == oldest ? 0u : 1u) << name;
	EXPECT_EQ(after.count(outcome.logName), 1u);
	EXPECT_EQ(after.size(), foreign.size() + earlier.size());
	EXPECT_EQ(ReadWholeFile(elsewhere), "not ours");
}

INSTANTIATE_TEST_SUITE_P(
	FileSystems, OddNamesBesideTheLogs,
	::testing::Values(LogFileSystem::Usual, LogFileSystem::WithoutEntryKinds),
	[](const ::testing::TestParamInfo<LogFileSystem> &info) {
		return std::string(info.param == LogFileSystem::Usual
					   ? "Usual"
					   : "WithoutEntryKinds");
	});

} // namespace
