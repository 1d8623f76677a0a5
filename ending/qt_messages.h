// SPDX-License-Identifier: GPL-2.0-or-later
// Qt's messages: every one goes to the utility library's handler (and so to
// the engine's log); one that tells of a failure Qt will not survive, or
// would wait on for good, ends the run at once with one line saying what
// failed, instead of Qt's abort, exit or endless wait.
#pragma once

#include <QString>
#include <QtGlobal>

// lumaro's Qt message handler. Called on whichever thread Qt logs from.
void HandleQtMessage(QtMsgType type, const QMessageLogContext &context,
		     const QString &message);

// What ends the run on message, null for a message that ends nothing.
const char *FailureToldBy(QtMsgType type, const QString &message);
