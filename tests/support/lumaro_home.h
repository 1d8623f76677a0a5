// SPDX-License-Identifier: GPL-2.0-or-later
// The one way whole-program tests run lumaro and read what a run did: a
// configuration home of the test's own, a run started in it, its window closed
// as a user closes it, and the outcome (exit code, output, the run's log).
#pragma once

#include <set>
#include <string>

#include "lumaro_process.h"

// What one run of lumaro did.
struct RunOutcome {
	int exitCode = -1; // -1: ended by a signal or never ended
	int signal = 0;    // the signal that ended it, if one did
	bool windowShown = false;
	std::string windowName; // of the window that was closed
	std::string output;     // standard output and error together
	std::string logName;    // this run's log file name, empty for none
	std::string log;        // its text
};

class LumaroHome {
public:
	// A fresh configuration home with the log folder and "zandor/basic"
	// made, and a connection to the X server of $DISPLAY.
	LumaroHome();
	~LumaroHome();
	LumaroHome(const LumaroHome &) = delete;
	LumaroHome &operator=(const LumaroHome &) = delete;

	// How lumaro is started here: XDG_CONFIG_HOME is the home's, and it
	// runs where the engine finds the test module among its default module
	// locations; extra changes the environment further.
	StartSpec Spec(const EnvChanges &extra = {}) const;

	// Starts lumaro with spec, waits for its first window (or the first
	// that accept takes), closes it as a user does (a termination request
	// when none comes) and returns what the run did.
	RunOutcome RunAndClose(const StartSpec &spec, const WindowTest &accept = {});
	RunOutcome RunAndClose() { return RunAndClose(Spec()); }

	// Starts lumaro with spec; Finish reads its outcome once it has ended.
	LumaroRun Start(const StartSpec &spec);
	RunOutcome Finish(LumaroRun &run, RunOutcome outcome = {});

	// The home (temporary root), the configuration directory, its log
	// folder and its "zandor/basic/", the last three ending in '/'.
	const std::string root, config, logs, basic;
	// The X server of $DISPLAY; null when there is none.
	Display *display = nullptr;

private:
	std::set<std::string> logsBefore;
};

// A run whose log is whole and well formed and ends with the exit line for
// exitCode.
void ExpectCompleteLog(const RunOutcome &outcome, int exitCode);
