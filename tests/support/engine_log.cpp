// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine_log.h"

#include <cstdio>

EngineLogCapture::EngineLogCapture()
{
	// The handler in place is saved before it is replaced. Nested captures must therefore end in
	// reverse order.
	base_get_log_handler(&previousHandler, &previousParam);
	base_set_log_handler(Capture, this);
}

EngineLogCapture::~EngineLogCapture()
{
	base_set_log_handler(previousHandler, previousParam);
}

void EngineLogCapture::Capture(int level, const char *format, va_list args,
			       void *param)
{
	// Each call formats into its own buffer before taking the lock; a message over 8191 bytes is
	// cut.
	char text[8192];
	vsnprintf(text, sizeof(text), format, args);
	auto *capture = static_cast<EngineLogCapture *>(param);
	std::lock_guard<std::mutex> lock(capture->mutex);
	capture->levels += std::to_string(level) + " " + text + "\n";
	capture->texts += std::string(text) + "\n";
}

std::string EngineLogCapture::Take()
{
	std::lock_guard<std::mutex> lock(mutex);
	// Both forms are emptied together, so a message taken in one form does not turn up later in
	// the other.
	texts.clear();
	std::string taken;
	taken.swap(levels);
	return taken;
}

std::string EngineLogCapture::TakeTexts()
{
	std::lock_guard<std::mutex> lock(mutex);
	levels.clear();
	std::string taken;
	taken.swap(texts);
	return taken;
}
