// SPDX-License-Identifier: GPL-2.0-or-later
#include "fault.h"

#include <cstddef>
#include <cstdlib>
#include <unistd.h>

#include "display_session.h"
#include "last_words.h"
#include "lost_display.h"
#include "module_guard.h"
#include "run_end.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerReports = true;
#else
constexpr bool kSanitizerReports = false;
#endif

} // namespace

// Runs in signal context, as the fault handler: async-signal-safe calls only.
void EndOnFault(const Fault &fault)
{
	// The server's connections hang up one by one as it goes: a moment
	// tells whether this crash met a dead one.
	const bool displayLost = WatchedConnectionHungUp(500);
	if (kSanitizerReports && !FaultIsTheLoadingModules(fault) && !displayLost)
		return;
	TakeTheEndInSignalContext();
	char text[kFaultLineBytes] = "";
	size_t length = 0;
	if (displayLost) {
		// A crash on a dead connection ends as the display's loss does,
		// with the same line; no module is blamed for it, and a failure
		// said before told the first cause.
		if (FailureReported())
			EndInSignalContext(nullptr);
		AppendToLastWords(text, length, "lumaro: ");
		AppendToLastWords(text, length, kLostConnectionMessage);
	} else {
		SayFault(fault, text, length);
	}
	EndInSignalContext(text);
}
