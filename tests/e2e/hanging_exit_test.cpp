// SPDX-License-Identifier: GPL-2.0-or-later
// A library whose exit handler never returns (a test module leaves one): the
// run still ends, with its own exit code, not the exit watch's, and its log
// whole.
#include <gtest/gtest.h>

#include "lumaro_home.h"
#include "run_checks.h"
#include "private_x_server.h"

namespace {

// A run closed in order, and one that failed (a 16-bit screen, where the
// engine makes no display, once the modules have loaded): each ends with its
// own code, not the exit watch's.
class HangingExitHandler : public ::testing::TestWithParam<int> {
};

TEST_P(HangingExitHandler, TheRunStillEndsWithItsCode)
{
	const int code = GetParam();
	PrivateXServer sixteenBits; // outlives the home's connection to it
	LumaroHome home;
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	StartSpec spec = home.Spec({{"LUMARO_TEST_HANG_AT_EXIT", "1"}});
	WindowTest accept;
	if (code == 1) {
		ASSERT_TRUE(sixteenBits.Start("1280x800x16"));
		Display *screen = ConnectToXServer(sixteenBits.Name().c_str());
		ASSERT_NE(screen, nullptr);
		XCloseDisplay(home.display);
		home.display = screen;
		spec.env["DISPLAY"] = sixteenBits.Name().c_str();
		// The failure's message box, not the view it gives way to.
		accept = [](const XWindowAttributes &w) { return w.width != 800; };
	}
	const RunOutcome outcome = code == 0 ? home.RunAndClose(spec)
					     : home.RunToItsEnd(spec, accept);
	EXPECT_TRUE(outcome.windowShown);
	EXPECT_EQ(outcome.exitCode, code) << outcome.output;
	EXPECT_EQ(outcome.signal, 0);
	ExpectCompleteLog(outcome, code);
	// What held the end up is said, after the log has ended.
	EXPECT_NE(outcome.output.find(
			  "lumaro: a library's exit handler did not return "
			  "within " +
			  Seconds(kProgramSettings.exitDeadlineSeconds) +
			  ": ending at once with code " +
			  std::to_string(code) + "\n"),
		  std::string::npos)
		<< outcome.output;
}

INSTANTIATE_TEST_SUITE_P(ExitCodes, HangingExitHandler, ::testing::Values(0, 1));

} // namespace
