// SPDX-License-Identifier: GPL-2.0-or-later
// The platform calls about the process as a whole, each tried in a child
// process of its own: what a fault does, the limit on open files, signals a
// parent blocked or ignored, a file over the size limit, the local time's
// offset, writes that are safe in signal context.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform.h"
#include "test_files.h"

#ifndef _WIN32
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "reaping_posix.h"
#endif

namespace {

#ifndef _WIN32
// (Windows takes its zone from its settings, not from TZ.)
TEST(LocalTimeOffsets, AreTheZonesDistanceFromUtc)
{
	SetTimeZone("UTC");
	EXPECT_EQ(LocalTimeOffset(), 0);
	SetTimeZone("UTC+12"); // POSIX counts west of UTC as positive
	EXPECT_EQ(LocalTimeOffset(), -12 * 3600);
	SetTimeZone("UTC-5:30");
	EXPECT_EQ(LocalTimeOffset(), 5 * 3600 + 30 * 60);
	SetTimeZone(nullptr);
}
#endif

TEST(SignalContextWrites, WriteEveryByte)
{
	const std::string folder = MakeTempDir();
	const std::string path = folder + "/words.txt";
	NativeFile file = kNoFile;
	std::string error;
	ASSERT_EQ(CreateInUseFile(path.c_str(), &file, &error),
		  NewFileResult::Created)
		<< error;
	const std::string text(100000, 'w');
	WriteInSignalContext(file, text.data(), text.size());
	CloseFile(file);
	EXPECT_EQ(ReadWholeFile(path), text);
	RemoveTree(folder);
}

#ifndef _WIN32
// Runs body in a child process; returns its wait status.
template <typename Body>
int InChild(Body body)
{
	const pid_t child = fork();
	if (child == 0) {
		body();
		_exit(0);
	}
	return ReapChild(child, 60, "the child");
}

int ExitCode(int status)
{
	return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

struct OpenFilesCase {
	const char *description;
	rlim_t soft, hard;
	int wanted;
	int expected;
};

class OpenFileLimits : public ::testing::TestWithParam<OpenFilesCase> {
};

TEST_P(OpenFileLimits, AreRaisedAsFarAsTheHardLimitAllows)
{
	const OpenFilesCase &c = GetParam();
	const int status = InChild([&c] {
		const rlimit limit = {c.soft, c.hard};
		if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
			_exit(200);
		const int raised = RaiseOpenFileLimit(c.wanted);
		rlimit now;
		getrlimit(RLIMIT_NOFILE, &now);
		// The answer is the limit in effect.
		_exit(raised == c.expected && now.rlim_cur == rlim_t(c.expected)
			      ? 0
			      : 1);
	});
	EXPECT_EQ(ExitCode(status), 0);
}

INSTANTIATE_TEST_SUITE_P(
	Table, OpenFileLimits,
	::testing::Values(
		OpenFilesCase{"low soft limit, high hard limit", 8, 4096, 1024, 1024},
		OpenFilesCase{"low soft and hard limit", 8, 8, 1024, 8},
		OpenFilesCase{"hard limit between", 8, 100, 1024, 100},
		OpenFilesCase{"soft limit above what is wanted", 2048, 4096, 1024,
			      2048}),
	[](const ::testing::TestParamInfo<OpenFilesCase> &info) {
		return TestName(info.param.description);
	});

void ReportFaultAndEnd(const Fault &fault)
{
	// Signal context: write() and _exit() only.
	WriteInSignalContext(STDOUT_FILENO, fault.name, strlen(fault.name));
	if (fault.sentFromElsewhere)
		WriteInSignalContext(STDOUT_FILENO, " sent", 5);
	_exit(42);
}

struct FaultCase {
	const char *name;
	int signalNumber;
};

class Faults : public ::testing::TestWithParam<FaultCase> {
};

TEST_P(Faults, ReachTheReportWithTheirName)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "a sanitizer build keeps the sanitizer's own reports";
#endif
	int ends[2];
	ASSERT_EQ(pipe(ends), 0);
	const FaultCase &c = GetParam();
	const int status = InChild([&] {
		dup2(ends[1], STDOUT_FILENO);
		OnFaults(ReportFaultAndEnd);
		if (c.signalNumber == SIGSEGV) {
			volatile int *nowhere = nullptr;
			*nowhere = 1;
		}
		raise(c.signalNumber);
	});
	close(ends[1]);
	char said[32] = {};
	const ssize_t got = read(ends[0], said, sizeof(said) - 1);
	close(ends[0]);
	EXPECT_EQ(ExitCode(status), 42);
	EXPECT_EQ(std::string(said, got > 0 ? size_t(got) : 0), c.name);
}

INSTANTIATE_TEST_SUITE_P(
	Table, Faults,
	::testing::Values(FaultCase{"SIGSEGV", SIGSEGV}, FaultCase{"SIGBUS", SIGBUS},
			  FaultCase{"SIGILL", SIGILL}, FaultCase{"SIGFPE", SIGFPE},
			  FaultCase{"SIGABRT", SIGABRT},
			  FaultCase{"SIGTRAP", SIGTRAP}),
	[](const ::testing::TestParamInfo<FaultCase> &info) {
		return std::string(info.param.name);
	});

// A fault signal that another process sends is said to be sent: nothing in
// this process faulted. One the process raises itself (abort) is not.
TEST(Faults, SentByAnotherProcessAreToldApart)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "a sanitizer build keeps the sanitizer's own reports";
#endif
	for (const int signalNumber : {SIGSEGV, SIGABRT, SIGBUS}) {
		int ends[2];
		ASSERT_EQ(pipe(ends), 0);
		const int status = InChild([&] {
			dup2(ends[1], STDOUT_FILENO);
			OnFaults(ReportFaultAndEnd);
			const pid_t self = getpid();
			if (fork() == 0) {
				kill(self, signalNumber);
				_exit(0);
			}
			for (;;)
				pause();
		});
		close(ends[1]);
		char said[32] = {};
		const ssize_t got = read(ends[0], said, sizeof(said) - 1);
		close(ends[0]);
		EXPECT_EQ(ExitCode(status), 42);
		const std::string name = signalNumber == SIGSEGV   ? "SIGSEGV"
					 : signalNumber == SIGABRT ? "SIGABRT"
								   : "SIGBUS";
		EXPECT_EQ(std::string(said, got > 0 ? size_t(got) : 0),
			  name + " sent");
	}
}

