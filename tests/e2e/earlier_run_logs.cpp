// SPDX-License-Identifier: GPL-2.0-or-later
#include "earlier_run_logs.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>

#include "log_name.h"

// Switches the whole process to the given zone while the files are named and made, then restores
// the caller's; folder must end in a slash.
std::vector<std::string> AddEarlierLogs(const std::string &folder,
					const char *zone, time_t newest,
					int count)
{
	const char *saved = getenv("TZ");
	// Copied, as setenv may invalidate getenv's pointer.
	const std::string savedZone = saved ? saved : "";
	setenv("TZ", zone, 1);
	tzset();
	std::vector<std::string> names;
	for (int i = 0; i < count; ++i) {
		names.push_back(MakeTimestampFileName("txt", newest - 60 * i));
		const std::string path = folder + names.back();
		// This temporary stream closes here, so no later flush overwrites the time set below.
		std::ofstream(path) << "an earlier run\n";
		// Last written when its run was.
		const timespec written[2] = {{newest - 60 * i, 0},
					     {newest - 60 * i, 0}};
		utimensat(AT_FDCWD, path.c_str(), written, 0);
	}
	// Only tested for null: tells unset from empty.
	if (saved)
		setenv("TZ", savedZone.c_str(), 1);
	else
		unsetenv("TZ");
	tzset();
	return names; // newest first
}
