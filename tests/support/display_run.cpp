// SPDX-License-Identifier: GPL-2.0-or-later
#include "display_run.h"

#include <X11/Xatom.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time neither shortens nor stretches a
// wait.
bool Expired(Clock::time_point start, double seconds)
{
	return std::chrono::duration<double>(Clock::now() - start).count() >
	       seconds;
}

void Pause()
{
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

bool Exists(const std::string &path)
{
	struct stat info;
	return stat(path.c_str(), &info) == 0;
}

// The pid a client wrote on its window, or -1 when the property is missing, empty or not one
// 32-bit value.
pid_t WindowPid(Display *display, Window window)
{
	const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
	// With only-if-exists set to True, None means that no client of this server has used the name
	// yet, so no window can carry it.
	if (pidAtom == None)
		return -1;
	Atom type;
	int format;
	unsigned long count, after;
	unsigned char *data = nullptr;
	if (XGetWindowProperty(display, window, pidAtom, 0, 1, False,
			       XA_CARDINAL, &type, &format, &count, &after,
			       &data) != Success ||
	    !data)
		return -1;
	// Xlib hands back 32-bit items as an array of long, even where long has 64 bits, hence the
	// read through long.
	const pid_t pid = count == 1 && format == 32
				  ? static_cast<pid_t>(
					    *reinterpret_cast<long *>(data))
				  : -1;
	XFree(data);
	return pid;
}

// Depth-first search below parent, which is not tested itself. From the root with depth 3 it
// reaches children, grandchildren and great-grandchildren. A window of the process that is not
// viewable does not end the search: the windows below it are still tried.
Window FindWindowOfProcess(Display *display, Window parent, pid_t pid,
			   int depth)
{
	Window root, up, *children = nullptr;
	unsigned count = 0;
	if (!XQueryTree(display, parent, &root, &up, &children, &count))
		return 0;
	Window found = 0;
	for (unsigned i = 0; i < count && !found; ++i) {
		XWindowAttributes attributes;
		if (WindowPid(display, children[i]) == pid &&
		    XGetWindowAttributes(display, children[i], &attributes) &&
		    attributes.map_state == IsViewable)
			found = children[i];
		else if (depth > 1)
			found = FindWindowOfProcess(display, children[i], pid,
						    depth - 1);
	}
	XFree(children);
	return found;
}
} // namespace

ProgramRun StartProgram(const std::string &program,
			const std::vector<std::string> &arguments,
			const EnvChanges &env, const std::string &outputPath,
			bool withInput)
{
	ProgramRun run;
	run.outputPath = outputPath;
	int input[2] = {-1, -1};
	if (withInput && pipe(input) != 0)
		return run;
	run.pid = fork();
	if (run.pid == 0) {
		// Runs in the child only, so the test's own environment stays as it is. A null value
		// removes the variable.
		for (const auto &[name, value] : env) {
			if (value)
				setenv(name.c_str(), value, 1);
			else
				unsetenv(name.c_str());
		}
		const int out = open(outputPath.c_str(),
				     O_WRONLY | O_CREAT | O_TRUNC, 0644);
		// Both streams share one open file and so one offset: neither overwrites what the other
		// wrote.
		dup2(out, STDOUT_FILENO);
		dup2(out, STDERR_FILENO);
		close(out);
		if (withInput) {
			dup2(input[0], STDIN_FILENO);
			close(input[0]);
			// The child must not keep a write end of its own input, or it would never see the end
			// of that input.
			close(input[1]);
		} else {
			const int devNull = open("/dev/null", O_RDONLY);
			dup2(devNull, STDIN_FILENO);
			close(devNull);
		}
		std::vector<char *> argv;
		argv.push_back(const_cast<char *>(program.c_str()));
		for (const std::string &argument : arguments)
			argv.push_back(const_cast<char *>(argument.c_str()));
		argv.push_back(nullptr);
		execv(program.c_str(), argv.data());
		// Reached only when execv failed. _exit leaves out the exit handlers and unflushed stdio
		// buffers copied from the test process.
		_exit(127);
	}
	if (withInput) {
		close(input[0]);
		run.inputFd = input[1];
	}
	return run;
}

void WriteLine(ProgramRun &run, const std::string &line)
{
	const std::string text = line + "\n";
	if (run.inputFd >= 0 &&
	    write(run.inputFd, text.data(), text.size()) < 0)
		perror("writing to the program's input");
}

