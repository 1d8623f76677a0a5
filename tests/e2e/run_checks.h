// SPDX-License-Identifier: GPL-2.0-or-later
// What a run that failed must say: its failure lines, in its log and on standard error.
#pragma once

#include <string>
#include <vector>

#include "lumaro_home.h"
#include "run_settings.h"

// The numbers the program runs with, read where lumaro's main takes them.
extern const RunSettings kProgramSettings;

// "<n> seconds", n one of the program's numbers: as its lines say it.
std::string Seconds(int n);

// How the line of a stop that passed its deadline begins.
std::string StopTookTooLong(const char *signal);

// What the guard says of a load that has gone on for the hang seconds.
std::string SaidToHang();

// The failure line of a run whose display server went away.
extern const char *const kLostConnection;

// The lines lumaro logged at error level on its own behalf: its failures.
std::vector<std::string> FailureLines(const std::string &log);

// How many lines of text are exactly line.
int LinesEqualTo(const std::string &text, const std::string &line);

// How many lines of a run's standard error say failure: the line itself, or
// (when a fault or a lost display ended the run at once, in signal context)
// the line in the log's form, after its level and time.
int LinesSaying(const std::string &error, const std::string &failure);

// A run that ended with exit code 1, no signal, and exactly one failure: in
// its log as the one lumaro line at error level, on standard error (error)
// once; failure, when given, is that line. The log ends in order.
void ExpectOneFailure(const RunOutcome &outcome, const std::string &error,
		      const char *failure = nullptr);
