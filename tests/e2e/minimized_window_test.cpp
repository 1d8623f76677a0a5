// SPDX-License-Identifier: GPL-2.0-or-later
// The window minimized and restored through a real window manager (openbox):
// restored, it shows the engine's picture again at once, letterboxed at the
// window's size, also after a resize made while it was minimized (while it
// is minimized the engine does not draw into it: the in-process tier holds
// the display's state).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumaro_home.h"
#include "private_x_server.h"
#include "run_checks.h"
#include "test_files.h"
#include "window_manager.h"

namespace {

// What the restored window must show; 1920 x 1080 into 800 x 600 is 800 x
// 450, 75 rows from the top; into 1000 x 300 it is 533 x 300, 233 columns
// from the left.
struct RestoreCase {
	const char *description;
	int width, height;                     // the window, restored
	int x, y, pictureWidth, pictureHeight; // where the picture is
};

TEST(MinimizedThroughAWindowManager, ARestoredWindowShowsTheEnginesPictureAtOnce)
{
	PrivateXServer server;
	ASSERT_TRUE(server.Start());
	LumaroHome home;
	Display *x = ConnectToXServer(server.Name().c_str());
	ASSERT_NE(x, nullptr);
	WindowManager openbox;
	ASSERT_TRUE(openbox.Start(server.Name(), x));
	LumaroRun run = home.Start(home.Spec({{"DISPLAY", server.Name().c_str()},
					      {"LUMARO_TEST_OUTPUT_COLOUR", "3366cc"}}));
	const Window window = WaitForTopLevelWindow(x, run.pid, 60);
	ASSERT_NE(window, 0u) << ReadWholeFile(run.outputPath);

	const RestoreCase cases[] = {
		{"restored as it was", 800, 600, 0, 75, 800, 450},
		{"resized while minimized", 1000, 300, 233, 0, 533, 300},
	};
	for (const RestoreCase &c : cases) {
		SCOPED_TRACE(c.description);
		MinimizeThroughTheManager(x, window);
		ASSERT_TRUE(WaitUntilViewable(x, window, false, 60))
			<< "the window was not minimized";
		XResizeWindow(x, window, unsigned(c.width), unsigned(c.height));
		XSync(x, False);
		RestoreThroughTheManager(x, window);
		ASSERT_TRUE(WaitUntilViewable(x, window, true, 60))
			<< "the window was not restored";
		XWindowAttributes attributes;
		ASSERT_TRUE(XGetWindowAttributes(x, window, &attributes));
		ASSERT_EQ(attributes.width, c.width);
		ASSERT_EQ(attributes.height, c.height);
		const std::vector<AreaColour> areas = PictureWithBars(
			c.width, c.height, c.x, c.y, c.pictureWidth,
			c.pictureHeight, 0x3366cc);
		std::string seen;
		EXPECT_TRUE(WaitForWindowAreas(x, window, areas, 30, &seen)) << seen;
	}
	CloseThroughTheManager(x, window);
	const RunOutcome outcome = home.Finish(run);
	EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
	// Nothing said of it: not drawing is no news.
	EXPECT_EQ(FailureLines(outcome.log), std::vector<std::string>{})
		<< outcome.log;
	ExpectCompleteLog(outcome, 0);
	XCloseDisplay(x);
}

} // namespace
