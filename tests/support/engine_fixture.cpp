// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine_fixture.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <obs.h>
#include <string>

#include "engine_settings.h"
#include "display_session.h"

void StartTestEngine(EngineVideo video)
{
	std::string failure;
	// Tests without a window (no QApplication) bind the engine to no
	// display; it still opens an X connection of its own from $DISPLAY for
	// its hotkeys, so these too run on the tests' X server.
	if (QGuiApplication::instance() &&
	    !ConnectEngineToQtDisplay(&failure)) {
		fprintf(stderr, "%s\n", failure.c_str());
		std::exit(1);
	}
	obs_startup("zh-CN", nullptr, nullptr);
	if (video == EngineVideo::Skipped)
		return;
	obs_video_info info = MakeVideoInfo(kColorspaceText, kRangeText);
	obs_reset_video(&info);
}
