// SPDX-License-Identifier: GPL-2.0-or-later
// Starts the real engine once per test process, with or without its video
// pipeline: bound to the display server Qt uses when the test has a
// QApplication, to none otherwise (the engine's hotkeys still need $DISPLAY).
#pragma once

enum class EngineVideo { Reset, Skipped };

// Call after the QApplication exists, if the test makes one.
void StartTestEngine(EngineVideo video);
