// SPDX-License-Identifier: GPL-2.0-or-later
// Embedding the view: a host starts the engine, shows a GraphicsViewDisplay
// and, once the view announces its display, draws into it through a draw
// callback. Here the drawing is a colour source from the test module.
//
//   lumaro-colour-example MODULE_DIR [RRGGBB]
//
// Each size the display is drawn at is reported on standard error, once
// ("drawing at 800x600"); a line "WIDTH HEIGHT" on standard input resizes
// the window, so that one can watch the display follow.
#include <QApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <obs.h>
#include <string>
#include <unistd.h>

#include "display_session.h"
#include "engine_settings.h"
#include "graphics_view_display.h"
#include "ordered_run.h"
#include "platform.h"
#include "termination.h"

// Called on the engine's graphics thread for every frame of the display,
// with the display's size in pixels.
static void DrawSource(void *source, uint32_t width, uint32_t height)
{
	static std::atomic<uint64_t> reported{0};
	const uint64_t size = uint64_t(width) << 32 | height;
	if (reported.exchange(size) != size)
		fprintf(stderr, "drawing at %ux%u\n", width, height);
	// The display's coordinates are its pixels: the source is stretched
	// over all of them, whatever the window's size.
	obs_source_t *colour = static_cast<obs_source_t *>(source);
	const uint32_t sourceWidth = obs_source_get_width(colour);
	const uint32_t sourceHeight = obs_source_get_height(colour);
	if (!sourceWidth || !sourceHeight)
		return;
	gs_matrix_push();
	gs_matrix_scale3f(float(width) / float(sourceWidth),
			  float(height) / float(sourceHeight), 1.0f);
	obs_source_video_render(colour);
	gs_matrix_pop();
}

// Resizes the view to each "WIDTH HEIGHT" line on standard input, until it
// ends.
static void ResizeOnInput(QWidget &view)
{
	auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read,
					     &view);
	// Called on the GUI thread when standard input has something to read.
	QObject::connect(notifier, &QSocketNotifier::activated, [&view, notifier] {
		char line[64];
		const ssize_t length = read(STDIN_FILENO, line, sizeof(line) - 1);
		if (length <= 0) {
			notifier->setEnabled(false);
			return;
		}
		line[length] = '\0';
		int width = 0, height = 0;
		if (sscanf(line, "%d %d", &width, &height) == 2 && width > 0 &&
		    height > 0)
			view.resize(width, height);
	});
}

// The colour source, made once the engine runs; released at the end.
static obs_source_t *colour = nullptr;

// The engine as the example wants it: lumaro's video, the test module's
// folder for its modules, the colour source.
static std::string StartEngineWithColour(const char *moduleFolder, unsigned rgb)
{
	obs_startup("en-US", nullptr, nullptr);
	// Video before the modules, as lumaro does: some modules draw while
	// they load.
	obs_video_info video = MakeVideoInfo(kColorspaceText, kRangeText);
	if (obs_reset_video(&video) != OBS_VIDEO_SUCCESS)
		return "the engine's video does not start";
	obs_add_module_path(moduleFolder, moduleFolder);
	obs_load_all_modules();

	// The engine's colours are 0xAABBGGRR.
	const unsigned abgr = 0xff000000u | (rgb & 0xff) << 16 | (rgb & 0xff00) |
			      (rgb >> 16 & 0xff);
	obs_data_t *settings = obs_data_create();
	obs_data_set_int(settings, "color", abgr);
	obs_data_set_int(settings, "width", 800);
	obs_data_set_int(settings, "height", 600);
	colour = obs_source_create("lumaro_test_colour", "colour", settings,
				   nullptr);
	obs_data_release(settings);
	return colour ? std::string() : "the colour source cannot be made";
}

// The view, drawn with the colour, until the event loop ends.
static int ShowTheColour(QApplication &application, const RunSettings &settings)
{
	GraphicsViewDisplay view(nullptr);
	// Called on the GUI thread, right after each creation attempt.
	QObject::connect(&view, &GraphicsViewDisplay::DisplayCreated,
			 [](GraphicsViewDisplay *window) {
				 if (window->Display())
					 obs_display_add_draw_callback(
						 window->Display(), DrawSource,
						 colour);
			 });
	view.resize(settings.windowWidth, settings.windowHeight);
	ResizeOnInput(view);
	CloseOnTerminationSignals(view);
	view.show();
	const int result = application.exec();
	obs_display_remove_draw_callback(view.Display(), DrawSource, colour);
	return result;
}

int main(int argc, char *argv[])
{
	if (argc < 2)
		return 2;
	// SIGINT and SIGTERM close the window: the run ends in order, code 0.
	WatchTerminationRequests();
	const char *moduleFolder = argv[1];
	const unsigned rgb = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 16))
				      : 0x3366cc;

	// The display server as lumaro chooses it, and the engine bound to
	// Qt's connection; a lost connection ends the example with code 1.
	const RunSettings settings;
	OrderedRun run(settings, nullptr);
	RunParts parts;
	parts.startEngine = [&] { return StartEngineWithColour(moduleFolder, rgb); };
	parts.afterStart = [&](QApplication &application) {
		return ShowTheColour(application, settings);
	};
	const int result = run.Run(argc, argv, parts);
	obs_source_release(colour);
	// As lumaro does: the engine's graphics thread waits out the exit.
	ParkEngineGraphics();
	return result;
}
