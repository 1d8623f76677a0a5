// SPDX-License-Identifier: GPL-2.0-or-later
// The run's end, decided in one place: who says why the run ends (the first
// failure, the first to end it at once, or a fault), the exit line that is a
// log's last, and how the process goes. One state, changed by each path in one
// step, so that a failure, a fault, a stop's deadline and a lost display that
// meet never both speak and never wait on each other for good.
#pragma once

#include <string>

// Writes "lumaro: <what>" as one line to standard error and the run log.
// Once a run is ending at once (EndAtOnce), nothing more is said.
void ReportFailure(const std::string &what);

// Whether ReportFailure has said a failure: the first cause is told. Safe in
// signal context.
bool FailureReported();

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
// code, without running exit handlers. Safe from any thread but one in signal
// context; a second caller waits for the first to end the process, and ends
// it itself, with what, if the first never does.
[[noreturn]] void EndAtOnce(const char *what, int code);

// For a run whose engine cannot be loaded, before any of it has run: says
// "lumaro: the engine cannot be loaded: <why>" on standard error and in the
// run log at logPath (empty: none), shows it in the system's message box,
// writes the exit line and ends the process with code 1, without the exit
// handlers (the engine's holders would call into the engine that is not
// there).
[[noreturn]] void EndWithoutTheEngine(const std::string &why,
				      const std::string &logPath);

// EndAtOnce with exit code 1: what the display session calls on a lost
// display.
[[noreturn]] void EndOnLostDisplay(const char *reason);

// The fault path's end, in signal context, with nothing but
// async-signal-safe calls. First the word is taken: when another path has
// begun to end the run, it is given a moment to end the process; one that
// does not (it may wait on a lock the faulting thread holds) is overtaken.
void TakeTheEndInSignalContext();
// Then error (unless null) and the exit line with code 1 are written to
// standard error and the run log's file, and the process ends.
[[noreturn]] void EndInSignalContext(const char *error);
