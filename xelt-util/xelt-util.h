// SPDX-License-Identifier: GPL-2.0-or-later
// xelt-util stands in for the Qt utility library that the engine's maker
// ships with its own front-ends, which lumaro does not use: the two pieces of
// it a host of the engine calls, by their names there. The Qt message
// handler that routes Qt's messages into the engine's log, and the plain
// QTDisplay widget.
#pragma once

#include <QWidget>
#include <QtGlobal>

// Qt message handler: hands each message to the engine's log at the matching
// level. Called on whichever thread Qt logs from.
void customMessageHandler(QtMsgType type, const QMessageLogContext &context,
			  const QString &message);

class QTDisplay : public QWidget {
public:
	QTDisplay(QWidget *parent, Qt::WindowFlags flags);
};
