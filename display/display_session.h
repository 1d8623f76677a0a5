// SPDX-License-Identifier: GPL-2.0-or-later
// The display server of a program of lumaro's (lumaro itself, the in-process
// tests, the embedding example): the one place that chooses it, applies the
// choice and watches for its loss, in two steps around the QApplication.
#pragma once

#include <string>

#include "display_choice.h"
#include "lost_display.h"

class DisplaySession {
public:
	// Before the QApplication exists: chooses the display platform
	// (reading Qt's -platform, -display and -platformpluginpath from argv),
	// checks that it can be reached, sets what Qt reads from the
	// environment, makes argv's -platform value the one entry chosen, and
	// watches the server from here on: its loss calls onLost. Qt reads argv
	// later: the session outlives the QApplication.
	DisplaySession(int argc, char **argv, LostDisplayHandler onLost);
	// A server that goes away from here on is no loss of the run's.
	~DisplaySession();
	DisplaySession(const DisplaySession &) = delete;
	DisplaySession &operator=(const DisplaySession &) = delete;

	// Why no display can be used; empty when one can.
	const std::string &Failure() const { return choice.failure; }

	// Once the QApplication exists, before the engine starts: binds the
	// engine to the display server Qt uses and watches Qt's and the
	// engine's connections too. Returns why the engine cannot draw there;
	// empty when it can.
	std::string BindEngine();

private:
	DisplayChoice choice; // argv's -platform value points into it
};

// Holds the engine's graphics lock from here until the process ends: the
// engine is never shut down, and its graphics thread must be between frames,
// not inside the GL libraries, while their exit handlers tear them down.
void ParkEngineGraphics();
