// SPDX-License-Identifier: GPL-2.0-or-later
// Broken OpenGL on a user's machine: Mesa's loader pointed at nothing, no EGL
// vendor, an OpenGL older than the engine needs, or a 16-bit screen no swap
// chain matches. The engine cannot draw, so lumaro says why in one line with
// the driver's reason, shows it in a message box, and ends with exit code 1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "hostile.h"
#include "log_text.h"
#include "private_x_server.h"

namespace {

struct GraphicsCase {
	const char *description;
	const char *variable;
	const char *value;
	const char *reason; // what the failure line must give as the reason
	const char *remedy; // what it then tells the user to do; null: none
};

class BrokenOpenGL : public Hostile,
		     public ::testing::WithParamInterface<GraphicsCase> {
};

TEST_P(BrokenOpenGL, SaysWhyInOneLineAndABoxThenExitsOne)
{
	const GraphicsCase &c = GetParam();
	EnvChanges env = {{c.variable, c.value}};
#if defined(__SANITIZE_ADDRESS__)
	// The engine unloads its graphics module when OpenGL fails, with what
	// Mesa had allocated: only a full stack reaches gs_create, which the
	// leak suppressions name.
	static std::string asan;
	const char *options = std::getenv("ASAN_OPTIONS");
	asan = std::string(options ? options : "") + ":fast_unwind_on_malloc=0";
	env["ASAN_OPTIONS"] = asan.c_str();
#endif
	const RunOutcome outcome = home.RunToItsEnd(home.Spec(env));
	EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
	// The window a user sees is the message box, not an empty view.
	EXPECT_TRUE(outcome.windowShown);
	EXPECT_EQ(outcome.windowName, "lumaro");

	const std::string failure =
		std::string("lumaro: the engine could not start OpenGL: ") +
		c.reason;
	EXPECT_EQ(CountOccurrences(outcome.output, failure), 1) << outcome.output;
	EXPECT_EQ(CountOccurrences(outcome.log, failure), 1) << outcome.log;
	if (c.remedy) {
		const size_t line = outcome.log.find(failure);
		ASSERT_NE(line, std::string::npos);
		const std::string said = outcome.log.substr(
			line, outcome.log.find('\n', line) - line);
		EXPECT_NE(said.find(c.remedy), std::string::npos) << said;
	}
	ExpectCompleteLog(outcome, 1);
}

INSTANTIATE_TEST_SUITE_P(
	MesaLoader, BrokenOpenGL,
	::testing::Values(
		// (Mesa 25 ignores LIBGL_DRIVERS_PATH; every Mesa honours this.)
		GraphicsCase{"no driver Mesa can load", "GALLIUM_DRIVER",
			     "nonexistent", "Failed to initialize EGL", nullptr},
		GraphicsCase{"no EGL vendor", "__EGL_VENDOR_LIBRARY_FILENAMES",
			     "/nonexistent.json", "Failed to get EGL display",
			     nullptr},
		GraphicsCase{"OpenGL older than the engine needs",
			     "MESA_GL_VERSION_OVERRIDE", "3.0",
			     "Unable to create EGL context",
			     "the graphics driver does not make the OpenGL 3.3 "
			     "context the engine needs; update the graphics "
			     "driver"}),
	[](const ::testing::TestParamInfo<GraphicsCase> &info) {
		return TestName(info.param.description);
	});

// A screen whose depth the engine's swap chain cannot match: the engine starts,
// but no display can be made on the window.
TEST_F(Hostile, NoEngineDisplayOnTheWindowSaysWhyAndExitsOne)
{
	PrivateXServer sixteenBits;
	ASSERT_TRUE(sixteenBits.Start("1280x800x16"));
	Display *screen = ConnectToXServer(sixteenBits.Name().c_str());
	ASSERT_NE(screen, nullptr);
	std::swap(screen, display);
	// The view shows first, then gives way to the message box.
	const RunOutcome outcome = home.RunToItsEnd(
		home.Spec({{"DISPLAY", sixteenBits.Name().c_str()}}),
		[](const XWindowAttributes &window) { return window.width != 800; });
	std::swap(screen, display);
	XCloseDisplay(screen);

	EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
	EXPECT_EQ(outcome.windowName, "lumaro");
	const std::string failure =
		"lumaro: the engine could not create its display on the window: "
		"Swapchain window creation failed";
	EXPECT_EQ(CountOccurrences(outcome.output, failure), 1) << outcome.output;
	EXPECT_EQ(CountOccurrences(outcome.log, failure), 1) << outcome.log;
	ExpectCompleteLog(outcome, 1);
}

} // namespace
