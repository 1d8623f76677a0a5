// SPDX-License-Identifier: GPL-2.0-or-later
// lumaro and the colour example in a real Wayland session (headless weston),
// natively and through Xwayland: the engine display is made at the window's
// pixel size and drawn, follows resizes, and a termination request ends the
// run with exit code 0. The window's size and pixels are the compositor's.
#include <gtest/gtest.h>

#include <QSize>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// Qt's headers before Xlib's, whose macros clash with them.
#include "weston_session.h"
#include "program_under_test.h"

namespace {

struct SessionCase {
	const char *description;
	bool xwayland; // the session also runs Xwayland
	const char *qtPlatform; // QT_QPA_PLATFORM, null: lumaro chooses
	const char *scaleFactor; // QT_SCALE_FACTOR
	bool native; // the window is expected on Wayland itself
};

// gtest names a failing case by its description.
void PrintTo(const SessionCase &c, std::ostream *out)
{
	*out << c.description;
}

// The window's size in pixels for a size in Qt's units, rounded as Qt does.
QSize PixelSize(QSize size, const char *scaleFactor)
{
	const double factor = std::atof(scaleFactor);
	return QSize(int(std::lround(size.width() * factor)),
		     int(std::lround(size.height() * factor)));
}

std::string SizeText(QSize size)
{
	return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

class WaylandSession : public ::testing::TestWithParam<SessionCase> {
protected:
	void SetUp() override
	{
		std::string problem;
		ASSERT_TRUE(weston.Start(GetParam().xwayland, &problem)) << problem;
		home = MakeTempDir();
		env = weston.ClientEnvironment();
		env["HOME"] = home.c_str();
		env["XDG_CONFIG_HOME"] = nullptr;
		env["QT_QPA_PLATFORM"] = GetParam().qtPlatform;
		env["QT_SCALE_FACTOR"] = GetParam().scaleFactor;
		if (!GetParam().native) {
			x = ConnectToXServer(weston.XDisplayName().c_str());
			ASSERT_NE(x, nullptr) << weston.XDisplayName();
		}
	}
	void TearDown() override
	{
		if (x)
			XCloseDisplay(x);
		weston.Stop();
		RemoveTree(home);
	}

	// How large the run's window is, in pixels, once it is expected
	// (the last size seen otherwise): from the compositor for a Wayland
	// window, from Xwayland for an X window.
	QSize WindowSize(const LumaroRun &run, QSize expected)
	{
		if (GetParam().native)
			return weston.WaitForWindowSize(run.pid, expected, 60).size();
		window = WaitForTopLevelWindow(x, run.pid, 60);
		XWindowAttributes attributes;
		if (!window || !XGetWindowAttributes(x, window, &attributes))
			return QSize();
		for (int i = 0; i < 600 && QSize(attributes.width,
						 attributes.height) != expected;
		     ++i) {
			usleep(50000);
			XGetWindowAttributes(x, window, &attributes);
		}
		return QSize(attributes.width, attributes.height);
	}

	// Which window the test found, for a failure's message.
	std::string WindowSeen() const
	{
		if (GetParam().native)
			return "the window as the compositor places it";
		return window ? "X window " + std::to_string(window) + " on " +
					weston.XDisplayName()
			      : "no top-level X window of the run appeared on " +
					weston.XDisplayName() + " within 60 s";
	}

	// Whether the whole window comes to have colour rgb: on the output as
	// the compositor composes it, or in Xwayland's copy of the X window.
	bool WindowTurns(const LumaroRun &run, QRgb rgb, std::string *seen)
	{
		if (!GetParam().native)
			return WaitForWindowColour(x, window, rgb, 60);
		return weston.WaitForAreaColour(weston.WindowOf(run.pid), rgb, 60,
						seen);
	}

	WestonSession weston;
	std::string home;
	EnvChanges env;
	Display *x = nullptr;
	Window window = 0;
};

TEST_P(WaylandSession, ColourExampleIsDrawnAtTheWindowsPixelSizeThroughResizes)
{
	const QRgb colour = 0x3366cc;
	LumaroRun run = StartProgram(LUMARO_COLOUR_EXAMPLE,
				      {LUMARO_TEST_MODULE_DIR, "3366cc"}, env,
				      home + "/output.txt", true);
	for (const QSize size : {QSize(800, 600), QSize(601, 451), QSize(500, 350)}) {
		const QSize pixels = PixelSize(size, GetParam().scaleFactor);
		if (size != QSize(800, 600))
			WriteLine(run, std::to_string(size.width()) + " " +
					       std::to_string(size.height()));
		// The draw callback runs at the display's size...
		EXPECT_TRUE(WaitForOutput(run, "drawing at " + SizeText(pixels), 60))
			<< SizeText(pixels) << "\n" << ReadWholeFile(run.outputPath);
		// ...which is the window's, and the window is drawn all over.
		EXPECT_EQ(SizeText(WindowSize(run, pixels)), SizeText(pixels))
			<< WindowSeen() << "\n" << LastLines(ReadWholeFile(run.outputPath));
		std::string seen;
		EXPECT_TRUE(WindowTurns(run, colour, &seen))
			<< SizeText(pixels) << ": " << seen;
	}
	kill(run.pid, SIGTERM);
	EXPECT_EQ(WaitForExit(run, 60), 0) << ReadWholeFile(run.outputPath);
	close(run.inputFd);
}

TEST_P(WaylandSession, LumaroShowsTheEngineOutputOnTheChosenWindowSystem)
{
	// The test module puts a colour of the canvas's size on channel 0.
	StartSpec spec;
	spec.env = env;
	spec.env["LUMARO_TEST_OUTPUT_COLOUR"] = "3366cc";
	spec.outputPath = home + "/output.txt";
	spec.workingDirectory = LUMARO_MODULE_WORKING_DIRECTORY;
	LumaroRun run = StartProgram(ProgramUnderTest(), spec);
	const QSize pixels = PixelSize(QSize(800, 600), GetParam().scaleFactor);
	EXPECT_EQ(SizeText(WindowSize(run, pixels)), SizeText(pixels))
		<< WindowSeen() << "\n" << LastLines(ReadWholeFile(run.outputPath));
	// The 16:9 picture across the window's width, black bars above and
	// below; two pixels off each edge, where rounding cannot reach.
	const int pictureHeight = pixels.width() * 9 / 16;
	const int top = (pixels.height() - pictureHeight) / 2;
	const QRect picture(0, top + 2, pixels.width(), pictureHeight - 4);
	const QRect above(0, 0, pixels.width(), top - 2);
	const QRect below(0, top + pictureHeight + 2, pixels.width(),
			  pixels.height() - top - pictureHeight - 2);
	std::string seen;
	if (GetParam().native) {
		const QRect window = weston.WindowOf(run.pid);
		EXPECT_TRUE(weston.WaitForAreaColour(
			picture.translated(window.topLeft()), 0x3366cc, 60, &seen))
			<< seen;
		for (const QRect &bar : {above, below})
			EXPECT_TRUE(weston.WaitForAreaColour(
				bar.translated(window.topLeft()), 0x000000, 60, &seen))
				<< seen;
	} else {
		std::vector<AreaColour> areas;
		for (const auto &[area, rgb] :
		     {std::pair<QRect, unsigned long>{picture, 0x3366cc},
		      {above, 0x000000}, {below, 0x000000}})
			areas.push_back({area.x(), area.y(), area.width(),
					 area.height(), rgb});
		EXPECT_TRUE(WaitForWindowAreas(x, window, areas, 60, &seen)) << seen;
	}

	kill(run.pid, SIGTERM);
	EXPECT_EQ(WaitForExit(run, 60), 0) << ReadWholeFile(run.outputPath);
	const std::string output = ReadWholeFile(run.outputPath);
	const char *windowSystem =
		GetParam().native ? "Using EGL/Wayland" : "Window System: X11";
	EXPECT_NE(output.find(windowSystem), std::string::npos) << output;
	EXPECT_EQ(output.find("Failed to create swap chain"), std::string::npos)
		<< output;
}

INSTANTIATE_TEST_SUITE_P(
	, WaylandSession,
	::testing::Values(
		SessionCase{"native", false, nullptr, "1", true},
		SessionCase{"native scale 2", false, nullptr, "2", true},
		SessionCase{"native scale 1.5", false, nullptr, "1.5", true},
		SessionCase{"native chosen by the user", false, "wayland", "1", true},
		SessionCase{"with Xwayland still native", true, nullptr, "1", true},
		SessionCase{"Xwayland chosen by the user", true, "xcb", "1", false},
		SessionCase{"Xwayland scale 1.5", true, "xcb", "1.5", false}),
	[](const ::testing::TestParamInfo<SessionCase> &info) {
		return TestName(info.param.description);
	});

} // namespace
