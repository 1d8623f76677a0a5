// SPDX-License-Identifier: GPL-2.0-or-later
// Reads and writes failing at random (libfiu), as on a failing disk or a
// full pipe: each run works, or ends with exit code 1 and says why where it
// still can; its log holds whole lines, and it never ends on a signal or
// hangs. Its cases differ on every run, so only scripts/reliability.sh runs
// them, many times.
#include <gtest/gtest.h>

#include <string>

#include "fiu_runs.h"
#include "log_text.h"
#include "lumaro_home.h"
#include "run_checks.h"

namespace {

// Whether a line of lumaro's on standard error tells of no failure.
bool IsNotice(const std::string &line)
{
	for (const char *notice :
	     {"lumaro: exiting with code", "lumaro: stopping on",
	      "lumaro: module '", "lumaro: streaming service"})
		if (line.rfind(notice, 0) == 0)
			return true;
	return false;
}

class FailingIoAtRandom : public ::testing::TestWithParam<int> {
protected:
	LumaroHome home;
};

// Every kind of read and write but one fails at random, one call in twenty.
// Not opening, closing or mapping (posix/io/oc/*, posix/mm/*): libfiu then
// deadlocks by itself (a lock inversion inside libfiu). Not writev() either,
// the X connection's writes (libxcb's): one that fails while the server is
// there leaves Qt 5's X11 platform waiting for good for its event thread;
// those failures are taken one at a time in FailingIoPoints.
std::string RandomFailures()
{
	std::string commands;
	for (const char *call :
	     {"read", "pread", "readv", "preadv", "write", "pwrite", "pwritev",
	      "truncate", "ftruncate", "read/reduce", "pread/reduce",
	      "readv/reduce", "preadv/reduce", "write/reduce", "pwrite/reduce",
	      "writev/reduce", "pwritev/reduce"})
		commands += std::string("enable_random name=posix/io/rw/") +
			    call + ",probability=0.05\n";
	return commands;
}

TEST_P(FailingIoAtRandom, WorksOrSaysWhyAndTheLogStaysWhole)
{
	if (const std::string why = WithoutFiu(); !why.empty())
		GTEST_SKIP() << why;
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	std::string error;
	const RunOutcome outcome = RunWithFailures(home, RandomFailures(), &error);
	EXPECT_FALSE(outcome.stopForced) << error;
	EXPECT_EQ(outcome.signal, 0) << error;
	EXPECT_TRUE(outcome.exitCode == 0 || outcome.exitCode == 1) << error;
	if (outcome.exitCode == 0) {
		EXPECT_TRUE(outcome.windowShown);
	}
	// The failure is told where the writes that tell it did not fail: on
	// standard error, in the log, or by the log's saying it stopped.
	if (outcome.exitCode == 1) {
		const char *stopped = ": lumaro: the run log stops here (";
		bool told = !FailureLines(outcome.log).empty() ||
			    CountOccurrences(outcome.log, stopped) > 0;
		for (const std::string &line : OwnLines(error))
			told = told || !IsNotice(line);
		EXPECT_TRUE(told) << error << outcome.log;
	}
	// Whole lines up to where it ends, whatever failed.
	EXPECT_EQ(FirstMalformedLine(outcome.log), "") << outcome.logName;
	if (!outcome.log.empty()) {
		EXPECT_EQ(outcome.log.back(), '\n');
	}
}

INSTANTIATE_TEST_SUITE_P(Runs, FailingIoAtRandom, ::testing::Range(1, 21));

} // namespace
