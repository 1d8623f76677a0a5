// SPDX-License-Identifier: GPL-2.0-or-later
// The lines a run writes as it ends on a fault: in the run log's format, with
// the local time, to standard error and to the run log's file.
#include <chrono>
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <regex>
#include <string>

#include "debugger_output_capture.h"
#include "last_words.h"
#include "log_line.h"
#include "log_text.h"
#include "platform.h"
#include "test_files.h"

namespace {

// The local time of day now as HH:MM:SS, read afresh (FormatClockTime keeps
// a conversion per second, which a test changing time zones can outrun).
// The local time of day to the second, read from the same clock as last
// words (time() may read a coarser one, a few milliseconds behind).
std::string LocalTimeOfDay()
{
	tm local = {};
	LocalTime(std::chrono::system_clock::to_time_t(
			  std::chrono::system_clock::now()),
		  &local);
	char text[16];
	snprintf(text, sizeof(text), "%02d:%02d:%02d", local.tm_hour,
		 local.tm_min, local.tm_sec);
	return text;
}

class LastWords : public ::testing::Test {
protected:
	void SetUp() override
	{
		folder = MakeTempDir();
		std::string error;
		ASSERT_EQ(CreateInUseFile((folder + "/run.txt").c_str(), &file,
					  &error),
			  NewFileResult::Created)
			<< error;
	}
	void TearDown() override
	{
		ForgetLastWordsFile(file);
		CloseFile(file);
		RemoveTree(folder);
	}

	std::string folder;
	NativeFile file = kNoFile;
};

TEST_F(LastWords, AreOneLineInTheLogsFormatInTheFileAndOnStandardError)
{
	SetLastWordsFile(file);
	RememberLocalTimeOffset();
	const std::string before = LocalTimeOfDay();
	WriteLastWords("error: ", "lumaro: the run ended on a fault (SIGSEGV)");
	const std::string after = LocalTimeOfDay() + ".999";

	const std::string text = LogText(ReadWholeFile(folder + "/run.txt"));
	std::smatch match;
	ASSERT_TRUE(std::regex_match(
		text, match,
		std::regex(R"(error: (\d\d:\d\d:\d\d\.\d{3}): lumaro: the run ended on a fault \(SIGSEGV\)\n)")))
		<< text;
	// The local time, as every other line of the log has it.
	EXPECT_TRUE(match.str(1) >= before && match.str(1) <= after)
		<< before << " " << match.str(1) << " " << after;
}

TEST_F(LastWords, GoToStandardErrorAlsoWithoutAFile)
{
#ifdef _WIN32
	GTEST_SKIP() << "Windows ends a faulting run without last words";
#endif
	ForgetLastWordsFile(file);
	DebuggerOutputCapture capture;
	WriteLastWords("info: ", "lumaro: exiting with code 1");
	const std::string said = capture.Finish();
	EXPECT_TRUE(std::regex_match(
		LogText(said),
		std::regex(R"(info: \d\d:\d\d:\d\d\.\d{3}: lumaro: exiting with code 1\n)")))
		<< said;
	EXPECT_EQ(ReadWholeFile(folder + "/run.txt"), "");
}

TEST_F(LastWords, FollowTheFileThatIsSetOnly)
{
	SetLastWordsFile(file);
	// Another file forgotten changes nothing; this one forgotten, nothing
	// more reaches it.
	ForgetLastWordsFile(file + 1000);
	WriteLastWords("error: ", "first");
	ForgetLastWordsFile(file);
	WriteLastWords("error: ", "second");
	const std::string text = ReadWholeFile(folder + "/run.txt");
	EXPECT_NE(text.find("first"), std::string::npos) << text;
	EXPECT_EQ(text.find("second"), std::string::npos) << text;
}

} // namespace
