// SPDX-License-Identifier: GPL-2.0-or-later
// One run of a program of lumaro's, in lumaro's order: the display session,
// the application object, the engine bound to Qt's display, the engine's
// start, then what the program runs on it (lumaro's window and event loop,
// the example's drawing, the in-process tests). lumaro's main, the example
// and the in-process tests' main are its callers; each says only what
// differs. The numbers of a run live in RunSettings (run_settings.h).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "run_settings.h"

class QApplication;
class RunLog;

// What differs between the programs that make a run.
struct RunParts {
	// lumaro's name and icon for the desktop (before the application
	// object): only lumaro's own window has them.
	bool desktopIdentity = false;
	// A failure is also shown in a message box (lumaro's, for a user
	// who started it from a menu); else it is said on its line only.
	bool failureBox = false;
	// The engine's start once it is bound to Qt's display; returns why it
	// failed, worded to end the run's failure line; empty when the engine
	// runs. Null: lumaro's start (its modules with the crash guard, the
	// streaming service), a termination request looked at between steps.
	std::function<std::string()> startEngine;
	// What runs once the engine does; returns the run's exit code. Null:
	// lumaro's window until the event loop ends.
	std::function<int(QApplication &)> afterStart;
};

class OrderedRun {
public:
	// runLog: the run's log, whose file a failure names and whose engine
	// errors lumaro's steps give as reasons; null for a program without
	// one, which then gives its own engine start and what runs.
	OrderedRun(const RunSettings &settings, const RunLog *runLog)
		: settings(settings), runLog(runLog)
	{
	}

	// From the display connection to the end of what runs; returns the
	// run's exit code. argv: Qt's options are read, and the chosen
	// platform goes into it.
	int Run(int &argc, char **argv, const RunParts &parts);

	// Says what failed and gives the run's exit code for it.
	int Fail(const std::string &what) const;

	// True for the first of the window's ends to claim it (its display
	// failed, or another program destroyed it; both may come of one
	// destruction): only that one is said. On the GUI thread.
	bool ClaimTheWindowsEnd() const;

private:
	// leftOutNews gets what the engine's start says of modules newly left
	// out, for ShowAndRun's box.
	std::optional<int> StartTheEngine(std::string *leftOutNews) const;
	int ShowAndRun(QApplication &application,
		       const std::string &leftOutNews) const;

	const RunSettings settings;
	const RunLog *runLog;
	bool failureBox = false; // set by Run, from its parts
	mutable bool windowsEndClaimed = false;
};
