// SPDX-License-Identifier: GPL-2.0-or-later
// A termination request while a failure's message box waits for the user:
// the box closes and the run ends with the failure's exit code 1 at once,
// not at the stop deadline.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "lumaro_home.h"
#include "run_checks.h"

namespace {

TEST(TerminationDuringFailureBox, EndsWithOneAtOnceNotAtTheStopDeadline)
{
	LumaroHome home;
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	// OpenGL fails before lumaro's own window exists: the window that
	// shows is the box.
	LumaroRun run = home.Start(home.Spec(
		{{"__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent.json"}}));
	const Window box = WaitForTopLevelWindow(home.display, run.pid, 60);
	ASSERT_NE(box, 0u) << ReadWholeFile(run.outputPath);
	EXPECT_EQ(WindowName(home.display, box), "lumaro");
	kill(run.pid, SIGTERM);
	const RunOutcome outcome = home.Finish(run);

	EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
	EXPECT_EQ(outcome.signal, 0);
	EXPECT_EQ(outcome.log.find("took more than"), std::string::npos)
		<< outcome.log;
	EXPECT_EQ(FailureLines(outcome.log),
		  std::vector<std::string>{"lumaro: the engine could not start "
					   "OpenGL: Failed to get EGL display "
					   "using eglGetDisplay"});
	ExpectCompleteLog(outcome, 1);
}

} // namespace
