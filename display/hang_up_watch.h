// SPDX-License-Identifier: GPL-2.0-or-later
// The display server hanging up, seen the moment it happens: Qt notices it
// only on its GUI thread, while an engine thread can meet the dead connection
// first and crash (the engine's X11 hotkey thread reads replies that never
// come, every 25 ms).
#pragma once

#include "display_session.h"

// Calls onLost, which ends the run, when the peer of the connection on fd
// hangs up: a thread of its own waits for that, and a crash on a connection
// that has hung up waits for that thread instead of killing the process. Any
// other crash goes on as before. Call once; later calls do nothing.
void EndOnHangUp(int fd, LostDisplayHandler onLost);
