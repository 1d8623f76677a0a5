// SPDX-License-Identifier: GPL-2.0-or-later
// The engine's log handler: every message goes to the debugger output; error,
// warning and info messages also go, line by line, into the run log file.
#pragma once

#include <cstdarg>
#include <mutex>
#include <string>

// The engine's log handler. param is the run log's file (a RunLogFile *), or
// null for a run without one. Called on any thread.
void WriteLogMessage(int level, const char *format, va_list args, void *param);

// Logs one message through the engine's handler as the run log file's last:
// written and the file ended in one step, so that no other thread's line
// follows it; later messages go to the debugger output only.
void LogLastMessage(int level, const char *format, ...);

// The first error message the engine logs while the watch lives, for saying
// why a step failed. Watches do not nest: the newest one sees the errors.
class EngineErrorWatch {
public:
	EngineErrorWatch();
	~EngineErrorWatch();
	EngineErrorWatch(const EngineErrorWatch &) = delete;
	EngineErrorWatch &operator=(const EngineErrorWatch &) = delete;

	// ": <first error>", or, when there was none, a pointer to the lines
	// above; to follow a sentence that says what failed.
	std::string Reason() const;
	// The first error itself; empty when there was none.
	std::string FirstError() const;

private:
	friend void WriteLogMessage(int, const char *, va_list, void *);
	void Saw(const char *error);

	mutable std::mutex mutex;
	std::string firstError; // guarded by mutex
};
