// SPDX-License-Identifier: GPL-2.0-or-later
// The real lumaro on the real X server: shown, drawn by the engine, closed as a
// user closes it or by a termination request.
#include <gtest/gtest.h>

#include <csignal>

#include "lumaro_home.h"

namespace {

TEST(WindowEndToEnd, ShowsEngineDisplayAndExitsZeroOnCloseRequest)
{
	LumaroHome home;
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	LumaroRun run = home.Start(home.Spec());
	const Window window = WaitForTopLevelWindow(home.display, run.pid, 60);
	ASSERT_NE(window, 0u) << ReadWholeFile(run.outputPath);

	XWindowAttributes attributes;
	ASSERT_TRUE(XGetWindowAttributes(home.display, window, &attributes));
	EXPECT_EQ(attributes.width, 800);
	EXPECT_EQ(attributes.height, 600);
	// The X server's root is white; only the engine paints the window black.
	EXPECT_TRUE(WaitForWindowColour(home.display, window, 0x000000, 30));

	SendCloseRequest(home.display, window);
	const RunOutcome outcome = home.Finish(run);
	EXPECT_EQ(outcome.exitCode, 0);
	ExpectCompleteLog(outcome, 0);
	for (const char *expected :
	     {"base resolution:   1920x1080", "output resolution: 1280x720",
	      "fps:               30/1", "format:            NV12",
	      "YUV mode:          Rec. 709/Partial",
	      "samples per sec: 44100", "speakers:        2",
	      "Tried to call obs_startup more than once"})
		EXPECT_NE(outcome.output.find(expected), std::string::npos)
			<< "missing: " << expected << "\n"
			<< outcome.output;
	// The 1000 ms reach the engine, which rounds up to whole audio ticks.
	EXPECT_NE(outcome.output.find("max buffering:   10"), std::string::npos)
		<< outcome.output;
}

// What the engine outputs fills the window as far as its shape allows,
// centred: bars above and below in a taller window, left and right in a
// wider one.
struct OutputCase {
	const char *description;
	const char *scaleFactor; // QT_SCALE_FACTOR
	int width, height;       // the window's pixels
	bool resized;            // the test resizes the window to that size
	int x, y, pictureWidth, pictureHeight; // where the picture is
};

class EngineOutput : public ::testing::TestWithParam<OutputCase> {
};

TEST_P(EngineOutput, FillsTheWindowCentredWithBars)
{
	const OutputCase &c = GetParam();
	LumaroHome home;
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	// The test module puts a colour of the canvas's size on channel 0.
	LumaroRun run = home.Start(home.Spec({{"LUMARO_TEST_OUTPUT_COLOUR", "3366cc"},
					      {"QT_SCALE_FACTOR", c.scaleFactor}}));
	const Window window = WaitForTopLevelWindow(home.display, run.pid, 60);
	ASSERT_NE(window, 0u) << ReadWholeFile(run.outputPath);
	if (c.resized) {
		XResizeWindow(home.display, window, unsigned(c.width),
			      unsigned(c.height));
		XSync(home.display, False);
	}
	XWindowAttributes attributes;
	ASSERT_TRUE(XGetWindowAttributes(home.display, window, &attributes));
	EXPECT_EQ(attributes.width, c.width);
	EXPECT_EQ(attributes.height, c.height);
	const std::vector<AreaColour> areas = PictureWithBars(
		c.width, c.height, c.x, c.y, c.pictureWidth, c.pictureHeight,
		0x3366cc);
	std::string seen;
	EXPECT_TRUE(WaitForWindowAreas(home.display, window, areas, 30, &seen))
		<< seen;
	SendCloseRequest(home.display, window);
	EXPECT_EQ(home.Finish(run).exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(
	Shapes, EngineOutput,
	// 1920 x 1080 into 800 x 600 is 800 x 450, 75 rows from the top; into
	// 1000 x 300 it is 533 x 300, 233 columns from the left.
	::testing::Values(
		OutputCase{"taller at scale 1", "1", 800, 600, false, 0, 75, 800, 450},
		OutputCase{"taller at scale 1.5", "1.5", 1200, 900, false, 0, 112, 1200, 675},
		OutputCase{"wider", "1", 1000, 300, true, 233, 0, 533, 300}),
	[](const ::testing::TestParamInfo<OutputCase> &info) {
		return TestName(info.param.description);
	});

TEST(WindowEndToEnd, TwentyOpenAndCloseRunsAllExitZero)
{
	LumaroHome home;
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	for (int i = 0; i < 20; ++i) {
		const RunOutcome outcome = home.RunAndClose();
		ASSERT_TRUE(outcome.windowShown) << "run " << i << ": " << outcome.output;
		ASSERT_EQ(outcome.exitCode, 0) << "run " << i << ": " << outcome.output;
	}
}

// The stop's deadline runs from the request, not from the start: a stop
// long after the start ends in order, as one at once does.
TEST(WindowEndToEnd, AStopLongAfterTheStartEndsInOrder)
{
	LumaroHome home;
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	const auto started = TestClock::now();
	LumaroRun run = home.Start(home.Spec());
	ASSERT_NE(WaitForTopLevelWindow(home.display, run.pid, 60), 0u)
		<< ReadWholeFile(run.outputPath);
	// Past the five seconds a stop is given, counted from the start.
	while (!Expired(started, 6))
		Pause(100);
	kill(run.pid, SIGTERM);
	const RunOutcome outcome = home.Finish(run);
	EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
	EXPECT_EQ(outcome.log.find("took more than"), std::string::npos)
		<< outcome.log;
	ExpectCompleteLog(outcome, 0);
}

class SignalEndToEnd : public ::testing::TestWithParam<int> {
};

TEST_P(SignalEndToEnd, SignalClosesWindowInOrderAndExitsZero)
{
	LumaroHome home;
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	LumaroRun run = home.Start(home.Spec());
	ASSERT_NE(WaitForTopLevelWindow(home.display, run.pid, 60), 0u)
		<< ReadWholeFile(run.outputPath);
	kill(run.pid, GetParam());
	const RunOutcome outcome = home.Finish(run);
	EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
	ExpectCompleteLog(outcome, 0);
}

INSTANTIATE_TEST_SUITE_P(TerminationSignals, SignalEndToEnd,
			 ::testing::Values(SIGINT, SIGTERM));

} // namespace
