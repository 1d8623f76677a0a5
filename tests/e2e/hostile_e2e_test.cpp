// SPDX-License-Identifier: GPL-2.0-or-later
// The real lumaro where users' machines differ from ours: broken OpenGL,
// signals at any moment of start-up, a standard error nobody reads, odd
// service profiles, many runs in one log folder, a run further west, odd
// names beside the logs, and a very long configuration home. Each class is
// one test suite, so that scripts/reliability.sh can rerun it by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "log_text.h"
#include "log_name.h"
#include "lumaro_home.h"
#include "private_x_server.h"

namespace {

// One configuration home per test, and runs of the real lumaro in it.
class Hostile : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_NE(home.display, nullptr) << "tests need an X server";
	}

	LumaroHome home;
	Display *&display = home.display;
	const std::string &root = home.root;
	const std::string &config = home.config;
	const std::string &logs = home.logs;
	const std::string &basic = home.basic;
};

// ---------------------------------------------------------------------------
// Broken OpenGL: the engine cannot draw, so lumaro says why and ends with 1.

struct GraphicsCase {
	const char *description;
	const char *variable;
	const char *value;
	const char *reason; // what the failure line must give as the reason
};

class BrokenOpenGL : public Hostile,
		     public ::testing::WithParamInterface<GraphicsCase> {
};

TEST_P(BrokenOpenGL, SaysWhyInOneLineAndABoxThenExitsOne)
{
	const GraphicsCase &c = GetParam();
	EnvChanges env = {{c.variable, c.value}};
#if defined(__SANITIZE_ADDRESS__)
	// The engine unloads its graphics module when OpenGL fails, with what
	// Mesa had allocated: only a full stack reaches gs_create, which the
	// leak suppressions name.
	static std::string asan;
	const char *options = std::getenv("ASAN_OPTIONS");
	asan = std::string(options ? options : "") + ":fast_unwind_on_malloc=0";
	env["ASAN_OPTIONS"] = asan.c_str();
#endif
	const RunOutcome outcome = home.RunToItsEnd(home.Spec(env));
	EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
	// The window a user sees is the message box, not an empty view.
	EXPECT_TRUE(outcome.windowShown);
	EXPECT_EQ(outcome.windowName, "lumaro");

	const std::string failure =
		std::string("lumaro: the engine could not start OpenGL: ") +
		c.reason;
	EXPECT_EQ(CountOccurrences(outcome.output, failure), 1) << outcome.output;
	EXPECT_EQ(CountOccurrences(outcome.log, failure), 1) << outcome.log;
	ExpectCompleteLog(outcome, 1);
}

INSTANTIATE_TEST_SUITE_P(
	MesaLoader, BrokenOpenGL,
	::testing::Values(
		// (Mesa 25 ignores LIBGL_DRIVERS_PATH; every Mesa honours this.)
		GraphicsCase{"no driver Mesa can load", "GALLIUM_DRIVER",
			     "nonexistent", "Failed to initialize EGL"},
		GraphicsCase{"no EGL vendor", "__EGL_VENDOR_LIBRARY_FILENAMES",
			     "/nonexistent.json", "Failed to get EGL display"},
		GraphicsCase{"OpenGL older than the engine needs",
			     "MESA_GL_VERSION_OVERRIDE", "3.0",
			     "Unable to create EGL context"}),
	[](const ::testing::TestParamInfo<GraphicsCase> &info) {
		return TestName(info.param.description);
	});

