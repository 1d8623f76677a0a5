// SPDX-License-Identifier: GPL-2.0-or-later
// The numbers and choices of a run, in one value: lumaro's main gives them to
// its run, and the tests read them instead of restating them. Plain values
// only, so that a program without Qt (the Windows engine host) reads them
// too.
#pragma once

// The numbers and choices of a run. lumaro's own unless a caller says
// otherwise; the whole-program tests read them from here.
struct RunSettings {
	int maxLogFiles = 10;         // run logs kept in the log folder
	// The engine's own modules each load in well under a second, the
	// slowest on a loaded machine in about three: a load still going
	// after this long is said to hang.
	int moduleHangSeconds = 15;
	int stopDeadlineSeconds = 5;  // from a termination request to the end
	int exitDeadlineSeconds = 5;  // for the libraries' exit handlers
	int wantedOpenFiles = 1024;   // the open-file limit raised towards it
	int minimumOpenFiles = 64;    // below it GLib aborts in Qt's threads
	int windowWidth = 800;
	int windowHeight = 600;
};
