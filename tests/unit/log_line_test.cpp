// SPDX-License-Identifier: GPL-2.0-or-later
// The run log's line format: messages split into lines that each carry the
// time, the clock text whatever the locale, and paths made printable.
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <sstream>
#include <string>

#include "log_line.h"
#include "log_text.h"
#include "test_files.h"

namespace {


// Checks three pieces of the run log's text: WriteLogLines, which appends a message as timed
// lines, FormatClockTime, which turns ticks into a clock text, and Printable, which writes out
// control characters. The tables give one input and its expected text per case. Times that vary
// are replaced by "T" before a comparison, while the clock tests fix the process's time zone
// instead. That zone is shared by the whole process, so the tests that set it pass null to
// SetTimeZone when they are done.
struct LinesCase {
	const char *description;
	const char *text;
	const char *expected; // as a text-mode reader sees it
};

class LogLines : public ::testing::TestWithParam<LinesCase> {
};

TEST_P(LogLines, SplitAtNewlinesLeavingOutLinesOfNoText)
{
	std::string text = GetParam().text;
	std::string lines = "kept\n";
	// The case's text is a literal, so the call gets a writable copy. For the empty text, &text[0]
	// is the address of the terminating null.
	WriteLogLines(lines, &text[0]);
	// An ASSERT, since substr(5) below would throw if fewer than five bytes were left.
	ASSERT_EQ(lines.compare(0, 5, "kept\n"), 0) << "appended, not replaced";
	const std::string written = lines.substr(5);
	// Every line ends in the platform's line end.
	const std::string end = kLogLineEnd;
	// The test for empty comes first: with nothing written, the subtraction would wrap and compare
	// would throw.
	EXPECT_TRUE(written.empty() ||
		    written.compare(written.size() - end.size(), end.size(),
				    end) == 0)
		<< written;
	EXPECT_EQ(NormaliseTimes(LogText(written)), GetParam().expected);
}

// Just the one carriage return directly before a newline belongs to the line end: "a\r\r\nb\r"
// keeps one after "a" and the one after "b". A carriage return alone counts as text and makes a
// line.
INSTANTIATE_TEST_SUITE_P(
	Table, LogLines,
	::testing::Values(
		LinesCase{"two lines", "a\nb", "T: a\nT: b\n"},
		LinesCase{"a carriage return before the newline", "a\r\nb",
			  "T: a\nT: b\n"},
		LinesCase{"a carriage return within a line", "a\rb", "T: a\rb\n"},
		LinesCase{"a trailing newline", "a\n", "T: a\n"},
		LinesCase{"no text", "", ""},
		LinesCase{"a leading newline", "\nb", "T: b\n"},
		LinesCase{"a leading newline and two lines", "\na\nb",
			  "T: a\nT: b\n"},
		LinesCase{"a blank line between", "a\n\nb", "T: a\nT: b\n"},
		LinesCase{"a line end alone", "\r\n", ""},
		LinesCase{"newlines alone", "\n\n\n", ""},
		LinesCase{"carriage returns not before a newline", "a\r\r\nb\r",
			  "T: a\r\nT: b\r\n"},
		LinesCase{"a carriage return alone", "\r", "T: \r\n"}),
	[](const ::testing::TestParamInfo<LinesCase> &info) {
		return TestName(info.param.description);
	});

struct ClockCase {
	const char *description;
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

// In ticks of 100 ns: 10,000,000 to the second, 10,000 to the millisecond.
constexpr int64_t kSecond = 10000000;
constexpr int64_t kMillisecond = 10000;

// The afternoon is 50587 seconds and 42 ms, so 505,870,420,000 ticks. The 9999 ticks are one short
// of a millisecond: rounding would carry to 19:00:01.000.
INSTANTIATE_TEST_SUITE_P(
	Table, ClockText,
	::testing::Values(
		ClockCase{"the epoch", 0, "00:00:00.000"},
		ClockCase{"an afternoon",
			  (14 * 3600 + 3 * 60 + 7) * kSecond + 42 * kMillisecond,
			  "14:03:07.042"},
		ClockCase{"milliseconds below ten", 7 * kMillisecond,
			  "00:00:00.007"},
		ClockCase{"ticks below a millisecond are cut, not rounded",
			  19 * 3600 * kSecond + 999 * kMillisecond + 9999,
			  "19:00:00.999"},
		ClockCase{"the last second of a day",
			  (23 * 3600 + 59 * 60 + 59) * kSecond, "23:59:59.000"}),
	[](const ::testing::TestParamInfo<ClockCase> &info) {
		return TestName(info.param.description);
	});

int64_t NowInTicks()
{
	using namespace std::chrono;
	return duration_cast<duration<int64_t, std::ratio<1, 10000000>>>(
		       system_clock::now().time_since_epoch())
		.count();
}

TEST(ClockTextNow, IsTheCurrentLocalTime)
{
	// In this notation the sign counts westwards, so "UTC-5" is five hours ahead of UTC. A text
	// made in UTC would fall outside the two bounds.
	SetTimeZone("UTC-5");
	const std::string before = FormatClockTime(NowInTicks());
	const std::string now = FormatClockTime();
	const std::string after = FormatClockTime(NowInTicks());
	SetTimeZone(nullptr);
	// The text orders as the time does, but at midnight.
	if (before <= after) {
		// Equal texts are allowed, as the calls may share a millisecond.
		EXPECT_LE(before, now);
		EXPECT_LE(now, after);
	}
	EXPECT_TRUE(std::regex_match(now, std::regex(R"(\d\d:\d\d:\d\d\.\d{3})")))
		<< now;
}

#ifndef _WIN32
TEST(ClockTextUnderUserLocale, StaysTwentyFourHourWhateverLcTime)
{
	// A locale whose "%X" is 12-hour, made without installing anything.
	const std::string dir = MakeTempDir();
	const std::string command = "localedef -i en_US -f UTF-8 '" + dir +
				    "/en_US.UTF-8' >/dev/null 2>&1";
	ASSERT_EQ(std::system(command.c_str()), 0);
	// The C library looks for locales in LOCPATH, so it must be set before setlocale asks for this
	// one.
	setenv("LOCPATH", dir.c_str(), 1);
	SetTimeZone("UTC");
	ASSERT_NE(std::setlocale(LC_ALL, "en_US.UTF-8"), nullptr);

	const time_t evening = 19 * 3600 + 5 * 60 + 9;
	tm local;
	gmtime_r(&evening, &local);
	char localeText[64];
	strftime(localeText, sizeof(localeText), "%X", &local);
	// Shows that the locale really gives 12-hour text: without this, the next check could pass
	// under the "C" locale and prove nothing.
	EXPECT_STREQ(localeText, "07:05:09 PM") << "the locale is not in effect";

	EXPECT_EQ(FormatClockTime(int64_t(evening) * kSecond), "19:05:09.000");
	std::setlocale(LC_ALL, "C");
	unsetenv("LOCPATH");
	SetTimeZone(nullptr);
	RemoveTree(dir);
}
#endif

struct PrintableCase {
	const char *description;
	// A std::string, because a case holds a zero byte, at which a plain C string would end.
	std::string text;
	const char *expected;
};

class PrintableText : public ::testing::TestWithParam<PrintableCase> {
};

TEST_P(PrintableText, WritesOutControlCharactersAndLeavesTheRest)
{
	EXPECT_EQ(Printable(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
	Table, PrintableText,
	::testing::Values(
		PrintableCase{"a plain path", "/home/u/.config/zandor/",
			      "/home/u/.config/zandor/"},
		PrintableCase{"a newline", "a\nb", "a\\nb"},
		PrintableCase{"a carriage return", "a\rb", "a\\rb"},
		PrintableCase{"a tab", "a\tb", "a\\tb"},
		PrintableCase{"an escape", "a\x1b[31m", "a\\x1b[31m"},
		PrintableCase{"a zero byte", std::string("a\0b", 3), "a\\x00b"},
		PrintableCase{"the last control byte", "\x1f", "\\x1f"},
		PrintableCase{"delete", "\x7f", "\\x7f"},
		PrintableCase{"UTF-8", u8"C:\\users\\李雷\\文件夹",
			      u8"C:\\users\\李雷\\文件夹"},
		PrintableCase{"bytes that are no UTF-8", "\xff\xfe", "\xff\xfe"},
		PrintableCase{"nothing", "", ""}),
	[](const ::testing::TestParamInfo<PrintableCase> &info) {
		return TestName(info.param.description);
	});

} // namespace
