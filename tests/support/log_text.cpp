// SPDX-License-Identifier: GPL-2.0-or-later
#include "log_text.h"

#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>

#include "log_handler.h"
#include "log_line.h"
#include "log_name.h"

// Turns the log's line ends into "\n". With "\r\n" as line end, "a\r\nb" gives "a\n" from the
// loop, which goes on at 3, and the tail "b" is added after it.
std::string LogText(const std::string &raw)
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

std::string FirstMalformedLine(const std::string &text)
{
	// The level is optional, the time is not, and at least one character must follow it: "info:
	// 12:34:56.789: x" passes.
	static const std::regex logLine(
		R"(^((info|warning|error): )?\d\d:\d\d:\d\d\.\d{3}: .+$)");
	std::istringstream lines(text);
	std::string line;
	while (std::getline(lines, line))
		if (!std::regex_match(line, logLine))
			return line.empty() ? "(an empty line)" : line;
	return std::string();
}

// Replaces the time of each line with "T", so that texts can be compared: "info: 12:00:00.001: a"
// becomes "info: T: a". All lines must carry the same time, as the lines of one message do;
// otherwise a description of the problem is returned in place of the text.
std::string NormaliseTimes(const std::string &text)
{
	static const std::regex timePrefix(R"(^\d\d:\d\d:\d\d\.\d\d\d: )");
	std::istringstream lines(text);
	std::string line, result, firstTime;
	while (std::getline(lines, line)) {
		std::string level;
		for (const char *prefix : {"info: ", "warning: ", "error: "})
			if (line.rfind(prefix, 0) == 0)
				level = prefix;
		line.erase(0, level.size());
		std::smatch match;
		if (!std::regex_search(line, match, timePrefix))
			return "malformed line: " + line;
		// The match includes the colon and blank after the time, so cutting by its size leaves
		// just the message.
		const std::string time = match.str(0);
		if (firstTime.empty())
			firstTime = time;
		else if (time != firstTime)
			return "time differs within a message";
		result += level + "T: " + line.substr(time.size()) + "\n";
	}
	return result;
}

std::set<std::string> RunLogNamesIn(const std::string &folder)
{
	std::set<std::string> names;
	std::error_code error;
	// With the error argument, a folder that cannot be opened gives an empty set instead of an
	// exception.
	for (const auto &entry :
	     std::filesystem::directory_iterator(std::filesystem::u8path(folder), error)) {
		const std::string name = entry.path().filename().u8string();
		if (IsRunLogName(name.c_str()))
			names.insert(name);
	}
	return names;
}

// Counts without overlap: "aa" is found twice in "aaaa", at 0 and 2. The needle must not be empty,
// as the search would then never move on.
int CountOccurrences(const std::string &text, const std::string &needle)
{
	int count = 0;
	for (size_t at = text.find(needle); at != std::string::npos;
	     at = text.find(needle, at + needle.size()))
		++count;
	return count;
}

std::vector<std::string> LinesStartingWith(const std::string &text,
					   const std::string &prefix)
{
	std::vector<std::string> lines;
	std::istringstream stream(text);
	for (std::string line; std::getline(stream, line);)
		if (line.compare(0, prefix.size(), prefix) == 0)
			lines.push_back(line);
	return lines;
}

// Drops what stands before the program's own mark, so "12:00:00.001: lumaro: x" gives "lumaro: x",
// and leaves out lines without it.
std::vector<std::string> OwnLines(const std::string &text)
{
	std::vector<std::string> lines;
	std::istringstream stream(text);
	for (std::string line; std::getline(stream, line);) {
		const size_t at = line.find("lumaro: ");
		if (at != std::string::npos)
			lines.push_back(line.substr(at));
	}
	return lines;
}

// Gives the real handler the va_list it expects, with the file as its only target; the overload
// below does the same for the error collector.
void LogThroughHandler(RunLogFile *file, int level, const char *format, ...)
{
	LogTarget target{file, nullptr};
	va_list args;
	va_start(args, format);
	WriteLogMessage(level, format, args, &target);
	va_end(args);
}

void LogThroughHandler(EngineErrors *errors, int level, const char *format, ...)
{
	LogTarget target{nullptr, errors};
	va_list args;
	va_start(args, format);
	WriteLogMessage(level, format, args, &target);
	va_end(args);
}
