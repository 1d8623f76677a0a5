// SPDX-License-Identifier: GPL-2.0-or-later
// GoogleTest before Xlib, whose macros clash with it.
#include <gtest/gtest.h>

#include "lumaro_home.h"

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>

#include "log_text.h"
#include "program_under_test.h"

namespace {

std::string MadeRoot()
{
	const std::string root = MakeTempDir();
	CreateFolders(root + "/config/zandor/lumaro_logs");
	CreateFolders(root + "/config/zandor/basic");
	return root;
}

} // namespace

LumaroHome::LumaroHome()
	: root(MadeRoot()), config(root + "/config/"),
	  logs(config + "zandor/lumaro_logs/"), basic(config + "zandor/basic/")
{
	if (std::getenv("DISPLAY"))
		display = ConnectToXServer();
}

LumaroHome::~LumaroHome()
{
	if (display)
		XCloseDisplay(display);
	RemoveTree(root);
}

StartSpec LumaroHome::Spec(const EnvChanges &extra) const
{
	StartSpec spec;
	spec.env = extra;
	if (!spec.env.count("XDG_CONFIG_HOME"))
		spec.env["XDG_CONFIG_HOME"] = config.c_str();
	spec.outputPath = root + "/output.txt";
	spec.workingDirectory = LUMARO_MODULE_WORKING_DIRECTORY;
	return spec;
}

LumaroRun LumaroHome::Start(const StartSpec &spec)
{
	logsBefore = RunLogNamesIn(logs);
	return StartProgram(ProgramUnderTest(), spec);
}

// How long a run may go without ending or showing a window the case waits
// for: generous, as a loaded machine with sanitizers starts slowly.
// LUMARO_TEST_QUIET_SECONDS shortens it for the check that the kit fails a
// start that hangs.
double QuietSeconds()
{
	const char *set = std::getenv("LUMARO_TEST_QUIET_SECONDS");
	return set && std::atof(set) > 0 ? std::atof(set) : 60;
}

RunOutcome LumaroHome::CloseWhatItShowsUntilItEnds(LumaroRun &run,
						   const WindowTest &accept)
{
	RunOutcome outcome;
	std::set<Window> closed;
	const double quietSeconds = QuietSeconds();
	auto quietSince = TestClock::now();
	for (;;) {
		siginfo_t ended = {};
		if (waitid(P_PID, id_t(run.pid), &ended,
			   WEXITED | WNOHANG | WNOWAIT) == 0 &&
		    ended.si_pid != 0)
			break;
		const std::vector<Window> windows =
			display ? TopLevelWindowsOf(display, run.pid, accept)
				: std::vector<Window>();
		for (const Window window : windows) {
			if (closed.count(window))
				continue;
			if (!outcome.windowShown)
				outcome.windowName = WindowName(display, window);
			outcome.windowShown = true;
			++outcome.windowsClosed;
			closed.insert(window);
			SendCloseRequest(display, window);
			quietSince = TestClock::now();
		}
		if (Expired(quietSince, quietSeconds)) {
			outcome.stopForced = true;
			kill(run.pid, SIGTERM);
			break;
		}
		Pause(50);
	}
	outcome = Finish(run, outcome);
	EXPECT_FALSE(outcome.stopForced)
		<< "the run did not end within " << quietSeconds
		<< " s of its start or of its last window's close request and "
		   "was stopped with SIGTERM; it "
		<< (outcome.exitCode >= 0 ? "then exited with code " + std::to_string(outcome.exitCode)
					  : std::string("did not end in order"))
		<< "\n" << outcome.output;
	return outcome;
}

RunOutcome LumaroHome::RunAndClose(const StartSpec &spec, const WindowTest &accept)
{
	LumaroRun run = Start(spec);
	const RunOutcome outcome = CloseWhatItShowsUntilItEnds(run, accept);
	EXPECT_TRUE(outcome.windowShown || outcome.stopForced)
		<< "the run ended (exit code " << outcome.exitCode << ", signal "
		<< outcome.signal << ") without showing its window\n"
		<< outcome.output;
	return outcome;
}

RunOutcome LumaroHome::RunToItsEnd(const StartSpec &spec, const WindowTest &accept)
{
	LumaroRun run = Start(spec);
	return CloseWhatItShowsUntilItEnds(run, accept);
}

RunOutcome LumaroHome::Finish(LumaroRun &run, RunOutcome outcome)
{
	outcome.exitCode = WaitForExit(run, 60, &outcome.signal);
	outcome.output = ReadWholeFile(run.outputPath);
	for (const std::string &name : RunLogNamesIn(logs))
		if (!logsBefore.count(name)) {
			outcome.logName = name;
			outcome.log = ReadWholeFile(logs + name);
		}
	return outcome;
}

void ExpectCompleteLog(const RunOutcome &outcome, int exitCode)
{
	ASSERT_FALSE(outcome.logName.empty()) << outcome.output;
	EXPECT_EQ(FirstMalformedLine(outcome.log), "");
	const std::string last = "lumaro: exiting with code " +
				 std::to_string(exitCode) + "\n";
	const std::string &log = outcome.log;
	EXPECT_TRUE(log.size() >= last.size() &&
		    log.compare(log.size() - last.size(), last.size(), last) == 0)
		<< log.substr(log.size() > 400 ? log.size() - 400 : 0);
}
