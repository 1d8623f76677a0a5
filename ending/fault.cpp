// SPDX-License-Identifier: GPL-2.0-or-later
#include "fault.h"

#include <cstddef>
#include <cstdlib>
#include <unistd.h>

#include "display_session.h"
#include "failure.h"
#include "lost_display.h"
#include "last_words.h"
#include "module_guard.h"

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
	// A crash on a dead connection ends as the display's loss does, with
	// the same line wherever it is seen; no module is blamed for it.
	if (displayLost)
		EndOnLostDisplay(kLostDisplayConnection);
	// A second fault, or the lost display's watch, on another thread: the
	// first to claim the end says why and ends the process.
	if (!ClaimTheEnd()) {
		for (;;)
			pause();
	}
	char text[512] = "";
	size_t length = 0;
	Join(text, length, "lumaro: ");
	if (*module) {
		// The record comes first: the line says what it did.
		const bool leftOut = RecordCrashWhileLoading();
		Join(text, length, "the engine module '");
		Join(text, length, module);
		Join(text, length, "' crashed while loading (");
		Join(text, length, signalName);
		Join(text, length,
		     leftOut ? "); the next start leaves it out"
			     : "); the next start cannot leave it out (its "
			       "list of left-out modules cannot be written)");
	} else {
		Join(text, length, "the run ended on a fault (");
		Join(text, length, signalName);
		Join(text, length, ") in lumaro or a library it uses");
	}
	WriteLastWords("error: ", text);
	WriteLastWords("info: ", "lumaro: exiting with code 1");
	std::_Exit(1);
}
