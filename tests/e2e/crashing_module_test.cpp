// SPDX-License-Identifier: GPL-2.0-or-later
// An engine module that crashes or hangs while it loads (a broken or
// mismatched plugin on a user's machine) costs one start, not every start:
// that run says which module, later starts leave it out and say so, until its
// file changes. Nothing but a crash or a hang leaves a module out: a kill, a
// lost display, a stop during a slow load are followed by a start that loads
// every module. The guard's list is lumaro's own whatever stands at its name.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "hostile.h"
#include "log_line.h"
#include "log_text.h"
#include "private_x_server.h"
#include "preload.h"
#include "run_checks.h"
#include "test_files.h"

namespace {

TEST_F(Hostile, AModuleThatCrashesWhileLoadingIsLeftOutFromTheNextStartOn)
{
	// Half an hour off any whole hour: the fault's line, written in
	// signal context, must be stamped in the run's own zone too.
	const EnvChanges crash = {{"LUMARO_TEST_CRASH_ON_LOAD", "lumaro-test-crash"},
				  {"TZ", "LMT-5:30"}};
	// A module tree of the test's own: the new version below is made
	// there, not in the build's, which other tests load meanwhile.
	const std::string engineRoot = root + "/engine-root";
	std::filesystem::create_directories(engineRoot + "/bin/64bit");
	std::filesystem::create_directories(engineRoot + "/obs-plugins/64bit");
	const std::string copy = engineRoot + "/obs-plugins/64bit/lumaro-test-crash.so";
	std::filesystem::copy_file(LUMARO_CRASHING_MODULE, copy);
	const auto inTree = [&](const EnvChanges &env) {
		StartSpec spec = home.Spec(env);
		spec.workingDirectory = engineRoot + "/bin/64bit";
		return spec;
	};
	const RunOutcome crashed = home.RunToItsEnd(inTree(crash));
	EXPECT_EQ(crashed.exitCode, 1) << crashed.output;
	EXPECT_EQ(crashed.signal, 0);
	EXPECT_FALSE(crashed.windowShown);
	const std::string faultLine =
		"lumaro: the engine module 'lumaro-test-crash' crashed while "
		"loading (SIGSEGV); the next start leaves it out";
	EXPECT_EQ(CountOccurrences(crashed.output, faultLine + "\n"), 1)
		<< crashed.output;
	const std::vector<std::string> errors =
		LinesStartingWith(crashed.log, "error: ");
	ASSERT_FALSE(errors.empty()) << crashed.log;
	EXPECT_EQ(errors.back().substr(21), faultLine) << crashed.log;
	ExpectCompleteLog(crashed, 1);
	// Within a minute of the line before it, in the same zone.
	const std::vector<std::string> lines = LinesStartingWith(crashed.log, "");
	const std::string &fault = lines[lines.size() - 2];
	const std::string &before = lines[lines.size() - 3];
	auto minuteOf = [](const std::string &line) {
		std::smatch time;
		EXPECT_TRUE(std::regex_search(line, time,
					      std::regex("([0-9]{2}):([0-9]{2}):[0-9]{2}\\.[0-9]{3}: ")))
			<< line;
		return time.empty() ? -1 : std::stoi(time[1]) * 60 + std::stoi(time[2]);
	};
	const int apart = std::abs(minuteOf(fault) - minuteOf(before));
	EXPECT_LE(std::min(apart, 24 * 60 - apart), 1) << before << "\n" << fault;

	const std::string leftOut =
		"lumaro: module 'lumaro-test-crash' left out: it crashed while "
		"loading on ";
	const RunOutcome next = home.RunAndClose(inTree(crash));
	EXPECT_TRUE(next.windowShown) << next.output;
	EXPECT_EQ(next.exitCode, 0) << next.output;
	ExpectCompleteLog(next, 0);
	EXPECT_EQ(CountOccurrences(next.log, leftOut), 1) << next.log;
	// The user, who saw nothing of the crash, is told in a box first, once.
	EXPECT_EQ(next.windowsClosed, 2) << next.output;

	// Still left out, also for a run that would not crash; told by now.
	const RunOutcome third = home.RunAndClose(inTree({}));
	EXPECT_EQ(third.exitCode, 0) << third.output;
	EXPECT_EQ(CountOccurrences(third.log, leftOut), 1) << third.log;
	EXPECT_EQ(third.windowsClosed, 1) << third.output;

	// A new version of the module is tried again.
	const std::filesystem::path module = copy;
	std::filesystem::last_write_time(
		module, std::filesystem::last_write_time(module) +
				std::chrono::seconds(2));
	const RunOutcome updated = home.RunAndClose(inTree({}));
	EXPECT_EQ(updated.exitCode, 0) << updated.output;
	EXPECT_EQ(CountOccurrences(updated.log, leftOut), 0) << updated.log;
}

// Any name the file system allows is recorded: the longest (255 bytes with
// ".so"), of the bytes that take the most room once a line escapes them.
struct LongNameCase {
	const char *description;
	char first, last; // the name's bytes, cycled from first to last
};

class LongModuleNames : public Hostile,
			public ::testing::WithParamInterface<LongNameCase> {
};

TEST_P(LongModuleNames, AreRecordedAndLeftOutFromTheNextStartOn)
{
	std::string name;
	for (char c = GetParam().first; name.size() < 252;
	     c = c == GetParam().last ? GetParam().first : char(c + 1))
		name += c;
	const std::string engineRoot = root + "/engine-root";
	std::filesystem::create_directories(engineRoot + "/bin/64bit");
	std::filesystem::create_directories(engineRoot + "/obs-plugins/64bit");
	std::filesystem::copy_file(LUMARO_CRASHING_MODULE,
				   engineRoot + "/obs-plugins/64bit/" + name + ".so");
	StartSpec spec = home.Spec({{"LUMARO_TEST_CRASH_ON_LOAD", "1"}});
	spec.workingDirectory = engineRoot + "/bin/64bit";

	const RunOutcome crashed = home.RunToItsEnd(spec);
	EXPECT_EQ(crashed.exitCode, 1) << crashed.output;
	const std::string faultLine = "lumaro: the engine module '" +
				      Printable(name) +
				      "' crashed while loading (SIGSEGV); the "
				      "next start leaves it out";
	EXPECT_EQ(CountOccurrences(crashed.output, faultLine + "\n"), 1)
		<< crashed.output;
	ExpectCompleteLog(crashed, 1);

	const RunOutcome next = home.RunAndClose(spec);
	EXPECT_EQ(next.exitCode, 0) << next.output;
	EXPECT_EQ(CountOccurrences(next.log, "lumaro: module '" + Printable(name) +
						     "' left out: it crashed "
						     "while loading on "),
		  1)
		<< next.log;
}

INSTANTIATE_TEST_SUITE_P(
	, LongModuleNames,
	::testing::Values(LongNameCase{"control characters", '\x01', '\x1f'},
			  LongNameCase{"bytes that are no UTF-8", '\x80', '\xbf'}),
	[](const ::testing::TestParamInfo<LongNameCase> &info) {
		return TestName(info.param.description);
	});

const char *const kModuleLoading = "Loading module: lumaro-test-crash.so";

std::string LeftOutLine(const char *module, const char *how)
{
	return std::string("lumaro: module '") + module + "' left out: it " +
	       how + " while loading on ";
}

// What a start after an ended run must find: every module loaded, none
// left out, the window shown.
void ExpectEveryModuleLoads(LumaroHome &home)
{
	const RunOutcome next = home.RunAndClose();
	EXPECT_TRUE(next.windowShown) << next.output;
	EXPECT_EQ(next.exitCode, 0) << next.output;
	EXPECT_EQ(CountOccurrences(next.log, "left out"), 0) << next.log;
	// The engine says so on standard error only (a debug message).
	EXPECT_EQ(CountOccurrences(next.output, kModuleLoading), 1)
		<< next.output;
}

// Starts a run whose lumaro-test-crash module takes seconds to load, and
// waits until that load has begun.
LumaroRun StartWithASlowLoad(LumaroHome &home, const char *seconds,
			     EnvChanges env = {})
{
	const std::string slow = std::string("lumaro-test-crash:") + seconds;
	env["LUMARO_TEST_SLOW_LOAD"] = slow.c_str();
	LumaroRun run = home.Start(home.Spec(env));
	EXPECT_TRUE(WaitForOutput(run, kModuleLoading, 60))
		<< ReadWholeFile(run.outputPath);
	return run;
}

// Ways a run ends while lumaro-test-crash loads slowly but would finish;
// none may leave it out. A fault that is not the loading module's own ends
// the run as a fault of lumaro or a library: a fault signal another process
// sends, and a crash on a thread that another module left running.
enum class EndDuringLoad {
	Kill,
	TerminationRequest,
	DisplayLost,
	SentSegv,
	SentAbrt,
	SentBus,
	FaultInAnotherThread,
	PreloadedLibraryFaults
};

// The fault line for a fault that blames no module.
std::vector<std::string> FaultOfLumaroOrALibrary(const char *signalName)
{
	return {std::string("lumaro: the run ended on a fault (") + signalName +
		") in lumaro or a library it uses"};
}

class EndedDuringASlowLoad : public ::testing::TestWithParam<EndDuringLoad> {
protected:
	LumaroHome home;
};

TEST_P(EndedDuringASlowLoad, TheNextStartLoadsEveryModule)
{
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	if (GetParam() >= EndDuringLoad::SentSegv)
		GTEST_SKIP() << "a sanitizer build leaves a fault outside a "
				"module's load to the sanitizer's own report";
#endif
	PrivateXServer server;
	EnvChanges env;
	if (GetParam() == EndDuringLoad::DisplayLost) {
		ASSERT_TRUE(server.Start());
		env["DISPLAY"] = server.Name().c_str();
	}
	const std::string mark = home.root + "/slow-load-began";
	if (GetParam() == EndDuringLoad::FaultInAnotherThread) {
		env["LUMARO_TEST_CRASH_IN_THREAD"] = "lumaro-test-crash-2";
		env["LUMARO_TEST_LOAD_MARK"] = mark.c_str();
	}
	if (GetParam() == EndDuringLoad::PreloadedLibraryFaults) {
		Preload(env, LUMARO_FAULT_ON_MARK);
		env["LUMARO_TEST_LOAD_MARK"] = mark.c_str();
	}
	// Longer than the stop deadline, shorter than a hang.
	LumaroRun run = StartWithASlowLoad(home, "8", env);
	RunOutcome outcome;
	switch (GetParam()) {
	case EndDuringLoad::Kill:
		kill(run.pid, SIGKILL);
		outcome = home.Finish(run);
		EXPECT_EQ(outcome.signal, SIGKILL);
		break;
	case EndDuringLoad::TerminationRequest:
		kill(run.pid, SIGTERM);
		outcome = home.Finish(run);
		EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
		EXPECT_EQ(FailureLines(outcome.log),
			  std::vector<std::string>{
				  StopTookTooLong("SIGTERM") +
				  "the engine module "
				  "'lumaro-test-crash' was still loading: "
				  "ending at once"})
			<< outcome.log;
		break;
	case EndDuringLoad::DisplayLost:
		server.Kill();
		outcome = home.Finish(run);
		EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
		EXPECT_EQ(FailureLines(outcome.log),
			  std::vector<std::string>{
				  "lumaro: the connection to the display "
				  "server was lost"})
			<< outcome.log;
		break;
	case EndDuringLoad::SentSegv:
	case EndDuringLoad::SentAbrt:
	case EndDuringLoad::SentBus: {
		const bool segv = GetParam() == EndDuringLoad::SentSegv;
		const bool abrt = GetParam() == EndDuringLoad::SentAbrt;
		kill(run.pid, segv ? SIGSEGV : abrt ? SIGABRT : SIGBUS);
		outcome = home.Finish(run);
		EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
		EXPECT_EQ(FailureLines(outcome.log),
			  FaultOfLumaroOrALibrary(segv   ? "SIGSEGV"
						  : abrt ? "SIGABRT"
							 : "SIGBUS"))
			<< outcome.log;
		break;
	}
	case EndDuringLoad::FaultInAnotherThread:
	case EndDuringLoad::PreloadedLibraryFaults:
		outcome = home.Finish(run);
		EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
		EXPECT_EQ(FailureLines(outcome.log), FaultOfLumaroOrALibrary("SIGSEGV"))
			<< outcome.log;
		break;
	}
	ExpectEveryModuleLoads(home);
}

INSTANTIATE_TEST_SUITE_P(
	, EndedDuringASlowLoad,
	::testing::Values(EndDuringLoad::Kill, EndDuringLoad::TerminationRequest,
			  EndDuringLoad::DisplayLost, EndDuringLoad::SentSegv,
			  EndDuringLoad::SentAbrt, EndDuringLoad::SentBus,
			  EndDuringLoad::FaultInAnotherThread,
			  EndDuringLoad::PreloadedLibraryFaults),
	[](const ::testing::TestParamInfo<EndDuringLoad> &info) {
		switch (info.param) {
		case EndDuringLoad::Kill:
			return std::string("killed");
		case EndDuringLoad::TerminationRequest:
			return std::string("SIGTERM");
		case EndDuringLoad::DisplayLost:
			return std::string("display_server_lost");
		case EndDuringLoad::SentSegv:
			return std::string("SIGSEGV_sent");
		case EndDuringLoad::SentAbrt:
			return std::string("SIGABRT_sent");
		case EndDuringLoad::SentBus:
			return std::string("SIGBUS_sent");
		case EndDuringLoad::FaultInAnotherThread:
			return std::string("fault_in_another_modules_thread");
		default:
			return std::string("fault_in_a_preloaded_library");
		}
	});

// The run that crashed said lumaro-test-crash's crash as recorded, and the
// next start (with the same environment) leaves it out.
void ExpectCrashRecordedAndLeftOut(LumaroHome &home, const RunOutcome &crashed,
				   const EnvChanges &crash)
{
	EXPECT_EQ(crashed.exitCode, 1) << crashed.output;
	EXPECT_EQ(FailureLines(crashed.log),
		  std::vector<std::string>{
			  "lumaro: the engine module 'lumaro-test-crash' "
			  "crashed while loading (SIGSEGV); the next start "
			  "leaves it out"})
		<< crashed.log;
	const RunOutcome next = home.RunAndClose(home.Spec(crash));
	EXPECT_EQ(next.exitCode, 0) << next.output;
	EXPECT_EQ(CountOccurrences(next.log,
				   LeftOutLine("lumaro-test-crash", "crashed")),
		  1)
		<< next.log;
}

TEST_F(Hostile, AModuleThatCrashesInItsLibrarysConstructorIsLeftOutToo)
{
	const EnvChanges crash = {
		{"LUMARO_TEST_CRASH_IN_CONSTRUCTOR", "lumaro-test-crash"}};
	const RunOutcome crashed = home.RunToItsEnd(home.Spec(crash));
	ExpectCrashRecordedAndLeftOut(home, crashed, crash);
}

// In a PID namespace lumaro is process 1 or 2 at every start: a temporary
// list a killed run left behind must not stand in the way of the next
// crash's record (a name made from the process number alone once did, for
// good: "File exists").
TEST_F(Hostile, LeftoversOfAKilledRunInAPidNamespaceDoNotStopTheGuard)
{
	const std::string folder = config + "zandor/lumaro_modules/";
	std::filesystem::create_directories(folder);
	for (const char *leftover : {"1", "2", "3", "XXXXXX"})
		WriteWholeFile(folder + "left_out.txt.new-" + leftover, "x\tcrash\n");
	// A line no longer wanted: the list is written anew at the start.
	WriteWholeFile(folder + "left_out.txt", "an unreadable line\n");
	const EnvChanges crash = {{"LUMARO_TEST_CRASH_ON_LOAD", "lumaro-test-crash"}};
	StartSpec spec = home.Spec(crash);
	// Root makes the namespace itself; a user through a user namespace
	// of its own, where the system allows one.
	std::vector<std::string> unshare = {"--pid", "--fork", "--kill-child"};
	if (geteuid() != 0)
		unshare.insert(unshare.begin(), {"--user", "--map-root-user"});
	std::vector<std::string> arguments = unshare;
	arguments.push_back("--");
	arguments.push_back(LUMARO_PROGRAM);
	arguments.insert(arguments.end(), spec.arguments.begin(),
			 spec.arguments.end());
	spec.arguments = arguments;
	LumaroRun run = StartProgram("/usr/bin/unshare", spec);
	const RunOutcome crashed = home.Finish(run);
	if (crashed.log.empty() &&
	    crashed.output.find("unshare:") != std::string::npos)
		GTEST_SKIP() << "no PID namespace here: " << crashed.output;
	ExpectCrashRecordedAndLeftOut(home, crashed, crash);
}

TEST_F(Hostile, TwoModulesThatCrashEachCostOneStartAndBothStayOut)
{
	const EnvChanges crash = {
		{"LUMARO_TEST_CRASH_ON_LOAD", "lumaro-test-crash,lumaro-test-crash-2"}};
	// Each start crashes in the first of them still loaded.
	for (int start = 0; start < 2; ++start) {
		const RunOutcome crashed = home.RunToItsEnd(home.Spec(crash));
		EXPECT_EQ(crashed.exitCode, 1) << crashed.output;
		EXPECT_EQ(CountOccurrences(crashed.log, "crashed while loading "
							"(SIGSEGV); the next "
							"start leaves it out"),
			  1)
			<< crashed.log;
	}
	const RunOutcome third = home.RunAndClose(home.Spec(crash));
	EXPECT_EQ(third.exitCode, 0) << third.output;
	for (const char *module : {"lumaro-test-crash", "lumaro-test-crash-2"})
		EXPECT_EQ(CountOccurrences(third.log,
					   LeftOutLine(module, "crashed")),
			  1)
			<< third.log;
}

// Milliseconds since midnight, UTC: now, or when a run log's line (of a run
// in UTC) that holds text was written; -1 when no line holds it.
long long MillisecondOfDay()
{
	using namespace std::chrono;
	const auto now = duration_cast<milliseconds>(
		system_clock::now().time_since_epoch());
	return now.count() % (24LL * 60 * 60 * 1000);
}

long long MillisecondOfLine(const std::string &log, const std::string &text)
{
	std::smatch time;
	const std::regex line("([0-9]{2}):([0-9]{2}):([0-9]{2})\\.([0-9]{3}): [^\n]*" +
			      std::regex_replace(text, std::regex("[.()']"), "\\$&"));
	if (!std::regex_search(log, time, line))
		return -1;
	return ((std::stoll(time[1]) * 60 + std::stoll(time[2])) * 60 +
		std::stoll(time[3])) * 1000 + std::stoll(time[4]);
}

const char *const kHangLine =
	"lumaro: the engine module 'lumaro-test-crash' has been loading for 15 "
	"seconds and may hang";

// A stop that comes before the hang line, during a load that goes on past
// it, costs the module nothing: the stop met a slow load. The stop is sent
// some eleven seconds into the load, so that its deadline (five seconds)
// falls after the line; a round where the stop came after the line, or
// its deadline before it, says nothing and is run again.
TEST_F(Hostile, AModuleThatIsStillLoadingWhenAStopComesBeforeItsHangLineStaysIn)
{
	bool conclusive = false;
	for (int round = 0; round < 3 && !conclusive; ++round) {
		LumaroRun run = StartWithASlowLoad(home, "40", {{"TZ", "UTC0"}});
		std::this_thread::sleep_for(std::chrono::milliseconds(11500));
		const bool saidBefore =
			ReadWholeFile(run.outputPath).find(kHangLine) !=
			std::string::npos;
		const long long stoppedAt = MillisecondOfDay();
		kill(run.pid, SIGTERM);
		const RunOutcome stopped = home.Finish(run);
		const long long saidAt = MillisecondOfLine(stopped.log, kHangLine);
		if (saidBefore || saidAt < 0 || saidAt < stoppedAt) {
			// The stop did not come between load and line: what it
			// rightly recorded goes, for the next round.
			std::remove((home.config + "zandor/lumaro_modules/"
						   "left_out.txt")
					    .c_str());
			continue;
		}
		conclusive = true;
		EXPECT_EQ(stopped.exitCode, 0) << stopped.output;
		EXPECT_EQ(FailureLines(stopped.log),
			  std::vector<std::string>{
				  StopTookTooLong("SIGTERM") +
				  "the engine module "
				  "'lumaro-test-crash' was still loading: "
				  "ending at once"})
			<< stopped.log;
	}
	ASSERT_TRUE(conclusive) << "in none of three rounds did the stop come "
				   "before the hang line with its deadline after it";
	ExpectEveryModuleLoads(home);
}

// A load said to hang that then finishes leaves nothing behind for the
// next module's load: a stop as that one begins costs it nothing.
// lumaro-test-crash-2 loads first.
TEST_F(Hostile, AModuleThatLoadsSlowlyAfterAnotherWasSaidToHangStaysIn)
{
	// The first slower than a hang by two seconds, the second long
	// enough for the stop's deadline to pass while it loads.
	const int hang = kProgramSettings.moduleHangSeconds;
	const std::string loads =
		"lumaro-test-crash-2:" + std::to_string(hang + 2) +
		",lumaro-test-crash:" + std::to_string(2 * hang + 10);
	LumaroRun run = home.Start(
		home.Spec({{"LUMARO_TEST_SLOW_LOAD", loads.c_str()}}));
	ASSERT_TRUE(WaitForOutput(run,
				  "lumaro: the engine module 'lumaro-test-crash-2' "
				  "finished loading after about 1",
				  120))
		<< ReadWholeFile(run.outputPath);
	ASSERT_TRUE(WaitForOutput(run, kModuleLoading, 60))
		<< ReadWholeFile(run.outputPath);
	kill(run.pid, SIGTERM);
	const RunOutcome stopped = home.Finish(run);
	EXPECT_EQ(stopped.exitCode, 0) << stopped.output;
	EXPECT_EQ(FailureLines(stopped.log),
		  std::vector<std::string>{
			  StopTookTooLong("SIGTERM") +
			  "the engine module 'lumaro-test-crash' was still "
			  "loading: ending at once"})
		<< stopped.log;
	ExpectEveryModuleLoads(home);
}

TEST_F(Hostile, AModuleThatHangsIsSaidAndAStopThenLeavesItOut)
{
	LumaroRun run = home.Start(
		home.Spec({{"LUMARO_TEST_HANG_ON_LOAD", "lumaro-test-crash"}}));
	const std::string said =
		"lumaro: the engine module 'lumaro-test-crash' " + SaidToHang() +
		" and may hang";
	ASSERT_TRUE(WaitForOutput(run, said, 120))
		<< ReadWholeFile(run.outputPath);
	kill(run.pid, SIGTERM);
	const RunOutcome stopped = home.Finish(run);
	EXPECT_EQ(stopped.exitCode, 0) << stopped.output;
	EXPECT_EQ(FailureLines(stopped.log),
		  std::vector<std::string>{
			  StopTookTooLong("SIGTERM") +
			  "the engine module 'lumaro-test-crash' hung "
			  "while loading; the next start leaves it out: ending "
			  "at once"})
		<< stopped.log;
	EXPECT_EQ(CountOccurrences(stopped.log, said), 1) << stopped.log;

	const RunOutcome next = home.RunAndClose(
		home.Spec({{"LUMARO_TEST_HANG_ON_LOAD", "lumaro-test-crash"}}));
	EXPECT_EQ(next.exitCode, 0) << next.output;
	EXPECT_EQ(CountOccurrences(next.log,
				   LeftOutLine("lumaro-test-crash", "hung")),
		  1)
		<< next.log;
}

TEST_F(Hostile, AModuleThatHangsIsSaidAlsoWhenTheListCannotBeKept)
{
	// The guard's folder name taken by a file.
	std::filesystem::create_directories(config + "zandor");
	WriteWholeFile(config + "zandor/lumaro_modules", "a file\n");
	LumaroRun run = home.Start(
		home.Spec({{"LUMARO_TEST_HANG_ON_LOAD", "lumaro-test-crash"}}));
	ASSERT_TRUE(WaitForOutput(run, SaidToHang(), 120))
		<< ReadWholeFile(run.outputPath);
	kill(run.pid, SIGTERM);
	const RunOutcome stopped = home.Finish(run);
	EXPECT_EQ(stopped.exitCode, 0) << stopped.output;
	EXPECT_EQ(CountOccurrences(stopped.log,
				   "lumaro: the engine modules' crash guard "
				   "cannot keep its list in "),
		  1)
		<< stopped.log;
	EXPECT_EQ(CountOccurrences(stopped.log,
				   "hung while loading; the next start cannot "
				   "leave it out"),
		  1)
		<< stopped.log;
}

TEST_F(Hostile, AModuleThatIsSlowerThanAHangButFinishesStaysIn)
{
	const std::string slowerThanAHang =
		"lumaro-test-crash:" +
		std::to_string(kProgramSettings.moduleHangSeconds + 2);
	const RunOutcome slow = home.RunAndClose(
		home.Spec({{"LUMARO_TEST_SLOW_LOAD", slowerThanAHang.c_str()}}));
	EXPECT_TRUE(slow.windowShown) << slow.output;
	EXPECT_EQ(slow.exitCode, 0) << slow.output;
	EXPECT_EQ(CountOccurrences(slow.log, SaidToHang()),
		  1)
		<< slow.log;
	EXPECT_EQ(CountOccurrences(slow.log,
				   "lumaro: the engine module 'lumaro-test-crash' "
				   "finished loading after about 1"),
		  1)
		<< slow.log;
	ExpectEveryModuleLoads(home);
}

// A module rebuilt in place, or swapped in by a rename, with the same size
// and modification time as the build that crashed, is a new build: tried
// again at the next start. In a module tree of the test's own.
TEST_F(Hostile, AModuleWhoseBuildIsReplacedWithTheSameSizeAndTimeIsTriedAgain)
{
	const std::string engineRoot = root + "/engine-root";
	const std::string modules = engineRoot + "/obs-plugins/64bit/";
	std::filesystem::create_directories(engineRoot + "/bin/64bit");
	std::filesystem::create_directories(modules);
	const std::string module = modules + "lumaro-test-crash.so";
	std::filesystem::copy_file(LUMARO_CRASHING_MODULE, module);
	StartSpec spec = home.Spec({{"LUMARO_TEST_CRASH_ON_LOAD", "lumaro-test-crash"}});
	spec.workingDirectory = engineRoot + "/bin/64bit";
	const std::string crashedLine = "lumaro: the engine module "
					"'lumaro-test-crash' crashed while "
					"loading (SIGSEGV); the next start "
					"leaves it out";
	const RunOutcome crashed = home.RunToItsEnd(spec);
	ASSERT_EQ(CountOccurrences(crashed.log, crashedLine), 1) << crashed.log;
	// The same bytes under a new file, its time set to the old one's,
	// renamed over it.
	const auto time = std::filesystem::last_write_time(module);
	std::filesystem::copy_file(module, module + ".rebuilt");
	std::filesystem::last_write_time(module + ".rebuilt", time);
	std::filesystem::rename(module + ".rebuilt", module);
	ASSERT_EQ(std::filesystem::last_write_time(module), time);
	const RunOutcome again = home.RunToItsEnd(spec);
	EXPECT_EQ(CountOccurrences(again.log, "left out"), 0) << again.log;
	EXPECT_EQ(CountOccurrences(again.log, crashedLine), 1) << again.log;
	// Unchanged since, it stays out.
	const RunOutcome third = home.RunAndClose(spec);
	EXPECT_EQ(CountOccurrences(third.log,
				   LeftOutLine("lumaro-test-crash", "crashed")),
		  1)
		<< third.log;
}

// A fault once the modules have loaded, on a thread a module left running,
// while the window is shown: a fault of lumaro or a library; no module is
// left out.
TEST_F(Hostile, AModuleThatFaultsOnceTheWindowIsShownIsNotLeftOut)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "a sanitizer build leaves a fault outside a module's "
			"load to the sanitizer's own report";
#endif
	const std::string mark = root + "/window-shown";
	LumaroRun run = home.Start(home.Spec(
		{{"LUMARO_TEST_CRASH_IN_THREAD", "lumaro-test-crash-2"},
		 {"LUMARO_TEST_LOAD_MARK", mark.c_str()}}));
	ASSERT_NE(WaitForTopLevelWindow(home.display, run.pid, 60), 0u)
		<< ReadWholeFile(run.outputPath);
	WriteWholeFile(mark, "");
	const RunOutcome outcome = home.Finish(run);
	EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
	EXPECT_EQ(FailureLines(outcome.log),
		  FaultOfLumaroOrALibrary("SIGSEGV"))
		<< outcome.log;
	ExpectCompleteLog(outcome, 1);
	ExpectEveryModuleLoads(home);
}

