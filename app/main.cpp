// SPDX-License-Identifier: GPL-2.0-or-later
// The entry function: the process made ready (standard streams, termination
// requests, limits, the run log, the fault handler), the run in lumaro's
// order (ordered_run.h), the process's own end.
// Every step without which lumaro is useless is checked; a failure is said in
// one line (and a message box where there is a display) and ends the run in
// order with exit code 1. A termination request stops start-up at its next
// step, or closes the window, and ends the run with exit code 0.
// docs/architecture.md maps the order and every process-wide hook.
#include <QDebug>
#include <cstdlib>
#include <optional>
#include <string>

#include "command_line.h"
#include "display_session.h"
#include "fault.h"
#include "library_aborts.h"
#include "log_folder.h"
#include "ordered_run.h"
#include "platform.h"
#include "qt_messages.h"
#include "run_end.h"
#include "run_log.h"
#include "termination.h"
#include "what_runs.h"

// What keeps the process from running at all, in a sentence's end; empty
// when nothing does. openFiles is the limit on open files in effect (below
// the settings' minimum GLib aborts in Qt's first threads); thread says
// whether a thread could be started.
static std::string ProcessProblem(const RunSettings &settings, int openFiles,
				  bool thread)
{
	// Qt and GLib would abort at their first thread.
	if (!thread)
		return "no thread can be started (the limit on processes and "
		       "threads, ulimit -u, is reached)";
	if (openFiles < settings.minimumOpenFiles)
		return "only " + std::to_string(openFiles) +
		       " files may be open at once (ulimit -n); lumaro needs " +
		       std::to_string(settings.minimumOpenFiles);
	return std::string();
}

// The log folder that cannot be had: Qt's critical message of three items,
// `"<step>" zandor/lumaro_logs/ error!`, then a line with the reason, on Qt's
// default output (Qt's messages go to the log only later).
static void ReportLogFolderFailure(const LogFolder &folder)
{
	QMessageLogger(nullptr, 0, nullptr).critical()
		<< QString::fromLatin1(folder.failedStep) << logDirectoryName
		<< "error!";
	QMessageLogger(nullptr, 0, nullptr).critical("lumaro: %s",
						     folder.reason.c_str());
}

int main(int argc, char *argv[])
{
	OpenMissingStandardStreams();
	WatchTerminationRequests();
	// Answered, and flushed: the engine's holders' release at exit would
	// load the engine for nothing, where it may not load at all (Windows).
	if (const std::optional<int> exitCode = HandleCommandLine(argc, argv))
		std::_Exit(*exitCode);
	const RunSettings settings;
	KeepStandardOutputsFromBlocking();
	const int openFiles = RaiseOpenFileLimit(settings.wantedOpenFiles);
	const bool stopLimited =
		StartTheStopDeadline(settings.stopDeadlineSeconds);

	EnableDebugPrivilege();
	// Where the engine is a DLL (Windows) whose runtime the system may
	// lack: said before anything calls into it.
	if (const std::string engine = EngineLoadProblem(); !engine.empty())
		EndWithoutTheEngine(engine,
				    OpenRunLogForLastWords(settings.maxLogFiles,
							   ReportLogFolderFailure));

	int exitCode;
	{
		// Without a folder the engine's log handler still sends every
		// message to the debugger output.
		RunLog runLog;
		StartTheRunLog(runLog, settings.maxLogFiles,
			       ReportLogFolderFailure);
		// A fault from here on ends the run with a line saying so, and
		// so does GLib's abort for lack of a resource.
		OnFaults(EndOnFault);
		EndOnLibraryAborts();
		// From here on Qt's messages, its start-up ones included, go to
		// the engine's log and so to the run log.
		qInstallMessageHandler(HandleQtMessage);
		LogWhatRuns();

		OrderedRun run(settings, &runLog);
		RunParts lumaros;
		lumaros.desktopIdentity = true;
		lumaros.failureBox = true;
		const std::string problem =
			ProcessProblem(settings, openFiles, stopLimited);
		exitCode = problem.empty() ? run.Run(argc, argv, lumaros)
					   : run.Fail(problem);
		LogExit(exitCode);
	} // The run log ends last.

	// What follows is the libraries' own ending: one whose exit handler
	// waits for good (its thread missed a wake-up) must not keep the run.
	LimitTheExit(settings.exitDeadlineSeconds, exitCode);
	TerminationHandled();
	ParkEngineGraphics();
	return exitCode;
}
