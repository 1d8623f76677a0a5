// SPDX-License-Identifier: GPL-2.0-or-later
// Saying why lumaro cannot go on, and how a run ends: one plain line where a
// user or a log reader looks, a message box for a user who started it from a
// menu, and the run log's last line.
#pragma once

#include <string>

// Writes "lumaro: <what>" as one line to standard error and the run log.
// Once a run is ending at once (EndAtOnce), nothing more is said.
void ReportFailure(const std::string &what);

// Shows what in a message box when Qt has a display to show it on, with
// where the run log is (logPath, when there is one), and returns once the
// box is closed (a termination request closes it too). Needs the
// QApplication.
void ShowFailure(const std::string &what, const std::string &logPath);

// Logs "lumaro: exiting with code <code>", the last line of a run that ended
// in order, and ends the run log file there. Once per process: later calls do
// nothing. Safe from any thread.
void LogExit(int code);

// Whether LogExit has run: the run has ended in order and only the process's
// own ending is left.
bool ExitLogged();

// For a failure after which nothing can end in order (the display server has
// gone away): reports what (unless a failure was reported already, which
// told the first cause), logs the exit line and ends the process at once with
// code, without running exit handlers. Safe from any thread; a second caller
// waits for the first to end the process.
[[noreturn]] void EndAtOnce(const char *what, int code);

// EndAtOnce with exit code 1: what the display session calls on a lost
// display.
[[noreturn]] void EndOnLostDisplay(const char *reason);

// The first caller, on any thread, gets true: the run is its to end at once.
// Later callers get false and are to wait for the process to end. Safe in
// signal context.
bool ClaimTheEnd();
