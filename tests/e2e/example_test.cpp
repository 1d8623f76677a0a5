// SPDX-License-Identifier: GPL-2.0-or-later
// The embedding example: a colour source drawn into the view's display through
// DisplayCreated and a draw callback reaches every pixel of the window.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <utility>

#include "lumaro_process.h"

namespace {

class ColourExample : public ::testing::TestWithParam<unsigned long> {
};

TEST_P(ColourExample, DrawsTheColourOverTheWholeWindow)
{
	Display *display = ConnectToXServer();
	ASSERT_NE(display, nullptr);
	const std::string dir = MakeTempDir();
	char colour[16];
	snprintf(colour, sizeof(colour), "%06lx", GetParam());
	LumaroRun run = StartProgram(LUMARO_COLOUR_EXAMPLE,
				      {LUMARO_TEST_MODULE_DIR, colour}, {},
				      dir + "/output.txt");
	Window window = WaitForTopLevelWindow(display, run.pid, 60);
	ASSERT_NE(window, 0u) << ReadWholeFile(run.outputPath);
	EXPECT_TRUE(WaitForWindowColour(display, window, GetParam(), 30))
		<< colour;
	SendCloseRequest(display, window);
	EXPECT_EQ(WaitForExit(run, 60), 0) << ReadWholeFile(run.outputPath);
	XCloseDisplay(display);
	RemoveTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Colours, ColourExample,
			 ::testing::Values(0x3366cc, 0xff8800));

// The same run as in a Wayland session, on the X server: the draw callback
// runs at the window's size, through a window manager's resizes.
TEST(ColourExampleOnX, DrawnAtTheWindowsSizeThroughResizes)
{
	Display *display = ConnectToXServer();
	ASSERT_NE(display, nullptr);
	const std::string dir = MakeTempDir();
	LumaroRun run = StartProgram(LUMARO_COLOUR_EXAMPLE,
				      {LUMARO_TEST_MODULE_DIR, "3366cc"}, {},
				      dir + "/output.txt");
	const Window window = WaitForTopLevelWindow(display, run.pid, 60);
	ASSERT_NE(window, 0u) << ReadWholeFile(run.outputPath);
	for (const auto &[width, height] :
	     {std::pair<int, int>{800, 600}, {1001, 751}, {333, 201}}) {
		XResizeWindow(display, window, unsigned(width), unsigned(height));
		XSync(display, False);
		const std::string size =
			std::to_string(width) + "x" + std::to_string(height);
		EXPECT_TRUE(WaitForOutput(run, "drawing at " + size, 30))
			<< size << "\n" << ReadWholeFile(run.outputPath);
		EXPECT_TRUE(WaitForWindowColour(display, window, 0x3366cc, 30))
			<< size;
	}
	kill(run.pid, SIGTERM);
	EXPECT_EQ(WaitForExit(run, 60), 0) << ReadWholeFile(run.outputPath);
	XCloseDisplay(display);
	RemoveTree(dir);
}

} // namespace
