// SPDX-License-Identifier: GPL-2.0-or-later
// Captures what this process sends to the debugger output: standard error on
// POSIX, the system's debug-output channel on Windows.
#pragma once

#ifdef _WIN32
#include <memory>
#include <string>

#include "debug_channel_listener.h"

class DebuggerOutputCapture {
public:
	DebuggerOutputCapture() : listener(std::make_unique<DebugChannelListener>())
	{
	}
	// Ends the capture and returns what was sent, the messages one after
	// another.
	std::string Finish()
	{
		if (!listener)
			return std::string();
		std::string text = listener->Listening()
					   ? std::string()
					   : "(the debug channel is taken)";
		for (const std::string &message : listener->Messages())
			text += message;
		listener.reset();
		return text;
	}

private:
	std::unique_ptr<DebugChannelListener> listener;
};
#else
#include "standard_error.h"

using DebuggerOutputCapture = ScopedStandardError;
#endif
