// SPDX-License-Identifier: GPL-2.0-or-later
// A fault (a crash) on any thread of the run: one line where a user looks,
// naming the engine module that was loading when it was one, the exit line
// after it, exit code 1. Everything here runs in signal context.
#pragma once

#include "platform.h"

// What OnFaults calls on a fault. A module is blamed only for a fault
// of its own (FaultIsTheLoadingModules). A crash while a display server's
// connection has hung up is said as the lost connection it is. A fault in a
// sanitizer's build elsewhere than in an engine module's loading is left to
// the sanitizer, whose report says more: it returns. Otherwise it ends the
// process.
void EndOnFault(const Fault &fault);
