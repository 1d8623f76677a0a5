// SPDX-License-Identifier: GPL-2.0-or-later
// The log folder at start-up: resolved under the configuration directory and
// made if missing.
#pragma once

#include <string>

// The log folder, relative to the user's configuration directory.
extern const char *const logDirectoryName;

// Creates the folder at path with any missing parents; false only when it
// neither exists nor can be made, with the system's reason in *reason.
bool do_mkdir(const char *path, std::string *reason);

// What became of the log folder.
struct LogFolder {
	bool resolved = false; // the configuration directory is known
	// The step that failed ("GetConfigPath:" or "do_mkdir:"), null when
	// none did, and why, with the full path where there is one.
	const char *failedStep = nullptr;
	std::string reason;
};

// Resolves logDirectoryName and makes the folder with its parents.
LogFolder MakeLogFolder();
