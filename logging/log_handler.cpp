// SPDX-License-Identifier: GPL-2.0-or-later
#include "log_handler.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <util/base.h>

#include "platform.h"
#include "run_log.h"

#ifdef _WIN32
const char *const kLogLineEnd = "\r\n";
#else
const char *const kLogLineEnd = "\n";
#endif

namespace {
// The engine calls the handler from many threads at once: one whole message
// at a time goes to the run log, and none after the log has ended.
std::mutex runLogMutex;
RunLogStream *attachedRunLog = nullptr; // guarded by runLogMutex

std::mutex firstErrorMutex;
std::string firstError; // guarded by firstErrorMutex

void RememberError(const char *text)
{
	std::lock_guard<std::mutex> lock(firstErrorMutex);
	if (firstError.empty())
		firstError = text;
}

const char *RunLogPrefix(int level)
{
	switch (level) {
	case LOG_ERROR:
		return "error: ";
	case LOG_WARNING:
		return "warning: ";
	case LOG_INFO:
		return "info: ";
	default:
		return nullptr;
	}
}

void AppendLine(std::string &lines, const std::string &linePrefix,
		const char *segment)
{
	lines += linePrefix;
	lines += segment;
	lines += kLogLineEnd;
}

// Appends text as lines, each begun with linePrefix.
void AppendLines(std::string &lines, const std::string &linePrefix, char *text)
{
	char *segment = text;
	while (*segment) {
		char *newline = std::strchr(segment, '\n');
		if (!newline)
			break;
		if (newline != segment && newline[-1] == '\r')
			newline[-1] = '\0';
		else
			*newline = '\0';
		AppendLine(lines, linePrefix, segment);
		segment = newline + 1;
	}
	AppendLine(lines, linePrefix, segment);
}
} // namespace

void AttachRunLog(RunLogStream &stream)
{
	std::lock_guard<std::mutex> lock(runLogMutex);
	attachedRunLog = &stream;
}

void DetachRunLog(RunLogStream &stream)
{
	std::lock_guard<std::mutex> lock(runLogMutex);
	if (attachedRunLog == &stream)
		attachedRunLog = nullptr;
}

void WriteLogMessage(int level, const char *format, va_list args, void *param)
{
	char text[5120];
	const int formatted = vsnprintf(text, sizeof(text), format, args);
	const size_t length =
		formatted < 0 ? 0 : std::min(size_t(formatted), sizeof(text) - 1);
	if (formatted < 0)
		text[0] = '\0';
	WriteDebuggerLine(text, length);

	if (const char *prefix = RunLogPrefix(level)) {
		// The lines are made before the lock, so that other threads wait
		// only for the one write that puts them into the file. (Not kept
		// per thread: messages still come after the threads' storage is
		// gone, while the process exits.)
		std::string lines = prefix;
		AppendLines(lines, FormatClockTime() + ": ", text);
		std::lock_guard<std::mutex> lock(runLogMutex);
		auto *stream = static_cast<RunLogStream *>(param);
		if (stream && stream == attachedRunLog)
			stream->Append(lines);
	}

	if (level == LOG_ERROR)
		RememberError(text);
	if (level <= LOG_ERROR && IsDebuggerAttached())
		BreakIntoDebugger();
}

std::string FirstEngineError()
{
	std::lock_guard<std::mutex> lock(firstErrorMutex);
	return firstError;
}

void ForgetEngineErrors()
{
	std::lock_guard<std::mutex> lock(firstErrorMutex);
	firstError.clear();
}

void WriteLogLines(std::string &lines, char *text)
{
	AppendLines(lines, FormatClockTime() + ": ", text);
}

std::string FormatClockTime(int64_t ticks)
{
	const int64_t seconds = ticks / 10000000;
	const unsigned milliseconds =
		static_cast<unsigned>((ticks - seconds * 10000000) / 10000);
	// Converting to local time takes a process-wide lock in the C library:
	// each thread converts once per second and reuses the result.
	thread_local int64_t cachedSeconds = INT64_MIN;
	thread_local tm local = {};
	if (seconds != cachedSeconds) {
		if (!LocalTime(static_cast<time_t>(seconds), &local))
			return std::string();
		cachedSeconds = seconds;
	}
	// Formatted by hand rather than with "%X": that follows LC_TIME, which
	// Qt switches to the user's locale, and log readers need one format.
	const unsigned fields[] = {unsigned(local.tm_hour),
				   unsigned(local.tm_min), unsigned(local.tm_sec)};
	char text[] = "00:00:00.000";
	for (int i = 0; i < 3; ++i) {
		text[i * 3] = char('0' + fields[i] / 10 % 10);
		text[i * 3 + 1] = char('0' + fields[i] % 10);
	}
	text[9] = char('0' + milliseconds / 100);
	text[10] = char('0' + milliseconds / 10 % 10);
	text[11] = char('0' + milliseconds % 10);
	return text;
}

std::string FormatClockTime()
{
	using namespace std::chrono;
	const auto ticks = duration_cast<duration<int64_t, std::ratio<1, 10000000>>>(
		system_clock::now().time_since_epoch());
	return FormatClockTime(ticks.count());
}
