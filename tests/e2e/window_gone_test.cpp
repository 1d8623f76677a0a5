// SPDX-License-Identifier: GPL-2.0-or-later
// The window's end on X by other hands: destroyed by another program, the
// run ends with one line and exit 1 (the engine no longer drawing into it);
// closed through a real window manager, it ends with 0 and no error line.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <csignal>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "log_text.h"
#include "lumaro_home.h"
#include "preload.h"
#include "private_x_server.h"
#include "run_checks.h"
#include "test_files.h"
#include "window_manager.h"

namespace {

const char *const kGeometryError = "Failed to fetch parent window geometry";

// The run ended with exit code 1, no signal, and the one line for a window
// another program destroyed.
void ExpectTheDestroyedWindowSaid(const RunOutcome &outcome)
{
	EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
	EXPECT_EQ(outcome.signal, 0);
	EXPECT_EQ(FailureLines(outcome.log),
		  std::vector<std::string>{
			  "lumaro: the window was destroyed by another program"})
		<< outcome.log;
}

TEST(WindowGoneElsewhere, EndsWithOneLineAndExitCodeOne)
{
	LumaroHome home;
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	LumaroRun run = home.Start(home.Spec());
	const Window window = WaitForTopLevelWindow(home.display, run.pid, 60);
	ASSERT_NE(window, 0u) << ReadWholeFile(run.outputPath);
	XDestroyWindow(home.display, window);
	XSync(home.display, False);

	// The failure's message box, closed as a user closes it.
	const RunOutcome outcome = home.CloseWhatItShowsUntilItEnds(
		run, [](const XWindowAttributes &w) { return w.width != 800; });
	ExpectTheDestroyedWindowSaid(outcome);
	// The engine may have drawn a frame into the window between its end
	// and lumaro's hearing of it; none after.
	const size_t said = outcome.log.find("the window was destroyed");
	ASSERT_NE(said, std::string::npos);
	EXPECT_EQ(CountOccurrences(outcome.log.substr(said), kGeometryError), 0)
		<< outcome.log;
	ExpectCompleteLog(outcome, 1);
}

// Destroyed by another program as it is created, before Qt maps it: the
// same line and exit code. On an X server of the test's own, where the
// first 800 x 600 window created is lumaro's.
TEST(WindowGoneElsewhere, AtItsCreationEndsWithOneLineAndExitCodeOne)
{
	LumaroHome home;
	PrivateXServer server;
	ASSERT_TRUE(server.Start());
	Display *x = ConnectToXServer(server.Name().c_str());
	ASSERT_NE(x, nullptr);
	XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
	XSync(x, False);
	LumaroRun run = home.Start(home.Spec({{"DISPLAY", server.Name().c_str()}}));
	bool destroyed = false;
	const auto start = TestClock::now();
	while (!destroyed && !Expired(start, 60)) {
		pollfd readable = {ConnectionNumber(x), POLLIN, 0};
		if (!XPending(x) && poll(&readable, 1, 100) <= 0)
			continue;
		XEvent event;
		XNextEvent(x, &event);
		if (event.type == CreateNotify &&
		    event.xcreatewindow.width == 800 &&
		    event.xcreatewindow.height == 600) {
			XDestroyWindow(x, event.xcreatewindow.window);
			XSync(x, False);
			destroyed = true;
		}
	}
	ASSERT_TRUE(destroyed) << "no 800 x 600 window was created within 60 s\n"
			       << ReadWholeFile(run.outputPath);
	// The failure's message box, on this server, closed as a user does.
	Display *shared = home.display;
	home.display = x;
	const RunOutcome outcome = home.CloseWhatItShowsUntilItEnds(
		run, [](const XWindowAttributes &w) { return w.width != 800; });
	home.display = shared;
	XCloseDisplay(x);
	ExpectTheDestroyedWindowSaid(outcome);
	ExpectCompleteLog(outcome, 1);
}

// Destroyed at the last moment before the engine's display is made on it (a
// preload does it there, every time): no display is made on a window that
// is gone, and the line says why.
TEST(WindowGoneElsewhere, JustBeforeTheDisplaysCreationEndsWithOneLineAndExitCodeOne)
{
	LumaroHome home;
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	EnvChanges env;
	Preload(env, LUMARO_WINDOW_DESTROYER);
	LumaroRun run = home.Start(home.Spec(env));
	// The failure's message box, closed as a user closes it.
	const RunOutcome outcome = home.CloseWhatItShowsUntilItEnds(
		run, [](const XWindowAttributes &w) { return w.width != 800; });
	ExpectTheDestroyedWindowSaid(outcome);
	ExpectCompleteLog(outcome, 1);
}

TEST(CloseThroughAWindowManager, EndsWithZeroAndNoErrorLine)
{
	PrivateXServer server;
	ASSERT_TRUE(server.Start());
	LumaroHome home;
	Display *x = ConnectToXServer(server.Name().c_str());
	ASSERT_NE(x, nullptr);
	WindowManager openbox;
	ASSERT_TRUE(openbox.Start(server.Name(), x));
	// Several closes: the engine's drawing and the window's end race.
	for (int close = 0; close < 5; ++close) {
		LumaroRun run = home.Start(
			home.Spec({{"DISPLAY", server.Name().c_str()}}));
		const Window window = WaitForTopLevelWindow(x, run.pid, 60);
		ASSERT_NE(window, 0u) << ReadWholeFile(run.outputPath);
		CloseThroughTheManager(x, window);
		const RunOutcome outcome = home.Finish(run);
		EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
		EXPECT_EQ(FailureLines(outcome.log), std::vector<std::string>{})
			<< outcome.log;
		EXPECT_EQ(CountOccurrences(outcome.log, kGeometryError), 0)
			<< outcome.log;
		ExpectCompleteLog(outcome, 0);
	}
	XCloseDisplay(x);
}

} // namespace
