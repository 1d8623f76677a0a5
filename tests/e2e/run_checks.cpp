// SPDX-License-Identifier: GPL-2.0-or-later
// GoogleTest before Xlib, whose macros clash with it.
#include <gtest/gtest.h>

#include "run_checks.h"

#include <sstream>

#include "log_text.h"

// Reduces a run's log and standard error to failure lines and counts that a test can compare.
// ExpectOneFailure joins the parts: FailureLines takes the one failure out of the log, then
// LinesSaying looks for that same text on standard error.
const char *const kLostConnection =
	"lumaro: the connection to the display server was lost";

const RunSettings kProgramSettings;

std::string Seconds(int n)
{
	return std::to_string(n) + " seconds";
}

std::string StopTookTooLong(const char *signal)
{
	return std::string("lumaro: stopping on ") + signal +
	       " took more than " + Seconds(kProgramSettings.stopDeadlineSeconds) +
	       ": ";
}

std::string SaidToHang()
{
	return "has been loading for " +
	       Seconds(kProgramSettings.moduleHangSeconds);
}

std::vector<std::string> FailureLines(const std::string &log)
{
	std::vector<std::string> failures;
	// Error lines without ": lumaro: " are dropped, and the cut removes what comes before the
	// message: "error: <time>: lumaro: x" becomes "lumaro: x".
	for (const std::string &line : LinesStartingWith(log, "error: "))
		if (line.find(": lumaro: ") != std::string::npos)
			failures.push_back(line.substr(line.find("lumaro: ")));
	return failures;
}

int LinesEqualTo(const std::string &text, const std::string &line)
{
	int count = 0;
	std::istringstream lines(text);
	for (std::string each; std::getline(lines, each);)
		count += each == line;
	return count;
}

int LinesSaying(const std::string &error, const std::string &failure)
{
	int count = 0;
	const std::string logged = ": " + failure;
	std::istringstream lines(error);
	// The size test comes before compare, as a line shorter than the suffix would make the
	// unsigned offset wrap.
	for (std::string each; std::getline(lines, each);)
		count += each == failure ||
			 (each.rfind("error: ", 0) == 0 &&
			  each.size() > logged.size() &&
			  each.compare(each.size() - logged.size(),
				       logged.size(), logged) == 0);
	return count;
}

void ExpectOneFailure(const RunOutcome &outcome, const std::string &error,
		      const char *failure)
{
	EXPECT_EQ(outcome.exitCode, 1) << error;
	EXPECT_EQ(outcome.signal, 0);
	const std::vector<std::string> failures = FailureLines(outcome.log);
	// Must be fatal, since failures[0] is read below; it leaves only this function, and the
	// calling test goes on.
	ASSERT_EQ(failures.size(), 1u) << outcome.log << error;
	if (failure) {
		EXPECT_EQ(failures[0], failure);
	}
	EXPECT_EQ(LinesSaying(error, failures[0]), 1) << error;
	ExpectCompleteLog(outcome, 1);
}
