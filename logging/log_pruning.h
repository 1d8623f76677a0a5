// SPDX-License-Identifier: GPL-2.0-or-later
// Keeps the log folder from growing: the oldest finished run logs of this user
// go once there are more than maxLogFiles.
#pragma once

#include <cstdint>

// How many run logs the folder keeps; 0 until set.
extern uint32_t maxLogFiles;

void SetMaxLogFiles(uint32_t count);

// Deletes the oldest run logs in folder (relative to the configuration
// directory) until it holds no more than maxLogFiles. Only regular files with
// run log names that belong to this user count; a log that a run still
// writes (this run's own included) is never deleted, nor the log that was
// written last before this run's own (ownLog, a name in folder; null for
// none): names tell the local time of their run's zone, so a run further west
// may have the oldest name and the newest log.
void PruneOldestLog(const char *folder, const char *ownLog = nullptr);
