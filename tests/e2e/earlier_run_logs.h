// SPDX-License-Identifier: GPL-2.0-or-later
// Finished logs of earlier runs, made in a log folder before a run starts.
#pragma once

#include <ctime>
#include <string>
#include <vector>

// Earlier runs' finished logs, named for the given times in the given zone
// and last written then: count of them, a minute apart, the newest at newest.
// Newest first.
std::vector<std::string> AddEarlierLogs(const std::string &folder,
					const char *zone, time_t newest,
					int count);
