// SPDX-License-Identifier: GPL-2.0-or-later
// The display server hanging up, seen the moment it happens: Qt notices it
// only on its GUI thread (and only once it has started), while an engine
// thread can meet the dead connection first and crash (the engine's X11
// hotkey thread reads replies that never come, every 25 ms).
#pragma once

#include "display_session.h"

// Calls onLost, which ends the run, when the peer of the connection on fd
// hangs up: a thread of its own waits for that, and a crash on any thread
// while a watched connection has hung up waits for that thread instead of
// killing the process. Any other crash goes on as before. Up to four
// connections; each call adds one.
void EndOnHangUp(int fd, LostDisplayHandler onLost);

// True when a watched connection has hung up, or does so within
// waitMilliseconds.
bool WatchedConnectionHungUp(int waitMilliseconds);
