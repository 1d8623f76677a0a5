// SPDX-License-Identifier: GPL-2.0-or-later
#include "lumaro_process.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

bool WindowPid(Display *display, Window window, pid_t *pid)
{
	*pid = -1;
	Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
	if (pidAtom == None)
		return false;
	Atom type;
	int format;
	unsigned long count, after;
	unsigned char *data = nullptr;
	if (XGetWindowProperty(display, window, pidAtom, 0, 1, False,
			       XA_CARDINAL, &type, &format, &count, &after,
			       &data) != Success ||
	    !data)
		return false;
	bool found = count == 1 && format == 32;
	if (found)
		*pid = static_cast<pid_t>(*reinterpret_cast<long *>(data));
	XFree(data);
	return found;
}
// Looks depth levels down from parent.
Window FindWindowOfProcess(Display *display, Window parent, pid_t pid,
			   const WindowTest &accept, int depth)
{
	Window root, up, *children = nullptr;
	unsigned count = 0;
	if (!XQueryTree(display, parent, &root, &up, &children, &count))
		return 0;
	Window found = 0;
	for (unsigned i = 0; i < count && !found; ++i) {
		pid_t owner;
		XWindowAttributes attributes;
		if (WindowPid(display, children[i], &owner) && owner == pid &&
		    XGetWindowAttributes(display, children[i], &attributes) &&
		    attributes.map_state == IsViewable &&
		    (!accept || accept(attributes)))
			found = children[i];
		else if (depth > 1)
			found = FindWindowOfProcess(display, children[i], pid,
						    accept, depth - 1);
	}
	XFree(children);
	return found;
}
} // namespace

LumaroRun StartProgram(const std::string &program, const StartSpec &spec)
{
	LumaroRun run;
	run.outputPath = spec.outputPath;
	std::vector<std::string> argumentTexts = {program};
	argumentTexts.insert(argumentTexts.end(), spec.arguments.begin(),
			     spec.arguments.end());
	int input[2] = {-1, -1};
	if (spec.withInput && pipe(input) != 0)
		return run;
	run.pid = fork();
	if (run.pid == 0) {
		for (const auto &[name, value] : spec.env) {
			if (value)
				setenv(name.c_str(), value, 1);
			else
				unsetenv(name.c_str());
		}
		if (!spec.workingDirectory.empty() &&
		    chdir(spec.workingDirectory.c_str()) != 0)
			_exit(126);
		int fd = open(spec.outputPath.c_str(),
			      O_WRONLY | O_CREAT | O_TRUNC, 0644);
		dup2(fd, STDOUT_FILENO);
		if (spec.errorClosed)
			close(STDERR_FILENO);
		else
			dup2(spec.errorFd >= 0 ? spec.errorFd : fd, STDERR_FILENO);
		close(fd);
		if (spec.withInput) {
			dup2(input[0], STDIN_FILENO);
			close(input[0]);
			close(input[1]);
		} else {
			const int devNull = open("/dev/null", O_RDONLY);
			dup2(devNull, STDIN_FILENO);
			close(devNull);
		}
		std::vector<char *> argv;
		for (std::string &text : argumentTexts)
			argv.push_back(&text[0]);
		argv.push_back(nullptr);
		execv(program.c_str(), argv.data());
		_exit(127);
	}
	if (spec.withInput) {
		close(input[0]);
		run.inputFd = input[1];
	}
	return run;
}

void WriteLine(LumaroRun &run, const std::string &line)
{
	const std::string text = line + "\n";
	if (run.inputFd >= 0 &&
	    write(run.inputFd, text.data(), text.size()) < 0)
		perror("writing to the program's input");
}

