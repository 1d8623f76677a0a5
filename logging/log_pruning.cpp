// SPDX-License-Identifier: GPL-2.0-or-later
#include "log_pruning.h"

#include <algorithm>
#include <string>
#include <vector>

#include "config_path.h"
#include "log_name.h"
#include "platform.h"

uint32_t maxLogFiles = 0;

void SetMaxLogFiles(uint32_t count)
{
	maxLogFiles = count;
}

namespace {

struct LogEntry {
	std::string name;
	uint64_t timestamp;
};

struct LogFolderScan {
	std::string folderPath;
	std::vector<LogEntry> logs;
};

void ConsiderLogEntry(void *context, const char *name, EntryKind kind)
{
	auto *scan = static_cast<LogFolderScan *>(context);
	if (kind != EntryKind::RegularFile)
		return;
	const uint64_t timestamp = ParseLogTimestamp(name);
	if (timestamp == 0)
		return;
	// Another user's file in a folder that others may write to is theirs,
	// whatever its name.
	if (!OwnedByThisUser((scan->folderPath + "/" + name).c_str()))
		return;
	scan->logs.push_back({name, timestamp});
}

} // namespace

namespace {

// The log written last, by the time its file last changed (ties: the later
// name), leaving out ownLog; empty for none.
std::string LastWrittenLog(const LogFolderScan &scan, const char *ownLog)
{
	std::string newest;
	int64_t newestTime = 0;
	for (const LogEntry &log : scan.logs) {
		if (ownLog && log.name == ownLog)
			continue;
		uint64_t size = 0;
		int64_t modified = 0;
		if (!FileSizeAndTime((scan.folderPath + "/" + log.name).c_str(),
				     &size, &modified))
			continue;
		if (newest.empty() || modified > newestTime ||
		    (modified == newestTime && log.name > newest)) {
			newest = log.name;
			newestTime = modified;
		}
	}
	return newest;
}

} // namespace

void PruneOldestLog(const char *folder, const char *ownLog)
{
	LogFolderScan scan;
	scan.folderPath = ConfigPath(folder);
	if (scan.folderPath.empty())
		return;
	if (!ListFolder(scan.folderPath.c_str(), ConsiderLogEntry, &scan) ||
	    scan.logs.size() <= maxLogFiles)
		return;
	// Oldest first; of equal timestamps the first listed.
	std::stable_sort(scan.logs.begin(), scan.logs.end(),
			 [](const LogEntry &a, const LogEntry &b) {
				 return a.timestamp < b.timestamp;
			 });
	const std::string lastWritten = LastWrittenLog(scan, ownLog);
	size_t excess = scan.logs.size() - maxLogFiles;
	for (const LogEntry &log : scan.logs) {
		if (excess == 0)
			break;
		if (log.name == lastWritten)
			continue;
		const std::string path = scan.folderPath + "/" + log.name;
		std::string error;
		// A log still written (this run's own can be the oldest name: its
		// clock may stand behind earlier runs') or one that will not go:
		// the next oldest, then.
		if (DeleteUnlessInUse(path.c_str(), &error) ==
		    DeleteResult::Deleted)
			--excess;
	}
}
