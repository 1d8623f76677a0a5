// SPDX-License-Identifier: GPL-2.0-or-later
// A listener on Windows' debug-output channel, as a debug viewer is one: the
// shared buffer DBWIN_BUFFER and the events DBWIN_BUFFER_READY and
// DBWIN_DATA_READY through which OutputDebugString hands each message to the
// one listener of the session when no debugger takes it. Keeps the messages
// of this process, one entry per message as the channel carried it.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DebugChannelListener {
public:
	// stalled: takes no message until Resume, as a viewer that has stopped
	// reading.
	explicit DebugChannelListener(bool stalled = false);
	~DebugChannelListener();
	DebugChannelListener(const DebugChannelListener &) = delete;
	DebugChannelListener &operator=(const DebugChannelListener &) = delete;

	// False when the channel could not be taken (another listener holds it).
	bool Listening() const { return view != nullptr; }
	// Starts reading; returns once the listener is ready for a message.
	void Resume();
	// Waits until every message this process sent before the call has
	// arrived, and returns all that have arrived.
	std::vector<std::string> Messages();

private:
	void Listen();

	HANDLE bufferReady = nullptr;
	HANDLE dataReady = nullptr;
	HANDLE buffer = nullptr;
	const char *view = nullptr;
	HANDLE resume = nullptr;
	HANDLE stop = nullptr;
	HANDLE reading = nullptr;
	HANDLE markerSeen = nullptr;
	std::string marker;
	std::mutex mutex;
	std::vector<std::string> messages; // guarded by mutex
	std::thread thread;
};
#endif
