// SPDX-License-Identifier: GPL-2.0-or-later
// Runs the built lumaro as a user would, with its own environment, and watches
// its window on the X server named by $DISPLAY.
#pragma once

#include <X11/Xlib.h>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

#include "test_files.h"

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
};

LumaroRun StartProgram(const std::string &program, const StartSpec &spec);

// The same with arguments, environment changes and the output file alone.
LumaroRun StartProgram(const std::string &program,
		       const std::vector<std::string> &arguments,
		       const EnvChanges &env, const std::string &outputPath,
		       bool withInput = false);

// Starts the program with the given environment changes and working directory
// (empty: the current one); its output goes to outputPath.
LumaroRun StartLumaro(const std::string &program, const EnvChanges &env,
		      const std::string &outputPath,
		      const std::string &workingDirectory = "");

// Writes a line to the standard input of a run started withInput.
void WriteLine(LumaroRun &run, const std::string &line);

// Waits until the run's output contains needle; false when it does not
// within timeoutSeconds or the process ends without it.
bool WaitForOutput(const LumaroRun &run, const std::string &needle,
		   double timeoutSeconds);

// Waits until the process handles SIGINT and SIGTERM itself, which lumaro
// does from the first line of main; false when that never happens in time.
bool WaitForTerminationHandlers(pid_t pid, double timeoutSeconds);

// The window's title (WM_NAME), empty when it has none.
std::string WindowName(Display *display, Window window);

// Waits up to timeoutSeconds for the process; returns its exit code, or -1 for a
// signal or a time-out (the process is then killed).
int WaitForExit(LumaroRun &run, double timeoutSeconds);

using WindowTest = std::function<bool(const XWindowAttributes &)>;

// The process's mapped window on the X server, found by its _NET_WM_PID at
// any depth a window manager's frames give it, looked for at least once and
// waited for up to timeoutSeconds; 0 when it never appears. With accept,
// only a window it accepts.
Window WaitForTopLevelWindow(Display *display, pid_t pid, double timeoutSeconds,
			     const WindowTest &accept = {});

// Asks the window to close the way a window manager does (WM_DELETE_WINDOW).
void SendCloseRequest(Display *display, Window window);

// Waits until every pixel of the window has the colour 0xRRGGBB (black is
// what the engine's display clears to); true when that happens in time.
bool WaitForWindowColour(Display *display, Window window, unsigned long rgb,
			 double timeoutSeconds);

// Connects to the X server named by $DISPLAY, retrying for a few seconds: a
// busy server can refuse a connection now and then. Null when it never takes.
Display *ConnectToXServer();
