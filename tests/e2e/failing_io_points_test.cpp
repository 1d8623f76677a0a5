// SPDX-License-Identifier: GPL-2.0-or-later
// One read or write failing at a chosen point of start-up (libfiu): the
// connection to the display, Qt's start, the engine's start, its video and
// its display on the window. Each point gives its own one line and exit code
// 1, so a user learns which step failed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fiu_runs.h"
#include "lumaro_home.h"
#include "run_checks.h"

namespace {

// One failure at a chosen point, every time: the first read or write of a
// kind made inside a function of a library loaded at exec (libfiu finds only
// those), failing with EIO.
struct FailurePoint {
	const char *description;
	const char *call;     // libfiu's name of the failing call
	const char *function; // the function it is made in
	bool box;             // the failure is shown in a message box too
	const char *failure;  // what lumaro says
};

void PrintTo(const FailurePoint &c, std::ostream *out)
{
	*out << c.description;
}

class FailingIoPoints : public ::testing::TestWithParam<FailurePoint> {
protected:
	LumaroHome home;
};

TEST_P(FailingIoPoints, EndsWithTheOneLineThatPointGives)
{
	const FailurePoint &c = GetParam();
	if (const std::string why = WithoutFiu(); !why.empty())
		GTEST_SKIP() << why;
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	const std::string command =
		std::string("enable_stack_by_name name=") + c.call +
		",func_name=" + c.function +
		",pos_in_stack=-1,failinfo=5,onetime";
	std::string error;
	// A message box, never lumaro's own window.
	const RunOutcome outcome = RunWithFailures(
		home, command, &error, [](const XWindowAttributes &window) {
			return window.width != 800 || window.height != 600;
		});
	EXPECT_FALSE(outcome.stopForced) << error;
	// The point fired: without the failure the run would show its
	// window and end with 0.
	std::string failure = c.failure;
	const size_t display = failure.find("{display}");
	if (display != std::string::npos)
		failure.replace(display, 9, std::getenv("DISPLAY"));
	ExpectOneFailure(outcome, error, failure.c_str());
	if (c.box) {
		EXPECT_TRUE(outcome.windowShown);
		EXPECT_EQ(outcome.windowName, "lumaro");
	}
}

INSTANTIATE_TEST_SUITE_P(
	, FailingIoPoints,
	::testing::Values(
		FailurePoint{"the probe's connection request",
			     "posix/io/rw/writev", "XOpenDisplay", false,
			     "lumaro: no display server could be reached: the "
			     "X display \"{display}\" could not be opened (set "
			     "DISPLAY or WAYLAND_DISPLAY)"},
		FailurePoint{"the probe's reply", "posix/io/net/recvmsg",
			     "XOpenDisplay", false, kLostConnection},
		FailurePoint{"the probe's keyboard request",
			     "posix/io/rw/writev", "XkbUseExtension", false,
			     kLostConnection},
		FailurePoint{"Qt's first request",
			     "posix/io/rw/writev",
			     "_ZN22QGuiApplicationPrivate25"
			     "createPlatformIntegrationEv",
			     false,
			     "lumaro: Qt could not start on the display (its "
			     "reason is in the lines above)"},
		FailurePoint{"the engine's start", "posix/io/rw/writev",
			     "obs_startup", true,
			     "lumaro: the engine could not start (its reason "
			     "is in the lines above)"},
		FailurePoint{"the engine's video", "posix/io/rw/writev",
			     "obs_reset_video", true,
			     "lumaro: the engine could not start OpenGL: "
			     "Failed to initialize EGL: EGL_NOT_INITIALIZED"},
		FailurePoint{"Qt's first reply", "posix/io/net/recvmsg",
			     "_ZN22QGuiApplicationPrivate25"
			     "createPlatformIntegrationEv",
			     false, kLostConnection},
		// After lumaro's window shows: the box is the other window.
		FailurePoint{"the engine's display on the window",
			     "posix/io/rw/writev", "obs_display_create", true,
			     "lumaro: the engine could not create its display "
			     "on the window: gl_platform_init_swapchain  "
			     "failed"}),
	[](const ::testing::TestParamInfo<FailurePoint> &info) {
		return TestName(info.param.description);
	});

} // namespace
