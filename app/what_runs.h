// SPDX-License-Identifier: GPL-2.0-or-later
// What runs: lumaro's version, the engine's, Qt's and the system's, said by
// --version and by the first lines of every run log, so that a bug report
// need not guess.
#pragma once

#include <string>

#include "module_loading.h"

// "lumaro 0.1.0" and a line each for the engine, Qt and the system. Needs no
// display and starts nothing.
std::string VersionText();

// Logs what runs, as the run log's first line. Call once the log is open.
void LogWhatRuns();

// Logs the platform plugin Qt runs on. Needs the QApplication.
void LogQtPlatform();

// The other Qt major's core library, which an engine plugin built for that
// Qt brings into the process: said with the module that brought it.
UnwantedLibrary OtherQtMajor();
