// SPDX-License-Identifier: GPL-2.0-or-later
#include "config_path.h"

#include <cstdlib>
#include <string>
#include <util/bmem.h>
#if defined(_WIN32)
#include <shlobj.h>
#include <windows.h>
#endif

std::string ConfigPath(const char *name)
{
	if (!name)
		name = "";
#if defined(_WIN32)
	// The roaming application data folder, as the engine finds it, but
	// without the engine, so that a run whose engine cannot load still
	// has its log; joined with the system's own separator throughout, so
	// that a path a user reads has one kind.
	wchar_t folder[MAX_PATH];
	if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr,
				    SHGFP_TYPE_CURRENT, folder)))
		return std::string();
	const int size = WideCharToMultiByte(CP_UTF8, 0, folder, -1, nullptr,
					     0, nullptr, nullptr);
	if (size <= 1)
		return std::string();
	std::string directory(size_t(size - 1), '\0');
	WideCharToMultiByte(CP_UTF8, 0, folder, -1, &directory[0], size,
			    nullptr, nullptr);
	std::string path = directory + "\\" + name;
	for (char &c : path)
		if (c == '/')
			c = '\\';
	return path;
#else
	// The engine's resolver ends the whole process when $HOME is missing and
	// takes an empty or relative XDG_CONFIG_HOME as it stands, so on XDG
	// systems we follow the XDG rules ourselves: an empty or relative value
	// is ignored in favour of $HOME/.config.
	std::string directory;
	const char *xdg = std::getenv("XDG_CONFIG_HOME");
	const char *home = std::getenv("HOME");
	if (xdg && xdg[0] == '/')
		directory = xdg;
	else if (home && home[0] == '/')
		directory = std::string(home) + "/.config";
	else
		return std::string();
	// "/home/u/.config/" names the same folder as "/home/u/.config".
	while (directory.size() > 1 && directory.back() == '/')
		directory.pop_back();
	return *name ? directory + "/" + name : directory;
#endif
}

char *GetConfigPathAlloc(const char *name)
{
	const std::string path = ConfigPath(name);
	return path.empty() ? nullptr : bstrdup(path.c_str());
}

const char *ConfigDirectoryUnknownReason()
{
#if defined(_WIN32)
	return "the user's application data folder cannot be determined";
#else
	return "no configuration directory: neither XDG_CONFIG_HOME nor HOME "
	       "is an absolute path";
#endif
}
