// SPDX-License-Identifier: GPL-2.0-or-later
// The entry function: start-up in a fixed order, the event loop, teardown.
// Every step without which lumaro is useless is checked; a failure is said in
// one line (and a message box where there is a display) and ends the run in
// order with exit code 1. A termination request stops start-up at its next
// step, or closes the window, and ends the run with exit code 0.
// docs/architecture.md maps the order and every process-wide hook.
#include <QApplication>
#include <QDebug>
#include <obs.h>
#include <optional>
#include <string>

#include "command_line.h"
#include "desktop_identity.h"
#include "display_session.h"
#include "engine_output.h"
#include "engine_start.h"
#include "failure.h"
#include "run_end.h"
#include "fault.h"
#include "graphics_view_display.h"
#include "library_aborts.h"
#include "log_folder.h"
#include "log_pruning.h"
#include "module_loading.h"
#include "platform.h"
#include "qt_messages.h"
#include "run_log.h"
#include "streaming_service.h"
#include "termination.h"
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

// The log folder that cannot be had: Qt's critical message of three items,
// `"<step>" zandor/lumaro_logs/ error!`, then a line with the reason, on Qt's
// default output (Qt's messages go to the log only later).
static void ReportLogFolderFailure(const LogFolder &folder)
{
	QMessageLogger(nullptr, 0, nullptr).critical()
		<< QString::fromLatin1(folder.failedStep) << logDirectoryName
		<< "error!";
	QMessageLogger(nullptr, 0, nullptr).critical("lumaro: %s",
						     folder.reason.c_str());
}

// The log folder and the run log in it; without a folder the engine's log
// handler still sends every message to the debugger output.
static void PrepareRunLog(RunLog &runLog)
{
	const LogFolder folder = MakeLogFolder();
	if (folder.failedStep)
		ReportLogFolderFailure(folder);
	if (!folder.resolved) {
		InstallLogHandlerWithoutFile(runLog);
		return;
	}
	SetMaxLogFiles(10);
	OpenRunLog(runLog, logDirectoryName);
}

// Says what failed and gives the run's exit code for it.
static int Fail(const std::string &what, const RunLog &runLog)
{
	// What failed because the display server went away says that.
	if (DisplayServerGone())
		EndOnLostDisplay(kLostConnectionMessage);
	ReportFailure(what);
	if (QApplication::instance())
		ShowFailure(what, runLog.Path());
	return 1;
}

// The engine's start, step by step, a termination request looked at between
// the steps. Returns the run's exit code when start-up ends here, nothing
// when the engine runs.
static std::optional<int> StartTheEngine(const RunLog &runLog)
{
	EngineErrors &errors = runLog.Errors();
	for (auto step : {StartEngine, ResetVideoAndAudio}) {
		const std::string failure = step(errors);
		if (!failure.empty())
			return Fail(failure, runLog);
		if (NoteStopRequest())
			return 0;
	}
	LoadEngineModules(OtherQtMajor());
	if (NoteStopRequest())
		return 0;
	LoadStreamingService();
	StartEngineAgain();
	if (NoteStopRequest())
		return 0;
	return std::nullopt;
}

static const char kWindowDestroyed[] =
	"the window was destroyed by another program";

// Ends the run with exit code 1 once the view fails to create its engine
// display: a window the engine cannot draw into is of no use.
static void EndWhenDisplayFails(QApplication &application,
				GraphicsViewDisplay &view, const RunLog &runLog)
{
	// Called on the GUI thread after each attempt to create the display.
	QObject::connect(
		&view, &GraphicsViewDisplay::DisplayCreated, &view,
		[&application, &view, &runLog](GraphicsViewDisplay *window) {
			if (window->Display())
				return;
			// Once is enough: later attempts fail alike.
			QObject::disconnect(&view,
					    &GraphicsViewDisplay::DisplayCreated,
					    &view, nullptr);
			// Not inside the paint event that tried.
			QMetaObject::invokeMethod(
				&application,
				[&application, &view, &runLog] {
					application.setQuitOnLastWindowClosed(false);
					// Another program may have destroyed the
					// window just before: then that is why.
					if (view.NativeWindowGone()) {
						application.exit(
							Fail(kWindowDestroyed, runLog));
						return;
					}
					view.hide();
					application.exit(Fail(
						"the engine could not create its "
						"display on the window" +
							runLog.Errors().Reason(),
						runLog));
				},
				Qt::QueuedConnection);
		});
}

// Ends the run with exit code 1 once another program destroys the window:
// nothing is left to show.
static void EndWhenWindowIsDestroyed(QApplication &application,
				     GraphicsViewDisplay &view,
				     const RunLog &runLog)
{
	// Called on the GUI thread, inside the view's native event.
	QObject::connect(
		&view, &GraphicsViewDisplay::NativeWindowDestroyed, &view,
		[&application, &runLog] {
			application.setQuitOnLastWindowClosed(false);
			QMetaObject::invokeMethod(
				&application,
				[&application, &runLog] {
					application.exit(
						Fail(kWindowDestroyed, runLog));
				},
				Qt::QueuedConnection);
		});
}

// The window, whose whole surface the engine draws its output into, until
// the event loop ends; returns the loop's exit code.
static int ShowAndRun(QApplication &application, const RunLog &runLog)
{
	GraphicsViewDisplay view(nullptr);
	view.resize(QSize(800, 600));
	ApplyDesktopIdentity(view);
	neverShownDisplay = new QTDisplay(nullptr, Qt::WindowFlags());
	CloseOnTerminationSignals(view);
	// Called on the GUI thread after each attempt to make a display; a new
	// one comes with each showing where hiding destroys the surface.
	QObject::connect(&view, &GraphicsViewDisplay::DisplayCreated, &view,
			 [](GraphicsViewDisplay *window) {
				 DrawMainOutputInto(window->Display());
			 });
	runLog.Errors().Watch();
	EndWhenDisplayFails(application, view, runLog);
	EndWhenWindowIsDestroyed(application, view, runLog);
	view.show();
	return application.exec();
} // The view goes first.

// From the display connection to the end of the event loop; returns the
// run's exit code.
static int StartAndRun(int &argc, char **argv, const RunLog &runLog)
{
	// Outlives the QApplication, which reads argv: the chosen platform
	// goes into it.
	DisplaySession display(argc, argv, EndOnLostDisplay);
	if (!display.Failure().empty())
		return Fail(display.Failure(), runLog);
	if (NoteStopRequest())
		return 0;

	SetDesktopIdentity();
	QApplication application(argc, argv);
	LogQtPlatform();
	if (const std::string failure = display.BindEngine(); !failure.empty())
		return Fail(failure, runLog);
	if (NoteStopRequest())
		return 0;

	if (const std::optional<int> ended = StartTheEngine(runLog))
		return *ended;
	return ShowAndRun(application, runLog);
} // Then the application object.

int main(int argc, char *argv[])
{
	OpenMissingStandardStreams();
	WatchTerminationRequests();
	if (const std::optional<int> exitCode = HandleCommandLine(argc, argv))
		return *exitCode;
	KeepStandardOutputsFromBlocking();
	const int openFiles = RaiseOpenFileLimit(1024);
	const bool stopLimited = StartTheStopDeadline(5);

	EnableDebugPrivilege();

	int exitCode;
	{
		RunLog runLog;
		PrepareRunLog(runLog);
		// A fault from here on ends the run with a line saying so, and
		// so does GLib's abort for lack of a resource.
		OnFaults(EndOnFault);
		EndOnLibraryAborts();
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
