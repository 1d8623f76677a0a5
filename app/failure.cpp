// SPDX-License-Identifier: GPL-2.0-or-later
#include "failure.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <atomic>
#include <thread>
#include <util/base.h>

#include "close_on_signal.h"

#ifdef _WIN32
#include <cstdlib>
#else
#include <unistd.h>
#endif

void ReportFailure(const std::string &what)
{
	// Error level: the run log's handler also writes it to standard error,
	// and so does the engine's own handler when there is no run log.
	blog(LOG_ERROR, "lumaro: %s", what.c_str());
}

// Platforms with windows a user can see and close.
static bool QtShowsWindows()
{
	const QString platform = QGuiApplication::platformName();
	return platform == "xcb" || platform.startsWith("wayland") ||
	       platform == "windows" || platform == "cocoa";
}

void ShowFailure(const std::string &what)
{
	if (!QtShowsWindows())
		return;
	QMessageBox box(QMessageBox::Critical, "lumaro",
			QString::fromStdString(what), QMessageBox::Close);
	CloseOnTerminationSignals(box);
	box.exec();
}

void EndAtOnce(const char *what)
{
	static std::atomic<bool> ending{false};
	if (ending.exchange(true)) {
		for (;;)
			std::this_thread::sleep_for(std::chrono::seconds(1));
	}
	ReportFailure(what);
#ifdef _WIN32
	_Exit(1);
#else
	_exit(1);
#endif
}
