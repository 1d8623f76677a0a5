// SPDX-License-Identifier: GPL-2.0-or-later
// The log folder at start-up: made if missing, and its faults said plainly.
#pragma once

#include <string>

class RunLog;

// Creates the folder at path with any missing parents; false only when it
// neither exists nor can be made, with the system's reason in *reason.
bool do_mkdir(const char *path, std::string *reason);

// Writes the critical message `"<label>" <folder> error!` to Qt's message output.
void ReportLogFolderFailure(const char *label, const char *folder);

// Resolves and makes the log folder and opens the run log in it. A folder
// that cannot be had gets its critical message, followed by a line with the
// full path and the reason.
void PrepareRunLog(RunLog &runLog);
