// SPDX-License-Identifier: GPL-2.0-or-later
// The run log: one file per run in the log folder, named after the local start
// time, with the engine's log handler writing into it for as long as it lives.
#pragma once

#include <cstdint>
#include <string>

#include "log_folder.h"
#include "log_handler.h"

// This run's log file name; empty until the run log is opened.
extern std::string currentLogFileName;

// The owner of the run's log file: the engine's handler writes into the file
// from OpenRunLog until this ends. The engine is never shut down and its
// threads may log until the process exits, so what the handler was given (the
// file object, closed by then, and the record of engine errors) stays for the
// rest of the process.
class RunLog {
public:
	RunLog();
	~RunLog();
	RunLog(const RunLog &) = delete;
	RunLog &operator=(const RunLog &) = delete;

	bool IsOpen() const;
	// True when opening the file, or later a write to it, failed.
	bool Failed() const;
	// The file's path; empty when there is none.
	std::string Path() const;
	// The engine's errors as the handler keeps them, with or without a
	// file: for a step that says why it failed.
	EngineErrors &Errors() const { return *target->errors; }

private:
	friend void OpenRunLog(RunLog &runLog, const char *folder);
	friend void InstallLogHandlerWithoutFile(RunLog &runLog);
	LogTarget *target; // handed to the engine, never freed
	bool openFailed = false;
};

// Opens runLog on a new file in folder (relative, ending in "/"), prunes the
// folder and installs the engine's log handler. Without a file the handler
// still sends every message to the debugger output; the failure is logged
// first, on the handler in place, with the path and the reason.
void OpenRunLog(RunLog &runLog, const char *folder);

// For a run whose log folder cannot be had: installs the engine's log handler
// without a file, so that every message still goes to the debugger output.
void InstallLogHandlerWithoutFile(RunLog &runLog);

// The run log where every program of lumaro's keeps it: the log folder made,
// at most maxLogFiles logs kept, runLog opened on a new file, or the handler
// without a file when there is no folder. sayFolderFailure is called first
// when a step of the folder failed, so that its words come before any line
// about the file. Returns what became of the folder.
LogFolder StartTheRunLog(RunLog &runLog, uint32_t maxLogFiles,
			 void (*sayFolderFailure)(const LogFolder &));

// For a run that cannot load the engine (on Windows, where it is a DLL whose
// runtime may be missing): the run log made, named and pruned as
// StartTheRunLog does it, with no engine and no handler; what the run says
// goes into it as last words (last_words.h). Returns the file's path; empty
// when there is none, which is then said on standard error.
std::string OpenRunLogForLastWords(uint32_t maxLogFiles,
				   void (*sayFolderFailure)(const LogFolder &));
