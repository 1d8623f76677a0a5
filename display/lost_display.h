// SPDX-License-Identifier: GPL-2.0-or-later
// The display server going away, at any moment from its probe on: Qt's
// connection handling then calls exit() or _exit(), or aborts while it
// starts; an X call of the engine ends in Xlib's exit(); an engine thread may
// crash on the dead connection. Each becomes one call of the caller's
// LostDisplayHandler, at once.
#pragma once

#include <QString>
#include <QtGlobal>

#include "display_session.h"

// From now on an X I/O error on any Xlib connection of the process ends the
// run through onLost. Call before the first Xlib call; later calls only
// change the handler.
void EndOnXInputOutputError(LostDisplayHandler onLost);

// Before the QApplication exists: the probe's connection of the chosen
// display server is watched for a hang-up, and an exit() while Qt starts on
// a broken connection ends the run through onLost.
void WatchDisplayFromTheStart(const DisplayChoice &choice,
			      LostDisplayHandler onLost);

// After BindEngineToQtDisplay: Qt's connections and the engine's are watched
// as well (a hang-up, an exit() while one is broken, a crash on a dead one).
void WatchDisplayConnections(const DisplayConnections &connections,
			     LostDisplayHandler onLost);

// Whether a watched connection of the display server has hung up: a step
// that failed because the server went away says that, rather than what the
// step met, before the watch's own thread gets to.
bool DisplayServerGone();

// What a message of Qt's tells of the display connection: the lost-connection
// reason when it reports the loss or comes with a broken or hung-up
// connection, null otherwise. Called on the thread that logs the message.
const char *DisplayLossIn(QtMsgType type, const QString &message);
