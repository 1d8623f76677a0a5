// SPDX-License-Identifier: GPL-2.0-or-later
// Makes this process, and every program it starts from then on, see the
// system without one Debian package's files: the way to try lumaro on a
// machine that has the engine's runtime packages but not libobs-dev.
#pragma once

#include <string>
#include <vector>

// Every file (not folder) that dpkg lists for the package; empty when the
// package is not installed. *error tells when dpkg itself cannot be asked.
std::vector<std::string> FilesOfPackage(const std::string &package,
					std::string *error);

enum class HideResult { Hidden, Unsupported, Failed };

// Hides the files (all under /usr) in a private mount namespace of this
// process: an overlay on /usr whose top layer holds a whiteout for each.
// Call it before any thread starts. Unsupported when the kernel or our
// privileges allow no mount namespace or overlay; *reason says which.
// The layer lives in layerFolder, which must stay until the process ends.
HideResult HideFiles(const std::vector<std::string> &files,
		     const std::string &layerFolder, std::string *reason);
