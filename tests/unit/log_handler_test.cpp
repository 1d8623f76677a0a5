// SPDX-License-Identifier: GPL-2.0-or-later
// The log handler: line splitting, levels, the clock text and the cut of long
// messages.
#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <util/base.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform.h"
#include "run_once.h"
#endif

#include "debugger_output_capture.h"
#include "log_handler.h"
#include "log_text.h"
#include "run_log.h"
#include "test_files.h"

namespace {

const std::regex kTimePrefix(R"(^\d\d:\d\d:\d\d\.\d\d\d: )");

// Replaces each line's time text with "T" after checking that every line of
// the message carries the same one.
std::string NormaliseTimes(const std::string &text)
{
	std::istringstream lines(text);
	std::string line, result, firstTime;
	while (std::getline(lines, line)) {
		std::string level;
		for (const char *prefix : {"info: ", "warning: ", "error: "})
			if (line.rfind(prefix, 0) == 0)
				level = prefix;
		line.erase(0, level.size());
		std::smatch match;
		if (!std::regex_search(line, match, kTimePrefix))
			return "malformed line: " + line;
		const std::string time = match.str(0);
		if (firstTime.empty())
			firstTime = time;
		else if (time != firstTime)
			return "time differs within a message";
		result += level + "T: " + line.substr(time.size()) + "\n";
	}
	return result;
}

struct LinesCase {
	const char *text;
	const char *expected;
};

class LogLines : public ::testing::TestWithParam<LinesCase> {
};

TEST_P(LogLines, SplitAtNewlinesDroppingOnlyTheCarriageReturnBeforeThem)
{
	std::string text = GetParam().text;
	std::string lines;
	WriteLogLines(lines, &text[0]);
	EXPECT_EQ(NormaliseTimes(LogText(lines)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
	Table, LogLines,
	::testing::Values(LinesCase{"a\nb", "T: a\nT: b\n"},
			  LinesCase{"a\r\nb", "T: a\nT: b\n"},
			  LinesCase{"a\rb", "T: a\rb\n"},
			  LinesCase{"a\n", "T: a\nT: \n"},
			  LinesCase{"", "T: \n"},
			  LinesCase{"\nb", "T: \nT: b\n"},
			  LinesCase{"\na\nb", "T: \nT: a\nT: b\n"},
			  LinesCase{"a\n\nb", "T: a\nT: \nT: b\n"},
			  LinesCase{"\r\n", "T: \nT: \n"},
			  LinesCase{"a\r\r\nb\r", "T: a\r\nT: b\r\n"}));

// The handler's parameter is the run log, as OpenRunLog hands it.
void Log(RunLogStream *param, int level, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	WriteLogMessage(level, format, args, param);
	va_end(args);
}

// A run log on a file of its own in a temporary folder.
class RunLogFile : public ::testing::Test {
protected:
	void SetUp() override
	{
		folder = MakeTempDir();
		std::string error;
		ASSERT_EQ(stream.Create(folder + "/run.txt", &error),
			  NewFileResult::Created)
			<< error;
	}
	void TearDown() override { RemoveTree(folder); }
	// The log as a text-mode reader sees it, whatever its line ends.
	std::string Text() const
	{
		return LogText(ReadWholeFile(folder + "/run.txt"));
	}

	std::string folder;
	RunLogStream stream;
};

struct LevelCase {
	int level;
	const char *fileText; // null: nothing reaches the file
};

class LogLevels : public RunLogFile,
		  public ::testing::WithParamInterface<LevelCase> {
};

TEST_P(LogLevels, EveryLevelReachesTheDebuggerOnlyKnownOnesTheFile)
{
	AttachRunLog(stream);
	DebuggerOutputCapture debugger;
	Log(&stream, GetParam().level, "message %d", 7);
	EXPECT_EQ(debugger.Finish(), "message 7\n");
	DetachRunLog(stream);
	if (GetParam().fileText) {
		EXPECT_EQ(NormaliseTimes(Text()), GetParam().fileText);
	} else {
		EXPECT_EQ(Text(), "");
	}
}

INSTANTIATE_TEST_SUITE_P(
	Table, LogLevels,
	::testing::Values(LevelCase{LOG_INFO, "info: T: message 7\n"},
			  LevelCase{LOG_WARNING, "warning: T: message 7\n"},
			  LevelCase{LOG_ERROR, "error: T: message 7\n"},
			  LevelCase{LOG_DEBUG, nullptr}, LevelCase{150, nullptr},
			  LevelCase{250, nullptr}, LevelCase{50, nullptr},
			  LevelCase{301, nullptr}, LevelCase{-1, nullptr}));

TEST_F(RunLogFile, MultiLineMessageHasOneLevelPrefixAndOneTime)
{
	AttachRunLog(stream);
	DebuggerOutputCapture debugger;
	Log(&stream, LOG_INFO, "%s\n%s", "Loading module", "done");
	EXPECT_EQ(debugger.Finish(), "Loading module\ndone\n");
	DetachRunLog(stream);
	EXPECT_EQ(NormaliseTimes(Text()), "info: T: Loading module\nT: done\n");
}

TEST_F(RunLogFile, LongMessageIsCutTo5119BytesEverywhere)
{
	const std::string message(6000, 'x');
	AttachRunLog(stream);
	DebuggerOutputCapture debugger;
	Log(&stream, LOG_WARNING, "%s", message.c_str());
	const std::string line = message.substr(0, 5119) + "\n";
#ifdef _WIN32
	// Windows' debug channel carries at most 4091 bytes of one message: what
	// is longer the system cuts or sends on in further messages.
	const std::string sent = debugger.Finish();
	EXPECT_GE(sent.size(), 4091u);
	EXPECT_EQ(sent, line.substr(0, sent.size()));
#else
	EXPECT_EQ(debugger.Finish(), line);
#endif
	DetachRunLog(stream);
	EXPECT_EQ(NormaliseTimes(Text()),
		  "warning: T: " + message.substr(0, 5119) + "\n");
}

TEST_F(RunLogFile, OnlyTheAttachedStreamIsWritten)
{
	RunLogStream other;
	std::string error;
	ASSERT_EQ(other.Create(folder + "/other.txt", &error),
		  NewFileResult::Created);
	AttachRunLog(stream);
	DebuggerOutputCapture debugger;
	Log(&other, LOG_INFO, "to another stream");
	Log(nullptr, LOG_INFO, "to no stream");
	DetachRunLog(stream);
	Log(&stream, LOG_ERROR, "after the end");
	// The debugger output still gets every message.
	EXPECT_EQ(debugger.Finish(),
		  "to another stream\nto no stream\nafter the end\n");
	EXPECT_EQ(Text(), "");
	EXPECT_EQ(ReadWholeFile(folder + "/other.txt"), "");
}

#ifndef _WIN32
TEST_F(RunLogFile, AFailingWriteIsSaidOnceAndTheHandlerGoesOn)
{
	// A file size limit makes writes fail as a full disk does.
	rlimit saved;
	getrlimit(RLIMIT_FSIZE, &saved);
	rlimit small = saved;
	small.rlim_cur = 100;
	signal(SIGXFSZ, SIG_IGN);
	// The limit holds for every file: what is said goes into a pipe.
	int pipeEnds[2];
	ASSERT_EQ(pipe2(pipeEnds, O_NONBLOCK), 0);
	const int savedStderr = dup(STDERR_FILENO);
	dup2(pipeEnds[1], STDERR_FILENO);
	StandardErrorRedirected();
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
	AttachRunLog(stream);
	Log(&stream, LOG_INFO, "%s", std::string(60, 'a').c_str());
	Log(&stream, LOG_INFO, "%s", std::string(60, 'b').c_str());
	Log(&stream, LOG_INFO, "still running");
	DetachRunLog(stream);
	setrlimit(RLIMIT_FSIZE, &saved);
	dup2(savedStderr, STDERR_FILENO);
	close(savedStderr);
	StandardErrorRedirected();
	close(pipeEnds[1]);
	std::string said;
	char bytes[4096];
	for (ssize_t got; (got = read(pipeEnds[0], bytes, sizeof(bytes))) > 0;)
		said.append(bytes, size_t(got));
	close(pipeEnds[0]);

	EXPECT_TRUE(stream.fail());
	EXPECT_EQ(CountOccurrences(said, "can no longer be written"), 1) << said;
	EXPECT_NE(said.find(folder + "/run.txt"), std::string::npos) << said;
	EXPECT_NE(said.find("File too large"), std::string::npos) << said;
	EXPECT_NE(said.find("still running\n"), std::string::npos);
	const std::string text = Text();
	EXPECT_NE(text.find(std::string(60, 'a') + "\n"), std::string::npos);
	EXPECT_EQ(text.find("still running"), std::string::npos);
}
#endif

struct ClockCase {
	int64_t ticks; // 100 ns since the epoch, in UTC
	const char *expected;
};

class ClockText : public ::testing::TestWithParam<ClockCase> {
protected:
	void SetUp() override { SetTimeZone("UTC"); }
	void TearDown() override { SetTimeZone(nullptr); }
};

TEST_P(ClockText, IsTwentyFourHourTimeWithZeroFilledMilliseconds)
{
	EXPECT_EQ(FormatClockTime(GetParam().ticks), GetParam().expected);
}

constexpr int64_t kSecond = 10000000;
constexpr int64_t kMillisecond = 10000;

INSTANTIATE_TEST_SUITE_P(
	Table, ClockText,
	::testing::Values(
		ClockCase{0, "00:00:00.000"},
		ClockCase{(14 * 3600 + 3 * 60 + 7) * kSecond + 42 * kMillisecond,
			  "14:03:07.042"},
		ClockCase{7 * kMillisecond, "00:00:00.007"},
		ClockCase{19 * 3600 * kSecond + 999 * kMillisecond + 9999,
			  "19:00:00.999"},
		ClockCase{(23 * 3600 + 59 * 60 + 59) * kSecond, "23:59:59.000"}));

#ifndef _WIN32
TEST(ClockTextUnderUserLocale, StaysTwentyFourHourWhateverLcTime)
{
	// A locale whose "%X" is 12-hour, made without installing anything.
	const std::string dir = MakeTempDir();
	const std::string command = "localedef -i en_US -f UTF-8 '" + dir +
				    "/en_US.UTF-8' >/dev/null 2>&1";
	ASSERT_EQ(std::system(command.c_str()), 0);
	setenv("LOCPATH", dir.c_str(), 1);
	setenv("TZ", "UTC", 1);
	tzset();
	ASSERT_NE(std::setlocale(LC_ALL, "en_US.UTF-8"), nullptr);

	const time_t evening = 19 * 3600 + 5 * 60 + 9;
	tm local;
	gmtime_r(&evening, &local);
	char localeText[64];
	strftime(localeText, sizeof(localeText), "%X", &local);
	EXPECT_STREQ(localeText, "07:05:09 PM") << "the locale is not in effect";

	EXPECT_EQ(FormatClockTime(int64_t(evening) * kSecond), "19:05:09.000");
	std::setlocale(LC_ALL, "C");
	unsetenv("LOCPATH");
	RemoveTree(dir);
}
#endif

} // namespace
