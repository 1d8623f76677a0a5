// SPDX-License-Identifier: GPL-2.0-or-later
#include "run_log.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <util/base.h>
#include <util/bmem.h>
#include <util/lexer.h>
#include <vector>

#include "config_path.h"
#include "log_handler.h"

const char *const logDirectoryName = "zandor/lumaro_logs/";
uint32_t maxLogFiles = 0;
std::string currentLogFileName;

RunLogStream::~RunLogStream()
{
	DetachRunLog(*this);
	CloseFile(file);
}

NewFileResult RunLogStream::Create(const std::string &filePath,
				   std::string *error)
{
	NativeFile created = kNoFile;
	const NewFileResult result =
		CreateInUseFile(filePath.c_str(), &created, error);
	if (result != NewFileResult::Created) {
		failed = true;
		return result;
	}
	// Another run's pruning may have deleted it in the moment before it
	// was marked in use: then this name is as good as taken.
	if (!FileStillAt(created, filePath.c_str())) {
		CloseFile(created);
		return NewFileResult::NameTaken;
	}
	file = created;
	path = filePath;
	failed = false;
	return result;
}

void RunLogStream::Append(const std::string &lines)
{
	if (file == kNoFile || failed)
		return;
	std::string error;
	if (AppendToFile(file, lines.data(), lines.size(), &error))
		return;
	failed = true;
	std::string notice = "lumaro: the run log " + path +
			     " can no longer be written (" + error +
			     "); later messages go to standard error only";
	WriteDebuggerLine(&notice[0], notice.size());
}

void SetMaxLogFiles(uint32_t count)
{
	maxLogFiles = count;
}

std::string MakeTimestampFileName(const char *extension, time_t when)
{
	tm local = {};
	LocalTime(when, &local);
	char name[256] = {};
	snprintf(name, sizeof(name), "%d-%02d-%02d %02d-%02d-%02d.%s",
		 local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
		 local.tm_hour, local.tm_min, local.tm_sec, extension);
	return name;
}

std::string MakeTimestampFileName(const char *extension)
{
	return MakeTimestampFileName(extension, time(nullptr));
}

uint64_t ParseLogTimestamp(const char *name)
{
	if (!name)
		return 0;

	// year - month - day hour - minute - second; white space between tokens
	// is skipped, so day and hour are told apart only by it.
	static const base_token_type expected[] = {
		BASETOKEN_DIGIT, BASETOKEN_OTHER, BASETOKEN_DIGIT,
		BASETOKEN_OTHER, BASETOKEN_DIGIT, BASETOKEN_DIGIT,
		BASETOKEN_OTHER, BASETOKEN_DIGIT, BASETOKEN_OTHER,
		BASETOKEN_DIGIT};

	// The lexer only reads: it works on the name in place, without a copy.
	lexer lex;
	lexer_init(&lex);
	lex.offset = name;
	uint64_t timestamp = 0;
	bool valid = true;
	for (base_token_type type : expected) {
		base_token token;
		if (!lexer_getbasetoken(&lex, &token, IGNORE_WHITESPACE) ||
		    token.type != type ||
		    (type == BASETOKEN_OTHER && strref_cmp(&token.text, "-"))) {
			valid = false;
			break;
		}
		if (type != BASETOKEN_DIGIT)
			continue;
		for (size_t i = 0; i < token.text.len && valid; ++i) {
			const unsigned digit = token.text.array[i] - '0';
			if (timestamp > (UINT64_MAX - digit) / 10)
				valid = false; // above 2^64 - 1: no log name
			else
				timestamp = timestamp * 10 + digit;
		}
		if (!valid)
			break;
	}
	lexer_free(&lex);
	return valid ? timestamp : 0;
}

namespace {
// Reads count digits at *at (at least one when count is 0, as many as there
// are); false when they are not there.
bool SkipDigits(const char *&at, int count)
{
	int read = 0;
	while (std::isdigit(static_cast<unsigned char>(*at)) &&
	       (count == 0 || read < count)) {
		++at;
		++read;
	}
	return count == 0 ? read > 0 : read == count;
}

bool SkipText(const char *&at, const char *text)
{
	const size_t length = std::strlen(text);
	if (std::strncmp(at, text, length) != 0)
		return false;
	at += length;
	return true;
}
} // namespace

