// SPDX-License-Identifier: GPL-2.0-or-later
// Resource limits the parent sets (ulimit), each in the child alone: address
// space, file size, open files, and processes of a user. lumaro runs where
// the limit allows it, its log cut with one line where the file size ends it;
// else it ends with exit code 1 and one line on why. Never a hang.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "captured_error.h"
#include "log_text.h"
#include "lumaro_home.h"
#include "other_user.h"
#include "private_x_server.h"
#include "program_under_test.h"
#include "run_checks.h"

namespace {

enum class UnderLimit {
	Runs,          // shows its window, exit 0 on close, a whole log
	RunsLogCut,    // runs, and says once that its log stops at the limit
	FailsInOneLine // exit 1, one failure line, the log whole; no hang
};

struct LimitCase {
	const char *description;
	int resource;
	rlim_t soft, hard;
	bool otherUser; // run as a fresh user (the limit counts per user)
	UnderLimit expect;
	const char *failure; // the failure line, where it is the same anywhere
};

void PrintTo(const LimitCase &c, std::ostream *out)
{
	*out << c.description;
}

class ResourceLimits : public ::testing::TestWithParam<LimitCase> {
protected:
	LumaroHome home;
};

TEST_P(ResourceLimits, RunsWhereTheLimitAllowsElseSaysWhyInOneLine)
{
	const LimitCase &c = GetParam();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	if (c.resource == RLIMIT_AS)
		GTEST_SKIP() << "a sanitizer reserves more address space";
#endif
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	StartSpec spec = home.Spec({{"HOME", home.root.c_str()}});
	spec.limits = {{c.resource, c.soft, c.hard}};
	// Open files count: none but the standard streams, as from a shell.
	spec.onlyStandardStreams = true;
	// Another user cannot read the test's X authority: a server of its
	// own that asks none.
	PrivateXServer xvfb;
	std::unique_ptr<OtherUser> user;
	Display *display = home.display;
	if (c.otherUser) {
		if (geteuid() != 0)
			GTEST_SKIP() << "running as another user needs root";
		user = std::make_unique<OtherUser>();
		ASSERT_TRUE(user->Made()) << "useradd failed";
		user->Own(home.root);
		// A build made under a strict umask leaves lumaro to root.
		struct stat program;
		ASSERT_EQ(stat(ProgramUnderTest(), &program), 0);
		ASSERT_EQ(program.st_mode & S_IXOTH, S_IXOTH)
			<< ProgramUnderTest() << " cannot be run by another user";
		spec.user = user->user;
		spec.group = user->group;
		ASSERT_TRUE(xvfb.Start());
		spec.env["DISPLAY"] = xvfb.Name().c_str();
		spec.env["XAUTHORITY"] = nullptr;
		display = ConnectToXServer(xvfb.Name().c_str());
		ASSERT_NE(display, nullptr);
		std::swap(display, home.display);
	}
	CapturedError error;
	spec.errorFd = error.Fd();
	LumaroRun run = home.Start(spec);
	error.Started();
	// The window closed as a user closes it, a message box included.
	const RunOutcome outcome = home.CloseWhatItShowsUntilItEnds(run);
	if (c.otherUser) {
		std::swap(display, home.display);
		XCloseDisplay(display);
	}
	const std::string &said = error.Text();

	EXPECT_EQ(outcome.signal, 0);
	switch (c.expect) {
	case UnderLimit::Runs:
		EXPECT_TRUE(outcome.windowShown);
		EXPECT_EQ(outcome.exitCode, 0) << said;
		EXPECT_EQ(FailureLines(outcome.log).size(), 0u) << outcome.log;
		ExpectCompleteLog(outcome, 0);
		break;
	case UnderLimit::RunsLogCut: {
		EXPECT_TRUE(outcome.windowShown);
		EXPECT_EQ(outcome.exitCode, 0) << said;
		const std::vector<std::string> cut = LinesStartingWith(
			said, "lumaro: the run log ");
		ASSERT_EQ(cut.size(), 1u) << said;
		EXPECT_NE(cut[0].find(outcome.logName +
				      " can no longer be written (File too "
				      "large); later messages go to standard "
				      "error only"),
			  std::string::npos)
			<< cut[0];
		// Whole lines up to the limit, the last saying why it ends
		// where the limit leaves room for that.
		EXPECT_LE(outcome.log.size(), c.soft);
		EXPECT_EQ(FirstMalformedLine(outcome.log), "");
		const std::vector<std::string> own = OwnLines(outcome.log);
		ASSERT_FALSE(own.empty());
		const std::string stops =
			"lumaro: the run log stops here (File too large)";
		if (own.back() != stops) {
			EXPECT_GT(outcome.log.size() + 14 + stops.size() + 1, c.soft)
				<< "room was left for the line saying why it "
				   "ends:\n"
				<< outcome.log;
		}
		EXPECT_EQ(outcome.log.back(), '\n');
		// Standard error goes on past the log's end.
		EXPECT_EQ(LinesEqualTo(said, "lumaro: exiting with code 0"), 1);
		break;
	}
	case UnderLimit::FailsInOneLine:
		ExpectOneFailure(outcome, said, c.failure);
		break;
	}
}

// GLib aborts (SIGTRAP) when it cannot start a thread, in a thread that
// blocks every signal, where no fault handler runs; under a memory limit
// that happens only now and then, so a test module meets the same error.
TEST(GLibAbort, InAThreadThatBlocksEverySignalEndsWithItsLine)
{
	LumaroHome home;
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	StartSpec spec =
		home.Spec({{"LUMARO_TEST_GLIB_ERROR", "lumaro-test-crash"}});
	CapturedError error;
	spec.errorFd = error.Fd();
	LumaroRun run = home.Start(spec);
	error.Started();
	const RunOutcome outcome = home.CloseWhatItShowsUntilItEnds(run);
	EXPECT_EQ(outcome.signal, 0);
	ExpectOneFailure(outcome, error.Text(),
			 "lumaro: GLib could not go on (creating thread "
			 "'lumaro-test': Error creating thread: Resource "
			 "temporarily unavailable): the limits on memory "
			 "(ulimit -v) or on processes and threads (ulimit -u) "
			 "may be too low");
}

constexpr rlim_t kMiB = 1024 * 1024;

INSTANTIATE_TEST_SUITE_P(
	, ResourceLimits,
	::testing::Values(
		// Enough to load lumaro and its libraries (some 220 MiB are
		// mapped when main begins), far less than a run maps (some
		// 1.5 GiB: thread stacks, Mesa); where it runs out depends on
		// the machine's threads, so the line is not fixed.
		LimitCase{"address space 256 MiB", RLIMIT_AS, 256 * kMiB,
			  256 * kMiB, false, UnderLimit::FailsInOneLine,
			  nullptr},
		// Less than any run logs before its window shows (the engine's
		// summary of the machine alone is more), more than a line.
		LimitCase{"file size 1 KiB", RLIMIT_FSIZE, 1024, 1024, false,
			  UnderLimit::RunsLogCut, nullptr},
		// Enough for the dynamic loader, which opens one library at a
		// time, far below the 64 that lumaro needs; a hard limit that
		// lets lumaro raise it before it opens anything of its own.
		LimitCase{"open files 8 raisable to 4096", RLIMIT_NOFILE, 8,
			  4096, false, UnderLimit::Runs, nullptr},
		// Room for what lumaro opens before it looks at the limit (the
		// standard streams, two pipes for termination requests and its
		// log: eight), far below the 64 it needs.
		LimitCase{"open files 16 at most", RLIMIT_NOFILE, 16, 16, false,
			  UnderLimit::FailsInOneLine,
			  "lumaro: only 16 files may be open at once (ulimit "
			  "-n); lumaro needs 64"},
		// Processes and threads of a fresh user, who has none: enough
		// for lumaro's first threads, far below the twenty and more a
		// run starts (more on more cores: Mesa starts one a core).
		LimitCase{"processes 8", RLIMIT_NPROC, 8, 8, true,
			  UnderLimit::FailsInOneLine, nullptr},
		LimitCase{"processes 12", RLIMIT_NPROC, 12, 12, true,
			  UnderLimit::FailsInOneLine, nullptr}),
	[](const ::testing::TestParamInfo<LimitCase> &info) {
		return TestName(info.param.description);
	});

} // namespace