// Records of the guard's list as a user's machine may hold them, for the
// module lumaro-test-crash in a tree of the test's own.
struct RecordCase {
	const char *description;
	long long ageSeconds; // how long ago it was left out (< 0: ahead)
	bool oversized;       // the record at the end of 20 KiB of junk
	bool leftOut;
};

void PrintTo(const RecordCase &c, std::ostream *out)
{
	*out << c.description;
}

class LeftOutRecords : public Hostile,
		       public ::testing::WithParamInterface<RecordCase> {
};

// "2026-12-13 15:20" in UTC.
std::string UtcMinute(time_t seconds)
{
	tm utc = {};
	gmtime_r(&seconds, &utc);
	char text[32];
	strftime(text, sizeof(text), "%Y-%m-%d %H:%M", &utc);
	return text;
}

TEST_P(LeftOutRecords, KeepAModuleOutForAWeekFromItsCrash)
{
	const std::string engineRoot = root + "/engine-root";
	const std::string module = engineRoot + "/obs-plugins/64bit/lumaro-test-crash.so";
	std::filesystem::create_directories(engineRoot + "/bin/64bit");
	std::filesystem::create_directories(engineRoot + "/obs-plugins/64bit");
	std::filesystem::copy_file(LUMARO_CRASHING_MODULE, module);
	struct stat info;
	ASSERT_EQ(stat(module.c_str(), &info), 0);
	const time_t since = time(nullptr) - time_t(GetParam().ageSeconds);
	// The list's line: the module's name and file version, when, why.
	const std::string record =
		"lumaro-test-crash\t" + std::to_string(info.st_size) + "\t" +
		std::to_string(info.st_mtime) + "\t" + std::to_string(info.st_dev) +
		":" + std::to_string(info.st_ino) + "\t" +
		std::to_string(info.st_ctim.tv_sec) + "." +
		std::to_string(info.st_ctim.tv_nsec) + "\t" +
		std::to_string((long long)since) + "\tcrash\n";
	std::string list;
	if (GetParam().oversized)
		while (list.size() < 20 * 1024)
			list += "junk that is no record\n";
	list += record;
	std::filesystem::create_directories(config + "zandor/lumaro_modules");
	WriteWholeFile(config + "zandor/lumaro_modules/left_out.txt", list);

	StartSpec spec = home.Spec({{"TZ", "UTC0"}});
	spec.workingDirectory = engineRoot + "/bin/64bit";
	const RunOutcome outcome = home.RunAndClose(spec);
	EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
	const std::string said =
		"lumaro: module 'lumaro-test-crash' left out: it crashed while "
		"loading on " + UtcMinute(since) + "; it is tried again from " +
		UtcMinute(since + 7 * 24 * 60 * 60) + ", once its file changes";
	EXPECT_EQ(CountOccurrences(outcome.log, said), GetParam().leftOut ? 1 : 0)
		<< said << "\n" << outcome.log;
	EXPECT_EQ(CountOccurrences(outcome.output, kModuleLoading),
		  GetParam().leftOut ? 0 : 1)
		<< outcome.output;
}

