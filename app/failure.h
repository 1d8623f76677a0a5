// SPDX-License-Identifier: GPL-2.0-or-later
// Saying why lumaro cannot go on: one plain line where a user or a log reader
// looks, and a message box for a user who started it from a menu.
#pragma once

#include <string>

// Writes "lumaro: <what>" as one line to standard error and the run log.
void ReportFailure(const std::string &what);

// Shows what in a message box when Qt has a display to show it on, and
// returns once the box is closed (a termination request closes it too).
// Needs the QApplication.
void ShowFailure(const std::string &what);

// For a failure after which nothing can end in order (the display server has
// gone away): reports what and ends the process at once with exit code 1,
// without running exit handlers. Safe from any thread; a second caller waits
// for the first to end the process.
[[noreturn]] void EndAtOnce(const char *what);
