// SPDX-License-Identifier: GPL-2.0-or-later
// The display server going away, at any moment from its probe on: Qt's
// connection handling then calls exit() or _exit(), or aborts while it
// starts; an X call of the engine ends in Xlib's exit(); an engine thread may
// crash on the dead connection (the fault path asks here). Each becomes one
// call of the session's LostDisplayHandler, at once. Used by DisplaySession,
// whose header includes this one.
#pragma once

#include <QString>
#include <QtGlobal>

#include "display_choice.h"

// Called, on any thread, with the reason when a display connection is lost
// or fails; it must end the process.
using LostDisplayHandler = void (*)(const char *reason);

// The reason given when the connection is lost: the run's failure line.
extern const char *const kLostConnectionMessage;

// From now on an X I/O error on any Xlib connection of the process, and the
// hang-up of a watched connection, end the run through onLost, the one
// handler kept. Call before the first Xlib call.
void WatchForLostDisplay(LostDisplayHandler onLost);

// Before the QApplication exists: the probe's connection (probeFd, -1 for
// none) is watched for a hang-up, and an exit() while Qt starts on a broken
// connection ends the run through the handler.
void WatchDisplayFromTheStart(int probeFd);

// After the engine is bound: Qt's connections and the engine's are watched
// as well (a hang-up, an exit() while one is broken).
void WatchDisplayConnections(const DisplayConnections &connections);

// Before its owner closes the connection fd: its hang-up is no loss, and its
// number may come back as another connection's.
void StopWatchingConnection(int fd);

// From now on a hang-up, or an exit() on a broken connection, is no loss of
// this run's: its end is decided (the session that watched is over), and the
// server may go as it pleases. An X I/O error still ends the run.
void StopWatchingForHangUps();

// Whether the display server Qt uses answers a request within
// timeoutMilliseconds (true where there is none to ask). Any thread but one
// in signal context; it never waits on Qt's behalf.
bool DisplayServerAnswers(int timeoutMilliseconds);

// True when a watched connection has hung up, or does so within
// waitMilliseconds. Safe in signal context.
bool WatchedConnectionHungUp(int waitMilliseconds);

// Whether a watched connection of the display server has hung up: a step
// that failed because the server went away says that, rather than what the
// step met.
bool DisplayServerGone();

// What a message of Qt's tells of the display connection: the lost-connection
// reason when it reports the loss or comes with a broken or hung-up
// connection, null otherwise. Called on the thread that logs the message.
const char *DisplayLossIn(QtMsgType type, const QString &message);
