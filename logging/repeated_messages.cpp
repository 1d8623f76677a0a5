// SPDX-License-Identifier: GPL-2.0-or-later
#include "repeated_messages.h"

// Compares each message with the last one under a mutex, withholding long repeats and handing
// their count out once, through a verdict or TakeUnsaid.
RepeatedMessages::Verdict RepeatedMessages::See(int level, const char *text,
						int64_t nowMilliseconds)
{
	std::lock_guard<std::mutex> lock(mutex);
	Verdict verdict;
	if (level != lastLevel || lastText != text) {
		verdict.summarised = unsaid;
		lastLevel = level;
		lastText = text;
		repeats = 0;
		unsaid = 0;
		return verdict;
	}
	// The first copy and repeats 1 to 10 are written, so the twelfth in a row is the first
	// withheld.
	if (++repeats <= uint64_t(kFreeRepeats))
		return verdict;
	verdict.write = false;
	++unsaid;
	if (repeats == uint64_t(kFreeRepeats) + 1)
		lastSummary = nowMilliseconds;
	else if (nowMilliseconds - lastSummary >= kRepeatSummarySeconds * 1000) {
		verdict.summarised = unsaid;
		unsaid = 0;
		lastSummary = nowMilliseconds;
	}
	return verdict;
}

uint64_t RepeatedMessages::TakeUnsaid()
{
	std::lock_guard<std::mutex> lock(mutex);
	const uint64_t count = unsaid;
	// Only the count restarts: repeats stays, so further copies remain withheld.
	unsaid = 0;
	return count;
}

std::string RepeatSummary(uint64_t count)
{
	return "lumaro: the message before came " + std::to_string(count) +
	       " more times";
}
