// SPDX-License-Identifier: GPL-2.0-or-later
// The lines a run writes as it ends on a fault, from a signal handler: to
// standard error and to the run log, in the log's format, with nothing but
// async-signal-safe calls (no lock, no allocation, no time zone lookup).
#pragma once

#include <cstddef>

#include "platform.h"

// Where last words go besides standard error: the run log's file while it is
// open. The run log file sets it when it opens and forgets it when it closes
// (if it is still the one set).
void SetLastWordsFile(NativeFile file);
void ForgetLastWordsFile(NativeFile file);

// Takes the local time's offset from UTC for the time of last words. Call in
// normal context (the run log file does, when it opens).
void RememberLocalTimeOffset();

// Writes "<levelPrefix>HH:MM:SS.mmm: <text>" as one line. Safe in signal
// context.
void WriteLastWords(const char *levelPrefix, const char *text);

// A line of last words in the making: text[size] holds length characters and
// a NUL. Appends part as far as it goes. Safe in signal context.
template <size_t size>
void AppendToLastWords(char (&text)[size], size_t &length, const char *part)
{
	for (; *part && length + 1 < size; ++part)
		text[length++] = *part;
	text[length] = '\0';
}