INSTANTIATE_TEST_SUITE_P(
	, LeftOutRecords,
	::testing::Values(
		RecordCase{"two days ago: out", 2 * 86400, false, true},
		RecordCase{"eight days ago: back", 8 * 86400, false, false},
		RecordCase{"two days ahead, the clock put back: out", -2 * 86400,
			   false, true},
		RecordCase{"thirty days ahead, the clock put back far: back",
			   -30 * 86400, false, false},
		RecordCase{"at the end of an oversized list: out", 2 * 86400, true,
			   true}),
	[](const ::testing::TestParamInfo<RecordCase> &info) {
		std::string name = info.param.description;
		name = name.substr(0, name.find(':'));
		for (char &c : name)
			if (!isalnum(static_cast<unsigned char>(c)))
				c = '_';
		return name;
	});

// A module whose library the loader refuses (here no library at all): the
// line gives the loader's reason, not "its file was not found".
TEST_F(Hostile, AModuleWhoseLibraryCannotBeOpenedSaysTheLoadersReason)
{
	// The engine looks for modules relative to the working directory: a
	// tree of the test's own, with one module in it.
	const std::string engineRoot = root + "/engine-root";
	std::filesystem::create_directories(engineRoot + "/bin/64bit");
	std::filesystem::create_directories(engineRoot + "/obs-plugins/64bit");
	WriteWholeFile(engineRoot + "/obs-plugins/64bit/lumaro-broken.so",
		       std::string(256, 'x'));
	StartSpec spec = home.Spec();
	spec.workingDirectory = engineRoot + "/bin/64bit";
	const RunOutcome outcome = home.RunAndClose(spec);
	EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
	// The path as the engine found it, relative to the working directory.
	const std::string expected =
		"lumaro: module 'lumaro-broken' not loaded: its library could "
		"not be opened: ../../obs-plugins/64bit/lumaro-broken.so: "
		"invalid ELF header";
	EXPECT_EQ(CountOccurrences(outcome.log, expected), 1) << outcome.log;
}

