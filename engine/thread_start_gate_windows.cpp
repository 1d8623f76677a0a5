// SPDX-License-Identifier: GPL-2.0-or-later
// On Windows the engine starts its threads through its own pthreads library
// (w32-pthreads.dll), bound to it by import: a program cannot put itself in
// front of it as it can of the C library's pthread_create. The gate holds
// nothing there.
#include "thread_start_gate.h"

ThreadStartGate::ThreadStartGate() = default;

ThreadStartGate::~ThreadStartGate() = default;
