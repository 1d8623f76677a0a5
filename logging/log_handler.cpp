// SPDX-License-Identifier: GPL-2.0-or-later
#include "log_handler.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <util/base.h>

#include "log_line.h"
#include "platform.h"
#include "run_log_file.h"

namespace {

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

// The message formatted as the handler writes it, cut to its buffer.
struct Formatted {
	char text[5120];
	size_t length;
};

// A message longer than the buffer ends in a mark that says how much is
// missing, cut before it at a character's start (never inside one).
void MarkCut(Formatted &message, size_t formatted)
{
	char mark[48];
	const size_t room = sizeof(message.text) - 1;
	// The mark's count depends on where the cut falls: moved back until
	// both fit and the cut is at a character's start.
	size_t kept = room;
	size_t markLength;
	for (;;) {
		markLength = size_t(snprintf(mark, sizeof(mark),
					     " [cut: %zu more bytes]",
					     formatted - kept));
		const bool fits = kept + markLength <= room;
		if (fits && (message.text[kept] & 0xC0) != 0x80)
			break;
		kept = fits ? kept - 1 : room - markLength;
	}
	memcpy(message.text + kept, mark, markLength + 1);
	message.length = kept + markLength;
}

void Format(Formatted &message, const char *format, va_list args)
{
	const int formatted =
		vsnprintf(message.text, sizeof(message.text), format, args);
	if (formatted < 0) {
		message.text[0] = '\0';
		message.length = 0;
	} else if (size_t(formatted) >= sizeof(message.text)) {
		MarkCut(message, size_t(formatted));
	} else {
		message.length = size_t(formatted);
	}
}

// The run log's lines of a message; empty for a level the log leaves out or
// a message of no text.
std::string RunLogLines(int level, char *text)
{
	const char *prefix = RunLogPrefix(level);
	if (!prefix)
		return std::string();
	std::string lines;
	WriteLogLines(lines, text);
	return lines.empty() ? lines : prefix + lines;
}

// The run log's line that says how often the message before came again.
std::string SummaryLines(uint64_t count)
{
	std::string summary = RepeatSummary(count);
	return RunLogLines(LOG_INFO, &summary[0]);
}

int64_t SteadyMilliseconds()
{
	return std::chrono::duration_cast<std::chrono::milliseconds>(
		       std::chrono::steady_clock::now().time_since_epoch())
		.count();
}

} // namespace

void EngineErrors::Watch()
{
	std::lock_guard<std::mutex> lock(mutex);
	watching = true;
	firstError.clear();
}

void EngineErrors::Saw(const char *error)
{
	std::lock_guard<std::mutex> lock(mutex);
	if (watching && firstError.empty())
		firstError = error;
}

std::string EngineErrors::FirstError() const
{
	std::lock_guard<std::mutex> lock(mutex);
	return firstError;
}

std::string EngineErrors::Reason() const
{
	const std::string error = FirstError();
	return error.empty() ? " (its reason is in the lines above)"
			     : ": " + error;
}

void LogLastMessage(int level, const char *format, ...)
{
	Formatted message;
	va_list args;
	va_start(args, format);
	Format(message, format, args);
	va_end(args);
	WriteDiagnosticLine(message.text, message.length);
	// The file is the one of the handler the engine has: written and
	// ended in one step.
	log_handler_t handler = nullptr;
	void *param = nullptr;
	base_get_log_handler(&handler, &param);
	if (handler != WriteLogMessage || !param)
		return;
	const auto *target = static_cast<LogTarget *>(param);
	if (!target->file)
		return;
	const std::string last = RunLogLines(level, message.text);
	// The count of repeats not said yet, taken where it is written.
	target->file->WriteLastMade([&] {
		const uint64_t unsaid =
			target->repeats ? target->repeats->TakeUnsaid() : 0;
		return unsaid ? SummaryLines(unsaid) + last : last;
	});
}

void WriteLogMessage(int level, const char *format, va_list args, void *param)
{
	Formatted message;
	Format(message, format, args);
	WriteDiagnosticLine(message.text, message.length);

	const auto *target = static_cast<const LogTarget *>(param);
	if (level == LOG_ERROR && target && target->errors)
		target->errors->Saw(message.text);

	if (target && target->file) {
		// Only what the file gets counts as a repeat.
		RepeatedMessages *repeats =
			RunLogPrefix(level) ? target->repeats : nullptr;
		// The message's lines are made before the file's lock; whether
		// they are written, and a count before them, is decided under
		// it, so that a count always follows the message it counts.
		const std::string lines = RunLogLines(level, message.text);
		target->file->WriteMade([&] {
			if (!repeats)
				return lines;
			const RepeatedMessages::Verdict verdict = repeats->See(
				level, message.text, SteadyMilliseconds());
			std::string made;
			if (verdict.summarised)
				made = SummaryLines(verdict.summarised);
			if (verdict.write)
				made += lines;
			return made;
		});
	}

	// Errors are rare: asking whether a debugger is attached may cost a
	// system call or two each time.
	if (level <= LOG_ERROR && IsDebuggerAttached())
		BreakIntoDebugger();
}
