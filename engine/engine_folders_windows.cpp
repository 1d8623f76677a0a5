// SPDX-License-Identifier: GPL-2.0-or-later
// lumaro's Windows folder keeps the engine's build beside lumaro.exe, where
// the engine does not look on its own: the folders are given, found from the
// program's own path, so that the folder runs wherever it was unpacked.
#include "engine_start.h"

#include <string>

#include "platform.h"

EngineFolders InstalledEngineFolders()
{
	EngineFolders folders;
	// With forward slashes: the engine finds an effect's includes only
	// through the last '/' of its path.
	const std::string shown = ProgramFolder();
	if (shown.empty())
		return folders;
	std::string program = shown;
	for (char &c : program)
		if (c == '\\')
			c = '/';
	folders.data = program + "data/effects/";
	folders.dataShown = shown + "data\\effects\\";
	folders.repair = "lumaro's folder is damaged; unpack lumaro's zip again";
	folders.modules.emplace_back(program + "obs-plugins",
				     program + "data/obs-plugins/%module%");
	return folders;
}
