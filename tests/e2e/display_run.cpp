// SPDX-License-Identifier: GPL-2.0-or-later
// GoogleTest before Xlib, whose macros clash with it.
#include <gtest/gtest.h>

#include "display_run.h"

#include "log_text.h"
#include "run_checks.h"

// Starts lumaro in an environment that a case adjusts between SetUp and Start, then checks that a
// failed run gave the same single error in its log and its output.
void DisplayRun::SetUp()
{
	env = {{"XDG_CONFIG_HOME", home.config.c_str()},
	       {"WAYLAND_DISPLAY", nullptr},
	       {"XDG_SESSION_TYPE", nullptr},
	       {"QT_QPA_PLATFORM", nullptr}};
}

LumaroRun DisplayRun::Start(const std::vector<std::string> &arguments)
{
	StartSpec spec = home.Spec(env);
	spec.arguments = arguments;
	return home.Start(spec);
}

void DisplayRun::ExpectOneFailureLine(const RunOutcome &outcome,
				      const char *failure)
{
	std::vector<std::string> errors;
	for (const std::string &line : LinesStartingWith(outcome.log, "error: "))
		if (line.find(": lumaro: ") != std::string::npos)
			errors.push_back(line);
	// A mismatch returns from this helper here, so errors[0] below always exists.
	ASSERT_EQ(errors.size(), 1u) << outcome.log;
	EXPECT_NE(errors[0].find(failure), std::string::npos)
		<< errors[0];
	// Cuts off the log's own prefix: "error: lumaro: no display" becomes "lumaro: no display", the
	// text sought in the output.
	const std::string said =
		errors[0].substr(errors[0].find("lumaro: "));
	EXPECT_EQ(LinesSaying(outcome.output, said), 1) << outcome.output;
	ExpectCompleteLog(outcome, 1);
}
