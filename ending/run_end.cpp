// SPDX-License-Identifier: GPL-2.0-or-later
#include "run_end.h"

#include <atomic>
#include <cstdlib>
#include <util/base.h>

#include "last_words.h"
#include "log_handler.h"
#include "platform.h"

namespace {

// What has happened to the run's end, each bit set once. Lock-free: read and
// set in signal context too.
enum : unsigned {
	kFailureSaid = 1,  // ReportFailure told the first cause
	kExitLogged = 2,   // the exit line is written; the log has ended
	kEndingAtOnce = 4, // a path that ends the process has the word
};
std::atomic<unsigned> endState{0};
static_assert(std::atomic<unsigned>::is_always_lock_free,
	      "read in signal context");

bool Has(unsigned what)
{
	return (endState.load() & what) != 0;
}

// Sets what; true for the caller that set it first.
bool Claim(unsigned what)
{
	return (endState.fetch_or(what) & what) == 0;
}

// How long a path that finds the end claimed waits for its claimer to end
// the process, before ending it itself.
constexpr int kClaimerPatienceMs = 3000;

// Gives the path that claimed the end its time to end the process: returns
// only when it has not. Safe in signal context.
void WaitForTheClaimer()
{
	for (int waited = 0; waited < kClaimerPatienceMs; waited += 50)
		PauseInSignalContext(50);
}

} // namespace

void ReportFailure(const std::string &what)
{
	if (Has(kEndingAtOnce))
		return;
	Claim(kFailureSaid);
	// Error level: the engine's log handler writes it to standard error and
	// to the run log.
	blog(LOG_ERROR, "lumaro: %s", what.c_str());
}

bool FailureReported()
{
	return Has(kFailureSaid);
}

bool ExitLogged()
{
	return Has(kExitLogged);
}

void LogExit(int code)
{
	if (!Claim(kExitLogged))
		return;
	// A log without this line tells of a crash. It stays the file's last:
	// other threads may log on while the process ends.
	LogLastMessage(LOG_INFO, "lumaro: exiting with code %d", code);
}

void EndAtOnce(const char *what, int code)
{
	if (!Claim(kEndingAtOnce)) {
		WaitForTheClaimer();
		// The claimer waits on something that never comes: its words
		// may never be written, these are, without a lock.
		if (what)
			WriteLastWords("error: ", (std::string("lumaro: ") + what).c_str());
		std::_Exit(code);
	}
	if (what && !FailureReported())
		blog(LOG_ERROR, "lumaro: %s", what);
	LogExit(code);
	std::_Exit(code);
}

void EndWithoutTheEngine(const std::string &why, const std::string &logPath)
{
	// Claimed first: a stop's deadline meanwhile must not speak through the
	// engine; it ends the process by last words instead.
	Claim(kEndingAtOnce);
	Claim(kFailureSaid);
	const std::string what = "the engine cannot be loaded: " + why;
	WriteLastWords("error: ", ("lumaro: " + what).c_str());
	ShowSystemMessageBox(
		"lumaro", "lumaro cannot start: " + what +
				  (logPath.empty() ? std::string()
						   : "\n\nThe run log is " +
							     logPath + "."));
	Claim(kExitLogged);
	WriteLastWords("info: ", "lumaro: exiting with code 1");
	std::_Exit(1);
}

void EndOnLostDisplay(const char *reason)
{
	EndAtOnce(reason, 1);
}

// ---- Signal context: async-signal-safe calls only below this line. ----

void TakeTheEndInSignalContext()
{
	if (!Claim(kEndingAtOnce))
		WaitForTheClaimer();
}

void EndInSignalContext(const char *error)
{
	if (error)
		WriteLastWords("error: ", error);
	WriteLastWords("info: ", "lumaro: exiting with code 1");
	std::_Exit(1);
}
