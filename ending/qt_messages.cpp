// SPDX-License-Identifier: GPL-2.0-or-later
#include "qt_messages.h"

#include <QCoreApplication>

#include "run_end.h"
#include "display_session.h"
#include "xelt-util.h"

const char *FailureToldBy(QtMsgType type, const QString &message)
{
	if (const char *lost = DisplayLossIn(type, message))
		return lost;
	// Qt waits for good on a thread it could not start (its D-Bus and
	// thread pool threads), so the limits that stopped it are the failure.
	if (message.startsWith(QLatin1String("QThread::start: Thread creation error")))
		return "Qt could not start a thread it needs (the limits on "
		       "processes and threads, ulimit -u, or on memory, ulimit "
		       "-v, are too low)";
	if (type == QtFatalMsg)
		return QCoreApplication::startingUp()
			       ? "Qt could not start on the display (its reason is "
				 "in the lines above)"
			       : "Qt cannot go on (its reason is in the lines "
				 "above)";
	return nullptr;
}

void HandleQtMessage(QtMsgType type, const QMessageLogContext &context,
		     const QString &message)
{
	customMessageHandler(type, context, message);
	if (const char *failure = FailureToldBy(type, message))
		EndAtOnce(failure, 1);
}
