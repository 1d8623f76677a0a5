// SPDX-License-Identifier: GPL-2.0-or-later
// Termination requests (SIGINT, SIGTERM, SIGHUP; Ctrl-C, Ctrl-Break or a
// closing console on Windows) end lumaro the same orderly way a close request
// does, whenever they come.
#pragma once

class QWidget;

// True once a termination request has arrived; the first call that sees it
// logs which one. Start-up asks this between its steps.
bool StopRequested();

// Closes window when a termination request arrives (at once when one has
// arrived already). Works for any number of windows, each until it is
// destroyed. Needs the QApplication.
void CloseOnTerminationSignals(QWidget &window);
