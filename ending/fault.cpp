// SPDX-License-Identifier: GPL-2.0-or-later
#include "fault.h"

#include <cstddef>
#include <cstdlib>
#include <unistd.h>

#include "display_session.h"
#include "failure.h"
#include "lost_display.h"
#include "last_words.h"
#include "module_loading.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerReports = true;
#else
constexpr bool kSanitizerReports = false;
#endif

// Appends the parts to text, as far as it goes: no allocation here.
void Join(char (&text)[512], size_t &length, const char *part)
{
	for (; *part && length + 1 < sizeof(text); ++part)
		text[length++] = *part;
	text[length] = '\0';
}

} // namespace

void EndOnFault(const char *signalName)
{
	// The server's connections hang up one by one as it goes: a moment
	// tells whether this crash met a dead one.
	const bool displayLost = WatchedConnectionHungUp(500);
	const char *module = ModuleBeingLoaded();
	if (kSanitizerReports && !*module && !displayLost)
		return;
	// A second fault, or the lost display's watch, on another thread: the
	// first to claim the end says why and ends the process.
	if (!ClaimTheEnd()) {
		for (;;)
			pause();
	}
	char text[512] = "";
	size_t length = 0;
	Join(text, length, "lumaro: ");
	if (displayLost) {
		Join(text, length, kLostDisplayConnection);
	} else if (*module) {
		Join(text, length, "the engine module '");
		Join(text, length, module);
		Join(text, length, "' crashed while loading (");
		Join(text, length, signalName);
		Join(text, length, "); the next start leaves it out");
	} else {
		Join(text, length, "the run ended on a fault (");
		Join(text, length, signalName);
		Join(text, length, ") in lumaro or a library it uses");
	}
	WriteLastWords("error: ", text);
	WriteLastWords("info: ", "lumaro: exiting with code 1");
	std::_Exit(1);
}