bool IsRunLogName(const char *name)
{
	if (!name)
		return false;
	const char *at = name;
	if (!(SkipDigits(at, 0) && SkipText(at, "-") && SkipDigits(at, 2) &&
	      SkipText(at, "-") && SkipDigits(at, 2) && SkipText(at, " ") &&
	      SkipDigits(at, 2) && SkipText(at, "-") && SkipDigits(at, 2) &&
	      SkipText(at, "-") && SkipDigits(at, 2)))
		return false;
	if (SkipText(at, " (")) {
		if (*at == '0' || !SkipDigits(at, 0) || !SkipText(at, ")"))
			return false;
	}
	return std::strcmp(at, ".txt") == 0;
}

namespace {
struct LogEntry {
	std::string name;
	uint64_t timestamp;
};

struct LogFolderScan {
	std::vector<LogEntry> logs;
};

void ConsiderLogEntry(void *context, const char *name, EntryKind kind)
{
	auto *scan = static_cast<LogFolderScan *>(context);
	if (kind != EntryKind::RegularFile || !IsRunLogName(name))
		return;
	const uint64_t timestamp = ParseLogTimestamp(name);
	if (timestamp != 0)
		scan->logs.push_back({name, timestamp});
}
} // namespace

void PruneOldestLog(const char *folder)
{
	char *folderPath = GetConfigPathAlloc(folder);
	LogFolderScan scan;
	if (folderPath && ListFolder(folderPath, ConsiderLogEntry, &scan) &&
	    scan.logs.size() > maxLogFiles) {
		// Oldest first; of equal timestamps the first listed.
		std::stable_sort(scan.logs.begin(), scan.logs.end(),
				 [](const LogEntry &a, const LogEntry &b) {
					 return a.timestamp < b.timestamp;
				 });
		for (const LogEntry &log : scan.logs) {
			// This run's log can be the oldest name: its clock may
			// stand behind earlier runs' (a zone further west).
			if (log.name == currentLogFileName)
				continue;
			const std::string path =
				std::string(folderPath) + "/" + log.name;
			std::string error;
			if (DeleteUnlessInUse(path.c_str(), &error) !=
			    DeleteResult::InUse)
				break;
			// A run still writes it: the next oldest, then.
		}
	}
	bfree(folderPath);
}

// Creates this run's file without ever taking over an earlier run's: a name
// already taken within the same second gets " (2)", " (3)", ... which still
// parses to the same timestamp. Returns the name, empty on failure; *path
// gets the last path tried and *error the reason.
static std::string CreateRunLogFile(RunLogStream &stream, const char *folder,
				    std::string *path, std::string *error)
{
	const std::string stem = MakeTimestampFileName("txt");
	const std::string base = stem.substr(0, stem.size() - 4);
	for (int copy = 1; copy <= 1000; ++copy) {
		const std::string name =
			copy == 1 ? stem
				  : base + " (" + std::to_string(copy) + ").txt";
		char *resolved = GetConfigPathAlloc((folder + name).c_str());
		if (!resolved) {
			*error = "the configuration directory cannot be determined";
			return std::string();
		}
		*path = resolved;
		bfree(resolved);
		const NewFileResult result = stream.Create(*path, error);
		if (result == NewFileResult::Created)
			return name;
		if (result == NewFileResult::Failed)
			return std::string();
	}
	*error = "a thousand runs within one second took every name";
	return std::string();
}

void OpenRunLog(RunLogStream &stream, const char *folder)
{
	std::string path, error;
	currentLogFileName = CreateRunLogFile(stream, folder, &path, &error);
	if (stream.is_open()) {
		PruneOldestLog(folder);
		AttachRunLog(stream);
		base_set_log_handler(WriteLogMessage, &stream);
	} else {
		blog(LOG_ERROR, "Failed to open log file");
		blog(LOG_ERROR, "lumaro: cannot create the run log %s: %s",
		     path.c_str(), error.c_str());
	}
}
