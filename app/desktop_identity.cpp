// SPDX-License-Identifier: GPL-2.0-or-later
#include "desktop_identity.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QWidget>

// The resource lives in a static library, so it must be pulled in by name.
static void InitIconResource()
{
	Q_INIT_RESOURCE(lumaro_icon);
}

namespace {
// The X11 window class, which the desktop entry's StartupWMClass names: set
// explicitly so that it does not follow the name the program was started by.
const char *const kApplicationName = "lumaro";

// Drawn here rather than left to Qt's SVG icon plugin, which is optional at
// run time: a missing plugin would silently leave the window without icon.
QIcon RenderIcon()
{
	InitIconResource();
	QSvgRenderer renderer(QStringLiteral(":/lumaro/icon.svg"));
	QIcon icon;
	if (!renderer.isValid())
		return icon;
	for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
		QPixmap pixmap(side, side);
		pixmap.fill(Qt::transparent);
		QPainter painter(&pixmap);
		renderer.render(&painter);
		painter.end();
		icon.addPixmap(pixmap);
	}
	return icon;
}
} // namespace

void SetDesktopIdentity()
{
	QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
	QGuiApplication::setDesktopFileName(QStringLiteral(LUMARO_APP_ID));
}

void ApplyDesktopIdentity(QWidget &window)
{
	if (QGuiApplication::windowIcon().isNull())
		QApplication::setWindowIcon(RenderIcon());
	if (window.windowTitle().isEmpty())
		window.setWindowTitle(QString::fromLatin1(kApplicationName));
}
