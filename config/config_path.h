// SPDX-License-Identifier: GPL-2.0-or-later
// Paths under the user's configuration directory. Relative names use forward
// slashes; a folder's name ends in "/" so a file name appends directly.
#pragma once

#include <string>

// The absolute UTF-8 path of name, allocated for the caller, who frees it with
// bfree; null when the directory cannot be determined. Allocated, so that no
// home folder is too long for it.
char *GetConfigPathAlloc(const char *name);

// The same as a string, empty when there is none; needs no engine.
std::string ConfigPath(const char *name);

// Why no configuration directory can be determined here, as a sentence.
const char *ConfigDirectoryUnknownReason();