// A screen whose depth the engine's swap chain cannot match: the engine starts,
// but no display can be made on the window.
TEST_F(Hostile, NoEngineDisplayOnTheWindowSaysWhyAndExitsOne)
{
	PrivateXServer sixteenBits;
	ASSERT_TRUE(sixteenBits.Start("1280x800x16"));
	Display *screen = ConnectToXServer(sixteenBits.Name().c_str());
	ASSERT_NE(screen, nullptr);
	std::swap(screen, display);
	// The view shows first, then gives way to the message box.
	const RunOutcome outcome = home.RunToItsEnd(
		home.Spec({{"DISPLAY", sixteenBits.Name().c_str()}}),
		[](const XWindowAttributes &window) { return window.width != 800; });
	std::swap(screen, display);
	XCloseDisplay(screen);

	EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
	EXPECT_EQ(outcome.windowName, "lumaro");
	const std::string failure =
		"lumaro: the engine could not create its display on the window: "
		"Swapchain window creation failed";
	EXPECT_EQ(CountOccurrences(outcome.output, failure), 1) << outcome.output;
	EXPECT_EQ(CountOccurrences(outcome.log, failure), 1) << outcome.log;
	ExpectCompleteLog(outcome, 1);
}

// ---------------------------------------------------------------------------
// Termination requests at any moment of start-up end the run in order.

struct SignalCase {
	int signalNumber;
	const char *name;
	int delayMilliseconds; // after lumaro has begun to watch for them
};

class SignalsAtStartUp : public Hostile,
			 public ::testing::WithParamInterface<SignalCase> {
};

TEST_P(SignalsAtStartUp, EndInOrderWithZero)
{
	const SignalCase &c = GetParam();
	LumaroRun run = home.Start(home.Spec());
	ASSERT_TRUE(WaitForTerminationHandlers(run.pid, 30));
	std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMilliseconds));
	kill(run.pid, c.signalNumber);
	const RunOutcome outcome = home.Finish(run);

	EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
	const std::string named = std::string("lumaro: stopping on ") + c.name;
	EXPECT_EQ(CountOccurrences(outcome.output, named), 1) << outcome.output;
	// The very first moments come before the run log exists.
	if (!outcome.logName.empty()) {
		EXPECT_EQ(CountOccurrences(outcome.log, named), 1) << outcome.log;
		ExpectCompleteLog(outcome, 0);
	}
}

std::vector<SignalCase> SignalCases()
{
	std::vector<SignalCase> cases;
	const std::pair<int, const char *> kinds[] = {
		{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
	for (const auto &[number, name] : kinds)
		for (int delay : {0, 20, 80, 200, 400, 700, 1200, 2000})
			cases.push_back({number, name, delay});
	return cases;
}

INSTANTIATE_TEST_SUITE_P(
	Moments, SignalsAtStartUp, ::testing::ValuesIn(SignalCases()),
	[](const ::testing::TestParamInfo<SignalCase> &info) {
		return std::string(info.param.name) + "_after_" +
		       std::to_string(info.param.delayMilliseconds) + "ms";
	});

// ---------------------------------------------------------------------------
// Standard error that fails: closed, its reader gone, full, or never read.

class FailingStandardError : public Hostile {
protected:
	// Runs lumaro with standard error on errorFd, closes its window and
	// checks that it ran and logged as if nothing were wrong.
	void ExpectUnharmed(StartSpec spec)
	{
		const RunOutcome outcome = home.RunAndClose(spec);
		EXPECT_TRUE(outcome.windowShown);
		EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
		ExpectCompleteLog(outcome, 0);
		EXPECT_NE(outcome.log.find(": audio settings reset:"),
			  std::string::npos);
	}
};

TEST_F(FailingStandardError, ReaderGoneAfterTwoLines)
{
	// lumaro 2>&1 | head -2
	int ends[2];
	ASSERT_EQ(pipe(ends), 0);
	std::thread head([&] {
		FILE *reader = fdopen(ends[0], "r");
		char line[8192];
		for (int i = 0; i < 2 && fgets(line, sizeof(line), reader); ++i) {
		}
		fclose(reader);
	});
	StartSpec spec = home.Spec();
	spec.errorFd = ends[1];
	LumaroRun run;
	{
		run = home.Start(spec);
		close(ends[1]);
		head.join(); // the reader is gone before the window exists
		const Window window = WaitForTopLevelWindow(display, run.pid, 60);
		ASSERT_NE(window, 0u);
		SendCloseRequest(display, window);
		const RunOutcome outcome = home.Finish(run);
		EXPECT_EQ(outcome.exitCode, 0);
		ExpectCompleteLog(outcome, 0);
	}
}

TEST_F(FailingStandardError, FullDevice)
{
	const int full = open("/dev/full", O_WRONLY);
	ASSERT_GE(full, 0);
	StartSpec spec = home.Spec();
	spec.errorFd = full;
	ExpectUnharmed(spec);
	close(full);
}

TEST_F(FailingStandardError, PipeAlreadyFullThatNobodyReads)
{
	// A parent's log pipe that its reader has stopped reading: full before
	// lumaro starts, and it stays full. Every writer of lumaro's, the
	// engine's modules included, must get past it.
	int ends[2];
	ASSERT_EQ(pipe2(ends, O_NONBLOCK), 0);
	fcntl(ends[1], F_SETPIPE_SZ, 4096);
	const std::string chunk(512, 'x');
	while (write(ends[1], chunk.data(), chunk.size()) > 0) {
	}
	ASSERT_EQ(errno, EAGAIN);
	// lumaro's end blocks, as a parent's pipe does.
	fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) & ~O_NONBLOCK);
	StartSpec spec = home.Spec();
	spec.errorFd = ends[1];
	ExpectUnharmed(spec);
	close(ends[0]);
	close(ends[1]);
}

