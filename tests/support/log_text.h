// SPDX-License-Identifier: GPL-2.0-or-later
// Reads a run log whatever its line ends: the platform's text line end
// (kLogLineEnd, "\r\n" on Windows) becomes "\n", as a text-mode reader sees it.
#pragma once

#include <cstring>
#include <regex>
#include <sstream>
#include <string>

#include "log_handler.h"

inline std::string LogText(const std::string &raw)
{
	const size_t endLength = std::strlen(kLogLineEnd);
	if (std::strcmp(kLogLineEnd, "\n") == 0)
		return raw;
	std::string text;
	size_t at = 0;
	for (size_t end; (end = raw.find(kLogLineEnd, at)) != std::string::npos;
	     at = end + endLength)
		text.append(raw, at, end - at) += '\n';
	return text.append(raw, at, std::string::npos);
}

// The first line of a run log's text that has neither the level and time
// prefixes nor the time prefix alone; empty when every line has them.
inline std::string FirstMalformedLine(const std::string &text)
{
	static const std::regex logLine(
		R"(^((info|warning|error): )?\d\d:\d\d:\d\d\.\d{3}: .*$)");
	std::istringstream lines(text);
	std::string line;
	while (std::getline(lines, line))
		if (!std::regex_match(line, logLine))
			return line;
	return std::string();
}
