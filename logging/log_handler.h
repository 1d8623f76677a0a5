// SPDX-License-Identifier: GPL-2.0-or-later
// The engine's log handler: every message goes to the debugger output; error,
// warning and info messages also go, line by line, into the run log file; the
// first engine error after a watch began is kept for the step that watched.
#pragma once

#include <cstdarg>
#include <mutex>
#include <string>

#include "repeated_messages.h"

class RunLogFile;

// The first error message the engine logs after Watch, for saying why a
// step failed. Safe from any thread.
class EngineErrors {
public:
	// Forgets what was kept: from now on the first error is kept.
	void Watch();
	// ": <first error>", or, when there was none, a pointer to the lines
	// above; to follow a sentence that says what failed.
	std::string Reason() const;
	// The first error itself; empty when there was none.
	std::string FirstError() const;
	// The handler's: one error message.
	void Saw(const char *error);

private:
	mutable std::mutex mutex;
	bool watching = false;  // guarded by mutex
	std::string firstError; // guarded by mutex
};

// What the engine's log handler writes to, handed to the engine with it.
struct LogTarget {
	RunLogFile *file = nullptr;     // the run log's file; null for none
	EngineErrors *errors = nullptr; // null: errors are not kept
	// Counts what repeats in a row for the file; null: all is written.
	RepeatedMessages *repeats = nullptr;
};

// The engine's log handler. target is a LogTarget, or null for a run without
// either. Called on any thread.
void WriteLogMessage(int level, const char *format, va_list args, void *target);

// Logs one message as the run log file's last: written and the file ended in
// one step, so that no other thread's line follows it; later messages go to
// the debugger output only. Through the handler the engine has in place.
void LogLastMessage(int level, const char *format, ...);
