// SPDX-License-Identifier: GPL-2.0-or-later
// Eight threads logging at once through blog, the engine's handler and a real
// run log file: every line whole, every message's lines together, none missing.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <thread>
#include <util/base.h>
#include <vector>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include "standard_error.h"
#endif

#include "log_handler.h"
#include "log_pruning.h"
#include "log_text.h"
#include "repeated_messages.h"
#include "run_log.h"
#include "test_files.h"

namespace {

constexpr int kThreads = 8;
constexpr int kMessages = 10000;

// Message i of a thread has 1 + i % 3 lines.
int LineCount(int message)
{
	return 1 + message % 3;
}

// Message i of thread t, in as many lines as LineCount says, through the
// engine's blog as its threads call it.
void LogMessagesOfThread(int t)
{
	for (int i = 0; i < kMessages; ++i) {
		const int lines = LineCount(i);
		if (lines == 1)
			blog(LOG_INFO, "t%d m%d l0", t, i);
		else if (lines == 2)
			blog(LOG_WARNING, "t%d m%d l0\nt%d m%d l1", t, i, t, i);
		else
			blog(LOG_ERROR, "t%d m%d l0\r\nt%d m%d l1\nt%d m%d l2", t,
			     i, t, i, t, i);
	}
}

// What a fresh run log holds once log() has logged into it through the
// engine's blog, with lastLine, when given, as its last message. Standard
// error (the debugger output on POSIX) is kept quiet meanwhile: it is not
// what these tests look at.
std::string RunLogTextAfter(const std::function<void()> &log,
			    const char *lastLine = nullptr)
{
	std::string folder;
	const std::string home = UseFreshConfigHome(logDirectoryName, &folder);
	std::string path;
	{
#ifndef _WIN32
		const int devNull = open("/dev/null", O_WRONLY);
		ScopedStandardError quiet(devNull);
		close(devNull);
#endif
		RunLog runLog;
		SetMaxLogFiles(10);
		OpenRunLog(runLog, logDirectoryName);
		EXPECT_TRUE(runLog.IsOpen());
		path = runLog.Path();
		log();
		if (lastLine)
			LogLastMessage(LOG_INFO, "%s", lastLine);
	}
	base_set_log_handler(nullptr, nullptr);
	const std::string text = path.empty() ? std::string()
					       : LogText(ReadWholeFile(path));
	RemoveTree(home);
	return text;
}

TEST(LogConcurrency, EightThreadsKeepEveryMessageWholeAndTogether)
{
	const std::string text = RunLogTextAfter([] {
		std::vector<std::thread> threads;
		for (int t = 0; t < kThreads; ++t)
			threads.emplace_back(LogMessagesOfThread, t);
		for (std::thread &thread : threads)
			thread.join();
	});
	ASSERT_GT(text.size(), 0u);
	std::istringstream file(text);
	const std::regex first(
		R"((info|warning|error): \d\d:\d\d:\d\d\.\d{3}: )"
		R"(t(\d+) m(\d+) l0)");
	const std::regex next(R"(\d\d:\d\d:\d\d\.\d{3}: t(\d+) m(\d+) l(\d+))");
	std::vector<int> nextMessage(kThreads, 0);
	std::string line;
	int open = -1, openMessage = -1, expectedLine = 0, lineNumber = 0;
	std::smatch match;
	while (std::getline(file, line)) {
		++lineNumber;
		if (std::regex_match(line, match, first)) {
			ASSERT_EQ(expectedLine, 0)
				<< "message cut short before line " << lineNumber;
			open = std::stoi(match[2]);
			openMessage = std::stoi(match[3]);
			ASSERT_LT(open, kThreads);
			ASSERT_EQ(openMessage, nextMessage[open])
				<< "messages of one thread out of order";
			++nextMessage[open];
			const char *levels[] = {"info", "warning", "error"};
			ASSERT_EQ(match[1], levels[LineCount(openMessage) - 1])
				<< "at line " << lineNumber;
			expectedLine = LineCount(openMessage) > 1 ? 1 : 0;
		} else if (std::regex_match(line, match, next)) {
			ASSERT_EQ(std::stoi(match[1]), open)
				<< "foreign line inside a message at "
				<< lineNumber;
			ASSERT_EQ(std::stoi(match[2]), openMessage);
			ASSERT_EQ(std::stoi(match[3]), expectedLine);
			expectedLine = expectedLine + 1 < LineCount(openMessage)
					       ? expectedLine + 1
					       : 0;
		} else {
			FAIL() << "torn line " << lineNumber << ": " << line;
		}
	}
	EXPECT_EQ(expectedLine, 0);
	for (int t = 0; t < kThreads; ++t)
		EXPECT_EQ(nextMessage[t], kMessages) << "thread " << t;
}

// Eight threads, four sending one message and four another, each many
// times: every "the message before came N more times" follows the message
// it counts, so that each message's written lines and counts add up to
// what was sent. A debug message between repeats does not break the count.
TEST(LogConcurrency, RepeatsAreCountedNextToTheirMessage)
{
	constexpr int kEach = 5000;
	const std::string text = RunLogTextAfter(
		[] {
			std::vector<std::thread> threads;
			for (int t = 0; t < kThreads; ++t)
				threads.emplace_back([t] {
					for (int i = 0; i < kEach; ++i) {
						blog(LOG_WARNING,
						     t % 2 ? "beta fails" : "alpha fails");
						if (i % 100 == 0)
							blog(LOG_DEBUG, "between");
					}
				});
			for (std::thread &thread : threads)
				thread.join();
		},
		"the end");

	std::istringstream file(text);
	const std::regex message(R"(warning: \d\d:\d\d:\d\d\.\d{3}: (alpha|beta) fails)");
	const std::regex count(R"(info: \d\d:\d\d:\d\d\.\d{3}: lumaro: the message )"
			       R"(before came (\d+) more times)");
	std::map<std::string, long long> seen = {{"alpha", 0}, {"beta", 0}};
	std::string last;
	std::smatch match;
	for (std::string line; std::getline(file, line);) {
		if (std::regex_match(line, match, message)) {
			last = match[1];
			++seen[last];
		} else if (std::regex_match(line, match, count)) {
			ASSERT_FALSE(last.empty()) << "a count before any message";
			seen[last] += std::stoll(match[1]);
		} else {
			last.clear();
		}
	}
	EXPECT_EQ(seen["alpha"], kThreads / 2 * kEach);
	EXPECT_EQ(seen["beta"], kThreads / 2 * kEach);
}

// The engine's debug messages never reach the file: one between each
// repeat of a warning does not make the warning written every time.
TEST(LogConcurrency, DebugMessagesBetweenRepeatsDoNotBreakTheirCount)
{
	const std::string text = RunLogTextAfter(
		[] {
			for (int i = 0; i < 1000; ++i) {
				blog(LOG_WARNING, "x fails");
				blog(LOG_DEBUG, "between");
			}
		},
		"the end");
	size_t written = 0;
	for (size_t at = 0; (at = text.find(": x fails\n", at)) != std::string::npos;
	     ++at)
		++written;
	EXPECT_EQ(written, size_t(kFreeRepeats) + 1) << text;
	EXPECT_NE(text.find("lumaro: the message before came " +
			    std::to_string(1000 - kFreeRepeats - 1) + " more times"),
		  std::string::npos)
		<< text;
}

} // namespace
