// SPDX-License-Identifier: GPL-2.0-or-later
// Saying why lumaro cannot go on to a user who started it from a menu: a
// message box beside the line that ReportFailure (run_end.h) writes.
#pragma once

#include <string>

// Shows what in a message box when Qt has a display to show it on, with
// where the run log is (logPath, when there is one), and returns once the
// box is closed (a termination request closes it too). Needs the
// QApplication.
void ShowFailure(const std::string &what, const std::string &logPath);

// Shows text in a message box and returns once it is closed (a termination
// request closes it too), with the run going on after it: for what a user
// should know though nothing failed now (a module left out for a crash they
// may never have seen). Needs the QApplication.
void ShowNotice(const std::string &text);
