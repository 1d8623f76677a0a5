// SPDX-License-Identifier: GPL-2.0-or-later
// Reading run logs and program output in tests: line ends of any platform,
// the line format, the run logs in a folder, counting and picking lines; and
// handing the log handler a message.
#pragma once

#include <set>
#include <string>
#include <vector>

// A run log's text with the platform's text line end (kLogLineEnd, "\r\n" on
// Windows) turned into "\n", as a text-mode reader sees it.
std::string LogText(const std::string &raw);

// The first line of a run log's text that has neither the level and time
// prefixes nor the time prefix alone; empty when every line has them.
std::string FirstMalformedLine(const std::string &text);

// The lines of one message with each line's time replaced by "T" (its level
// kept), after checking that every line carries the same time; else says
// what is wrong with them.
std::string NormaliseTimes(const std::string &text);

// The names of the run logs in folder (run log names only).
std::set<std::string> RunLogNamesIn(const std::string &folder);

// How often needle occurs in text.
int CountOccurrences(const std::string &text, const std::string &needle);

// The lines of text that begin with prefix.
std::vector<std::string> LinesStartingWith(const std::string &text,
					   const std::string &prefix);

// The part of each line that lumaro itself wrote ("lumaro: ..." to the end).
std::vector<std::string> OwnLines(const std::string &text);

class RunLogFile;
class EngineErrors;

// One message to the log handler, with the run log's file as OpenRunLog
// hands it (null: no run log).
void LogThroughHandler(RunLogFile *file, int level, const char *format, ...);
// The same to a handler that keeps the engine's errors in errors.
void LogThroughHandler(EngineErrors *errors, int level, const char *format, ...);
