// SPDX-License-Identifier: GPL-2.0-or-later
// On Windows the icon is the program's resource (IDI_ICON1), which Qt's
// windows take when none is set: only the name and the title are set here.
#include "desktop_identity.h"

#include <QApplication>
#include <QWidget>

namespace {
const char *const kApplicationName = "lumaro";
} // namespace

void SetDesktopIdentity()
{
	QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
}

void ApplyDesktopIdentity(QWidget &window)
{
	if (window.windowTitle().isEmpty())
		window.setWindowTitle(QString::fromLatin1(kApplicationName));
}