TEST_F(FailingStandardError, Closed)
{
	StartSpec spec = home.Spec();
	spec.errorClosed = true;
	ExpectUnharmed(spec);
}

// ---------------------------------------------------------------------------
// A service profile of an odd kind: one line says what became of it, the
// run goes on, and the profile stays as it was.

enum class ProfileKind { Text, Fifo, Folder, LinkTo, LinkLoop, ParentIsFile };

struct ProfileCase {
	const char *description;
	ProfileKind kind;
	std::string content; // the text, or where a link points
	const char *logged;  // the start of what the line says after the path
};

class OddProfiles : public Hostile,
		    public ::testing::WithParamInterface<ProfileCase> {
};

TEST_P(OddProfiles, OneLineSaysWhatBecameOfItAndItStaysAsItWas)
{
	const ProfileCase &c = GetParam();
	std::string profile = basic + "service.json";
	switch (c.kind) {
	case ProfileKind::Text:
		std::ofstream(profile, std::ios::binary) << c.content;
		break;
	case ProfileKind::Fifo:
		ASSERT_EQ(mkfifo(profile.c_str(), 0644), 0);
		break;
	case ProfileKind::Folder:
		ASSERT_EQ(mkdir(profile.c_str(), 0755), 0);
		break;
	case ProfileKind::LinkTo:
		ASSERT_EQ(symlink(c.content.c_str(), profile.c_str()), 0);
		break;
	case ProfileKind::LinkLoop:
		ASSERT_EQ(symlink(profile.c_str(), profile.c_str()), 0);
		break;
	case ProfileKind::ParentIsFile:
		RemoveTree(basic);
		std::ofstream(config + "/zandor/basic") << "a file";
		profile = config + "/zandor/basic/service.json";
		break;
	}
	const FileState before = StateOf(profile);

	const RunOutcome outcome = home.RunAndClose(home.Spec());
	EXPECT_TRUE(outcome.windowShown) << outcome.output;
	EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
	ExpectCompleteLog(outcome, 0);
	int lines = 0;
	for (const std::string &line : OwnLines(outcome.log))
		if (line.find("streaming service profile") != std::string::npos) {
			++lines;
			EXPECT_EQ(line.find(profile + " " + c.logged), line.find(profile))
				<< line;
		}
	EXPECT_EQ(lines, 1) << outcome.log;

	const FileState after = StateOf(profile);
	EXPECT_EQ(after.exists, before.exists);
	EXPECT_EQ(after.mode, before.mode);
	EXPECT_EQ(after.size, before.size);
	EXPECT_EQ(after.bytes, before.bytes);
	EXPECT_EQ(after.modified.tv_sec, before.modified.tv_sec);
	EXPECT_EQ(after.modified.tv_nsec, before.modified.tv_nsec);
}

