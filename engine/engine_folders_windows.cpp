// SPDX-License-Identifier: GPL-2.0-or-later
// lumaro's Windows folder keeps the engine's build beside lumaro.exe, where
// the engine does not look on its own: the folders are given, found from the
// program's own path, so that the folder runs wherever it was unpacked.
#include "engine_start.h"

#include <windows.h>

#include <string>

namespace {

// The folder that holds lumaro.exe, in UTF-8 with forward slashes: the
// engine finds an effect's includes only through the last '/' of its path.
std::string ProgramFolder()
{
	std::wstring path(MAX_PATH, L'\0');
	for (;;) {
		const DWORD length = GetModuleFileNameW(
			nullptr, &path[0], DWORD(path.size()));
		if (length == 0)
			return std::string();
		if (length < path.size()) {
			path.resize(length);
			break;
		}
		path.resize(path.size() * 2);
	}
	path.resize(path.find_last_of(L"\\/") + 1);
	const int size = WideCharToMultiByte(CP_UTF8, 0, path.c_str(),
					     int(path.size()), nullptr, 0,
					     nullptr, nullptr);
	std::string folder(size_t(size), '\0');
	WideCharToMultiByte(CP_UTF8, 0, path.c_str(), int(path.size()),
			    &folder[0], size, nullptr, nullptr);
	for (char &c : folder)
		if (c == '\\')
			c = '/';
	return folder;
}

} // namespace

EngineFolders InstalledEngineFolders()
{
	EngineFolders folders;
	const std::string program = ProgramFolder();
	if (program.empty())
		return folders;
	folders.data = program + "data/effects/";
	folders.dataShown = folders.data;
	for (char &c : folders.dataShown)
		if (c == '/')
			c = '\\';
	folders.repair = "lumaro's folder is damaged; unpack lumaro's zip again";
	folders.modules.emplace_back(program + "obs-plugins",
				     program + "data/obs-plugins/%module%");
	return folders;
}
