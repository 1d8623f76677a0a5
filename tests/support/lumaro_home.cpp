// SPDX-License-Identifier: GPL-2.0-or-later
// GoogleTest before Xlib, whose macros clash with it.
#include <gtest/gtest.h>

#include "lumaro_home.h"

#include <csignal>

#include "log_text.h"
#include "program_under_test.h"

namespace {

// Makes the folders before the constructor's member initialisers run, so the const paths built
// from the returned root name folders that already exist.
std::string MadeRoot()
{
	const std::string root = MakeTempDir();
	CreateFolders(root + "/config/zandor/lumaro_logs");
	CreateFolders(root + "/config/zandor/basic");
	return root;
}

} // namespace

// The paths are initialised in their declaration order, root, config, logs, basic, and each is
// built from an earlier one; reordering them in the class would read a string not yet constructed.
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
	// An entry the caller gave wins, even a nullptr that unsets the variable. The pointer stored
	// here points into config, so the spec must not outlive this object.
	if (!spec.env.count("XDG_CONFIG_HOME"))
		spec.env["XDG_CONFIG_HOME"] = config.c_str();
	spec.outputPath = root + "/output.txt";
	spec.workingDirectory = LUMARO_MODULE_WORKING_DIRECTORY;
	return spec;
}

LumaroRun LumaroHome::Start(const StartSpec &spec)
{
	// Taken before the program starts: Finish takes a name missing from this set for the new run's
	// log. Another Start replaces the set, so finish one run before starting the next.
	logsBefore = RunLogNamesIn(logs);
	return StartProgram(ProgramUnderTest(), spec);
}

RunOutcome LumaroHome::RunAndClose(const StartSpec &spec, const WindowTest &accept)
{
	LumaroRun run = Start(spec);
	RunOutcome outcome;
	const Window window =
		display ? WaitForTopLevelWindow(display, run.pid, 60, accept) : 0;
	outcome.windowShown = window != 0;
	if (window) {
		outcome.windowName = WindowName(display, window);
		SendCloseRequest(display, window);
	} else {
		kill(run.pid, SIGTERM);
	}
	return Finish(run, outcome);
}

RunOutcome LumaroHome::Finish(LumaroRun &run, RunOutcome outcome)
{
	outcome.exitCode = WaitForExit(run, 60, &outcome.signal);
	outcome.output = ReadWholeFile(run.outputPath);
	// The names come sorted; should several be new, the last in name order stays in the outcome.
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
	// The size check comes first because the subtraction is unsigned: for exit code 0 the line has
	// 28 characters, and a shorter log would wrap round to a huge position.
	EXPECT_TRUE(log.size() >= last.size() &&
		    log.compare(log.size() - last.size(), last.size(), last) == 0)
		<< log.substr(log.size() > 400 ? log.size() - 400 : 0);
}
