// SPDX-License-Identifier: GPL-2.0-or-later
// WriteLogLines on arbitrary text: one line per piece of text between
// newlines that is not empty (a carriage return before a newline dropped),
// each with the time prefix and the platform's line end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "log_line.h"

namespace {
// How many lines text should make.
size_t LinesWithText(const std::string &text)
{
	size_t lines = 0, start = 0;
	for (;;) {
		const size_t newline = text.find('\n', start);
		size_t end = newline == std::string::npos ? text.size() : newline;
		if (newline != std::string::npos && end > start &&
		    text[end - 1] == '\r')
			--end;
		if (end > start)
			++lines;
		if (newline == std::string::npos)
			return lines;
		start = newline + 1;
	}
}

bool IsTimePrefix(const std::string &text, size_t at)
{
	static const char form[] = "00:00:00.000: ";
	for (size_t i = 0; form[i]; ++i) {
		const char c = at + i < text.size() ? text[at + i] : '\0';
		if (form[i] == '0' ? (c < '0' || c > '9') : c != form[i])
			return false;
	}
	return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string text(reinterpret_cast<const char *>(data), size);
	text = text.substr(0, text.find('\0'));
	std::string buffer = text;
	std::string written;
	WriteLogLines(written, &buffer[0]);

	// Lines hold no newline of their own: every line end is one.
	const std::string end = kLogLineEnd;
	size_t lines = 0, at = 0;
	while (at < written.size()) {
		const size_t lineEnd = written.find(end, at);
		if (lineEnd == std::string::npos || !IsTimePrefix(written, at) ||
		    lineEnd == at + std::strlen("00:00:00.000: "))
			__builtin_trap();
		++lines;
		at = lineEnd + end.size();
	}
	if (lines != LinesWithText(text))
		__builtin_trap();
	return 0;
}
