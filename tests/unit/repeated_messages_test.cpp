// SPDX-License-Identifier: GPL-2.0-or-later
// A message that comes again and again: the first repeats written, the rest
// counted, the count said when another message comes, every ten seconds
// while it goes on, and before the log's last line.
#include <gtest/gtest.h>

#include <string>
#include <util/base.h>
#include <vector>

#include "repeated_messages.h"

namespace {

struct Seen {
	int level;
	const char *text;
	int64_t at; // milliseconds
	bool written;
	uint64_t summarised;
};

struct RepeatCase {
	const char *description;
	std::vector<Seen> messages;
	uint64_t unsaidAtTheEnd;
};

class Repeats : public ::testing::TestWithParam<RepeatCase> {
};

TEST_P(Repeats, AreCountedPastTheFreeOnes)
{
	RepeatedMessages repeats;
	int index = 0;
	for (const Seen &seen : GetParam().messages) {
		const RepeatedMessages::Verdict verdict =
			repeats.See(seen.level, seen.text, seen.at);
		EXPECT_EQ(verdict.write, seen.written) << "message " << index;
		EXPECT_EQ(verdict.summarised, seen.summarised)
			<< "message " << index;
		++index;
	}
	EXPECT_EQ(repeats.TakeUnsaid(), GetParam().unsaidAtTheEnd);
	EXPECT_EQ(repeats.TakeUnsaid(), 0u);
}

// The same message count times from at on, a millisecond apart, as written
// and said while it goes on in that span.
std::vector<Seen> Same(const char *text, int count, int64_t at = 0,
		       int level = LOG_ERROR)
{
	std::vector<Seen> seen;
	for (int i = 0; i < count; ++i)
		seen.push_back({level, text, at + i, i <= kFreeRepeats, 0});
	return seen;
}

std::vector<Seen> Then(std::vector<Seen> first, const std::vector<Seen> &next)
{
	first.insert(first.end(), next.begin(), next.end());
	return first;
}

INSTANTIATE_TEST_SUITE_P(
	Sequences, Repeats,
	::testing::Values(
		RepeatCase{"different messages all written",
			   {{LOG_INFO, "a", 0, true, 0},
			    {LOG_INFO, "b", 1, true, 0},
			    {LOG_INFO, "a", 2, true, 0}},
			   0},
		RepeatCase{"the free repeats written", Same("x", 11), 0},
		RepeatCase{"one past them counted", Same("x", 12), 1},
		RepeatCase{"the count said when another message comes",
			   Then(Same("x", 30), {{LOG_INFO, "y", 40, true, 19}}), 0},
		RepeatCase{"the same text at another level is another message",
			   Then(Same("x", 12),
				{{LOG_WARNING, "x", 40, true, 1}}),
			   0},
		RepeatCase{"said every ten seconds while it goes on",
			   Then(Same("x", 12),
				{{LOG_ERROR, "x", 10011, false, 2},
				 {LOG_ERROR, "x", 10020, false, 0},
				 {LOG_ERROR, "x", 20011, false, 2}}),
			   0}),
	[](const ::testing::TestParamInfo<RepeatCase> &info) {
		std::string name = info.param.description;
		for (char &c : name)
			if (!isalnum(static_cast<unsigned char>(c)))
				c = '_';
		return name;
	});

} // namespace
