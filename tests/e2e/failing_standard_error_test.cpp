// SPDX-License-Identifier: GPL-2.0-or-later
// A standard error that fails: closed, its reader gone (lumaro 2>&1 | head),
// a full device, or a pipe nobody reads. Messages that cannot be told there
// must not stop the run: it shows its window, exits 0 and logs all of it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "hostile.h"

namespace {

class FailingStandardError : public Hostile {
protected:
	// Runs lumaro with standard error on errorFd, closes its window and
	// checks that it ran and logged as if nothing were wrong.
	void ExpectUnharmed(StartSpec spec)
	{
		const RunOutcome outcome = home.RunAndClose(spec);
		EXPECT_TRUE(outcome.windowShown);
		EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
		ExpectCompleteLog(outcome, 0);
		EXPECT_NE(outcome.log.find(": audio settings reset:"),
			  std::string::npos);
	}
};

TEST_F(FailingStandardError, ReaderGoneAfterTwoLines)
{
	// lumaro 2>&1 | head -2
	int ends[2];
	ASSERT_EQ(pipe(ends), 0);
	std::thread head([&] {
		FILE *reader = fdopen(ends[0], "r");
		char line[8192];
		for (int i = 0; i < 2 && fgets(line, sizeof(line), reader); ++i) {
		}
		fclose(reader);
	});
	StartSpec spec = home.Spec();
	spec.errorFd = ends[1];
	LumaroRun run;
	{
		run = home.Start(spec);
		close(ends[1]);
		head.join(); // the reader is gone before the window exists
		const Window window = WaitForTopLevelWindow(display, run.pid, 60);
		ASSERT_NE(window, 0u);
		SendCloseRequest(display, window);
		const RunOutcome outcome = home.Finish(run);
		EXPECT_EQ(outcome.exitCode, 0);
		ExpectCompleteLog(outcome, 0);
	}
}

TEST_F(FailingStandardError, FullDevice)
{
	const int full = open("/dev/full", O_WRONLY);
	ASSERT_GE(full, 0);
	StartSpec spec = home.Spec();
	spec.errorFd = full;
	ExpectUnharmed(spec);
	close(full);
}

TEST_F(FailingStandardError, PipeAlreadyFullThatNobodyReads)
{
	// A parent's log pipe that its reader has stopped reading: full before
	// lumaro starts, and it stays full. Every writer of lumaro's, the
	// engine's modules included, must get past it.
	int ends[2];
	ASSERT_EQ(pipe2(ends, O_NONBLOCK), 0);
	fcntl(ends[1], F_SETPIPE_SZ, 4096);
	const std::string chunk(512, 'x');
	while (write(ends[1], chunk.data(), chunk.size()) > 0) {
	}
	ASSERT_EQ(errno, EAGAIN);
	// lumaro's end blocks, as a parent's pipe does.
	fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) & ~O_NONBLOCK);
	StartSpec spec = home.Spec();
	spec.errorFd = ends[1];
	ExpectUnharmed(spec);
	close(ends[0]);
	close(ends[1]);
}

TEST_F(FailingStandardError, Closed)
{
	StartSpec spec = home.Spec();
	spec.errorClosed = true;
	LumaroRun run = home.Start(spec);
	ASSERT_NE(WaitForTopLevelWindow(home.display, run.pid, 60), 0u)
		<< ReadWholeFile(run.outputPath);
	// The closed stream is opened on /dev/null before anything else takes
	// the number: were it the termination watch's pipe, writing a message
	// would wake the watch for nothing, over and over.
	char target[256] = {};
	const std::string fd2 = "/proc/" + std::to_string(run.pid) + "/fd/2";
	const ssize_t length = readlink(fd2.c_str(), target, sizeof(target) - 1);
	EXPECT_EQ(std::string(target, length > 0 ? size_t(length) : 0), "/dev/null");
	const RunOutcome outcome = home.CloseWhatItShowsUntilItEnds(run);
	EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
	ExpectCompleteLog(outcome, 0);
	EXPECT_NE(outcome.log.find(": audio settings reset:"), std::string::npos);
}

} // namespace
