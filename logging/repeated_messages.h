// SPDX-License-Identifier: GPL-2.0-or-later
// Keeps a message that comes again and again (an engine thread failing each
// frame) from filling the run log: after kFreeRepeats repeats in a row the
// same message is counted instead of written, and the count is said once
// another message comes, every kRepeatSummarySeconds while it goes on, and
// before the log's last line. Standard error still gets every message.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

constexpr int kFreeRepeats = 10;
constexpr int64_t kRepeatSummarySeconds = 10;

class RepeatedMessages {
public:
	struct Verdict {
		bool write = true;       // write the message
		uint64_t summarised = 0; // first say that the message before
					 // came this many more times (0: no)
	};

	// A message of level and text at nowMilliseconds (a steady clock). Any
	// thread.
	Verdict See(int level, const char *text, int64_t nowMilliseconds);

	// How many repeats have not been said yet; forgets them. Any thread.
	uint64_t TakeUnsaid();

private:
	std::mutex mutex;
	int lastLevel = -1;          // guarded by mutex
	std::string lastText;        // guarded by mutex
	uint64_t repeats = 0;        // guarded by mutex: in a row, all told
	uint64_t unsaid = 0;         // guarded by mutex
	int64_t lastSummary = 0;     // guarded by mutex
};

// The line that says it: "lumaro: the message before came N more times".
std::string RepeatSummary(uint64_t count);
