// SPDX-License-Identifier: GPL-2.0-or-later
#include "termination.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <util/base.h>
#include <vector>

#include "run_end.h"
#include "lost_display.h"
#include "module_guard.h"
#include "platform.h"

#ifdef _WIN32
#include <QWinEventNotifier>
#include <windows.h>
#else
#include <QSocketNotifier>
#include <unistd.h>
#endif

bool NoteStopRequest()
{
	const char *request = TerminationRequestName();
	if (!request)
		return false;
	static std::atomic<bool> logged{false};
	if (!logged.exchange(true))
		blog(LOG_INFO, "lumaro: stopping on %s", request);
	return true;
}

namespace {

std::vector<QPointer<QWidget>> windowsToClose;

// Called on the GUI thread by the event loop once a request has arrived.
void CloseWindows()
{
#ifndef _WIN32
	char bytes[16];
	while (read(int(TerminationRequestHandle()), bytes, sizeof(bytes)) > 0) {
	}
#endif
	if (!NoteStopRequest())
		return;
	// Closing may run event handlers that add or drop windows.
	const auto windows = windowsToClose;
	for (const QPointer<QWidget> &window : windows)
		if (window)
			window->close();
}

void WatchOnce()
{
	static bool watching = false;
	if (watching)
		return;
	watching = true;
#ifdef _WIN32
	auto *notifier = new QWinEventNotifier(
		reinterpret_cast<HANDLE>(TerminationRequestHandle()),
		QCoreApplication::instance());
	// The event stays set: one activation is all there is to see.
	QObject::connect(notifier, &QWinEventNotifier::activated,
			 [notifier](HANDLE) {
				 notifier->setEnabled(false);
				 CloseWindows();
			 });
#else
	auto *notifier = new QSocketNotifier(int(TerminationRequestHandle()),
					     QSocketNotifier::Read,
					     QCoreApplication::instance());
	QObject::connect(notifier, &QSocketNotifier::activated,
			 [] { CloseWindows(); });
#endif
}

} // namespace

void CloseOnTerminationSignals(QWidget &window)
{
	WatchOnce();
	windowsToClose.erase(std::remove(windowsToClose.begin(),
					 windowsToClose.end(), nullptr),
			     windowsToClose.end());
	windowsToClose.emplace_back(&window);
	// A request that came before: closed once the caller's event loop runs.
	if (TerminationRequestName())
		QMetaObject::invokeMethod(&window, &QWidget::close,
					  Qt::QueuedConnection);
}

namespace {

int allowedSeconds = 0;

// -1 while the display server has not been asked or has not answered yet.
std::atomic<int> displayAnswers{-1};

void AskTheDisplayServer(void *)
{
	displayAnswers = DisplayServerAnswers(1000) ? 1 : 0;
}

// How long before the stop's deadline the display server is asked whether
// it answers, so that its answer is there when the deadline comes.
constexpr auto kDisplayQuestionAhead = std::chrono::milliseconds(1500);

// Asks the display server on a thread of its own, since asking may itself
// wait for a server that does not run; false when no thread can start.
bool AskTheDisplayServerAhead()
{
	return StartDetachedThread(AskTheDisplayServer, nullptr);
}

// Whether the display server has answered by now (true when it could not
// be asked: nothing says it is stuck).
bool DisplayServerAnswered(bool asked)
{
	return !asked || displayAnswers == 1;
}

// What the stop waited for, as found now: the module being loaded (and,
// where its hang had been said before the stop came, hungLoad, its record),
// or the display server.
std::string WhatTheStopWaitedFor(unsigned long hungLoad, bool displayAsked)
{
	const std::string module = ModuleBeingLoaded();
	if (!module.empty() && hungLoad != 0 && LoadSaidToHang() == hungLoad)
		return "the engine module '" + module + "' hung while loading; " +
		       (RecordHangWhileLoading(hungLoad)
				? "the next start leaves it out"
				: "the next start cannot leave it out (its list "
				  "of left-out modules cannot be written)");
	if (!module.empty())
		return "the engine module '" + module + "' was still loading";
	if (!DisplayServerAnswered(displayAsked))
		return "the display server does not answer";
	return "the window's closing did not finish";
}

// Runs on its own thread for the rest of the process.
void EndStuckStop(void *)
{
	WaitForTerminationRequest();
	// A stop costs a module its place only when its hang had been said
	// before the stop came: a slow load that the stop merely met costs
	// nothing, whatever is said while the stop waits.
	const unsigned long hungLoad = LoadSaidToHang();
	// The deadline counts from the request; what is asked of the display
	// server is asked ahead of it, so that the end comes at the deadline.
	const auto deadline = std::chrono::steady_clock::now() +
			      std::chrono::seconds(allowedSeconds);
	std::this_thread::sleep_until(deadline - kDisplayQuestionAhead);
	if (ExitLogged())
		return;
	const bool displayAsked = AskTheDisplayServerAhead();
	std::this_thread::sleep_until(deadline);
	// The run ended in order and logged its exit: the process's own ending
	// has a limit of its own (LimitTheExit), and nothing more to say.
	if (ExitLogged())
		return;
	const std::string what = std::string("stopping on ") +
				 TerminationRequestName() + " took more than " +
				 std::to_string(allowedSeconds) + " seconds: " +
				 WhatTheStopWaitedFor(hungLoad, displayAsked) +
				 ": ending at once";
	EndAtOnce(what.c_str(), 0);
}

struct ExitLimit {
	int seconds;
	int code;
};
ExitLimit exitLimit = {0, 0};

// The run log has ended: what held the end up goes to standard error, by
// the system's write alone (the stuck thread may hold the C library's
// locks), and the run's code is kept.
void EndStuckExit(void *)
{
	const std::string line =
		"lumaro: a library's exit handler did not return within " +
		std::to_string(exitLimit.seconds) +
		" seconds: ending at once with code " +
		std::to_string(exitLimit.code) + "\n";
	std::this_thread::sleep_for(std::chrono::seconds(exitLimit.seconds));
	WriteInSignalContext(kStandardError, line.data(), line.size());
	std::_Exit(exitLimit.code);
}

} // namespace

bool StartTheStopDeadline(int seconds)
{
	allowedSeconds = seconds;
	return StartDetachedThread(EndStuckStop, nullptr);
}

bool LimitTheExit(int seconds, int code)
{
	exitLimit = {seconds, code};
	return StartDetachedThread(EndStuckExit, nullptr);
}
