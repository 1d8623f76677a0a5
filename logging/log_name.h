// SPDX-License-Identifier: GPL-2.0-or-later
// The names run logs get, and the one parser that reads them back: the local
// start time "YYYY-MM-DD HH-MM-SS.txt", or "YYYY-MM-DD HH-MM-SS (n).txt" for
// the n-th run started within the same second.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// "YYYY-MM-DD HH-MM-SS.<extension>" for the current local time, or for when.
std::string MakeTimestampFileName(const char *extension);
std::string MakeTimestampFileName(const char *extension, time_t when);

// The name of the copy-th run log of the second stem names (stem is a
// MakeTimestampFileName with "txt"): stem itself for copy 1, else with
// " (copy)" before ".txt".
std::string RunLogCopyName(const std::string &stem, int copy);

// The digits of a run log name's date and time as one number
// (2015-06-09 14-03-07.txt gives 20150609140307); 0 for any name that is no
// run log name, null included, and for one whose digits exceed 2^64 - 1.
uint64_t ParseLogTimestamp(const char *name);

inline bool IsRunLogName(const char *name)
{
	return ParseLogTimestamp(name) != 0;
}