bool WaitForOutput(const ProgramRun &run, const std::string &needle,
		   double timeoutSeconds)
{
	const auto start = Clock::now();
	while (!Expired(start, timeoutSeconds)) {
		if (ReadWholeFile(run.outputPath).find(needle) !=
		    std::string::npos)
			return true;
		// waitid also returns 0 while the child still runs; si_pid, zeroed here, tells the cases
		// apart. WNOWAIT leaves the ended child to be reaped by a later wait.
		siginfo_t ended = {};
		if (run.pid > 0 &&
		    waitid(P_PID, static_cast<id_t>(run.pid), &ended,
			   WEXITED | WNOHANG | WNOWAIT) == 0 &&
		    ended.si_pid != 0) {
			// Ended: what it wrote is all there is.
			return ReadWholeFile(run.outputPath).find(needle) !=
			       std::string::npos;
		}
		Pause();
	}
	return false;
}

// A window can vanish between XQueryTree and the requests about it, and Xlib's default error
// handler would then end the test process. The handler that ignores errors is process-wide and
// stays set after the return.
Window WaitForWindowOfProcess(Display *display, pid_t pid,
			      double timeoutSeconds)
{
	// Windows of others come and go while the tree is read.
	XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
	const auto start = Clock::now();
	while (!Expired(start, timeoutSeconds)) {
		if (Window found = FindWindowOfProcess(
			    display, DefaultRootWindow(display), pid, 3))
			return found;
		Pause();
	}
	return 0;
}

// Either file alone marks a number as taken: with a socket for 240 and only a lock for 241, the
// result is ":242".
std::string UnservedXDisplayName()
{
	for (int number = 240;; ++number) {
		const std::string n = std::to_string(number);
		if (!Exists("/tmp/.X11-unix/X" + n) &&
		    !Exists("/tmp/.X" + n + "-lock"))
			return ":" + n;
	}
}

KillableXServer::~KillableXServer()
{
	Kill(SIGTERM);
}

bool KillableXServer::Start()
{
	name = UnservedXDisplayName();
	pid = fork();
	if (pid == 0) {
		const int devNull = open("/dev/null", O_RDWR);
		dup2(devNull, STDIN_FILENO);
		dup2(devNull, STDOUT_FILENO);
		dup2(devNull, STDERR_FILENO);
		// -noreset: the tests' own connections come and go.
		execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0",
		       "1280x1024x24", "-wr", "-nolisten", "tcp", "-noreset",
		       static_cast<char *>(nullptr));
		_exit(127);
	}
	const auto start = Clock::now();
	while (!Expired(start, 30)) {
		// Xvfb ended early, for example with 127 when it was not found. It is reaped by this call,
		// so pid is cleared to keep Kill from signalling a number that may be used again.
		if (waitpid(pid, nullptr, WNOHANG) == pid) {
			pid = -1;
			return false;
		}
		// Only a successful connection proves that the server is ready. After 30 s without one pid
		// stays set, and the destructor ends the server.
		if (Display *display = XOpenDisplay(name.c_str())) {
			XCloseDisplay(display);
			return true;
		}
		Pause();
	}
	return false;
}

void KillableXServer::Kill(int signal)
{
	// Makes a second call, such as the destructor's after a test's own Kill, do nothing. It also
	// keeps -1 from kill, which would signal every process it may.
	if (pid <= 0)
		return;
	kill(pid, signal);
	// The files are removed only after the server is gone, so it cannot be using them any more.
	waitpid(pid, nullptr, 0);
	pid = -1;
	// A killed server leaves its lock and socket behind.
	const std::string number = name.substr(1);
	unlink(("/tmp/.X" + number + "-lock").c_str());
	unlink(("/tmp/.X11-unix/X" + number).c_str());
}

std::vector<std::string> LinesStartingWith(const std::string &text,
					   const std::string &prefix)
{
	std::vector<std::string> lines;
	std::istringstream stream(text);
	for (std::string line; std::getline(stream, line);)
		if (line.compare(0, prefix.size(), prefix) == 0)
			lines.push_back(line);
	return lines;
}

// Joins the files in the order readdir gives, which is not sorted, so callers cannot rely on which
// run comes first. Names that begin with a dot are skipped, "." and ".." among them.
std::string RunLogs(const std::string &home)
{
	const std::string folder = home + "/.config/zandor/lumaro_logs";
	DIR *dir = opendir(folder.c_str());
	if (!dir)
		return std::string();
	std::string text;
	while (dirent *entry = readdir(dir))
		if (entry->d_name[0] != '.')
			text += ReadWholeFile(folder + "/" + entry->d_name);
	closedir(dir);
	return text;
}
