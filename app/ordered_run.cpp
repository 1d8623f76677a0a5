// SPDX-License-Identifier: GPL-2.0-or-later
#include "ordered_run.h"

#include <QApplication>

#include "desktop_identity.h"
#include "display_session.h"
#include "engine_output.h"
#include "engine_start.h"
#include "failure.h"
#include "graphics_view_display.h"
#include "run_end.h"
#include "run_log.h"
#include "termination.h"
#include "what_runs.h"
#include "xelt-util.h"

namespace {

// The utility library's widget, made at start-up as the call sites of that
// library make it; lumaro never shows or uses it. Never destroyed, like the
// engine: it outlives the application object, after which a widget can no
// longer be destroyed. Kept here so that it stays reachable rather than
// leaked; volatile, or the compiler drops a store it never sees read.
QTDisplay *volatile neverShownDisplay = nullptr;

const char kWindowDestroyed[] = "the window was destroyed by another program";

// Ends the run with exit code 1 once the view fails to create its engine
// display: a window the engine cannot draw into is of no use.
void EndWhenDisplayFails(QApplication &application, GraphicsViewDisplay &view,
			 const OrderedRun &run, const RunLog &runLog)
{
	// Called on the GUI thread after each attempt to create the display.
	QObject::connect(
		&view, &GraphicsViewDisplay::DisplayCreated, &view,
		[&application, &view, &run, &runLog](GraphicsViewDisplay *window) {
			if (window->Display())
				return;
			// Once is enough: later attempts fail alike.
			QObject::disconnect(&view,
					    &GraphicsViewDisplay::DisplayCreated,
					    &view, nullptr);
			// Not inside the paint event that tried.
			QMetaObject::invokeMethod(
				&application,
				[&application, &view, &run, &runLog] {
					application.setQuitOnLastWindowClosed(false);
					if (!run.ClaimTheWindowsEnd())
						return;
					// Another program may have destroyed the
					// window just before: then that is why.
					if (view.NativeWindowGone()) {
						application.exit(
							run.Fail(kWindowDestroyed));
						return;
					}
					view.hide();
					application.exit(run.Fail(
						"the engine could not create its "
						"display on the window" +
						runLog.Errors().Reason()));
				},
				Qt::QueuedConnection);
		});
}

// Ends the run with exit code 1 once another program destroys the window:
// nothing is left to show.
void EndWhenWindowIsDestroyed(QApplication &application,
			      GraphicsViewDisplay &view, const OrderedRun &run)
{
	// Called on the GUI thread, inside the view's native event.
	QObject::connect(
		&view, &GraphicsViewDisplay::NativeWindowDestroyed, &view,
		[&application, &run] {
			application.setQuitOnLastWindowClosed(false);
			QMetaObject::invokeMethod(
				&application,
				[&application, &run] {
					if (run.ClaimTheWindowsEnd())
						application.exit(
							run.Fail(kWindowDestroyed));
				},
				Qt::QueuedConnection);
		});
}

} // namespace

bool OrderedRun::ClaimTheWindowsEnd() const
{
	const bool first = !windowsEndClaimed;
	windowsEndClaimed = true;
	return first;
}

int OrderedRun::Fail(const std::string &what) const
{
	// What failed because the display server went away says that.
	if (DisplayServerGone())
		EndOnLostDisplay(kLostConnectionMessage);
	ReportFailure(what);
	if (failureBox && QApplication::instance())
		ShowFailure(what, runLog ? runLog->Path() : std::string());
	return 1;
}

// The engine's whole start, a termination request looked at between the
// steps.
std::optional<int> OrderedRun::StartTheEngine(std::string *leftOutNews) const
{
	const EngineStartOutcome outcome = StartTheWholeEngine(
		runLog->Errors(), OtherQtMajor(), settings.moduleHangSeconds,
		NoteStopRequest, InstalledEngineFolders());
	if (!outcome.failure.empty())
		return Fail(outcome.failure);
	if (outcome.stopped)
		return 0;
	*leftOutNews = outcome.leftOutNews;
	return std::nullopt;
}

// The window, whose whole surface the engine draws its output into, until
// the event loop ends; returns the loop's exit code.
int OrderedRun::ShowAndRun(QApplication &application,
			   const std::string &leftOutNews) const
{
	GraphicsViewDisplay view(nullptr);
	view.resize(QSize(settings.windowWidth, settings.windowHeight));
	ApplyDesktopIdentity(view);
	neverShownDisplay = new QTDisplay(nullptr, Qt::WindowFlags());
	CloseOnTerminationSignals(view);
	// Called on the GUI thread after each attempt to make a display; a new
	// one comes with each showing where hiding destroys the surface.
	QObject::connect(&view, &GraphicsViewDisplay::DisplayCreated, &view,
			 [](GraphicsViewDisplay *window) {
				 DrawMainOutputInto(window->Display());
			 });
	runLog->Errors().Watch();
	EndWhenDisplayFails(application, view, *this, *runLog);
	EndWhenWindowIsDestroyed(application, view, *this);
	// A crash while loading ended an earlier start before any window: the
	// user hears of it here, once, before the window comes.
	if (failureBox && !leftOutNews.empty())
		ShowNotice(leftOutNews);
	view.show();
	return application.exec();
} // The view goes first.

int OrderedRun::Run(int &argc, char **argv, const RunParts &parts)
{
	failureBox = parts.failureBox;
	// Outlives the QApplication, which reads argv: the chosen platform
	// goes into it.
	DisplaySession display(argc, argv, EndOnLostDisplay);
	if (!display.Failure().empty())
		return Fail(display.Failure());
	if (NoteStopRequest())
		return 0;

	if (parts.desktopIdentity)
		SetDesktopIdentity();
	QApplication application(argc, argv);
	LogQtPlatform();
	if (const std::string failure = display.BindEngine(); !failure.empty())
		return Fail(failure);
	if (NoteStopRequest())
		return 0;

	std::string leftOutNews;
	if (parts.startEngine) {
		if (const std::string failure = parts.startEngine();
		    !failure.empty())
			return Fail(failure);
	} else if (const std::optional<int> ended =
			   StartTheEngine(&leftOutNews)) {
		return *ended;
	}
	return parts.afterStart ? parts.afterStart(application)
				: ShowAndRun(application, leftOutNews);
} // Then the application object.
