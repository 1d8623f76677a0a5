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
	std::string windowName; // of the first window that was closed
	int windowsClosed = 0;  // its windows shown, each closed as it came
	// It neither ended nor showed what the case waited for in time, and
	// was asked to stop (SIGTERM): never a clean run.
	bool stopForced = false;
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

	// For a case that expects lumaro's window: starts lumaro with spec,
	// closes its window (or each one accept takes) as a user does, and
	// returns what the run did once it has ended. A run that shows no
	// window fails the test; one that has neither shown a window nor
	// ended within a minute is stopped with SIGTERM, and the failure says
	// so: a start that hangs is never a clean run.
	RunOutcome RunAndClose(const StartSpec &spec, const WindowTest &accept = {});
	RunOutcome RunAndClose() { return RunAndClose(Spec()); }

	// For a case that expects the run to end by itself (a failure, a
	// fault): each window it shows that accept takes (a failure's message
	// box) is closed as a user closes it. A run that has not ended within
	// a minute of its start or of its last window fails the test and is
	// stopped with SIGTERM.
	RunOutcome RunToItsEnd(const StartSpec &spec, const WindowTest &accept = {});

	// Starts lumaro with spec; Finish reads its outcome once it has ended.
	LumaroRun Start(const StartSpec &spec);
	RunOutcome Finish(LumaroRun &run, RunOutcome outcome = {});
	// What RunToItsEnd does with a run already started.
	RunOutcome CloseWhatItShowsUntilItEnds(LumaroRun &run,
					       const WindowTest &accept = {});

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