bool WaitForOutput(const LumaroRun &run, const std::string &needle,
		   double timeoutSeconds)
{
	const auto start = TestClock::now();
	while (!Expired(start, timeoutSeconds)) {
		if (ReadWholeFile(run.outputPath).find(needle) !=
		    std::string::npos)
			return true;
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

LumaroRun StartProgram(const std::string &program,
		       const std::vector<std::string> &arguments,
		       const EnvChanges &env, const std::string &outputPath,
		       bool withInput)
{
	StartSpec spec;
	spec.arguments = arguments;
	spec.env = env;
	spec.outputPath = outputPath;
	spec.withInput = withInput;
	return StartProgram(program, spec);
}

LumaroRun StartLumaro(const std::string &program, const EnvChanges &env,
		      const std::string &outputPath,
		      const std::string &workingDirectory)
{
	StartSpec spec;
	spec.env = env;
	spec.outputPath = outputPath;
	spec.workingDirectory = workingDirectory;
	return StartProgram(program, spec);
}

bool WaitForTerminationHandlers(pid_t pid, double timeoutSeconds)
{
	const auto start = TestClock::now();
	const unsigned long wanted = (1ul << (SIGINT - 1)) | (1ul << (SIGTERM - 1));
	while (!Expired(start, timeoutSeconds)) {
		std::ifstream status("/proc/" + std::to_string(pid) + "/status");
		std::string line;
		while (std::getline(status, line))
			if (line.rfind("SigCgt:", 0) == 0 &&
			    (std::stoul(line.substr(7), nullptr, 16) & wanted) ==
				    wanted)
				return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return false;
}

std::string WindowName(Display *display, Window window)
{
	char *name = nullptr;
	if (!XFetchName(display, window, &name) || !name)
		return std::string();
	std::string text = name;
	XFree(name);
	return text;
}

int WaitForExit(LumaroRun &run, double timeoutSeconds)
{
	const auto start = TestClock::now();
	int status = 0;
	while (waitpid(run.pid, &status, WNOHANG) == 0) {
		if (Expired(start, timeoutSeconds)) {
			kill(run.pid, SIGKILL);
			waitpid(run.pid, &status, 0);
			run.pid = -1;
			return -1;
		}
		Pause();
	}
	run.pid = -1;
	if (WIFSIGNALED(status))
		fprintf(stderr, "lumaro ended by signal %d\n", WTERMSIG(status));
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Window WaitForTopLevelWindow(Display *display, pid_t pid, double timeoutSeconds,
			     const WindowTest &accept)
{
	// Other programs' windows come and go while the tree is read: a window
	// gone between listing and asking is no error of ours.
	XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
	const auto start = TestClock::now();
	for (;;) {
		// Deep enough for a window manager's frame around the window.
		if (Window found = FindWindowOfProcess(
			    display, DefaultRootWindow(display), pid, accept, 3))
			return found;
		if (Expired(start, timeoutSeconds))
			return 0;
		Pause();
	}
}

void SendCloseRequest(Display *display, Window window)
{
	XEvent event = {};
	event.xclient.type = ClientMessage;
	event.xclient.window = window;
	event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
	event.xclient.format = 32;
	event.xclient.data.l[0] = static_cast<long>(
		XInternAtom(display, "WM_DELETE_WINDOW", False));
	event.xclient.data.l[1] = CurrentTime;
	XSendEvent(display, window, False, NoEventMask, &event);
	XFlush(display);
}

bool WaitForWindowColour(Display *display, Window window, unsigned long rgb,
			 double timeoutSeconds)
{
	const auto start = TestClock::now();
	while (!Expired(start, timeoutSeconds)) {
		XWindowAttributes attributes;
		if (!XGetWindowAttributes(display, window, &attributes))
			return false;
		XImage *image = XGetImage(display, window, 0, 0,
					  attributes.width, attributes.height,
					  AllPlanes, ZPixmap);
		if (image) {
			bool same = true;
			for (int y = 0; y < image->height && same; ++y)
				for (int x = 0; x < image->width && same; ++x)
					same = (XGetPixel(image, x, y) &
						0xffffff) == rgb;
			XDestroyImage(image);
			if (same)
				return true;
		}
		Pause();
	}
	return false;
}

Display *ConnectToXServer()
{
	const auto start = TestClock::now();
	for (;;) {
		if (Display *display = XOpenDisplay(nullptr))
			return display;
		if (Expired(start, 5))
			return nullptr;
		Pause();
	}
}
