// SPDX-License-Identifier: GPL-2.0-or-later
#include "failure.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <util/base.h>

#include "log_handler.h"
#include "termination.h"

namespace {

std::atomic<bool> failureReported{false};
std::atomic<bool> ending{false};

// Platforms with windows a user can see and close.
bool QtShowsWindows()
{
	const QString platform = QGuiApplication::platformName();
	return platform == "xcb" || platform.startsWith("wayland") ||
	       platform == "windows" || platform == "cocoa";
}

} // namespace

void ReportFailure(const std::string &what)
{
	if (ending.load())
		return;
	failureReported = true;
	// Error level: the engine's log handler writes it to standard error and
	// to the run log.
	blog(LOG_ERROR, "lumaro: %s", what.c_str());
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

namespace {
std::atomic<bool> exitLogged{false};
} // namespace

bool ExitLogged()
{
	return exitLogged.load();
}

void LogExit(int code)
{
	if (exitLogged.exchange(true))
		return;
	// A log without this line tells of a crash. It stays the file's last:
	// other threads may log on while the process ends.
	LogLastMessage(LOG_INFO, "lumaro: exiting with code %d", code);
}

bool ClaimTheEnd()
{
	return !ending.exchange(true);
}

void EndAtOnce(const char *what, int code)
{
	if (!ClaimTheEnd()) {
		for (;;)
			std::this_thread::sleep_for(std::chrono::seconds(1));
	}
	if (what && !failureReported.load())
		blog(LOG_ERROR, "lumaro: %s", what);
	LogExit(code);
	std::_Exit(code);
}

void EndOnLostDisplay(const char *reason)
{
	EndAtOnce(reason, 1);
}
