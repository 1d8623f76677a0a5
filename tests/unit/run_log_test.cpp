// SPDX-License-Identifier: GPL-2.0-or-later
// The run log's file (names never taken, whole lines from many threads, the
// end, a failing disk) and opening the run log, in real temporary folders.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <util/base.h>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "standard_error.h"
#endif

#include "debugger_output_capture.h"
#include "log_handler.h"
#include "log_line.h"
#include "log_name.h"
#include "log_pruning.h"
#include "log_text.h"
#include "run_log.h"
#include "run_log_file.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// Text that matches itself in a regular expression: paths hold dots, and on
// Windows backslashes.
std::string RegexEscape(const std::string &text)
{
	static const std::regex metacharacter(R"([.^$|()\[\]{}*+?\\])");
	return std::regex_replace(text, metacharacter, R"(\$&)");
}

// Each line's time text replaced with "T", the level kept.
std::string MaskTimes(const std::string &text)
{
	static const std::regex time(
		R"((^|\n)((info|warning|error): )?\d\d:\d\d:\d\d\.\d{3}: )");
	return std::regex_replace(text, time, "$1$2T: ");
}

// A configuration directory of its own, with the log folder in it.
class RunLogFolder : public ::testing::Test {
protected:
	void SetUp() override
	{
		home = UseFreshConfigHome(logDirectoryName, &folder);
		SetMaxLogFiles(10);
	}
	void TearDown() override
	{
		base_set_log_handler(nullptr, nullptr);
		RemoveTree(home);
	}
	void AddDatedFiles(int count)
	{
		for (int i = 0; i < count; ++i) {
			char name[64];
			std::snprintf(name, sizeof(name),
				      "2015-06-%02d 14-03-07.txt", i + 1);
			WriteWholeFile(folder + name, "old");
		}
	}

	std::string home, folder;
};

enum class NameHolder { Nobody, AnEarlierRun, ARunStillWriting };

struct CreateCase {
	const char *description;
	const char *name; // relative to the log folder
	NameHolder holder;
	NewFileResult expected;
};

class CreatingRunLogFiles : public RunLogFolder,
			    public ::testing::WithParamInterface<CreateCase> {
};

TEST_P(CreatingRunLogFiles, NeverTakeANameThatIsTaken)
{
	const CreateCase &c = GetParam();
	const std::string path = folder + c.name;
	RunLogFile running;
	std::string error;
	if (c.holder == NameHolder::AnEarlierRun)
		WriteWholeFile(path, "an earlier run's\n");
	if (c.holder == NameHolder::ARunStillWriting) {
		ASSERT_EQ(running.Create(path, &error), NewFileResult::Created);
		running.Write("a running run's\n");
	}

	RunLogFile file;
	EXPECT_EQ(file.Create(path, &error), c.expected) << error;
	EXPECT_EQ(file.IsOpen(), c.expected == NewFileResult::Created);
	EXPECT_EQ(file.Failed(), c.expected == NewFileResult::Failed);
	if (c.expected == NewFileResult::Failed) {
		EXPECT_EQ(error, SystemErrorText(kNoSuchFolder));
	}
	if (c.expected == NewFileResult::Created) {
		EXPECT_EQ(file.Path(), path);
		EXPECT_EQ(ReadWholeFile(path), "");
	}
	file.Write("info: 00:00:00.000: ours\n");
	if (c.holder == NameHolder::AnEarlierRun) {
		EXPECT_EQ(ReadWholeFile(path), "an earlier run's\n");
	}
	if (c.holder == NameHolder::ARunStillWriting) {
		EXPECT_EQ(ReadWholeFile(path), "a running run's\n");
	}
}

