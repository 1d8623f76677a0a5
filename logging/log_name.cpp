// SPDX-License-Identifier: GPL-2.0-or-later
#include "log_name.h"

#include <cstdio>
#include <cstring>

#include "platform.h"

std::string MakeTimestampFileName(const char *extension, time_t when)
{
	tm local = {};
	LocalTime(when, &local);
	char name[256] = {};
	snprintf(name, sizeof(name), "%d-%02d-%02d %02d-%02d-%02d.%s",
		 local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
		 local.tm_hour, local.tm_min, local.tm_sec, extension);
	return name;
}

std::string MakeTimestampFileName(const char *extension)
{
	return MakeTimestampFileName(extension, time(nullptr));
}

std::string RunLogCopyName(const std::string &stem, int copy)
{
	if (copy <= 1)
		return stem;
	const std::string base = stem.substr(0, stem.size() - 4); // ".txt"
	return base + " (" + std::to_string(copy) + ").txt";
}

namespace {

// Reads the digits at *at into *value (count of them: exactly count, or at
// least one when count is 0); false when they are not there or overflow.
bool ReadDigits(const char *&at, int count, uint64_t *value)
{
	int read = 0;
	while (*at >= '0' && *at <= '9' && (count == 0 || read < count)) {
		const unsigned digit = unsigned(*at - '0');
		if (value) {
			if (*value > (UINT64_MAX - digit) / 10)
				return false;
			*value = *value * 10 + digit;
		}
		++at;
		++read;
	}
	return count == 0 ? read > 0 : read == count;
}

bool ReadText(const char *&at, const char *text)
{
	const size_t length = std::strlen(text);
	if (std::strncmp(at, text, length) != 0)
		return false;
	at += length;
	return true;
}

} // namespace

uint64_t ParseLogTimestamp(const char *name)
{
	if (!name)
		return 0;
	const char *at = name;
	uint64_t timestamp = 0;
	// The year has as many digits as it takes; every other field two.
	if (!(ReadDigits(at, 0, &timestamp) && ReadText(at, "-") &&
	      ReadDigits(at, 2, &timestamp) && ReadText(at, "-") &&
	      ReadDigits(at, 2, &timestamp) && ReadText(at, " ") &&
	      ReadDigits(at, 2, &timestamp) && ReadText(at, "-") &&
	      ReadDigits(at, 2, &timestamp) && ReadText(at, "-") &&
	      ReadDigits(at, 2, &timestamp)))
		return 0;
	if (ReadText(at, " (")) {
		if (*at == '0' || !ReadDigits(at, 0, nullptr) ||
		    !ReadText(at, ")"))
			return 0;
	}
	return std::strcmp(at, ".txt") == 0 ? timestamp : 0;
}
