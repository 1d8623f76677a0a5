// SPDX-License-Identifier: GPL-2.0-or-later
// A service profile of an odd kind (here a fifo nobody writes, which a plain
// open would wait on for good, and profiles broken inside a secret): one line
// says what became of it, quoting nothing of it, the run goes on, and the
// profile stays byte for byte as it was. (The whole table of kinds runs
// in-process.)
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "hostile.h"
#include "log_text.h"

namespace {

enum class ProfileKind { Text, Fifo, Folder, LinkTo, LinkLoop, ParentIsFile };

struct ProfileCase {
	const char *description;
	ProfileKind kind;
	std::string content; // the text, or where a link points
	const char *logged;  // the start of what the line says after the path
};

class OddProfiles : public Hostile,
		    public ::testing::WithParamInterface<ProfileCase> {
};

TEST_P(OddProfiles, OneLineSaysWhatBecameOfItAndItStaysAsItWas)
{
	const ProfileCase &c = GetParam();
	std::string profile = basic + "service.json";
	switch (c.kind) {
	case ProfileKind::Text:
		std::ofstream(profile, std::ios::binary) << c.content;
		break;
	case ProfileKind::Fifo:
		ASSERT_EQ(mkfifo(profile.c_str(), 0644), 0);
		break;
	case ProfileKind::Folder:
		ASSERT_EQ(mkdir(profile.c_str(), 0755), 0);
		break;
	case ProfileKind::LinkTo:
		ASSERT_EQ(symlink(c.content.c_str(), profile.c_str()), 0);
		break;
	case ProfileKind::LinkLoop:
		ASSERT_EQ(symlink(profile.c_str(), profile.c_str()), 0);
		break;
	case ProfileKind::ParentIsFile:
		RemoveTree(basic);
		std::ofstream(config + "/zandor/basic") << "a file";
		profile = config + "/zandor/basic/service.json";
		break;
	}
	const FileState before = StateOf(profile);

	const RunOutcome outcome = home.RunAndClose(home.Spec());
	EXPECT_TRUE(outcome.windowShown) << outcome.output;
	EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
	ExpectCompleteLog(outcome, 0);
	int lines = 0;
	for (const std::string &line : OwnLines(outcome.log))
		if (line.find("streaming service profile") != std::string::npos) {
			++lines;
			EXPECT_EQ(line.find(profile + " " + c.logged), line.find(profile))
				<< line;
		}
	EXPECT_EQ(lines, 1) << outcome.log;
	// Nothing of the profile's text, in the log or on standard error.
	for (const char *secret : {"hunter2", "sk-9f3k2m4x"}) {
		EXPECT_EQ(outcome.log.find(secret), std::string::npos)
			<< outcome.log;
		EXPECT_EQ(outcome.output.find(secret), std::string::npos)
			<< outcome.output;
	}

	const FileState after = StateOf(profile);
	EXPECT_EQ(after.exists, before.exists);
	EXPECT_EQ(after.mode, before.mode);
	EXPECT_EQ(after.size, before.size);
	EXPECT_EQ(after.bytes, before.bytes);
	EXPECT_EQ(after.modified.tv_sec, before.modified.tv_sec);
	EXPECT_EQ(after.modified.tv_nsec, before.modified.tv_nsec);
}

INSTANTIATE_TEST_SUITE_P(
	Kinds, OddProfiles,
	// One of each kind proves the wiring; the whole table runs in-process.
	::testing::Values(
		ProfileCase{"fifo nobody writes", ProfileKind::Fifo, "",
			    "refused: it is not a regular file"},
		ProfileCase{"broken inside a secret", ProfileKind::Text,
			    R"({"type": "rtmp_custom", "settings": {"key": "hunter2)",
			    "is invalid: the text ends too early (line 1, column "},
		ProfileCase{"a secret where a value goes", ProfileKind::Text,
			    R"({"settings": {"key": sk-9f3k2m4x}})",
			    "is invalid: it is not valid JSON (line 1, column "}),
	[](const ::testing::TestParamInfo<ProfileCase> &info) {
		return TestName(info.param.description);
	});

} // namespace
