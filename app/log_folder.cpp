// SPDX-License-Identifier: GPL-2.0-or-later
#include "log_folder.h"

#include <QDebug>
#include <util/bmem.h>

#include "config_path.h"
#include "platform.h"
#include "log_line.h"
#include "log_pruning.h"
#include "run_log.h"

bool do_mkdir(const char *path, std::string *reason)
{
	// Parents too: where the sibling application never ran, "zandor" is
	// missing, and a single-level mkdir would cost every run its log.
	return MakeFolders(path, reason);
}

void ReportLogFolderFailure(const char *label, const char *folder)
{
	QMessageLogger(nullptr, 0, nullptr).critical()
		<< QString::fromLocal8Bit(label) << folder << "error!";
}

// The line that follows a critical message, on the same output.
static void ReportReason(const std::string &line)
{
	QMessageLogger(nullptr, 0, nullptr).critical("lumaro: %s", line.c_str());
}

void PrepareRunLog(RunLog &runLog)
{
	char *folder = GetConfigPathAlloc(logDirectoryName);
	if (!folder) {
		ReportLogFolderFailure("GetConfigPath:", logDirectoryName);
#ifdef _WIN32
		ReportReason("the user's application data folder cannot be "
			     "determined");
#else
		ReportReason("no configuration directory: neither "
			     "XDG_CONFIG_HOME nor HOME is an absolute path");
#endif
		InstallLogHandlerWithoutFile();
		return;
	}
	std::string reason;
	if (!do_mkdir(folder, &reason)) {
		ReportLogFolderFailure("do_mkdir:", logDirectoryName);
		ReportReason("cannot create the log folder " +
			     Printable(folder) + ": " + reason);
	}
	SetMaxLogFiles(10);
	OpenRunLog(runLog, logDirectoryName);
	bfree(folder);
}
