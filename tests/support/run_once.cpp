// SPDX-License-Identifier: GPL-2.0-or-later
#include "run_once.h"

#include <csignal>
#include <dirent.h>
#include <sstream>
#include <cstdio>

RunResult RunLumaroOnce(const EnvChanges &env, const std::string &outputPath,
			const std::string &workingDirectory)
{
	RunResult result;
	Display *display = ConnectToXServer();
	if (!display)
		fprintf(stderr, "cannot open the X display\n");
	LumaroRun run =
		StartLumaro(LUMARO_PROGRAM, env, outputPath, workingDirectory);
	// Without a display the program has still been started; window is then 0 and the run is ended
	// by SIGTERM instead of a close request.
	Window window =
		display ? WaitForTopLevelWindow(display, run.pid, 60) : 0;
	result.windowShown = window != 0;
	if (window)
		SendCloseRequest(display, window);
	else
		kill(run.pid, SIGTERM);
	result.exitCode = WaitForExit(run, 60);
	result.output = ReadWholeFile(outputPath);
	if (display)
		XCloseDisplay(display);
	return result;
}

int CountOccurrences(const std::string &text, const std::string &needle)
{
	int count = 0;
	// The search resumes after each match, so matches do not overlap: "aa" occurs once in "aaa".
	// needle must not be empty, or the position would never advance.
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
	// A last line without a line end counts too. A line shorter than prefix compares unequal, so
	// it needs no length check.
	for (std::string line; std::getline(stream, line);)
		if (line.compare(0, prefix.size(), prefix) == 0)
			lines.push_back(line);
	return lines;
}

std::string RunLogs(const std::string &home)
{
	const std::string folder = home + "/.config/zandor/lumaro_logs";
	DIR *dir = opendir(folder.c_str());
	if (!dir)
		return std::string();
	std::string text;
	// Skips ".", ".." and hidden files. readdir promises no order, so the logs may be joined in
	// any sequence.
	while (dirent *entry = readdir(dir))
		if (entry->d_name[0] != '.')
			text += ReadWholeFile(folder + "/" + entry->d_name);
	closedir(dir);
	return text;
}
