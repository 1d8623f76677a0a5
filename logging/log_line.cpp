// SPDX-License-Identifier: GPL-2.0-or-later
#include "log_line.h"

#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>

#include "platform.h"

#ifdef _WIN32
const char *const kLogLineEnd = "\r\n";
#else
const char *const kLogLineEnd = "\n";
#endif

namespace {

void AppendLine(std::string &lines, const std::string &linePrefix,
		const char *segment)
{
	lines += linePrefix;
	lines += segment;
	lines += kLogLineEnd;
}

} // namespace

void WriteLogLines(std::string &lines, char *text)
{
	const std::string linePrefix = FormatClockTime() + ": ";
	char *segment = text;
	for (;;) {
		char *newline = std::strchr(segment, '\n');
		if (newline) {
			if (newline != segment && newline[-1] == '\r')
				newline[-1] = '\0';
			else
				*newline = '\0';
		}
		// A line of the time alone says nothing: the engine's blank
		// separators and trailing newlines make none.
		if (*segment)
			AppendLine(lines, linePrefix, segment);
		if (!newline)
			break;
		segment = newline + 1;
	}
}

std::string FormatClockTime(int64_t ticks)
{
	const int64_t seconds = ticks / 10000000;
	const unsigned milliseconds =
		static_cast<unsigned>((ticks - seconds * 10000000) / 10000);
	// Converting to local time takes a process-wide lock in the C library:
	// each thread converts once per second and reuses the result. (A cache
	// of two plain values; the lines themselves are never kept per thread.)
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

std::string Printable(const std::string &text)
{
	static const char hex[] = "0123456789abcdef";
	std::string shown;
	shown.reserve(text.size());
	for (const char c : text) {
		const auto byte = static_cast<unsigned char>(c);
		if (byte >= 0x20 && byte != 0x7f) {
			shown += c;
		} else if (c == '\n') {
			shown += "\\n";
		} else if (c == '\r') {
			shown += "\\r";
		} else if (c == '\t') {
			shown += "\\t";
		} else {
			shown += "\\x";
			shown += hex[byte >> 4];
			shown += hex[byte & 0xf];
		}
	}
	return shown;
}
