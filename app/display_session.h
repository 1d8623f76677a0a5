// SPDX-License-Identifier: GPL-2.0-or-later
// How the window and the engine reach the display server: the one place that
// chooses the display platform.
#pragma once

#include <string>

// Chooses the display platform Qt is to run on and checks that it can be
// reached; false with a one-line reason when none can. Call before the
// QApplication exists; Qt's -platform and -display options are read from argv.
bool PrepareDisplaySession(int argc, char **argv, std::string *failure);

// Binds the engine to the display server Qt is connected to; false with a
// one-line reason when Qt runs where the engine cannot draw. Call after the
// QApplication exists and before the engine starts.
bool ConnectEngineToQtDisplay(std::string *failure);

// Holds the engine's graphics lock from here until the process ends: the
// engine is never shut down, and its graphics thread must be between frames,
// not inside the GL libraries, while their exit handlers tear them down.
void ParkEngineGraphics();
