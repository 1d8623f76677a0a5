// SPDX-License-Identifier: GPL-2.0-or-later
// The debugger output on Windows, read by a real listener on the system's
// debug-output channel: each message arrives as one whole line whatever the
// number of threads logging at once, and a listener that stops reading does
// not stop the program.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdarg>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <util/base.h>
#include <vector>

#include "debug_channel_listener.h"
#include "log_handler.h"
#include "platform.h"

namespace {

constexpr int kWritingThreads = 8;
constexpr int kMessagesPerThread = 300;

void Log(int level, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	WriteLogMessage(level, format, args, nullptr);
	va_end(args);
}

TEST(DebuggerOutput, EightThreadsEachMessageOneWholeLine)
{
	DebugChannelListener listener;
	ASSERT_TRUE(listener.Listening());
	std::vector<std::thread> threads;
	for (int t = 0; t < kWritingThreads; ++t)
		threads.emplace_back([t] {
			for (int i = 0; i < kMessagesPerThread; ++i) {
				// Every third message has two lines.
				if (i % 3 == 2)
					Log(LOG_WARNING, "t%d m%d\nsecond line", t, i);
				else
					Log(LOG_INFO, "t%d m%d", t, i);
			}
		});
	for (std::thread &thread : threads)
		thread.join();

	const std::vector<std::string> messages = listener.Messages();
	const std::regex whole(R"(t(\d) m(\d+)\n(second line\n)?)");
	std::vector<int> next(kWritingThreads, 0);
	for (const std::string &message : messages) {
		std::smatch match;
		ASSERT_TRUE(std::regex_match(message, match, whole))
			<< "torn or mixed: [" << message << "]";
		const int t = std::stoi(match[1]);
		const int i = std::stoi(match[2]);
		EXPECT_EQ(i, next[t]) << "thread " << t << " out of order";
		EXPECT_EQ(match[3].matched, i % 3 == 2) << message;
		next[t] = i + 1;
	}
	for (int t = 0; t < kWritingThreads; ++t)
		EXPECT_EQ(next[t], kMessagesPerThread) << "thread " << t << " lost messages";
}

TEST(DebuggerOutput, AListenerThatStopsReadingDoesNotStopTheProgram)
{
	DebugChannelListener listener(/*stalled=*/true);
	ASSERT_TRUE(listener.Listening());
	// The system waits ten seconds for each line a stalled listener does
	// not take: forty lines would hold this thread for minutes.
	HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
	std::thread writer([done] {
		for (int i = 0; i < 40; ++i) {
			char text[] = "while stalled";
			WriteDiagnosticLine(text, std::strlen(text));
		}
		SetEvent(done);
	});
	const bool returned = WaitForSingleObject(done, 60000) == WAIT_OBJECT_0;
	EXPECT_TRUE(returned) << "the lines waited for the stalled listener";
	if (returned) {
		writer.join();
		CloseHandle(done);
	} else {
		writer.detach(); // still waiting: ends with the process
	}

	// Once it reads again, lines reach it again; those it missed are lost.
	listener.Resume();
	char text[] = "after";
	WriteDiagnosticLine(text, 5);
	EXPECT_EQ(listener.Messages(), std::vector<std::string>{"after\n"});
}

TEST(DebuggerOutput, WithoutAListenerLinesGoNowhereAndReturn)
{
	for (int i = 0; i < 100; ++i) {
		char text[] = "nobody listens";
		WriteDiagnosticLine(text, std::strlen(text));
	}
	DebugChannelListener listener;
	char text[] = "heard";
	WriteDiagnosticLine(text, 5);
	EXPECT_EQ(listener.Messages(), std::vector<std::string>{"heard\n"});
}

} // namespace
