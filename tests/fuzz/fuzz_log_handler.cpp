// SPDX-License-Identifier: GPL-2.0-or-later
// The log handler with arbitrary text at arbitrary levels, writing to a run
// log file: the file grows exactly for the levels it keeps and a message that
// makes a line.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "log_handler.h"
#include "run_log_file.h"

namespace {
void Log(RunLogFile *file, int level, const char *format, ...)
{
	LogTarget target{file, nullptr};
	va_list args;
	va_start(args, format);
	WriteLogMessage(level, format, args, &target);
	va_end(args);
}

namespace fs = std::filesystem;

// A folder of this process's own in the temporary folder.
fs::path MakeFolder()
{
	const fs::path base = fs::temp_directory_path();
	std::random_device random;
	for (unsigned attempt = 0; attempt < 1000; ++attempt) {
		const fs::path folder =
			base / ("lumaro-fuzz-" + std::to_string(random()));
		std::error_code error;
		if (fs::create_directory(folder, error))
			return folder;
	}
	abort();
}

// One run log file for the whole fuzzing run, in a folder of its own.
RunLogFile &FuzzRunLog()
{
	static RunLogFile *runLog = [] {
		auto *file = new RunLogFile;
		std::string error;
		if (file->Create((MakeFolder() / "run.txt").u8string(), &error) !=
		    NewFileResult::Created)
			abort();
		return file;
	}();
	return *runLog;
}

intmax_t FileSize(const std::string &path)
{
	std::error_code error;
	const auto size = fs::file_size(fs::u8path(path), error);
	return error ? -1 : intmax_t(size);
}

// Whether the handler's text has a line that is not empty once a carriage
// return before a newline is dropped. A message cut to its buffer always
// has one: the mark that says so.
bool MakesALine(std::string text)
{
	if (text.size() > 5119)
		return true;
	for (size_t start = 0;;) {
		const size_t newline = text.find('\n', start);
		size_t end = newline == std::string::npos ? text.size() : newline;
		if (newline != std::string::npos && end > start &&
		    text[end - 1] == '\r')
			--end;
		if (end > start)
			return true;
		if (newline == std::string::npos)
			return false;
		start = newline + 1;
	}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	int level = 0;
	if (size >= sizeof(level)) {
		std::memcpy(&level, data, sizeof(level));
		data += sizeof(level);
		size -= sizeof(level);
	}
	const std::string text(reinterpret_cast<const char *>(data), size);

	RunLogFile &runLog = FuzzRunLog();
	const intmax_t before = FileSize(runLog.Path());
#ifdef _WIN32
	Log(&runLog, level, "%s", text.c_str());
#else
	// The debugger output of every input is noise here: standard error
	// goes to /dev/null for the call, as the handler writes to it directly.
	const int savedStderr = dup(STDERR_FILENO);
	const int devNull = open("/dev/null", O_WRONLY);
	dup2(devNull, STDERR_FILENO);
	Log(&runLog, level, "%s", text.c_str());
	dup2(savedStderr, STDERR_FILENO);
	close(devNull);
	close(savedStderr);
#endif

	const bool kept = level == 100 || level == 200 || level == 300;
	const bool written = kept && MakesALine(text.c_str());
	if (written != (FileSize(runLog.Path()) > before))
		__builtin_trap();
	return 0;
}
