// SPDX-License-Identifier: GPL-2.0-or-later
// WriteLogLines on arbitrary text: every line ends with a line end, one line
// per newline and one more.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <string>

#include "log_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string text(reinterpret_cast<const char *>(data), size);
	text = text.substr(0, text.find('\0'));
	const size_t newlines = std::count(text.begin(), text.end(), '\n');
	std::string buffer = text;
	std::string written;
	WriteLogLines(written, &buffer[0]);
	if (written.empty() || written.back() != '\n' ||
	    size_t(std::count(written.begin(), written.end(), '\n')) != newlines + 1)
		__builtin_trap();
	return 0;
}
