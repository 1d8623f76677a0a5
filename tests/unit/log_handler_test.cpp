// SPDX-License-Identifier: GPL-2.0-or-later
// The engine's log handler: levels, the debugger output and the run log file
// its parameter names, the cut of long messages, and the engine error watch.
#include <gtest/gtest.h>

#include <cstdarg>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <util/base.h>
#include <vector>

#include "debugger_output_capture.h"
#include "log_handler.h"
#include "log_text.h"
#include "run_log_file.h"
#include "test_files.h"

namespace {


// A run log file of its own in a temporary folder.
class HandlerWithFile : public ::testing::Test {
protected:
	void SetUp() override
	{
		folder = MakeTempDir();
		std::string error;
		ASSERT_EQ(file.Create(folder + "/run.txt", &error),
			  NewFileResult::Created)
			<< error;
	}
	void TearDown() override
	{
		file.Close();
		RemoveTree(folder);
	}
	// The log as a text-mode reader sees it, whatever its line ends.
	std::string Text(const char *name = "/run.txt") const
	{
		return LogText(ReadWholeFile(folder + name));
	}

	std::string folder;
	RunLogFile file;
};

struct LevelCase {
	int level;
	const char *fileText; // null: nothing reaches the file
};

class LogLevels : public HandlerWithFile,
		  public ::testing::WithParamInterface<LevelCase> {
};

TEST_P(LogLevels, EveryLevelReachesTheDebuggerOnlyKnownOnesTheFile)
{
	DebuggerOutputCapture debugger;
	LogThroughHandler(&file, GetParam().level, "message %d", 7);
	EXPECT_EQ(debugger.Finish(), "message 7\n");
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
			  LevelCase{301, nullptr}, LevelCase{-1, nullptr}),
	[](const ::testing::TestParamInfo<LevelCase> &info) {
		const int level = info.param.level;
		return "level_" + (level < 0 ? "minus_" + std::to_string(-level)
					     : std::to_string(level));
	});

TEST_F(HandlerWithFile, MultiLineMessageHasOneLevelPrefixAndOneTime)
{
	DebuggerOutputCapture debugger;
	LogThroughHandler(&file, LOG_INFO, "%s\n%s", "Loading module", "done");
	EXPECT_EQ(debugger.Finish(), "Loading module\ndone\n");
	EXPECT_EQ(NormaliseTimes(Text()), "info: T: Loading module\nT: done\n");
}

TEST_F(HandlerWithFile, AMessageOfNoTextMakesNoLineButReachesTheDebugger)
{
	DebuggerOutputCapture debugger;
	LogThroughHandler(&file, LOG_INFO, "%s", "");
	LogThroughHandler(&file, LOG_WARNING, "\n\n");
	LogThroughHandler(&file, LOG_ERROR, "\nafter a blank line");
	EXPECT_EQ(debugger.Finish(), "\n\n\n\n\nafter a blank line\n");
	EXPECT_EQ(NormaliseTimes(Text()), "error: T: after a blank line\n");
}

// A message longer than the handler's buffer: cut at a character's start to
// at most 5119 bytes, with a mark that says how much is missing.
struct CutCase {
	const char *description;
	std::string message;
	std::string written; // what the file and the debugger output get
};

class LongMessages : public HandlerWithFile,
		     public ::testing::WithParamInterface<CutCase> {
};

TEST_P(LongMessages, AreCutWithAMarkEverywhere)
{
	const CutCase &c = GetParam();
	DebuggerOutputCapture debugger;
	LogThroughHandler(&file, LOG_WARNING, "%s", c.message.c_str());
	const std::string line = c.written + "\n";
	EXPECT_LE(c.written.size(), 5119u);
#ifdef _WIN32
	// Windows' debug channel carries at most 4091 bytes of one message: what
	// is longer the system cuts or sends on in further messages.
	const std::string sent = debugger.Finish();
	EXPECT_GE(sent.size(), std::min<size_t>(line.size(), 4091u));
	EXPECT_EQ(sent, line.substr(0, sent.size()));
#else
	EXPECT_EQ(debugger.Finish(), line);
#endif
	EXPECT_EQ(NormaliseTimes(Text()), "warning: T: " + line);
}

// Three-byte characters ("€") across the cut.
const std::string kEuros = [] {
	std::string text;
	for (int i = 0; i < 2000; ++i)
		text += "\xE2\x82\xAC";
	return text;
}();

