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
