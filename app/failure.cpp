// SPDX-License-Identifier: GPL-2.0-or-later
#include "failure.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <util/base.h>

#include "close_on_signal.h"

void ReportFailure(const std::string &what)
{
	// Error level: the engine's log handler writes it to standard error and
	// to the run log.
	blog(LOG_ERROR, "lumaro: %s", what.c_str());
}

// Platforms with windows a user can see and close.
static bool QtShowsWindows()
{
	const QString platform = QGuiApplication::platformName();
	return platform == "xcb" || platform.startsWith("wayland") ||
	       platform == "windows" || platform == "cocoa";
}

void ShowFailure(const std::string &what, const std::string &logPath)
{
	if (!QtShowsWindows())
		return;
	QMessageBox box(QMessageBox::Critical, "lumaro",
			QString::fromStdString(what), QMessageBox::Close);
	if (!logPath.empty())
		box.setInformativeText("The run log is " +
				       QString::fromStdString(logPath) + ".");
	CloseOnTerminationSignals(box);
	box.exec();
}

void LogExit(int code)
{
	static std::atomic<bool> logged{false};
	if (logged.exchange(true))
		return;
	// A log without this line tells of a crash.
	blog(LOG_INFO, "lumaro: exiting with code %d", code);
}

void EndAtOnce(const char *what, int code)
{
	static std::atomic<bool> ending{false};
	if (ending.exchange(true)) {
		for (;;)
			std::this_thread::sleep_for(std::chrono::seconds(1));
	}
	if (what)
		ReportFailure(what);
	LogExit(code);
	std::_Exit(code);
}

void EndOnLostDisplay(const char *reason)
{
	EndAtOnce(reason, 1);
}