TEST(Faults, WhoseReportReturnsEndTheProcessAsTheyWouldHave)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "a sanitizer build keeps the sanitizer's own reports";
#endif
	const int status = InChild([] {
		OnFaults([](const Fault &) {});
		raise(SIGABRT);
		_exit(0); // not reached
	});
	EXPECT_EQ(ExitCode(status), -SIGABRT);
}

TEST(TerminationSignals, ThatTheParentBlockedStillArrive)
{
	const int status = InChild([] {
		// As a parent may hand them over: blocked, and one pending.
		sigset_t blocked;
		sigemptyset(&blocked);
		sigaddset(&blocked, SIGTERM);
		sigprocmask(SIG_BLOCK, &blocked, nullptr);
		raise(SIGTERM);
		WatchTerminationRequests();
		_exit(TerminationRequestName() &&
				      std::string(TerminationRequestName()) == "SIGTERM"
			      ? 0
			      : 1);
	});
	EXPECT_EQ(ExitCode(status), 0);
}

TEST(TerminationSignals, HangUpStaysIgnoredWhereItWas)
{
	const int status = InChild([] {
		signal(SIGHUP, SIG_IGN); // as nohup starts a program
		WatchTerminationRequests();
		raise(SIGHUP);
		_exit(TerminationRequestName() ? 1 : 0);
	});
	EXPECT_EQ(ExitCode(status), 0);
}

TEST(FileSizeLimits, FailAWriteInsteadOfEndingTheProcess)
{
	const std::string folder = MakeTempDir();
	const std::string path = folder + "/big.txt";
	const int status = InChild([&path] {
		WatchTerminationRequests();
		const rlimit limit = {100, RLIM_INFINITY};
		setrlimit(RLIMIT_FSIZE, &limit);
		NativeFile file = kNoFile;
		std::string error;
		if (CreateInUseFile(path.c_str(), &file, &error) !=
		    NewFileResult::Created)
			_exit(2);
		const std::string text(200, 'x');
		_exit(AppendToFile(file, text.data(), text.size(), &error) ? 3 : 0);
	});
	EXPECT_EQ(ExitCode(status), 0);
	RemoveTree(folder);
}
#endif

} // namespace
