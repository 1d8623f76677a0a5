// SPDX-License-Identifier: GPL-2.0-or-later
// Debian's engine finds its effects and modules where it was installed.
#include "engine_start.h"

EngineFolders InstalledEngineFolders()
{
	EngineFolders folders;
	folders.repair = "the engine's files are damaged; reinstall Debian's "
			 "libobs package";
	return folders;
}
