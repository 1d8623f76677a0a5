// SPDX-License-Identifier: GPL-2.0-or-later
// The engine's audio output starts its thread before it stores the output
// that thread reads first (libobs 29 and 30 alike): a main thread that the
// system sets aside between the two for longer than one audio tick, as on a
// loaded machine, lets the audio thread read nothing and crash. While a gate
// is held, the threads its holder starts wait for it to open before they run.
#pragma once

class ThreadStartGate {
public:
	ThreadStartGate();
	// Opens the gate: the threads held at it run.
	~ThreadStartGate();
	ThreadStartGate(const ThreadStartGate &) = delete;
	ThreadStartGate &operator=(const ThreadStartGate &) = delete;
};
