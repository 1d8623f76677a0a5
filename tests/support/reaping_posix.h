// SPDX-License-Identifier: GPL-2.0-or-later
// The end of a child that a test forked itself, bounded.
#pragma once

#include <sys/types.h>

// Waits up to seconds for child and returns its wait status; a child that
// has not ended by then is killed (SIGKILL), and the test fails saying
// what it waited for.
int ReapChild(pid_t child, double seconds, const char *what);
