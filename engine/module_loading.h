// SPDX-License-Identifier: GPL-2.0-or-later
// The engine's modules, loaded one at a time from the engine's module
// locations. Each one that does not load is named in the log with its reason.
// The crash guard (module_guard.h) leaves out a module that crashed or hung
// while loading, and says so at every start.
#pragma once

#include <string>

// The folder (relative to the configuration directory, ending in "/") where
// the runs keep the list of modules left out.
extern const char *const moduleStateFolderName;

// A library that must not come into the process with a module, such as
// another major of the Qt lumaro runs: the module that brings it is named.
struct UnwantedLibrary {
	std::string stem;   // as LibraryLoaded takes it
	std::string what;   // what it is, for the log
	std::string remedy; // what the user can do about it
};

// Loads every module but those left out; a load still going after
// hangSeconds is said to hang. Needs the engine started (and its video
// reset: some modules draw with it while they load). Returns what no
// earlier start has said of the modules left out, a paragraph each, for a
// user who may have seen nothing of their crash; empty when there is none.
std::string LoadEngineModules(const UnwantedLibrary &unwanted, int hangSeconds);