// What stands at the guard's list's name; the crashing run must neither
// follow nor wait for it, and says once that the guard is off.
enum class ListStand {
	Fifo,
	Symlink,
	Folder,
	Oversized,
	FolderIsAFile,
	FolderIsALink
};

std::string ListStandName(ListStand stand)
{
	switch (stand) {
	case ListStand::Fifo:
		return "FIFO";
	case ListStand::Symlink:
		return "symbolic_link";
	case ListStand::Folder:
		return "folder";
	case ListStand::Oversized:
		return "oversized";
	case ListStand::FolderIsAFile:
		return "folder_name_taken_by_a_file";
	default:
		return "folder_is_a_symbolic_link";
	}
}

class GuardList : public Hostile,
		  public ::testing::WithParamInterface<ListStand> {
};

TEST_P(GuardList, IsLumarosOwnWhateverStandsAtItsName)
{
	const std::string folder = config + "zandor/lumaro_modules/";
	const std::string list = folder + "left_out.txt";
	const std::string elsewhere = root + "/not-lumaros.txt";
	WriteWholeFile(elsewhere, "someone else's\n");
	const std::string elsewhereFolder = root + "/not-lumaros-folder";
	std::filesystem::create_directories(elsewhereFolder);
	std::filesystem::create_directories(config + "zandor");
	if (GetParam() != ListStand::FolderIsAFile &&
	    GetParam() != ListStand::FolderIsALink)
		std::filesystem::create_directories(folder);
	bool keeps = false;
	switch (GetParam()) {
	case ListStand::Fifo:
		ASSERT_EQ(mkfifo(list.c_str(), 0600), 0);
		break;
	case ListStand::Symlink:
		std::filesystem::create_symlink(elsewhere, list);
		break;
	case ListStand::Folder:
		std::filesystem::create_directories(list);
		break;
	case ListStand::Oversized: {
		// Far more than is read, none of it an entry: written anew.
		std::string text;
		while (text.size() < 100 * 1024)
			text += "garbage\tline\n";
		WriteWholeFile(list, text);
		keeps = true;
		break;
	}
	case ListStand::FolderIsAFile:
		WriteWholeFile(config + "zandor/lumaro_modules", "a file\n");
		break;
	case ListStand::FolderIsALink:
		std::filesystem::create_directory_symlink(
			elsewhereFolder, config + "zandor/lumaro_modules");
		break;
	}
	const RunOutcome crashed = home.RunToItsEnd(home.Spec(
		{{"LUMARO_TEST_CRASH_ON_LOAD", "lumaro-test-crash"}}));
	EXPECT_EQ(crashed.exitCode, 1) << crashed.output;
	EXPECT_EQ(crashed.signal, 0);
	const std::string off = "lumaro: the engine modules' crash guard cannot "
				"keep its list in ";
	EXPECT_EQ(CountOccurrences(crashed.log, off), keeps ? 0 : 1)
		<< crashed.log;
	EXPECT_EQ(CountOccurrences(crashed.log,
				   keeps ? "; the next start leaves it out"
					 : "; the next start cannot leave it out"),
		  1)
		<< crashed.log;
	EXPECT_EQ(ReadWholeFile(elsewhere), "someone else's\n");
	EXPECT_TRUE(std::filesystem::is_empty(elsewhereFolder))
		<< "the guard wrote into the folder its link points to";
	if (keeps) {
		// Written anew, small, with the crash in it.
		EXPECT_LT(std::filesystem::file_size(list), 1024u);
		const RunOutcome next = home.RunAndClose();
		EXPECT_EQ(CountOccurrences(next.log,
					   LeftOutLine("lumaro-test-crash",
						       "crashed")),
			  1)
			<< next.log;
	}
}

INSTANTIATE_TEST_SUITE_P(
	, GuardList,
	::testing::Values(ListStand::Fifo, ListStand::Symlink, ListStand::Folder,
			  ListStand::Oversized, ListStand::FolderIsAFile,
			  ListStand::FolderIsALink),
	[](const ::testing::TestParamInfo<ListStand> &info) {
		return ListStandName(info.param);
	});

} // namespace