INSTANTIATE_TEST_SUITE_P(
	Lengths, LongMessages,
	::testing::Values(
		CutCase{"exactly the buffer", std::string(5119, 'x'),
			std::string(5119, 'x')},
		CutCase{"a byte over", std::string(5120, 'x'),
			std::string(5098, 'x') + " [cut: 22 more bytes]"},
		CutCase{"far over", std::string(6000, 'x'),
			std::string(5097, 'x') + " [cut: 903 more bytes]"},
		CutCase{"a character across the cut", "x" + kEuros,
			("x" + kEuros).substr(0, 5095) +
				" [cut: 906 more bytes]"}),
	[](const ::testing::TestParamInfo<CutCase> &info) {
		return TestName(info.param.description);
	});

TEST_F(HandlerWithFile, EachMessageGoesToTheFileItsParameterNamesOnly)
{
	RunLogFile other;
	std::string error;
	ASSERT_EQ(other.Create(folder + "/other.txt", &error),
		  NewFileResult::Created)
		<< error;
	DebuggerOutputCapture debugger;
	LogThroughHandler(&other, LOG_INFO, "to the other file");
	LogThroughHandler(static_cast<RunLogFile *>(nullptr), LOG_INFO, "to no file");
	file.Close();
	LogThroughHandler(&file, LOG_ERROR, "after the end");
	// The debugger output still gets every message.
	EXPECT_EQ(debugger.Finish(),
		  "to the other file\nto no file\nafter the end\n");
	EXPECT_EQ(Text(), "");
	EXPECT_EQ(NormaliseTimes(Text("/other.txt")),
		  "info: T: to the other file\n");
}

// Messages for the error watch: a level and its text.
struct Message {
	int level;
	const char *text;
};

struct WatchCase {
	const char *description;
	std::vector<Message> messages;
	const char *firstError;
	const char *reason;
};

class ErrorWatch : public ::testing::TestWithParam<WatchCase> {
};

TEST_P(ErrorWatch, KeepsTheFirstErrorSinceItBegan)
{
	DebuggerOutputCapture debugger;
	EngineErrors errors;
	LogThroughHandler(&errors, LOG_ERROR, "before the watch");
	errors.Watch();
	for (const Message &message : GetParam().messages)
		LogThroughHandler(&errors, message.level, "%s", message.text);
	debugger.Finish();
	EXPECT_EQ(errors.FirstError(), GetParam().firstError);
	EXPECT_EQ(errors.Reason(), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
	Table, ErrorWatch,
	::testing::Values(
		WatchCase{"no message",
			  {},
			  "",
			  " (its reason is in the lines above)"},
		WatchCase{"no error",
			  {{LOG_INFO, "loaded"},
			   {LOG_WARNING, "slow"},
			   {LOG_DEBUG, "detail"}},
			  "",
			  " (its reason is in the lines above)"},
		WatchCase{"one error",
			  {{LOG_ERROR, "no device"}},
			  "no device",
			  ": no device"},
		WatchCase{"the first of two errors",
			  {{LOG_ERROR, "first"}, {LOG_ERROR, "second"}},
			  "first",
			  ": first"},
		WatchCase{"an error after a warning",
			  {{LOG_WARNING, "warned"}, {LOG_ERROR, "failed"}},
			  "failed",
			  ": failed"},
		WatchCase{"an error of two lines",
			  {{LOG_ERROR, "failed:\nno device"}},
			  "failed:\nno device",
			  ": failed:\nno device"}),
	[](const ::testing::TestParamInfo<WatchCase> &info) {
		return TestName(info.param.description);
	});

TEST(ErrorWatches, SeeErrorsOfEveryThreadCutAsTheMessage)
{
	DebuggerOutputCapture debugger;
	EngineErrors errors;
	errors.Watch();
	const std::string longError(6000, 'e');
	std::thread([&errors, &longError] {
		LogThroughHandler(&errors, LOG_ERROR, "%s", longError.c_str());
	}).join();
	debugger.Finish();
	EXPECT_EQ(errors.FirstError(),
		  longError.substr(0, 5097) + " [cut: 903 more bytes]");
}

// Each step watches anew: what an earlier step's watch kept is forgotten.
TEST(ErrorWatches, ANewWatchForgetsWhatTheLastOneKept)
{
	DebuggerOutputCapture debugger;
	EngineErrors errors;
	errors.Watch();
	LogThroughHandler(&errors, LOG_ERROR, "of the first step");
	errors.Watch();
	EXPECT_EQ(errors.FirstError(), "");
	LogThroughHandler(&errors, LOG_ERROR, "of the second step");
	debugger.Finish();
	EXPECT_EQ(errors.FirstError(), "of the second step");
}

} // namespace
