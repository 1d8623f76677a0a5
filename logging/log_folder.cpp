// SPDX-License-Identifier: GPL-2.0-or-later
#include "log_folder.h"


#include "config_path.h"
#include "log_line.h"
#include "platform.h"

// Shared with the sibling studio application, whose folder "zandor" is.
const char *const logDirectoryName = "zandor/lumaro_logs/";

bool do_mkdir(const char *path, std::string *reason)
{
	// Parents too: where the sibling application never ran, "zandor" is
	// missing, and a single-level mkdir would cost every run its log.
	return MakeFolders(path, reason);
}

LogFolder MakeLogFolder()
{
	LogFolder folder;
	const std::string path = ConfigPath(logDirectoryName);
	if (path.empty()) {
		folder.failedStep = "GetConfigPath:";
		folder.reason = ConfigDirectoryUnknownReason();
		return folder;
	}
	folder.resolved = true;
	std::string reason;
	if (!do_mkdir(path.c_str(), &reason)) {
		folder.failedStep = "do_mkdir:";
		folder.reason = "cannot create the log folder " +
				Printable(path) + ": " + reason;
	}
	return folder;
}
