// SPDX-License-Identifier: GPL-2.0-or-later
#include "config_path.h"

#include <cstdlib>
#include <string>
#include <util/bmem.h>
#include <util/platform.h>

// The absolute path of name, or empty when there is none to give.
static std::string ResolveConfigPath(const char *name)
{
	if (!name)
		name = "";
#if defined(_WIN32) || defined(__APPLE__)
	char *path = os_get_config_path_ptr(name);
	std::string resolved = path ? path : "";
	bfree(path);
	return resolved;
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
	const std::string path = ResolveConfigPath(name);
	return path.empty() ? nullptr : bstrdup(path.c_str());
}

const char *ConfigDirectoryUnknownReason()
{
#if defined(_WIN32) || defined(__APPLE__)
	return "the user's application data folder cannot be determined";
#else
	return "no configuration directory: neither XDG_CONFIG_HOME nor HOME "
	       "is an absolute path";
#endif
}
