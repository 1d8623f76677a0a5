// SPDX-License-Identifier: GPL-2.0-or-later
// Starting programs as a user would, with an environment and standard streams
// of the test's choosing, and waiting for what they do.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <thread>
#include <vector>

#include "test_files.h"
#include "x_windows.h"

using TestClock = std::chrono::steady_clock;

// True once more than seconds have passed since start.
inline bool Expired(TestClock::time_point start, double seconds)
{
	return std::chrono::duration<double>(TestClock::now() - start).count() >
	       seconds;
}

// A short wait between two looks at what a test waits for.
inline void Pause(int milliseconds = 20)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

struct LumaroRun {
	pid_t pid = -1;
	std::string outputPath; // standard output and error together
	int inputFd = -1; // its standard input's write end, when asked for
};

// Environment changes for the child: a value of nullptr unsets the variable.
using EnvChanges = std::map<std::string, const char *>;

// How a program is started: arguments after its name, environment changes,
// working directory (empty: the current one), and where its output goes.
struct StartSpec {
	std::vector<std::string> arguments;
	EnvChanges env;
	std::string workingDirectory;
	std::string outputPath; // standard output, and standard error unless...
	int errorFd = -1;       // ...this is set: then standard error goes here
	bool errorClosed = false; // or nowhere: standard error closed
	bool withInput = false; // standard input a pipe (else /dev/null)

	// Set in the child between fork and exec, as a parent shell or a
	// session manager would have set them:
	struct Limit {
		int resource; // RLIMIT_...
		rlim_t soft, hard;
	};
	std::vector<Limit> limits;
	// Another user (the test then runs as root): the child takes this
	// user and group, and no supplementary groups, after its files are
	// open. -1: the test's own.
	uid_t user = uid_t(-1);
	gid_t group = gid_t(-1);
	std::vector<int> blockedSignals; // blocked across exec
	std::vector<int> ignoredSignals; // ignored across exec, as by nohup
	int fileModeMask = -1;           // the umask; -1: the test's
	// Only the three standard streams open, as a login shell starts a
	// program; otherwise the child also has whatever the test was given.
	bool onlyStandardStreams = false;
};

// Starts program with fork and exec, in a process group of its own, so
// that the test can end it with everything it started. Everything the child needs is made
// before the fork: between fork and exec a child of a process with other
// threads may make only async-signal-safe calls, no allocation (a lock
// another thread held at the fork stays held in the child for good).
LumaroRun StartProgram(const std::string &program, const StartSpec &spec);

// For a child's exec, made before its fork: this process's environment with
// changes applied ("NAME=value" texts), and pointers into texts ending in a
// null, as exec takes them.
std::vector<std::string> ChildEnvironment(const EnvChanges &changes);
std::vector<char *> ExecList(std::vector<std::string> &texts);

// The same with arguments, environment changes and the output file alone.
LumaroRun StartProgram(const std::string &program,
		       const std::vector<std::string> &arguments,
		       const EnvChanges &env, const std::string &outputPath,
		       bool withInput = false);

// Writes a line to the standard input of a run started withInput.
void WriteLine(LumaroRun &run, const std::string &line);

// Waits until the run's output contains needle; false when it does not
// within timeoutSeconds or the process ends without it.
bool WaitForOutput(const LumaroRun &run, const std::string &needle,
		   double timeoutSeconds);

// Waits until the process handles SIGINT and SIGTERM itself, which lumaro
// does from the first line of main; false when that never happens in time.
bool WaitForTerminationHandlers(pid_t pid, double timeoutSeconds);

// Waits up to timeoutSeconds for the process; returns its exit code, or -1 for a
// signal (its number in *signal) or a time-out. Whatever is left of its
// process group then ends with it; a time-out fails the test, with the
// program's last output.
int WaitForExit(LumaroRun &run, double timeoutSeconds, int *signal = nullptr);

// Ends a child that leads its own process group (as every child the kit
// starts does): signal to the child, then, once it has ended or after
// graceSeconds, SIGKILL to what is left of its group; reaps the child.
// False when it had to be killed.
bool EndProcessGroup(pid_t pid, int signal, double graceSeconds);