INSTANTIATE_TEST_SUITE_P(
	Table, CreatingRunLogFiles,
	::testing::Values(
		CreateCase{"a free name", "2015-06-09 14-03-07.txt",
			   NameHolder::Nobody, NewFileResult::Created},
		CreateCase{"an earlier run's file", "2015-06-09 14-03-07.txt",
			   NameHolder::AnEarlierRun, NewFileResult::NameTaken},
		CreateCase{"a file a run still writes",
			   "2015-06-09 14-03-07.txt",
			   NameHolder::ARunStillWriting,
			   NewFileResult::NameTaken},
		CreateCase{"a missing folder", "missing/2015-06-09 14-03-07.txt",
			   NameHolder::Nobody, NewFileResult::Failed}),
	[](const ::testing::TestParamInfo<CreateCase> &info) {
		return TestName(info.param.description);
	});

#ifndef _WIN32
TEST_F(RunLogFolder, ARunLogFileIsTheUsersAloneWhateverTheUmask)
{
	const mode_t saved = umask(0);
	RunLogFile file;
	std::string error;
	EXPECT_EQ(file.Create(folder + "run.txt", &error),
		  NewFileResult::Created);
	umask(saved);
	struct stat info = {};
	ASSERT_EQ(stat((folder + "run.txt").c_str(), &info), 0);
	EXPECT_EQ(info.st_mode & 07777, 0600u);
}
#endif

// Call c of thread t: three lines that must stay together.
std::string ThreeLines(int t, int c)
{
	std::string lines;
	for (int l = 0; l < 3; ++l)
		lines += "t" + std::to_string(t) + " c" + std::to_string(c) +
			 " l" + std::to_string(l) + kLogLineEnd;
	return lines;
}

// Where in text (as a text-mode reader sees it) one call's lines stand apart,
// a line is torn or a thread's calls are out of order; empty when nowhere.
// calls gets how many calls of each thread there are.
std::string FirstCallApart(const std::string &text, std::vector<int> &calls)
{
	std::istringstream lines(text);
	const std::regex lineForm(R"(t(\d) c(\d+) l(\d))");
	std::string line;
	for (int number = 0; std::getline(lines, line); ++number) {
		std::smatch match;
		if (!std::regex_match(line, match, lineForm))
			return "torn line " + std::to_string(number) + ": " +
			       line;
		const size_t t = std::stoul(match[1]);
		const int c = std::stoi(match[2]), l = std::stoi(match[3]);
		if (t >= calls.size())
			return "a thread that never wrote: " + line;
		if (l != number % 3 || c != calls[t] - (l == 0 ? 0 : 1))
			return "apart at line " + std::to_string(number) + ": " +
			       line;
		if (l == 0)
			++calls[t];
	}
	if (!text.empty() && text.back() != '\n')
		return "the last line is cut";
	return std::string();
}

TEST_F(RunLogFolder, WritesFromManyThreadsKeepEachCallsLinesTogether)
{
	constexpr int kThreads = 8, kCalls = 2000;
	RunLogFile file;
	std::string error;
	ASSERT_EQ(file.Create(folder + "run.txt", &error),
		  NewFileResult::Created);
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; ++t)
		threads.emplace_back([&file, t] {
			for (int c = 0; c < kCalls; ++c)
				file.Write(ThreeLines(t, c));
		});
	for (std::thread &thread : threads)
		thread.join();
	file.Close();

	std::vector<int> calls(kThreads, 0);
	EXPECT_EQ(FirstCallApart(LogText(ReadWholeFile(folder + "run.txt")),
				 calls),
		  "");
	EXPECT_EQ(calls, std::vector<int>(kThreads, kCalls));
}

TEST_F(RunLogFolder, CloseEndsTheFileOnAWholeCallAndLaterWritesDoNothing)
{
	constexpr int kThreads = 4;
	RunLogFile file;
	std::string error;
	ASSERT_EQ(file.Create(folder + "run.txt", &error),
		  NewFileResult::Created);
	std::atomic<bool> closed{false}, stop{false};
	std::atomic<int> callsAfterClose{0}, calls{0};
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; ++t)
		threads.emplace_back([&, t] {
			for (int c = 0; !stop; ++c) {
				const bool afterClose = closed;
				file.Write(ThreeLines(t, c));
				++(afterClose ? callsAfterClose : calls);
			}
		});
	// Close while the writers are busy, then let them write on after it.
	while (calls < 1000)
		std::this_thread::yield();
	file.Close();
	closed = true;
	EXPECT_FALSE(file.IsOpen());
	const std::string atClose = ReadWholeFile(folder + "run.txt");
	while (callsAfterClose < 1000)
		std::this_thread::yield();
	stop = true;
	for (std::thread &thread : threads)
		thread.join();

	EXPECT_EQ(ReadWholeFile(folder + "run.txt"), atClose);
	std::vector<int> written(kThreads, 0);
	EXPECT_EQ(FirstCallApart(LogText(atClose), written), "");
	int total = 0;
	for (const int count : written)
		total += count;
	EXPECT_GE(total, 1000);
}

