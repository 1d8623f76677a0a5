// SPDX-License-Identifier: GPL-2.0-or-later
// The engine's start, in steps (a termination request is looked at between
// them). Each returns why it failed, worded to end the run's one failure
// line, or nothing.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "module_loading.h"

class EngineErrors;

// Where the engine finds what it does not find on its own: a host that keeps
// the engine's files elsewhere than the engine expects (the Windows tests).
struct EngineFolders {
	std::string data; // the engine's effects; empty: where it looks
	std::string dataShown; // the same as a user writes it; empty: data
	// (modules, their data) folders; "%module%" stands for a module's name
	std::vector<std::pair<std::string, std::string>> modules;
	// What mends the engine's files where they are damaged, as the end of
	// a sentence.
	std::string repair = "the engine's files are damaged; install them "
			     "again";
};

// Where this system's lumaro keeps the engine: on Linux where the engine
// looks on its own (none given); on Windows beside lumaro.exe, in the
// folders of the engine's Windows build (data/effects/, obs-plugins/ with
// data/obs-plugins/%module%).
EngineFolders InstalledEngineFolders();

// How the engine's whole start ended.
struct EngineStartOutcome {
	std::string failure;  // why it failed; empty when it did not
	bool stopped = false; // a termination request ended it between steps
	// Modules left out that no earlier start has said (LoadEngineModules).
	std::string leftOutNews;
};

// The engine's whole start, in lumaro's order: StartEngine, the folders
// added, ResetVideoAndAudio, the modules loaded with the crash guard
// (unwanted said with the module that brings it, a load said to hang after
// hangSeconds), the streaming service, StartEngineAgain. stopRequested is
// asked between the steps.
EngineStartOutcome StartTheWholeEngine(EngineErrors &errors,
				       const UnwantedLibrary &unwanted,
				       int hangSeconds, bool (*stopRequested)(),
				       const EngineFolders &folders = {});

// Starts the engine with lumaro's locale. Needs the display bound.
std::string StartEngine(EngineErrors &errors);

// Resets the engine's video and audio with the fixed settings. Some modules
// draw with the engine's graphics while they load: before the modules.
// A failure says which of the folders' files is missing, and their repair.
std::string ResetVideoAndAudio(EngineErrors &errors,
			       const EngineFolders &folders = {});

// Starts the engine a second time, as lumaro always has: the engine refuses
// with a warning and goes on.
void StartEngineAgain();
