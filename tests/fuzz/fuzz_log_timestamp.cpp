// SPDX-License-Identifier: GPL-2.0-or-later
// ParseLogTimestamp on arbitrary bytes, as folder listings can hold any name:
// no crash; a name it reads is a whole run log name whose digits are the
// number; and nothing before or after such a name keeps it one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "log_name.h"

namespace {
// The digits of name before its copy number or extension, read as one number;
// 0 when they overflow.
uint64_t DigitsOf(const std::string &name)
{
	uint64_t number = 0;
	for (size_t at = 0; at < name.size() && name.compare(at, 2, " (") != 0 &&
			    name.compare(at, 4, ".txt") != 0;
	     ++at) {
		const char c = name[at];
		if (c < '0' || c > '9')
			continue;
		const uint64_t digit = uint64_t(c - '0');
		if (number > (UINT64_MAX - digit) / 10)
			return 0;
		number = number * 10 + digit;
	}
	return number;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string name(reinterpret_cast<const char *>(data), size);
	name = name.substr(0, name.find('\0'));
	const uint64_t timestamp = ParseLogTimestamp(name.c_str());
	if (timestamp == 0)
		return 0;
	if (name.size() < 4 || name.compare(name.size() - 4, 4, ".txt") != 0 ||
	    timestamp != DigitsOf(name) ||
	    ParseLogTimestamp((name + ".txt").c_str()) != 0 ||
	    ParseLogTimestamp((name + " ").c_str()) != 0 ||
	    ParseLogTimestamp(("x" + name).c_str()) != 0 ||
	    ParseLogTimestamp((" " + name).c_str()) != 0)
		__builtin_trap();
	// A later run of the same second keeps the timestamp.
	if (name.find(" (") == std::string::npos &&
	    ParseLogTimestamp(RunLogCopyName(name, 7).c_str()) != timestamp)
		__builtin_trap();
	return 0;
}