INSTANTIATE_TEST_SUITE_P(
	Kinds, OddProfiles,
	// One of each kind proves the wiring; the whole table runs in-process.
	::testing::Values(ProfileCase{"fifo nobody writes", ProfileKind::Fifo, "",
				      "refused: it is not a regular file"}),
	[](const ::testing::TestParamInfo<ProfileCase> &info) {
		return TestName(info.param.description);
	});

} // namespace

namespace {

// Earlier runs' finished logs, named for the given times in the given zone.
std::vector<std::string> AddEarlierLogs(const std::string &folder,
					const char *zone, time_t newest,
					int count)
{
	const char *saved = getenv("TZ");
	const std::string savedZone = saved ? saved : "";
	setenv("TZ", zone, 1);
	tzset();
	std::vector<std::string> names;
	for (int i = 0; i < count; ++i) {
		names.push_back(MakeTimestampFileName("txt", newest - 60 * i));
		std::ofstream(folder + names.back()) << "an earlier run\n";
	}
	if (saved)
		setenv("TZ", savedZone.c_str(), 1);
	else
		unsetenv("TZ");
	tzset();
	return names; // newest first
}

// ---------------------------------------------------------------------------
// Many runs in one log folder: none loses its log to another's pruning.

TEST_F(Hostile, ManyRunsInOneFolderEachKeepTheirWholeLog)
{
	const std::vector<std::string> earlier =
		AddEarlierLogs(logs, "UTC", 1433858587, 10);
	const int kRuns = 12;
	std::vector<LumaroRun> runs;
	for (int i = 0; i < kRuns; ++i) {
		StartSpec spec = home.Spec();
		spec.outputPath = root + "/output-" + std::to_string(i) + ".txt";
		runs.push_back(home.Start(spec));
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
	}
	// All of them are running before any ends.
	std::vector<Window> windows;
	for (LumaroRun &run : runs) {
		windows.push_back(WaitForTopLevelWindow(display, run.pid, 120));
		EXPECT_NE(windows.back(), 0u) << ReadWholeFile(run.outputPath);
	}
	for (size_t i = 0; i < runs.size(); ++i) {
		if (windows[i])
			SendCloseRequest(display, windows[i]);
		else
			kill(runs[i].pid, SIGTERM);
	}
	for (LumaroRun &run : runs)
		EXPECT_EQ(WaitForExit(run, 120), 0) << ReadWholeFile(run.outputPath);

	// Each start deleted one finished log while there were more than ten;
	// the logs of runs still going were never candidates.
	int complete = 0;
	for (const std::string &name : RunLogNamesIn(logs)) {
		const std::string log = ReadWholeFile(logs + name);
		EXPECT_EQ(std::count(earlier.begin(), earlier.end(), name), 0)
			<< name;
		if (log.find("lumaro: exiting with code 0\n") != std::string::npos)
			++complete;
		EXPECT_EQ(FirstMalformedLine(log), "") << name;
	}
	EXPECT_EQ(complete, kRuns);
	EXPECT_EQ(RunLogNamesIn(logs).size(), size_t(kRuns));

	// Once they have all ended, the next run brings the folder back to
	// ten: its own log and the nine newest.
	const RunOutcome next = home.RunAndClose();
	EXPECT_EQ(next.exitCode, 0) << next.output;
	ExpectCompleteLog(next, 0);
	const std::set<std::string> kept = RunLogNamesIn(logs);
	EXPECT_EQ(kept.size(), 10u);
	EXPECT_EQ(kept.count(next.logName), 1u);
}

// ---------------------------------------------------------------------------
// A run further west than the earlier ones: its log has the oldest name.

TEST_F(Hostile, ARunFurtherWestKeepsItsOwnLog)
{
	// Earlier runs just now, fourteen hours east of UTC.
	const std::vector<std::string> earlier =
		AddEarlierLogs(logs, "UTC-14", time(nullptr) - 120, 10);
	const RunOutcome outcome = home.RunAndClose(home.Spec({{"TZ", "UTC+12"}}));
	EXPECT_EQ(outcome.exitCode, 0);
	ExpectCompleteLog(outcome, 0);
	const std::set<std::string> names = RunLogNamesIn(logs);
	EXPECT_EQ(names.size(), 10u);
	EXPECT_EQ(names.count(outcome.logName), 1u);
	EXPECT_EQ(names.count(earlier.back()), 0u) << "the oldest earlier log";
}

// ---------------------------------------------------------------------------
// Odd names beside the logs: only run logs are counted and deleted, also
// where the file system does not tell the kind of an entry in its listing.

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

// ---------------------------------------------------------------------------
// A configuration home of any length the system takes.

class LongConfigurationHome : public Hostile,
			      public ::testing::WithParamInterface<size_t> {
};

TEST_P(LongConfigurationHome, HasItsLogAndItsProfile)
{
	// Folders of 200 characters each, to the length asked for.
	std::string longHome = root;
	while (longHome.size() + 201 <= GetParam())
		longHome += "/" + std::string(200, 'h');
	longHome += "/" + std::string(GetParam() - longHome.size() - 1, 'c');
	ASSERT_EQ(longHome.size(), GetParam());
	ASSERT_TRUE(CreateFolders(longHome + "/zandor/basic"));
	std::ofstream(longHome + "/zandor/basic/service.json")
		<< R"({"type": "lumaro_test_service"})";

	const RunOutcome outcome = home.RunAndClose(
		home.Spec({{"XDG_CONFIG_HOME", longHome.c_str()}}));
	EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
	EXPECT_EQ(outcome.output.find("error!"), std::string::npos)
		<< outcome.output;
	const std::string longLogs = longHome + "/zandor/lumaro_logs/";
	const std::set<std::string> names = RunLogNamesIn(longLogs);
	ASSERT_EQ(names.size(), 1u);
	RunOutcome logged = outcome;
	logged.logName = *names.begin();
	logged.log = ReadWholeFile(longLogs + logged.logName);
	ExpectCompleteLog(logged, 0);
	EXPECT_NE(logged.log.find("service.json loaded: type lumaro_test_service"),
		  std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongConfigurationHome,
			 ::testing::Values(486, 492, 600, 1500, 3000));

// ---------------------------------------------------------------------------
// Each line is in the file as soon as it is written: a run still going, or
// one killed outright, has its log up to that moment.

TEST_F(Hostile, LinesAreInTheFileWhileTheRunGoesOnAndAfterItIsKilled)
{
	const std::set<std::string> before = RunLogNamesIn(logs);
	LumaroRun run = home.Start(home.Spec());
	ASSERT_NE(WaitForTopLevelWindow(display, run.pid, 60), 0u);
	std::string name;
	for (const std::string &log : RunLogNamesIn(logs))
		if (!before.count(log))
			name = log;
	ASSERT_FALSE(name.empty());
	const std::string running = ReadWholeFile(logs + name);
	EXPECT_NE(running.find(": audio settings reset:\n"), std::string::npos);
	EXPECT_NE(running.find(": \tbuffering type:  dynamically increasing\n"),
		  std::string::npos);

	kill(run.pid, SIGKILL);
	EXPECT_EQ(WaitForExit(run, 30), -1);
	const std::string killed = ReadWholeFile(logs + name);
	EXPECT_EQ(killed.compare(0, running.size(), running), 0);
	EXPECT_EQ(FirstMalformedLine(killed), "");
	// A log without its last line tells of a run that did not end in order.
	EXPECT_EQ(killed.find("lumaro: exiting with code"), std::string::npos);
}

// Qt's messages from before the window, its start-up included, reach the log:
// Qt 5 and Qt 6 both warn of a style that does not exist as the application
// object starts.
TEST_F(Hostile, QtStartUpMessagesReachTheRunLog)
{
	const RunOutcome outcome = home.RunAndClose(
		home.Spec({{"QT_STYLE_OVERRIDE", "lumaro-no-such-style"}}));
	EXPECT_EQ(outcome.exitCode, 0);
	EXPECT_NE(outcome.log.find(": QApplication: invalid style override "
				   "'lumaro-no-such-style' passed, ignoring it."),
		  std::string::npos)
		<< outcome.log.substr(0, 2000);
}

} // namespace

namespace {

// ---------------------------------------------------------------------------
// An engine module that crashes while it loads costs one start, not every
// start: later starts leave it out and say so, until its file changes.

TEST_F(Hostile, AModuleThatCrashesWhileLoadingIsLeftOutFromTheNextStartOn)
{
	// Half an hour off any whole hour: the fault's line, written in
	// signal context, must be stamped in the run's own zone too.
	const EnvChanges crash = {{"LUMARO_TEST_CRASH_ON_LOAD", "lumaro-test-crash"},
				  {"TZ", "LMT-5:30"}};
	const RunOutcome crashed = home.RunToItsEnd(home.Spec(crash));
	EXPECT_EQ(crashed.exitCode, 1) << crashed.output;
	EXPECT_EQ(crashed.signal, 0);
	EXPECT_FALSE(crashed.windowShown);
	const std::string faultLine =
		"lumaro: the engine module 'lumaro-test-crash' crashed while "
		"loading (SIGSEGV); the next start leaves it out";
	EXPECT_EQ(CountOccurrences(crashed.output, faultLine + "\n"), 1)
		<< crashed.output;
	const std::vector<std::string> errors =
		LinesStartingWith(crashed.log, "error: ");
	ASSERT_FALSE(errors.empty()) << crashed.log;
	EXPECT_EQ(errors.back().substr(21), faultLine) << crashed.log;
	ExpectCompleteLog(crashed, 1);
	// Within a minute of the line before it, in the same zone.
	const std::vector<std::string> lines = LinesStartingWith(crashed.log, "");
	const std::string &fault = lines[lines.size() - 2];
	const std::string &before = lines[lines.size() - 3];
	auto minuteOf = [](const std::string &line) {
		std::smatch time;
		EXPECT_TRUE(std::regex_search(line, time,
					      std::regex("([0-9]{2}):([0-9]{2}):[0-9]{2}\\.[0-9]{3}: ")))
			<< line;
		return time.empty() ? -1 : std::stoi(time[1]) * 60 + std::stoi(time[2]);
	};
	const int apart = std::abs(minuteOf(fault) - minuteOf(before));
	EXPECT_LE(std::min(apart, 24 * 60 - apart), 1) << before << "\n" << fault;

	const std::string leftOut =
		"lumaro: module 'lumaro-test-crash' left out: an earlier run "
		"ended while it was loading";
	const RunOutcome next = home.RunAndClose(home.Spec(crash));
	EXPECT_TRUE(next.windowShown) << next.output;
	EXPECT_EQ(next.exitCode, 0) << next.output;
	ExpectCompleteLog(next, 0);
	EXPECT_EQ(CountOccurrences(next.log, leftOut), 1) << next.log;

	// Still left out, also for a run that would not crash.
	const RunOutcome third = home.RunAndClose();
	EXPECT_EQ(third.exitCode, 0) << third.output;
	EXPECT_EQ(CountOccurrences(third.log, leftOut), 1) << third.log;

	// A new version of the module is tried again.
	const std::filesystem::path module = LUMARO_CRASHING_MODULE;
	std::filesystem::last_write_time(
		module, std::filesystem::last_write_time(module) +
				std::chrono::seconds(2));
	const RunOutcome updated = home.RunAndClose();
	EXPECT_EQ(updated.exitCode, 0) << updated.output;
	EXPECT_EQ(CountOccurrences(updated.log, leftOut), 0) << updated.log;
}

} // namespace