#ifndef _WIN32
struct FailureCase {
	const char *description;
	rlim_t fileSizeLimit;
	std::string expected; // the file, times masked
};

void PrintTo(const FailureCase &c, std::ostream *out)
{
	*out << c.description;
}

class FailingWrites : public RunLogFolder,
		      public ::testing::WithParamInterface<FailureCase> {
};

// Makes call with every file of the process limited to limit bytes, as a full
// disk limits them, and returns what the debugger output got meanwhile (which
// goes into a pipe: the limit holds for files).
std::string WithFileSizeLimit(rlim_t limit, const std::function<void()> &call)
{
	int pipeEnds[2];
	if (pipe2(pipeEnds, O_NONBLOCK) != 0)
		return "no pipe: " + SystemErrorText(errno);
	{
		ScopedStandardError said(pipeEnds[1]);
		rlimit saved;
		getrlimit(RLIMIT_FSIZE, &saved);
		rlimit small = saved;
		small.rlim_cur = limit;
		const auto previous = signal(SIGXFSZ, SIG_IGN);
		if (setrlimit(RLIMIT_FSIZE, &small) == 0)
			call();
		setrlimit(RLIMIT_FSIZE, &saved);
		signal(SIGXFSZ, previous);
	}
	close(pipeEnds[1]);
	std::string said;
	char bytes[4096];
	for (ssize_t got; (got = read(pipeEnds[0], bytes, sizeof(bytes))) > 0;)
		said.append(bytes, size_t(got));
	close(pipeEnds[0]);
	return said;
}

