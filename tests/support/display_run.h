// SPDX-License-Identifier: GPL-2.0-or-later
// Running lumaro or the colour example against a chosen display server: with
// arguments and a standard input to write to, watching its output, its
// window on an X server under any window manager, and private X servers.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "lumaro_process.h"

// A run with arguments; with input, standard input is a pipe whose write end
// is inputFd (-1: standard input is /dev/null).
struct ProgramRun : LumaroRun {
	int inputFd = -1;
};

ProgramRun StartProgram(const std::string &program,
			const std::vector<std::string> &arguments,
			const EnvChanges &env, const std::string &outputPath,
			bool withInput = false);

// Writes a line to the run's standard input.
void WriteLine(ProgramRun &run, const std::string &line);

// Waits until the run's output contains needle; false when it does not
// within timeoutSeconds or the process ends without it.
bool WaitForOutput(const ProgramRun &run, const std::string &needle,
		   double timeoutSeconds);

// The process's mapped window, by its _NET_WM_PID, at any depth (a
// reparenting window manager puts it inside its frame), waited for; 0 when
// it never appears.
Window WaitForWindowOfProcess(Display *display, pid_t pid,
			      double timeoutSeconds);

// An X display name nobody serves (no socket, no lock file).
std::string UnservedXDisplayName();

// A private virtual X server (Xvfb, white root) on a display number nobody
// serves, to be ended with the signal a case asks for. Unlike
// PrivateXServer it never resets (-noreset: the tests' own connections come
// and go) and Start returns once it takes connections.
class KillableXServer {
public:
	KillableXServer() = default;
	KillableXServer(const KillableXServer &) = delete;
	KillableXServer &operator=(const KillableXServer &) = delete;
	~KillableXServer();
	// Starts it and waits until it takes connections; false when it fails.
	bool Start();
	// Ends it with signal (SIGKILL: as if it crashed) and waits for it.
	void Kill(int signal);
	const std::string &Name() const { return name; }

private:
	pid_t pid = -1;
	std::string name;
};

// The lines of text that begin with prefix.
std::vector<std::string> LinesStartingWith(const std::string &text,
					   const std::string &prefix);

// The text of the run logs in the log folder of the configuration home
// (empty when there is none).
std::string RunLogs(const std::string &home);
