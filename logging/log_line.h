// SPDX-License-Identifier: GPL-2.0-or-later
// The run log's line format: "HH:MM:SS.mmm: text", the level before the first
// line of a message, one message per line and never a line split by the text
// of a path.
#pragma once

#include <cstdint>
#include <string>

// The run log's line end: the platform's text line end.
extern const char *const kLogLineEnd;

// Appends text to lines as log lines, each begun with the time prefix and
// ended with kLogLineEnd. Splits text in place at "\n" (dropping a "\r"
// directly before it). Lines with no text are left out: a message of none
// makes no line at all.
void WriteLogLines(std::string &lines, char *text);

// The local time of day as HH:MM:SS.mmm, whatever the locale.
std::string FormatClockTime();
// The same for a clock reading in 100-nanosecond ticks since the Unix epoch.
std::string FormatClockTime(int64_t ticks);

// text with its control characters written out ("\n" as the two characters
// \ and n, others as \xHH), so that a path or name fits one log line.
std::string Printable(const std::string &text);
