// SPDX-License-Identifier: GPL-2.0-or-later
// The fault path as lumaro's fault handler runs it, at the worst moment: the
// display server has hung up (its watch has begun to end the run, and waits
// for the run log), and another thread holds the run log's lock for good, as
// a thread that crashed inside a write would. The run still ends with its
// line and exit code 1: the path takes no lock and waits on nobody for good.
// Each case runs in a child process of its own (a death test), bounded.
#include <csignal>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <util/base.h>

#include "display_session.h"
#include "fault.h"
#include "log_handler.h"
#include "lost_display.h"
#include "platform.h"
#include "run_end.h"
#include "run_log_file.h"
#include "test_files.h"

namespace {

constexpr unsigned kBoundSeconds = 60; // ends only a case that fails

void SayTheBoundWasHit(int)
{
	static const char line[] =
		"the fault path did not end the process within its bound: it "
		"waits on a lock or on another thread\n";
	WriteInSignalContext(kStandardError, line, sizeof(line) - 1);
	_exit(99);
}

// In the child: the run log as lumaro writes it, its lock held by a thread
// that never lets go; the display's connection hung up; then a fault.
[[noreturn]] void FaultWithTheLogHeldAndTheDisplayGone(const std::string &log)
{
	signal(SIGALRM, SayTheBoundWasHit);
	alarm(kBoundSeconds);
	static RunLogFile file;
	std::string error;
	if (file.Create(log, &error) != NewFileResult::Created) {
		fprintf(stderr, "cannot make %s: %s\n", log.c_str(), error.c_str());
		_exit(98);
	}
	static LogTarget target;
	target.file = &file;
	base_set_log_handler(WriteLogMessage, &target);
	OnFaults(EndOnFault);

	std::promise<void> held;
	std::thread([&held] {
		file.WriteMade([&held] {
			held.set_value();
			for (;;)
				pause();
			return std::string();
		});
	}).detach();
	held.get_future().wait();

	// The watch of a connection that hangs up ends the run as a lost
	// display; it takes the end and then waits for the log's lock.
	int connection[2];
	socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, connection);
	WatchForLostDisplay(EndOnLostDisplay);
	WatchDisplayFromTheStart(connection[0]);
	close(connection[1]);
	// Its watch thread meets the hang-up now; the fault comes after.
	usleep(200000);
	*static_cast<volatile int *>(nullptr) = 1;
	_exit(97);
}

TEST(FaultPath, WithTheDisplayHungUpAndTheLogLockHeldEndsWithItsLine)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "a sanitizer build keeps the sanitizer's own reports";
#endif
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// The child runs this body again: the folder is the parent's.
	const char *given = getenv("LUMARO_TEST_FAULT_FOLDER");
	const std::string folder = given ? given : MakeTempDir();
	setenv("LUMARO_TEST_FAULT_FOLDER", folder.c_str(), 1);
	const std::string log = folder + "/run.txt";
	const std::string line =
		std::string("lumaro: ") + kLostConnectionMessage;
	EXPECT_EXIT(FaultWithTheLogHeldAndTheDisplayGone(log),
		    ::testing::ExitedWithCode(1),
		    line + "[^\n]*\n[^\n]*lumaro: exiting with code 1");
	const std::string text = ReadWholeFile(log);
	EXPECT_NE(text.find(line), std::string::npos) << text;
	EXPECT_NE(text.find("lumaro: exiting with code 1"), std::string::npos)
		<< text;
	unsetenv("LUMARO_TEST_FAULT_FOLDER");
	RemoveTree(folder);
}

} // namespace
