// SPDX-License-Identifier: GPL-2.0-or-later
#include "run_log.h"

#include <memory>
#include <util/base.h>

#include "config_path.h"
#include "last_words.h"
#include "log_line.h"
#include "log_name.h"
#include "log_pruning.h"
#include "run_log_file.h"

std::string currentLogFileName;

RunLog::RunLog()
	: target(new LogTarget{nullptr, new EngineErrors, new RepeatedMessages})
{
}

RunLog::~RunLog()
{
	if (target->file)
		target->file->Close();
}

bool RunLog::IsOpen() const
{
	return target->file && target->file->IsOpen();
}

bool RunLog::Failed() const
{
	return openFailed || (target->file && target->file->Failed());
}

std::string RunLog::Path() const
{
	return target->file ? target->file->Path() : std::string();
}

// Creates this run's file without ever taking over another's: a name taken
// within the same second, or held by another process, gets " (2)", " (3)",
// ... which still parses to the same timestamp. Returns the name, empty on
// failure; *path gets the last path tried and *error the reason.
static std::string CreateRunLogFile(RunLogFile &file, const char *folder,
				    std::string *path, std::string *error)
{
	const std::string stem = MakeTimestampFileName("txt");
	for (int copy = 1; copy <= 1000; ++copy) {
		const std::string name = RunLogCopyName(stem, copy);
		*path = ConfigPath((folder + name).c_str());
		if (path->empty()) {
			*error = "the configuration directory cannot be determined";
			return std::string();
		}
		const NewFileResult result = file.Create(*path, error);
		if (result == NewFileResult::Created)
			return name;
		if (result == NewFileResult::Failed)
			return std::string();
	}
	*error = "a thousand runs within one second took every name";
	return std::string();
}

void OpenRunLog(RunLog &runLog, const char *folder)
{
	auto file = std::make_unique<RunLogFile>();
	std::string path, error;
	currentLogFileName = CreateRunLogFile(*file, folder, &path, &error);
	if (!file->IsOpen()) {
		runLog.openFailed = true;
		blog(LOG_ERROR, "Failed to open log file");
		blog(LOG_ERROR, "lumaro: cannot create the run log %s: %s",
		     Printable(path).c_str(), error.c_str());
		InstallLogHandlerWithoutFile(runLog);
		return;
	}
	PruneOldestLog(folder, currentLogFileName.c_str());
	// Never deleted: the engine's handler holds it from here on.
	runLog.target->file = file.release();
	base_set_log_handler(WriteLogMessage, runLog.target);
}

void InstallLogHandlerWithoutFile(RunLog &runLog)
{
	base_set_log_handler(WriteLogMessage, runLog.target);
}

LogFolder StartTheRunLog(RunLog &runLog, uint32_t maxLogFiles,
			 void (*sayFolderFailure)(const LogFolder &))
{
	const LogFolder folder = MakeLogFolder();
	if (folder.failedStep)
		sayFolderFailure(folder);
	if (!folder.resolved) {
		InstallLogHandlerWithoutFile(runLog);
		return folder;
	}
	SetMaxLogFiles(maxLogFiles);
	OpenRunLog(runLog, logDirectoryName);
	return folder;
}

std::string OpenRunLogForLastWords(uint32_t maxLogFiles,
				   void (*sayFolderFailure)(const LogFolder &))
{
	const LogFolder folder = MakeLogFolder();
	if (folder.failedStep)
		sayFolderFailure(folder);
	if (!folder.resolved)
		return std::string();
	SetMaxLogFiles(maxLogFiles);
	// Never deleted: last words go to it until the process ends.
	auto *file = new RunLogFile;
	std::string path, error;
	currentLogFileName =
		CreateRunLogFile(*file, logDirectoryName, &path, &error);
	if (!file->IsOpen()) {
		const std::string line = "lumaro: cannot create the run log " +
					 Printable(path) + ": " + error;
		WriteLastWords("error: ", line.c_str());
		return std::string();
	}
	PruneOldestLog(logDirectoryName, currentLogFileName.c_str());
	return path;
}
