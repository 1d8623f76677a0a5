// SPDX-License-Identifier: GPL-2.0-or-later
// The log handler with arbitrary text at arbitrary levels, writing to an
// attached run log: the file grows exactly for the levels it keeps.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "log_handler.h"
#include "run_log.h"

namespace {
void Log(RunLogStream *stream, int level, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	WriteLogMessage(level, format, args, stream);
	va_end(args);
}

// One run log for the whole fuzzing run, in a folder of its own.
RunLogStream &FuzzRunLog()
{
	static RunLogStream *runLog = [] {
		char folder[] = "/tmp/lumaro-fuzz-XXXXXX";
		auto *stream = new RunLogStream;
		std::string error;
		if (!mkdtemp(folder) ||
		    stream->Create(std::string(folder) + "/run.txt", &error) !=
			    NewFileResult::Created)
			abort();
		AttachRunLog(*stream);
		return stream;
	}();
	return *runLog;
}

off_t FileSize(const std::string &path)
{
	struct stat info;
	return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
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

	RunLogStream &runLog = FuzzRunLog();
	const off_t before = FileSize(runLog.Path());
	// The debugger output of every input is noise here.
	const int savedStderr = dup(STDERR_FILENO);
	const int devNull = open("/dev/null", O_WRONLY);
	dup2(devNull, STDERR_FILENO);
	Log(&runLog, level, "%s", text.c_str());
	dup2(savedStderr, STDERR_FILENO);
	close(devNull);
	close(savedStderr);

	const bool written = level == 100 || level == 200 || level == 300;
	if (written != (FileSize(runLog.Path()) > before))
		__builtin_trap();
	return 0;
}
