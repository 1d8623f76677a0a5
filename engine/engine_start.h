// SPDX-License-Identifier: GPL-2.0-or-later
// The engine's start, in the steps the entry function takes one at a time
// (a termination request is looked at between them). Each returns why it
// failed, worded to end the run's one failure line, or nothing.
#pragma once

#include <string>

class EngineErrors;

// Starts the engine with lumaro's locale. Needs the display bound.
std::string StartEngine(EngineErrors &errors);

// Resets the engine's video and audio with the fixed settings. Some modules
// draw with the engine's graphics while they load: before the modules.
std::string ResetVideoAndAudio(EngineErrors &errors);

// Starts the engine a second time, as lumaro always has: the engine refuses
// with a warning and goes on.
void StartEngineAgain();