TEST_P(FailingWrites, AreSaidOnceAndTheFileEndsOnItsLastWholeLine)
{
	RunLogFile file;
	std::string error;
	const std::string path = folder + "run.txt";
	ASSERT_EQ(file.Create(path, &error), NewFileResult::Created);
	const std::string said = WithFileSizeLimit(
		GetParam().fileSizeLimit, [&file] {
			LogThroughHandler(&file, LOG_INFO, "%s",
					  std::string(60, 'a').c_str());
			LogThroughHandler(&file, LOG_INFO, "%s",
					  std::string(60, 'c').c_str());
			LogThroughHandler(&file, LOG_INFO, "%s",
					  std::string(200, 'b').c_str());
			LogThroughHandler(&file, LOG_WARNING, "still running");
			LogThroughHandler(&file, LOG_ERROR, "and on");
		});

	EXPECT_TRUE(file.Failed());
	EXPECT_EQ(CountOccurrences(said, "can no longer be written"), 1) << said;
	EXPECT_NE(said.find("lumaro: the run log " + path +
			    " can no longer be written (File too large); later "
			    "messages go to standard error only\n"),
		  std::string::npos)
		<< said;
	EXPECT_NE(said.find("still running\nand on\n"), std::string::npos)
		<< said;
	EXPECT_EQ(MaskTimes(ReadWholeFile(path)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
	Table, FailingWrites,
	::testing::Values(
		// Lines of 81 bytes, 81 and 221; the reason's line is 62.
		FailureCase{"the first write", 10, ""},
		FailureCase{"the second write, no room for the reason", 100,
			    "info: T: " + std::string(60, 'a') + "\n"},
		FailureCase{"the third write, no room for the reason", 200,
			    "info: T: " + std::string(60, 'a') + "\n" +
				    "info: T: " + std::string(60, 'c') + "\n"},
		FailureCase{"the third write, room for the reason", 300,
			    "info: T: " + std::string(60, 'a') + "\n" +
				    "info: T: " + std::string(60, 'c') + "\n" +
				    "T: lumaro: the run log stops here (File too "
				    "large)\n"}),
	[](const ::testing::TestParamInfo<FailureCase> &info) {
		return TestName(info.param.description);
	});

// The descriptor this process has the file at path open with; -1 for none.
int DescriptorOf(const std::string &path)
{
	for (const auto &entry : fs::directory_iterator("/proc/self/fd")) {
		std::error_code error;
		if (fs::read_symlink(entry.path(), error) == path)
			return std::stoi(entry.path().filename().string());
	}
	return -1;
}
#endif

std::string capturedLog;
void CaptureLog(int level, const char *format, va_list args, void *)
{
	char text[1024];
	vsnprintf(text, sizeof(text), format, args);
	capturedLog += std::to_string(level) + " " + text + "\n";
}

class OpeningRunLogs : public RunLogFolder {
protected:
	void SetUp() override
	{
		RunLogFolder::SetUp();
		capturedLog.clear();
		base_set_log_handler(CaptureLog, nullptr);
	}
};

// The handler installed and its parameter.
struct Installed {
	log_handler_t handler = nullptr;
	void *param = nullptr;
};

Installed InstalledHandler()
{
	Installed installed;
	base_get_log_handler(&installed.handler, &installed.param);
	return installed;
}

TEST_F(OpeningRunLogs, OpensANewFileInstallsTheHandlerOnItAndPrunes)
{
	AddDatedFiles(10);
	const time_t before = time(nullptr);
	RunLog runLog;
	OpenRunLog(runLog, logDirectoryName);
	const time_t after = time(nullptr);
	ASSERT_TRUE(runLog.IsOpen());
	EXPECT_FALSE(runLog.Failed());
	EXPECT_TRUE(currentLogFileName == MakeTimestampFileName("txt", before) ||
		    currentLogFileName == MakeTimestampFileName("txt", after))
		<< currentLogFileName;
	EXPECT_EQ(runLog.Path(), folder + currentLogFileName);

	const auto [handler, param] = InstalledHandler();
	EXPECT_EQ(handler, WriteLogMessage);
	ASSERT_NE(param, nullptr);
	const RunLogFile *file = static_cast<LogTarget *>(param)->file;
	ASSERT_NE(file, nullptr);
	EXPECT_EQ(file->Path(), runLog.Path());

	{
		DebuggerOutputCapture debugger;
		blog(LOG_INFO, "into the run log");
		EXPECT_EQ(debugger.Finish(), "into the run log\n");
	}
	const auto names = EntriesIn(folder);
	EXPECT_EQ(names.size(), 10u);
	EXPECT_EQ(names.count("2015-06-01 14-03-07.txt"), 0u);
	EXPECT_EQ(names.count(currentLogFileName), 1u);
	EXPECT_EQ(MaskTimes(LogText(ReadWholeFile(runLog.Path()))),
		  "info: T: into the run log\n");
	EXPECT_EQ(capturedLog, "");
}

TEST_F(OpeningRunLogs, AnEndedRunLogIsNeverWrittenAgain)
{
	std::string path;
	[[maybe_unused]] int descriptor = -1;
	{
		RunLog runLog;
		OpenRunLog(runLog, logDirectoryName);
		ASSERT_TRUE(runLog.IsOpen());
		path = runLog.Path();
#ifndef _WIN32
		descriptor = DescriptorOf(path);
#endif
		DebuggerOutputCapture debugger;
		blog(LOG_INFO, "while it lasts");
	}
	// A file opened now takes the ended log's descriptor (handle) number.
	const std::string other = folder + "other.txt";
	{
		DebuggerOutputCapture debugger;
#ifdef _WIN32
		HANDLE file = CreateFileW(fs::u8path(other).wstring().c_str(),
					  FILE_APPEND_DATA, FILE_SHARE_READ,
					  nullptr, CREATE_NEW,
					  FILE_ATTRIBUTE_NORMAL, nullptr);
		blog(LOG_WARNING, "after the end");
		CloseHandle(file);
#else
		ASSERT_GE(descriptor, 0);
		const int fd = open(other.c_str(), O_WRONLY | O_CREAT | O_APPEND,
				    0644);
		if (fd != descriptor) {
			dup2(fd, descriptor);
			close(fd);
		}
		blog(LOG_WARNING, "after the end");
		close(descriptor);
#endif
		// The handler goes on without the file.
		EXPECT_EQ(debugger.Finish(), "after the end\n");
	}
	EXPECT_EQ(ReadWholeFile(other), "");
	EXPECT_EQ(MaskTimes(LogText(ReadWholeFile(path))),
		  "info: T: while it lasts\n");
}

// The exit line stays the file's last, whatever other threads log while the
// process ends: the line and the end of the file are one step.
TEST_F(OpeningRunLogs, TheLastMessageStaysLastWhileOtherThreadsLog)
{
	RunLog runLog;
	OpenRunLog(runLog, logDirectoryName);
	ASSERT_TRUE(runLog.IsOpen());
	DebuggerOutputCapture debugger;
	std::atomic<bool> stop{false};
	std::thread other([&] {
		while (!stop.load())
			blog(LOG_INFO, "from another thread");
	});
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	LogLastMessage(LOG_INFO, "lumaro: exiting with code %d", 1);
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	stop = true;
	other.join();
	blog(LOG_WARNING, "after the last");
	const std::string said = debugger.Finish();
	EXPECT_NE(said.find("lumaro: exiting with code 1\n"), std::string::npos);
	EXPECT_NE(said.find("after the last\n"), std::string::npos);
	const std::string log = MaskTimes(LogText(ReadWholeFile(runLog.Path())));
	const std::string last = "info: T: lumaro: exiting with code 1\n";
	ASSERT_GE(log.size(), last.size());
	EXPECT_EQ(log.substr(log.size() - last.size()), last);
}

// An engine thread that fails each frame fills standard error, not the log:
// past its free repeats a message is counted, and the count said.
TEST_F(OpeningRunLogs, AMessageRepeatedManyTimesIsCountedNotWritten)
{
	RunLog runLog;
	OpenRunLog(runLog, logDirectoryName);
	ASSERT_TRUE(runLog.IsOpen());
	DebuggerOutputCapture debugger;
	for (int i = 0; i < 1000; ++i)
		blog(LOG_ERROR, "frame failed");
	blog(LOG_INFO, "another");
	for (int i = 0; i < 50; ++i)
		blog(LOG_WARNING, "again");
	LogLastMessage(LOG_INFO, "lumaro: exiting with code %d", 0);
	const std::string said = debugger.Finish();
	EXPECT_EQ(CountOccurrences(said, "frame failed\n"), 1000);

	const std::string log = MaskTimes(LogText(ReadWholeFile(runLog.Path())));
	EXPECT_EQ(CountOccurrences(log, "error: T: frame failed\n"), 11);
	EXPECT_NE(log.find("error: T: frame failed\n"
			   "info: T: lumaro: the message before came 989 more "
			   "times\n"
			   "info: T: another\n"),
		  std::string::npos)
		<< log;
	EXPECT_EQ(CountOccurrences(log, "warning: T: again\n"), 11);
	const std::string end = "warning: T: again\n"
				"info: T: lumaro: the message before came 39 "
				"more times\n"
				"info: T: lumaro: exiting with code 0\n";
	ASSERT_GE(log.size(), end.size());
	EXPECT_EQ(log.substr(log.size() - end.size()), end);
}

TEST_F(OpeningRunLogs, NeverTakesOverAnEarlierRunsFile)
{
	// Earlier runs of this second and the next already have their files.
	const time_t now = time(nullptr);
	std::set<std::string> earlier;
	for (const time_t t : {now, now + 1}) {
		const std::string name = MakeTimestampFileName("txt", t);
		WriteWholeFile(folder + name, "earlier run\n");
		earlier.insert(name);
	}
	{
		RunLog runLog;
		OpenRunLog(runLog, logDirectoryName);
		ASSERT_TRUE(runLog.IsOpen());
		DebuggerOutputCapture debugger;
		blog(LOG_INFO, "second run");
	}
	EXPECT_EQ(earlier.count(currentLogFileName), 0u);
	EXPECT_TRUE(std::regex_match(currentLogFileName,
				     std::regex(R"(.* \(2\)\.txt)")))
		<< currentLogFileName;
	for (const std::string &name : earlier)
		EXPECT_EQ(ReadWholeFile(folder + name), "earlier run\n");
	EXPECT_NE(ReadWholeFile(folder + currentLogFileName).find("second run"),
		  std::string::npos);
}

#ifndef _WIN32
TEST_F(OpeningRunLogs, ARunLogWhoseFileCannotBeWrittenHasFailed)
{
	RunLog runLog;
	OpenRunLog(runLog, logDirectoryName);
	ASSERT_TRUE(runLog.IsOpen());
	EXPECT_FALSE(runLog.Failed());
	const std::string said = WithFileSizeLimit(
		1, [] { blog(LOG_INFO, "more than the disk holds"); });
	EXPECT_TRUE(runLog.Failed());
	EXPECT_NE(said.find("more than the disk holds\n"), std::string::npos)
		<< said;
	EXPECT_EQ(ReadWholeFile(runLog.Path()), "");
}
#endif

TEST_F(OpeningRunLogs, AMissingFolderIsSaidOnTheHandlerInPlaceThenNoFileIsUsed)
{
	AddDatedFiles(12);
	RunLog runLog;
	OpenRunLog(runLog, "zandor/not_there/");
	EXPECT_FALSE(runLog.IsOpen());
	EXPECT_TRUE(runLog.Failed());
	EXPECT_EQ(runLog.Path(), "");
	// The engine's critical line, then the path and the system's reason.
	const std::string notThere = ConfigPathUnder(home, "zandor/not_there/");
	EXPECT_TRUE(std::regex_match(
		capturedLog,
		std::regex("100 Failed to open log file\n"
			   "100 lumaro: cannot create the run log " +
			   RegexEscape(notThere) +
			   R"(\d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.txt: )" +
			   RegexEscape(SystemErrorText(kNoSuchFolder)) + "\n")))
		<< capturedLog;
	// Nothing pruned: no run log of this run's own.
	EXPECT_EQ(EntriesIn(folder).size(), 12u);

	// The handler has no file, and keeps the engine's errors all the same.
	const auto [handler, param] = InstalledHandler();
	EXPECT_EQ(handler, WriteLogMessage);
	ASSERT_NE(param, nullptr);
	EXPECT_EQ(static_cast<LogTarget *>(param)->file, nullptr);
	EXPECT_EQ(static_cast<LogTarget *>(param)->errors, &runLog.Errors());
	DebuggerOutputCapture debugger;
	blog(LOG_INFO, "still said");
	EXPECT_EQ(debugger.Finish(), "still said\n");
	EXPECT_EQ(capturedLog.find("still said"), std::string::npos);
}

TEST_F(OpeningRunLogs, WithoutAFolderTheHandlerStillSaysEverything)
{
	RunLog runLog;
	InstallLogHandlerWithoutFile(runLog);
	const auto [handler, param] = InstalledHandler();
	EXPECT_EQ(handler, WriteLogMessage);
	ASSERT_NE(param, nullptr);
	EXPECT_EQ(static_cast<LogTarget *>(param)->file, nullptr);
	runLog.Errors().Watch();
	DebuggerOutputCapture debugger;
	blog(LOG_DEBUG, "debug");
	blog(LOG_ERROR, "error");
	EXPECT_EQ(debugger.Finish(), "debug\nerror\n");
	EXPECT_EQ(EntriesIn(folder).size(), 0u);
	EXPECT_EQ(runLog.Errors().FirstError(), "error");
}

} // namespace
