// SPDX-License-Identifier: GPL-2.0-or-later
// The entry function: start-up in a fixed order, the event loop, teardown.
// Every step without which lumaro is useless is checked; a failure is said in
// one line (and a message box where there is a display) and ends the run in
// order with exit code 1. A termination request stops start-up at its next
// step, or closes the window, and ends the run with exit code 0.
#include <QApplication>
#include <obs.h>
#include <string>

#include "close_on_signal.h"
#include "command_line.h"
#include "desktop_identity.h"
#include "display_session.h"
#include "engine_output.h"
#include "engine_settings.h"
#include "failure.h"
#include "graphics_view_display.h"
#include "log_folder.h"
#include "log_handler.h"
#include "module_loading.h"
#include "lost_display.h"
#include "platform.h"
#include "qt_messages.h"
#include "run_log.h"
#include "stop_deadline.h"
#include "streaming_service.h"
#include "thread_start_gate.h"
#include "what_runs.h"
#include "xelt-util.h"

// The utility library's widget, made at start-up as the call sites of that
// library make it; lumaro never shows or uses it. Never destroyed, like the
// engine: it outlives the application object, after which a widget can no
// longer be destroyed. Kept here so that it stays reachable rather than
// leaked; volatile, or the compiler drops a store it never sees read.
static QTDisplay *volatile neverShownDisplay = nullptr;

// Below this many open files GLib aborts in Qt's first threads.
constexpr int kMinimumOpenFiles = 64;

// What keeps the process from running at all, in a sentence's end; empty
// when nothing does. openFiles is the limit on open files in effect; thread
// says whether a thread could be started.
static std::string ProcessProblem(int openFiles, bool thread)
{
	// Qt and GLib would abort at their first thread.
	if (!thread)
		return "no thread can be started (the limit on processes and "
		       "threads, ulimit -u, is reached)";
	if (openFiles < kMinimumOpenFiles)
		return "only " + std::to_string(openFiles) +
		       " files may be open at once (ulimit -n); lumaro needs " +
		       std::to_string(kMinimumOpenFiles);
	return std::string();
}

// Says what failed and gives the run's exit code for it.
static int Fail(const std::string &what, const RunLog &runLog)
{
	// What failed because the display server went away says that.
	if (DisplayServerGone())
		EndOnLostDisplay(kLostDisplayConnection);
	ReportFailure(what);
	if (QApplication::instance())
		ShowFailure(what, runLog.Path());
	return 1;
}

static std::string VideoFailure(int result, const EngineErrorWatch &errors)
{
	switch (result) {
	case OBS_VIDEO_MODULE_NOT_FOUND:
		return "the engine could not load its OpenGL graphics module" +
		       errors.Reason();
	case OBS_VIDEO_NOT_SUPPORTED:
		return "the graphics device cannot do what the engine needs" +
		       errors.Reason();
	case OBS_VIDEO_INVALID_PARAM:
		return "the engine refused its video settings" + errors.Reason();
	default:
		return "the engine could not start OpenGL" + errors.Reason();
	}
}

// Ends the run with exit code 1 once the view fails to create its engine
// display: a window the engine cannot draw into is of no use. errors lives
// as long as the view.
static void EndWhenDisplayFails(QApplication &application,
				GraphicsViewDisplay &view,
				const EngineErrorWatch &errors,
				const RunLog &runLog)
{
	// Called on the GUI thread after each attempt to create the display.
	QObject::connect(
		&view, &GraphicsViewDisplay::DisplayCreated, &view,
		[&application, &view, &errors, &runLog](GraphicsViewDisplay *window) {
			if (window->Display())
				return;
			// Once is enough: later attempts fail alike.
			QObject::disconnect(&view,
					    &GraphicsViewDisplay::DisplayCreated,
					    &view, nullptr);
			// Not inside the paint event that tried.
			QMetaObject::invokeMethod(
				&application,
				[&application, &view, &errors, &runLog] {
					application.setQuitOnLastWindowClosed(false);
					view.hide();
					application.exit(Fail(
						"the engine could not create its "
						"display on the window" +
							errors.Reason(),
						runLog));
				},
				Qt::QueuedConnection);
		});
}

