// SPDX-License-Identifier: GPL-2.0-or-later
// A termination request ends the run within a few seconds even where the
// orderly end cannot go on: Qt waits for a display server that has stopped
// answering, and nothing of its own would ever end that wait.
#pragma once

// From the first termination request on, the run has `seconds` to end in
// order; after that it ends at once with exit code 0, its log saying why.
// Starts a thread of its own, which waits; false when none can be made.
// Needs WatchTerminationRequests first.
bool LimitTheOrderlyStop(int seconds);

// From now on the process has `seconds` to end; after that it ends at once
// with exit code `code`. For the end of main: an exit handler of a library
// may wait for a thread of its own that never wakes. False when no thread
// can be made (the exit then goes on unwatched).
bool LimitTheExit(int seconds, int code);
