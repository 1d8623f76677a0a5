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

} // namespace

void EndOnFault(const Fault &fault)
{
	// The server's connections hang up one by one as it goes: a moment
	// tells whether this crash met a dead one.
	const bool displayLost = WatchedConnectionHungUp(500);
	if (kSanitizerReports && !FaultIsTheLoadingModules(fault) && !displayLost)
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
	AppendToLastWords(text, length, "lumaro: ");
	if (!SayCrashWhileLoading(fault, text, length)) {
		AppendToLastWords(text, length, "the run ended on a fault (");
		AppendToLastWords(text, length, fault.name);
		AppendToLastWords(text, length,
				  ") in lumaro or a library it uses");
	}
	WriteLastWords("error: ", text);
	WriteLastWords("info: ", "lumaro: exiting with code 1");
	std::_Exit(1);
}
