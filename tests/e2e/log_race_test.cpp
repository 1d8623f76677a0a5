// SPDX-License-Identifier: GPL-2.0-or-later
// Another process at the next log: another user racing lumaro for it, files
// named like it and held, a lock taken on it before lumaro's own, and the
// modes whatever the umask. lumaro never waits, takes the next name, and its
// log and folders stay private to its user.
#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "log_name.h"
#include "log_text.h"
#include "lumaro_home.h"
#include "other_user.h"
#include "preload.h"

namespace {

class OtherProcessesAtTheLog : public ::testing::Test {
protected:
	LumaroHome home;
};

TEST_F(OtherProcessesAtTheLog, AnotherUserCannotOpenItAndNeverHoldsLumaroUp)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "running as another user needs root";
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	// A configuration home others may look into, as many are.
	for (const std::string &folder :
	     {home.root, home.config, home.config + "zandor", home.logs})
		ASSERT_EQ(chmod(folder.c_str(), 0755), 0) << folder;
	OtherUser other;
	ASSERT_TRUE(other.Made()) << "useradd failed";
	StartSpec racing;
	racing.arguments = {home.logs};
	racing.outputPath = home.root + "/racer.txt";
	racing.user = other.user;
	racing.group = other.group;
	LumaroRun racer = StartProgram(LUMARO_LOG_RACER, racing);
	ASSERT_TRUE(WaitForOutput(racer, "watching\n", 30))
		<< ReadWholeFile(racing.outputPath);

	const RunOutcome outcome = home.RunAndClose();
	EXPECT_TRUE(WaitForOutput(racer, outcome.logName + ": ", 30));
	kill(racer.pid, SIGTERM);
	WaitForExit(racer, 30);

	EXPECT_TRUE(outcome.windowShown);
	EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
	ExpectCompleteLog(outcome, 0);
	EXPECT_EQ(outcome.logName.find(" ("), std::string::npos)
		<< "a copy number: the first name was taken";
	EXPECT_EQ(ModeOf(home.logs + outcome.logName), 0600u);
	EXPECT_EQ(LinesStartingWith(ReadWholeFile(racing.outputPath),
				    outcome.logName + ": "),
		  std::vector<std::string>{outcome.logName +
					   ": not opened (Permission denied)"});
}

TEST_F(OtherProcessesAtTheLog, HeldFilesNamedLikeItNeverMakeLumaroWait)
{
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	// Files named like the log of each second of the next minute, each
	// locked by this process for as long as the run goes on.
	const time_t now = time(nullptr);
	std::set<std::string> held;
	std::vector<int> fds;
	for (time_t second = now; second <= now + 60; ++second) {
		const std::string name = MakeTimestampFileName("txt", second);
		const int fd = open((home.logs + name).c_str(),
				    O_RDWR | O_CREAT | O_CLOEXEC, 0600);
		ASSERT_GE(fd, 0);
		ASSERT_EQ(write(fd, "held\n", 5), 5);
		ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
		held.insert(name);
		fds.push_back(fd);
	}
	const RunOutcome outcome = home.RunAndClose();
	for (int fd : fds)
		close(fd);

	EXPECT_TRUE(outcome.windowShown);
	EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
	ExpectCompleteLog(outcome, 0);
	// The next name of its second, and not one of the files held.
	const std::string stem = outcome.logName.substr(0, 19) + ".txt";
	EXPECT_EQ(held.count(stem), 1u) << outcome.logName;
	EXPECT_EQ(outcome.logName, RunLogCopyName(stem, 2));
	// Held files are in use: none is pruned, however many there are.
	for (const std::string &name : held)
		EXPECT_EQ(ReadWholeFile(home.logs + name), "held\n") << name;
}

// Another process of the same user locks the new log between its creation
// and lumaro's own lock: lumaro never waits for that lock, and takes the
// next name.
TEST_F(OtherProcessesAtTheLog, ALockOnTheNewLogBeforeLumarosOwnNeverMakesItWait)
{
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	EnvChanges env = {{"LUMARO_TEST_LOCK_FIRST", home.logs.c_str()}};
	Preload(env, LUMARO_LOCK_FIRST);
	RunOutcome outcome = home.RunAndClose(home.Spec(env));
	EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
	// The name it made and could not lock stays, empty; the log is the
	// next name of its second.
	const std::set<std::string> names = RunLogNamesIn(home.logs);
	ASSERT_EQ(names.size(), 2u);
	const std::string stem = *names.rbegin();
	EXPECT_EQ(ReadWholeFile(home.logs + stem), "");
	outcome.logName = RunLogCopyName(stem, 2);
	EXPECT_EQ(*names.begin(), outcome.logName);
	outcome.log = ReadWholeFile(home.logs + outcome.logName);
	ExpectCompleteLog(outcome, 0);
}

class ModesUnderUmask : public OtherProcessesAtTheLog,
			public ::testing::WithParamInterface<int> {
};

TEST_P(ModesUnderUmask, FoldersAreTheUsersAloneAndTheLogToo)
{
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	RemoveTree(home.config + "zandor");
	StartSpec spec = home.Spec();
	spec.fileModeMask = GetParam();
	const RunOutcome outcome = home.RunAndClose(spec);
	EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
	ExpectCompleteLog(outcome, 0);
	EXPECT_EQ(ModeOf(home.config + "zandor"), 0700u);
	EXPECT_EQ(ModeOf(home.logs), 0700u);
	EXPECT_EQ(ModeOf(home.logs + outcome.logName), 0600u);
}

INSTANTIATE_TEST_SUITE_P(, ModesUnderUmask, ::testing::Values(0, 077),
			 [](const ::testing::TestParamInfo<int> &info) {
				 return info.param ? std::string("umask_077")
						   : std::string("umask_000");
			 });

} // namespace
