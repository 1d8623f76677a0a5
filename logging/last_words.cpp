// SPDX-License-Identifier: GPL-2.0-or-later
#include "last_words.h"

#include <atomic>
#include <chrono>
#include <cstring>

#include "log_line.h"

namespace {

// Read in signal context: lock-free atomics only.
std::atomic<NativeFile> lastWordsFile{kNoFile};
std::atomic<long> utcOffset{0};

// Appends text at *at, at most up to end.
void Append(char *&at, const char *end, const char *text)
{
	while (*text && at < end)
		*at++ = *text++;
}

void AppendTwoDigits(char *&at, const char *end, unsigned value)
{
	const char digits[] = {char('0' + value / 10 % 10), char('0' + value % 10),
			       '\0'};
	Append(at, end, digits);
}

} // namespace

void SetLastWordsFile(NativeFile file)
{
	lastWordsFile = file;
}

void ForgetLastWordsFile(NativeFile file)
{
	lastWordsFile.compare_exchange_strong(file, kNoFile);
}

void RememberLocalTimeOffset()
{
	utcOffset = LocalTimeOffset();
}

void WriteLastWords(const char *levelPrefix, const char *text)
{
	// The clock by its realtime reading: std::chrono's system clock is a
	// plain clock_gettime, which is async-signal-safe.
	using namespace std::chrono;
	const auto now = system_clock::now().time_since_epoch();
	const long long milliseconds = duration_cast<std::chrono::milliseconds>(now).count();
	long long seconds = milliseconds / 1000 + utcOffset.load();
	const unsigned ofDay = unsigned(((seconds % 86400) + 86400) % 86400);

	// Room for a fault's whole line with the longest module name.
	char line[2048];
	char *at = line;
	const char *end = line + sizeof(line) - 3; // room for the line end
	Append(at, end, levelPrefix);
	AppendTwoDigits(at, end, ofDay / 3600);
	Append(at, end, ":");
	AppendTwoDigits(at, end, ofDay / 60 % 60);
	Append(at, end, ":");
	AppendTwoDigits(at, end, ofDay % 60);
	Append(at, end, ".");
	const unsigned fraction = unsigned(milliseconds % 1000);
	const char milli[] = {char('0' + fraction / 100), char('0' + fraction / 10 % 10),
			      char('0' + fraction % 10), '\0'};
	Append(at, end, milli);
	Append(at, end, ": ");
	Append(at, end, text);
	const char *const lineEnd = kLogLineEnd;
	Append(at, line + sizeof(line), lineEnd);

	WriteInSignalContext(kStandardError, line, size_t(at - line));
	const NativeFile file = lastWordsFile.load();
	if (file != kNoFile)
		WriteInSignalContext(file, line, size_t(at - line));
}
