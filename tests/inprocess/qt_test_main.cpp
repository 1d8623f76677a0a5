// SPDX-License-Identifier: GPL-2.0-or-later
// The one main of the in-process tests: Qt's application object on the display
// platform lumaro would choose, the real engine bound to Qt's display as in
// lumaro (its video reset, or not, as the test program was built to ask), the
// test engine module loaded, termination requests watched. Then the tests.
#include <QApplication>
#include <cstdio>
#include <string>
#include <gtest/gtest.h>
#include <obs-module.h>
#include <obs.h>

#include "display_session.h"
#include "engine_settings.h"
#include "ordered_run.h"
#include "platform.h"

// LUMARO_TEST_ENGINE_VIDEO is 1 where the engine's video is reset (displays
// can be made), 0 where it is not.
#ifndef LUMARO_TEST_ENGINE_VIDEO
#error "the test program says whether the engine's video is reset"
#endif

// LUMARO_TEST_WAYLAND_SESSION 1: the program runs in a native Wayland session
// of its own, a headless weston started before the display platform is
// chosen (Qt's platform is fixed once the QApplication exists).
#ifndef LUMARO_TEST_WAYLAND_SESSION
#define LUMARO_TEST_WAYLAND_SESSION 0
#endif
#if LUMARO_TEST_WAYLAND_SESSION
#include <cstdlib>
#include <string>

// Includes Xlib's headers, whose macros clash with Qt's: after them.
#include "weston_session.h"
#endif

namespace {

bool LoadTestModule()
{
	obs_module_t *module = nullptr;
	return obs_open_module(&module, LUMARO_TEST_MODULE, "") ==
		       MODULE_SUCCESS &&
	       obs_init_module(module);
}

// The engine started with the test module, its video reset where the
// program asks for it; why it cannot be, or nothing.
std::string StartTheTestEngine()
{
	obs_startup(kEngineLocale, nullptr, nullptr);
	if (!LoadTestModule())
		return std::string("cannot load ") + LUMARO_TEST_MODULE;
	if (LUMARO_TEST_ENGINE_VIDEO) {
		obs_video_info video =
			MakeVideoInfo(kColorspaceText, kRangeText);
		if (obs_reset_video(&video) != OBS_VIDEO_SUCCESS)
			return "the engine's video does not start";
	}
	return std::string();
}

} // namespace

int main(int argc, char **argv)
{
	WatchTerminationRequests();
#if LUMARO_TEST_WAYLAND_SESSION
	// Outlives the QApplication, and with it Qt's connection.
	WestonSession weston;
	std::string problem;
	if (!weston.Start(false, &problem)) {
		fprintf(stderr, "%s\n", problem.c_str());
		return 1;
	}
	for (const auto &[name, value] : weston.ClientEnvironment()) {
		if (value)
			setenv(name.c_str(), value, 1);
		else
			unsetenv(name.c_str());
	}
	setenv("QT_QPA_PLATFORM", "wayland", 1);
#endif
	OrderedRun run(RunSettings(), nullptr);
	RunParts parts;
	parts.startEngine = [] { return StartTheTestEngine(); };
	parts.afterStart = [&argc, argv](QApplication &) {
		::testing::InitGoogleTest(&argc, argv);
		return RUN_ALL_TESTS();
	};
	const int result = run.Run(argc, argv, parts);
	ParkEngineGraphics();
	return result;
}
