// SPDX-License-Identifier: GPL-2.0-or-later
// A Qt message of a given type, logged the way Qt's own code logs one.
#pragma once

#include <QDebug>
#include <QMessageLogger>

// Logs text word for word (no quotes added) as a message of type; a fatal
// type is logged as critical (a fatal one would end the test).
inline void LogQtMessage(QtMsgType type, const char *text)
{
	QMessageLogger logger;
	switch (type) {
	case QtDebugMsg:
		logger.debug().noquote() << text;
		break;
	case QtInfoMsg:
		logger.info().noquote() << text;
		break;
	case QtWarningMsg:
		logger.warning().noquote() << text;
		break;
	default:
		logger.critical().noquote() << text;
		break;
	}
}
