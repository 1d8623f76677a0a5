// SPDX-License-Identifier: GPL-2.0-or-later
#include "failure.h"

#include <QGuiApplication>
#include <QMessageBox>

#include "termination.h"

namespace {

// Platforms with windows a user can see and close.
bool QtShowsWindows()
{
	const QString platform = QGuiApplication::platformName();
	// Wayland is matched by prefix, so a variant such as "wayland-egl" passes too; "offscreen"
	// gives false.
	return platform == "xcb" || platform.startsWith("wayland") ||
	       platform == "windows" || platform == "cocoa";
}

} // namespace

void ShowFailure(const std::string &what, const std::string &logPath)
{
	// Without a visible window nobody could close the box, and exec() below would block.
	if (!QtShowsWindows())
		return;
	QMessageBox box(QMessageBox::Critical, "lumaro",
			QString::fromStdString(what), QMessageBox::Close);
	if (!logPath.empty())
		box.setInformativeText("The run log is " +
				       QString::fromStdString(logPath) + ".");
	// Comes before exec(), which does not return until the box is closed.
	CloseOnTerminationSignals(box);
	box.exec();
}
