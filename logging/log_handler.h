// SPDX-License-Identifier: GPL-2.0-or-later
// The engine's log handler: every message goes to the debugger output; error,
// warning and info messages also go, line by line, into the run log.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

class RunLogStream;

// The engine's log handler. param is the run log (a RunLogStream*); the
// message reaches it only while it is attached. Called on any thread.
void WriteLogMessage(int level, const char *format, va_list args, void *param);

// Lets the handler write to stream; until then, and after DetachRunLog, the
// handler leaves the stream alone.
void AttachRunLog(RunLogStream &stream);
// Waits for a message being written to stream, then stops all writes to it.
void DetachRunLog(RunLogStream &stream);

// The first error message the handler has seen since ForgetEngineErrors,
// for saying why a step failed; empty when there was none or the handler is
// not installed.
std::string FirstEngineError();
void ForgetEngineErrors();

// The run log's line end: the platform's text line end.
extern const char *const kLogLineEnd;

// Appends text to lines as log lines, each begun with the time prefix and
// ended with kLogLineEnd. Splits text in place at "\n" (dropping a "\r"
// directly before it).
void WriteLogLines(std::string &lines, char *text);

// The local time of day as HH:MM:SS.mmm.
std::string FormatClockTime();
// The same for a clock reading in 100-nanosecond ticks since the Unix epoch.
std::string FormatClockTime(int64_t ticks);
