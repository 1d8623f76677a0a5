// SPDX-License-Identifier: GPL-2.0-or-later
#include "log_handler.h"

#include <algorithm>
#include <cstdio>
#include <util/base.h>

#include "log_line.h"
#include "platform.h"
#include "run_log_file.h"

namespace {

// The watch that error messages are reported to; null while there is none.
std::mutex watchMutex;
EngineErrorWatch *currentWatch = nullptr; // guarded by watchMutex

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

} // namespace

EngineErrorWatch::EngineErrorWatch()
{
	std::lock_guard<std::mutex> lock(watchMutex);
	currentWatch = this;
}

EngineErrorWatch::~EngineErrorWatch()
{
	std::lock_guard<std::mutex> lock(watchMutex);
	if (currentWatch == this)
		currentWatch = nullptr;
}

void EngineErrorWatch::Saw(const char *error)
{
	std::lock_guard<std::mutex> lock(mutex);
	if (firstError.empty())
		firstError = error;
}

std::string EngineErrorWatch::FirstError() const
{
	std::lock_guard<std::mutex> lock(mutex);
	return firstError;
}

std::string EngineErrorWatch::Reason() const
{
	const std::string error = FirstError();
	return error.empty() ? " (its reason is in the lines above)"
			     : ": " + error;
}

namespace {
// Set while this thread logs the run log's last message.
thread_local bool loggingLastMessage = false;
} // namespace

void LogLastMessage(int level, const char *format, ...)
{
	loggingLastMessage = true;
	va_list args;
	va_start(args, format);
	blogva(level, format, args);
	va_end(args);
	loggingLastMessage = false;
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

	if (level == LOG_ERROR) {
		std::lock_guard<std::mutex> lock(watchMutex);
		if (currentWatch)
			currentWatch->Saw(text);
	}

	auto *file = static_cast<RunLogFile *>(param);
	if (const char *prefix = RunLogPrefix(level); prefix && file) {
		// The lines are made before the file's lock, so that other
		// threads wait only for the one write that puts them there.
		std::string lines;
		WriteLogLines(lines, text);
		if (!lines.empty())
			lines = prefix + lines;
		if (loggingLastMessage)
			file->WriteLast(lines);
		else if (!lines.empty())
			file->Write(lines);
	} else if (file && loggingLastMessage) {
		file->Close();
	}

	// Errors are rare: asking whether a debugger is attached may cost a
	// system call or two each time.
	if (level <= LOG_ERROR && IsDebuggerAttached())
		BreakIntoDebugger();
}
