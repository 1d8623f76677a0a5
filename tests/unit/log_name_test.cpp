// SPDX-License-Identifier: GPL-2.0-or-later
// The names run logs get (the local start time, " (n)" for a later run of the
// same second) and the one parser that reads them back.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "log_name.h"
#include "test_files.h"

namespace {

// Makes run log names from a time and a zone, numbers them for later copies, and reads them back
// through ParseLogTimestamp. The parser joins the digits of the name into one number and gives 0
// for a name of another form, so the tests use 0 as "no run log". IsRunLogName must agree with
// that result. Names depend on the process's time zone, which has to be set before a name is made.
struct FileNameCase {
	const char *description;
	const char *zone;
	time_t when;
	const char *expected;
};

class LogFileNames : public ::testing::TestWithParam<FileNameCase> {
protected:
	// Runs after a failed check too, so that one case's zone does not reach the next test.
	void TearDown() override { SetTimeZone(nullptr); }
};

// Day and month differ, and so do minute and second, so that no two fields
// can trade places unseen.
TEST_P(LogFileNames, AreTheLocalTimeInTheFixedForm)
{
	SetTimeZone(GetParam().zone);
	const std::string name = MakeTimestampFileName("txt", GetParam().when);
	EXPECT_EQ(name, GetParam().expected);
	// Whatever the maker writes, the parser must accept, or pruning by name would pass over the
	// program's own logs.
	EXPECT_NE(ParseLogTimestamp(name.c_str()), 0u) << name;
}

// The zones' signs count westwards: "UTC+12" takes 14:03 back to 02:03 of the same day, while
// "UTC-11" takes it on to 25:03, which is 01:03 of the next day.
INSTANTIATE_TEST_SUITE_P(
	Table, LogFileNames,
	::testing::Values(
		// 2015-06-09 14:03:07 UTC
		FileNameCase{"in UTC", "UTC", 1433858587,
			     "2015-06-09 14-03-07.txt"},
		FileNameCase{"twelve hours west", "UTC+12", 1433858587,
			     "2015-06-09 02-03-07.txt"},
		FileNameCase{"eleven hours east, the next day", "UTC-11",
			     1433858587, "2015-06-10 01-03-07.txt"},
		// 1999-12-31 23:59:58 UTC, one second before a new year
		FileNameCase{"the last day of a year", "UTC", 946684798,
			     "1999-12-31 23-59-58.txt"},
		FileNameCase{"one hour east, a new year", "UTC-1", 946684798,
			     "2000-01-01 00-59-58.txt"}),
	[](const ::testing::TestParamInfo<FileNameCase> &info) {
		return TestName(info.param.description);
	});

TEST(LogFileName, NowIsTheCurrentLocalTime)
{
	// The second may turn while the name is made, so the name may match the time on either side of
	// the call.
	const time_t before = time(nullptr);
	const std::string name = MakeTimestampFileName("txt");
	const time_t after = time(nullptr);
	EXPECT_TRUE(name == MakeTimestampFileName("txt", before) ||
		    name == MakeTimestampFileName("txt", after))
		<< name;
}

struct CopyCase {
	int copy;
	const char *expected;
};

class RunLogCopies : public ::testing::TestWithParam<CopyCase> {
};

// Copy 1 is the name unchanged; from 2 on the number goes before the extension.
TEST_P(RunLogCopies, AreNumberedAfterTheFirstAndKeepTheirTimestamp)
{
	const std::string name =
		RunLogCopyName("2015-06-09 14-03-07.txt", GetParam().copy);
	EXPECT_EQ(name, GetParam().expected);
	// The copy number is no part of the timestamp: copies of one second compare equal by it.
	EXPECT_EQ(ParseLogTimestamp(name.c_str()), 20150609140307u);
}

INSTANTIATE_TEST_SUITE_P(
	Table, RunLogCopies,
	::testing::Values(CopyCase{1, "2015-06-09 14-03-07.txt"},
			  CopyCase{2, "2015-06-09 14-03-07 (2).txt"},
			  CopyCase{17, "2015-06-09 14-03-07 (17).txt"},
			  CopyCase{1000, "2015-06-09 14-03-07 (1000).txt"}),
	[](const ::testing::TestParamInfo<CopyCase> &info) {
		return "copy_" + std::to_string(info.param.copy);
	});

struct TimestampCase {
	const char *description;
	const char *name;
	// As 0 means no run log, a name of zeros alone cannot count as one, though its form is right.
	uint64_t expected; // 0: no run log name
};

class LogTimestamps : public ::testing::TestWithParam<TimestampCase> {
};

TEST_P(LogTimestamps, AreReadFromRunLogNamesAndNoOthers)
{
	const TimestampCase &c = GetParam();
	EXPECT_EQ(ParseLogTimestamp(c.name), c.expected)
		<< (c.name ? c.name : "(null)");
	// Both functions must judge a name alike, the null one included.
	EXPECT_EQ(IsRunLogName(c.name), c.expected != 0);
}

// The form is strict, but the fields' ranges are not checked: month 37 and hour 55 pass. The
// largest name joins to 18446744073709551615, which is 2 to the 64th less 1. One more would wrap
// to 0 by itself, so it is the name of 21 digits, whose wrapped value would not be 0, that shows
// overflow being refused. The year may have more than four digits, yet the other fields need
// exactly two.
INSTANTIATE_TEST_SUITE_P(
	Table, LogTimestamps,
	::testing::Values(
		TimestampCase{"a run log", "2015-06-09 14-03-07.txt",
			      20150609140307u},
		TimestampCase{"a second run of the second",
			      "2015-06-09 14-03-07 (2).txt", 20150609140307u},
		TimestampCase{"a seventeenth run of the second",
			      "2015-06-09 14-03-07 (17).txt", 20150609140307u},
		TimestampCase{"a five-digit year", "12015-06-09 14-03-07.txt",
			      120150609140307u},
		TimestampCase{"the largest timestamp",
			      "1844674407-37-09 55-16-15.txt",
			      18446744073709551615u},
		TimestampCase{"one above the largest",
			      "1844674407-37-09 55-16-16.txt", 0},
		TimestampCase{"digits above 2 to the 64th",
			      "99999999999-99-99 99-99-99.txt", 0},
		TimestampCase{"all zeros", "0000-00-00 00-00-00.txt", 0},
		TimestampCase{"fields without their leading zeros",
			      "2015-6-9 4-3-7.txt", 0},
		TimestampCase{"spaces around the dashes",
			      "2015 - 06 - 09 14 - 03 - 07.txt", 0},
		TimestampCase{"spaces and three between date and time",
			      "1995 - 01 - 01   00 - 00 - 00.txt", 0},
		TimestampCase{"blanks around and a tab, no extension",
			      "  2015-06-09\t14-03-07", 0},
		TimestampCase{"no space between date and time",
			      "2015-06-0914-03-07.txt", 0},
		TimestampCase{"another extension", "2015-06-09 14-03-07.log", 0},
		TimestampCase{"an editor's backup", "2015-06-09 14-03-07.txt~",
			      0},
		TimestampCase{"a copy made by hand",
			      "2015-06-09 14-03-07 copy.txt", 0},
		TimestampCase{"a video of that day",
			      "1996-01-01 00-00-00 wedding.mkv", 0},
		TimestampCase{"copy number 0", "2015-06-09 14-03-07 (0).txt", 0},
		TimestampCase{"a copy number with a leading zero",
			      "2015-06-09 14-03-07 (02).txt", 0},
		TimestampCase{"no copy number", "2015-06-09 14-03-07 ().txt", 0},
		TimestampCase{"a copy number without the extension",
			      "2015-06-09 14-03-07 (2)", 0},
		TimestampCase{"two copy numbers",
			      "2015-06-09 14-03-07 (2) (3).txt", 0},
		TimestampCase{"no seconds", "2015-06-09 14-03.txt", 0},
		TimestampCase{"cut after the minutes", "2015-06-09 14-03-", 0},
		TimestampCase{"underscores in the date",
			      "2015_06_09 14-03-07.txt", 0},
		TimestampCase{"a letter before", "x2015-06-09 14-03-07.txt", 0},
		TimestampCase{"a space before", " 2015-06-09 14-03-07.txt", 0},
		TimestampCase{"a dot file", ".2015-06-09 14-03-07.txt", 0},
		TimestampCase{"the extension in capitals",
			      "2015-06-09 14-03-07.TXT", 0},
		TimestampCase{"another name", "notes.txt", 0},
		TimestampCase{"the empty name", "", 0},
		TimestampCase{"no name", nullptr, 0}),
	[](const ::testing::TestParamInfo<TimestampCase> &info) {
		return TestName(info.param.description);
	});

} // namespace