// From the display connection to the end of the event loop; returns the
// run's exit code.
static int StartAndRun(int &argc, char **argv, const RunLog &runLog)
{
	// Lives while Qt may read argv: the chosen platform goes into it.
	DisplayChoice display = ChooseDisplayPlatform(argc, argv, EndOnLostDisplay);
	if (!display.failure.empty())
		return Fail(display.failure, runLog);
	ApplyEnvironment(display.forQt);
	if (display.platformArgument >= 0)
		argv[display.platformArgument] = &display.platform[0];
	WatchDisplayFromTheStart(display, EndOnLostDisplay);
	if (StopRequested())
		return 0;

	SetDesktopIdentity();
	QApplication application(argc, argv);
	LogQtPlatform();
	const EngineBinding binding = BindEngineToQtDisplay();
	if (!binding.failure.empty())
		return Fail(binding.failure, runLog);
	ApplyEnvironment(binding.forEngine);
	WatchDisplayConnections(binding.connections, EndOnLostDisplay);
	if (StopRequested())
		return 0;

	{
		const EngineErrorWatch errors;
		if (!obs_startup("zh-CN", nullptr, nullptr))
			return Fail("the engine could not start" + errors.Reason(),
				    runLog);
	}
	if (StopRequested())
		return 0;

	// Video and audio before the modules: some modules draw with the
	// engine's graphics while they load.
	{
		const EngineErrorWatch errors;
		obs_video_info video = MakeVideoInfo(kColorspaceText, kRangeText);
		const int videoResult = obs_reset_video(&video);
		if (videoResult != OBS_VIDEO_SUCCESS)
			return Fail(VideoFailure(videoResult, errors), runLog);
		obs_audio_info2 audio = MakeAudioInfo();
		bool audioStarted;
		{
			const ThreadStartGate gate;
			audioStarted = obs_reset_audio2(&audio);
		}
		if (!audioStarted)
			return Fail("the engine could not start its audio" +
					    errors.Reason(),
				    runLog);
	}
	if (StopRequested())
		return 0;

	LoadEngineModules(OtherQtMajor());
	if (StopRequested())
		return 0;

	LoadStreamingService();

	// A second start is refused by the engine with a warning.
	obs_startup("zh-CN", nullptr, nullptr);
	if (StopRequested())
		return 0;

	GraphicsViewDisplay view(nullptr);
	view.resize(QSize(800, 600));
	ApplyDesktopIdentity(view);
	neverShownDisplay = new QTDisplay(nullptr, Qt::WindowFlags());
	CloseOnTerminationSignals(view);
	ShowEngineOutput(view);

	const EngineErrorWatch displayErrors;
	EndWhenDisplayFails(application, view, displayErrors, runLog);
	view.show();
	return application.exec();
} // Teardown: the view, then the application object.

int main(int argc, char *argv[])
{
	OpenMissingStandardStreams();
	WatchTerminationRequests();
	if (const std::optional<int> exitCode = HandleCommandLine(argc, argv))
		return *exitCode;
	KeepStandardOutputsFromBlocking();
	const int openFiles = RaiseOpenFileLimit(1024);
	const bool stopLimited = LimitTheOrderlyStop(5);

	EnableDebugPrivilege();

	int exitCode;
	{
		RunLog runLog;
		PrepareRunLog(runLog);
		// A fault from here on ends the run with a line saying so.
		OnFatalSignals(EndOnFault);
		// From here on Qt's messages, its start-up ones included, go to
		// the engine's log and so to the run log.
		qInstallMessageHandler(HandleQtMessage);
		LogWhatRuns();

		const std::string problem = ProcessProblem(openFiles, stopLimited);
		exitCode = problem.empty() ? StartAndRun(argc, argv, runLog)
					   : Fail(problem, runLog);
		LogExit(exitCode);
	} // The run log ends last.

	// What follows is the libraries' own ending: one whose exit handler
	// waits for good (its thread missed a wake-up) must not keep the run.
	LimitTheExit(5, exitCode);
	TerminationHandled();
	ParkEngineGraphics();
	return exitCode;
}
