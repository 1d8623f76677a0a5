// SPDX-License-Identifier: GPL-2.0-or-later
// lumaro's command line: --help and --version of its own, Qt's options
// passed on to Qt, anything else refused.
#pragma once

#include <optional>

// Handles what the command line asks before anything else happens: prints
// the help or the version to standard output (exit code 0), or names an
// unknown option or argument on standard error (exit code 2). Returns the
// exit code when lumaro is to end now, nothing when it is to run. Opens no
// display, file or engine.
std::optional<int> HandleCommandLine(int argc, char **argv);
