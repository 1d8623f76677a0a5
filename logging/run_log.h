// SPDX-License-Identifier: GPL-2.0-or-later
// The run log: one file per run in the log folder, named after the local start
// time, with the oldest finished log deleted once there are too many.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "platform.h"

// The log folder, relative to the user's configuration directory.
extern const char *const logDirectoryName;
// How many log files the folder keeps; 0 until set.
extern uint32_t maxLogFiles;
// This run's log file name; empty until the run log is opened.
extern std::string currentLogFileName;

// The run log: a file of this run's own, appended to by the log handler and
// marked in use until the stream ends, so that no other run prunes it. Ending
// it detaches it from the log handler first, so that no engine thread writes
// to it afterwards.
class RunLogStream {
public:
	RunLogStream() = default;
	~RunLogStream();
	RunLogStream(const RunLogStream &) = delete;
	RunLogStream &operator=(const RunLogStream &) = delete;

	// Creates the file at path, never one whose name is taken, and keeps it
	// open. On Failed, *error gets the system's reason.
	NewFileResult Create(const std::string &path, std::string *error);

	bool is_open() const { return file != kNoFile; }
	// True once opening or writing has failed.
	bool fail() const { return failed; }
	const std::string &Path() const { return path; }

	// Writes whole lines at the end of the file. The first write that fails
	// is said once on standard error, and nothing is written after it. The
	// log handler calls this under its lock.
	void Append(const std::string &lines);

private:
	NativeFile file = kNoFile;
	std::string path;
	bool failed = false;
};

void SetMaxLogFiles(uint32_t count);

// "YYYY-MM-DD HH-MM-SS.<extension>" for the current local time, or for the
// given one.
std::string MakeTimestampFileName(const char *extension);
std::string MakeTimestampFileName(const char *extension, time_t when);

// The digits of a log file name's date and time as one number
// (2015-06-09 14-03-07.txt gives 20150609140307); 0 for any other name.
uint64_t ParseLogTimestamp(const char *name);

// True for the names run logs get, and no others: "YYYY-MM-DD HH-MM-SS.txt",
// or with " (n)" before ".txt" for a later run of the same second.
bool IsRunLogName(const char *name);

// Deletes the oldest log in folder when it holds more than maxLogFiles logs.
// Only regular files with run log names count; this run's log and the logs
// of runs still going are never deleted.
void PruneOldestLog(const char *folder);

// Opens stream on a new log file in folder (relative), prunes the folder and
// installs the log handler. Failure shows in the stream's state and is logged
// with the path and the reason.
void OpenRunLog(RunLogStream &stream, const char *folder);
