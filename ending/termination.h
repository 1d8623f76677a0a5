// SPDX-License-Identifier: GPL-2.0-or-later
// Termination requests (SIGINT, SIGTERM, SIGHUP; Ctrl-C, Ctrl-Break or a
// closing console on Windows) end lumaro the same orderly way a close request
// does, whenever they come, within a deadline: Qt may wait for a display
// server that has stopped answering, and nothing of its own would ever end
// that wait. The end of the process itself has a deadline too.
#pragma once

class QWidget;

// True once a termination request has arrived; the first call that sees it
// logs which one. Start-up asks this between its steps.
bool NoteStopRequest();

// Closes window when a termination request arrives (at once when one has
// arrived already). Works for any number of windows, each until it is
// destroyed. Needs the QApplication.
void CloseOnTerminationSignals(QWidget &window);

// From the first termination request on, the run has `seconds` to end in
// order; after that it ends at once with exit code 0, its log saying why.
// Starts a thread of its own, which waits; false when none can be made.
// Needs WatchTerminationRequests (platform.h) first.
bool StartTheStopDeadline(int seconds);

// From now on the process has `seconds` to end; after that it ends at once
// with exit code `code`. For the end of main: an exit handler of a library
// may wait for a thread of its own that never wakes. False when no thread
// can be made (the exit then goes on unwatched).
bool LimitTheExit(int seconds, int code);
