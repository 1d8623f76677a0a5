// SPDX-License-Identifier: GPL-2.0-or-later
// The one main of the in-process tests: Qt's application object on the display
// platform lumaro would choose, the real engine bound to Qt's display as in
// lumaro (its video reset, or not, as the test program was built to ask), the
// test engine module loaded, termination requests watched. Then the tests.
#include <QApplication>
#include <cstdio>
#include <gtest/gtest.h>
#include <obs-module.h>
#include <obs.h>

#include "display_session.h"
#include "engine_settings.h"
#include "failure.h"
#include "platform.h"

// LUMARO_TEST_ENGINE_VIDEO is 1 where the engine's video is reset (displays
// can be made), 0 where it is not.
#ifndef LUMARO_TEST_ENGINE_VIDEO
#error "the test program says whether the engine's video is reset"
#endif

namespace {

bool LoadTestModule()
{
	obs_module_t *module = nullptr;
	return obs_open_module(&module, LUMARO_TEST_MODULE, "") == MODULE_SUCCESS &&
	       obs_init_module(module);
}

} // namespace

int main(int argc, char **argv)
{
	WatchTerminationRequests();
	DisplayChoice display = ChooseDisplayPlatform(argc, argv, EndOnLostDisplay);
	if (!display.failure.empty()) {
		fprintf(stderr, "%s\n", display.failure.c_str());
		return 1;
	}
	ApplyEnvironment(display.forQt);
	QApplication application(argc, argv);
	const EngineBinding binding = BindEngineToQtDisplay();
	if (!binding.failure.empty()) {
		fprintf(stderr, "%s\n", binding.failure.c_str());
		return 1;
	}
	ApplyEnvironment(binding.forEngine);
	obs_startup("zh-CN", nullptr, nullptr);
	if (!LoadTestModule()) {
		fprintf(stderr, "cannot load %s\n", LUMARO_TEST_MODULE);
		return 1;
	}
	if (LUMARO_TEST_ENGINE_VIDEO) {
		obs_video_info video = MakeVideoInfo(kColorspaceText, kRangeText);
		if (obs_reset_video(&video) != OBS_VIDEO_SUCCESS) {
			fprintf(stderr, "the engine's video does not start\n");
			return 1;
		}
	}
	::testing::InitGoogleTest(&argc, argv);
	const int result = RUN_ALL_TESTS();
	ParkEngineGraphics();
	return result;
}
