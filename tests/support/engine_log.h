// SPDX-License-Identifier: GPL-2.0-or-later
// What the engine logs while the capture lives, from any thread: each
// message as "<level> <text>\n". The handler in place before comes back
// when the capture ends.
#pragma once

#include <cstdarg>
#include <mutex>
#include <string>
#include <util/base.h>

class EngineLogCapture {
public:
	EngineLogCapture();
	~EngineLogCapture();
	EngineLogCapture(const EngineLogCapture &) = delete;
	EngineLogCapture &operator=(const EngineLogCapture &) = delete;

	// What was logged since the capture began or since the last Take.
	std::string Take();
	// Only the texts, one per line, without the levels.
	std::string TakeTexts();

private:
	static void Capture(int level, const char *format, va_list args,
			    void *param);

	log_handler_t previousHandler = nullptr;
	void *previousParam = nullptr;
	std::mutex mutex;
	std::string levels; // guarded by mutex
	std::string texts;  // guarded by mutex
};
