// SPDX-License-Identifier: GPL-2.0-or-later
// A display server's socket, and the process that listens on it: the server itself.
#pragma once

#include <string>
#include <sys/types.h>

#include "lumaro_process.h"

// The process that listens on a Unix socket; -1 when none does.
pid_t ServerOf(const std::string &socketPath);

// The socket of the X server of a display name (":N").
std::string XSocketOf(const std::string &displayName);

// What an X server killed on display `displayName` left behind (its lock
// and socket), removed only while the lock still names it: once it is gone,
// another server may have taken the number, and its files are not ours.
void RemoveLeftXFiles(const std::string &displayName, pid_t ended);

// The socket of the Wayland compositor a client environment names.
std::string WaylandSocketOf(const EnvChanges &client);
