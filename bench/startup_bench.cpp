// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up and memory of lumaro beside the floor host, run alternately on the
// same X server: time from process start to the first engine display, time to
// an orderly exit after a close request, and peak resident memory.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Sample {
	double displayMs = 0, exitMs = 0, peakMb = 0;
	bool ok = false;
};

double NowNs()
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return now.tv_sec * 1e9 + now.tv_nsec;
}

bool IsWindowOf(Display *display, Window window, pid_t pid)
{
	const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
	Atom type;
	int format;
	unsigned long items, after;
	unsigned char *data = nullptr;
	if (XGetWindowProperty(display, window, pidAtom, 0, 1, False,
			       XA_CARDINAL, &type, &format, &items, &after,
			       &data) != Success ||
	    !data)
		return false;
	const bool match = *reinterpret_cast<long *>(data) == pid;
	XFree(data);
	return match;
}

// The window of pid below parent, depth levels down at most (a window
// manager puts each window into a frame of its own); 0 when there is none.
Window FindBelow(Display *display, Window parent, pid_t pid, int depth)
{
	Window root, grandparent, *children = nullptr;
	unsigned count = 0;
	if (!XQueryTree(display, parent, &root, &grandparent, &children, &count))
		return 0;
	Window found = 0;
	for (unsigned i = 0; i < count && !found; ++i)
		if (IsWindowOf(display, children[i], pid))
			found = children[i];
		else if (depth > 1)
			found = FindBelow(display, children[i], pid, depth - 1);
	if (children)
		XFree(children);
	return found;
}

Window FindWindow(Display *display, pid_t pid)
{
	// Other programs' windows come and go while the tree is read: a window
	// gone between listing and asking is no error of ours.
	XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
	for (int attempt = 0; attempt < 3000; ++attempt) {
		if (const Window found =
			    FindBelow(display, DefaultRootWindow(display), pid, 2))
			return found;
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	return 0;
}

Sample RunOnce(Display *display, const char *program, const char *probe,
	       const std::string &config)
{
	Sample sample;
	int probePipe[2];
	if (pipe(probePipe))
		return sample;
	const double start = NowNs();
	pid_t pid = fork();
	if (pid == 0) {
		close(probePipe[0]);
		setenv("LUMARO_PROBE_FD", std::to_string(probePipe[1]).c_str(), 1);
		setenv("LD_PRELOAD", probe, 1);
		setenv("XDG_CONFIG_HOME", config.c_str(), 1);
		freopen("/dev/null", "w", stdout);
		freopen("/dev/null", "w", stderr);
		execl(program, program, (char *)nullptr);
		_exit(127);
	}
	close(probePipe[1]);
	char line[64] = {};
	pollfd wait = {probePipe[0], POLLIN, 0};
	const ssize_t got = poll(&wait, 1, 60000) == 1
				    ? read(probePipe[0], line, sizeof(line) - 1)
				    : -1;
	close(probePipe[0]);
	if (got > 0)
		sample.displayMs = (std::atof(line) - start) / 1e6;

	Window window = FindWindow(display, pid);
	if (window) {
		XEvent event = {};
		event.xclient.type = ClientMessage;
		event.xclient.window = window;
		event.xclient.message_type =
			XInternAtom(display, "WM_PROTOCOLS", False);
		event.xclient.format = 32;
		event.xclient.data.l[0] =
			long(XInternAtom(display, "WM_DELETE_WINDOW", False));
		XSendEvent(display, window, False, NoEventMask, &event);
		XFlush(display);
	}
	else
		kill(pid, SIGKILL);
	int status = 0;
	rusage usage = {};
	wait4(pid, &status, 0, &usage);
	sample.exitMs = (NowNs() - start) / 1e6;
	sample.peakMb = usage.ru_maxrss / 1024.0;
	sample.ok = got > 0 && window && WIFEXITED(status) &&
		    WEXITSTATUS(status) == 0;
	return sample;
}

// CPU time the process has used, in seconds (user and system).
double CpuSeconds(pid_t pid)
{
	FILE *stat = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
	if (!stat)
		return -1;
	char text[2048] = {};
	const size_t got = fread(text, 1, sizeof(text) - 1, stat);
	fclose(stat);
	text[got] = '\0';
	// Fields 14 and 15 (utime, stime) follow the command in parentheses.
	const char *after = strrchr(text, ')');
	unsigned long long utime = 0, stime = 0;
	if (!after || sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u "
				      "%*u %llu %llu", &utime, &stime) != 2)
		return -1;
	return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// The share of one core the program uses while its window is up (or, with
// minimized, minimized by the window manager) and nothing happens, in per
// cent, over `seconds` after a settling second.
double IdleCpuPercent(Display *display, const char *program,
		      const std::string &config, int seconds,
		      bool minimized = false)
{
	// The child's freopen would write what is buffered here a second time.
	fflush(stdout);
	pid_t pid = fork();
	if (pid == 0) {
		setenv("XDG_CONFIG_HOME", config.c_str(), 1);
		freopen("/dev/null", "w", stdout);
		freopen("/dev/null", "w", stderr);
		execl(program, program, (char *)nullptr);
		_exit(127);
	}
	double percent = -1;
	if (const Window window = FindWindow(display, pid)) {
		if (minimized) {
			// Shown first, as a user minimizes a window.
			std::this_thread::sleep_for(std::chrono::seconds(1));
			XIconifyWindow(display, window, DefaultScreen(display));
			XFlush(display);
		}
		std::this_thread::sleep_for(std::chrono::seconds(1));
		const double before = CpuSeconds(pid);
		std::this_thread::sleep_for(std::chrono::seconds(seconds));
		const double after = CpuSeconds(pid);
		if (before >= 0 && after >= 0)
			percent = 100 * (after - before) / seconds;
	}
	kill(pid, SIGTERM);
	waitpid(pid, nullptr, 0);
	return percent;
}

double Median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

// Idle CPU beside the floors that do the same, under a window manager:
// shown, beside a Qt host that draws the same output the same way; minimized,
// beside the engine with a display that draws nothing.
int IdleRows(const char *lumaro, const char *qtFloor, const char *floor)
{
	Display *display = XOpenDisplay(nullptr);
	if (!display)
		return 1;
	// The window manager must run before the first window comes.
	const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
	for (int tries = 0;; ++tries) {
		Atom type;
		int format;
		unsigned long count = 0, after;
		unsigned char *data = nullptr;
		if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0,
				       1, False, XA_WINDOW, &type, &format, &count,
				       &after, &data) == Success && data) {
			XFree(data);
			if (count == 1)
				break;
		}
		if (tries == 200) {
			fprintf(stderr, "no window manager runs on the display\n");
			return 1;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	char pattern[] = "/tmp/lumaro-idle-XXXXXX";
	const std::string config = mkdtemp(pattern);
	struct Row {
		const char *name;
		const char *floor;
		bool minimized;
	} rows[] = {
		{"idle CPU, window shown, vs a Qt host drawing the same (% of one "
		 "core)", qtFloor, false},
		{"idle CPU, window minimized, vs the engine with an empty display "
		 "(% of one core)", floor, true},
	};
	for (const Row &row : rows) {
		std::vector<double> idle[2];
		for (int round = 0; round < 5; ++round) {
			idle[0].push_back(IdleCpuPercent(display, lumaro, config, 5,
							 row.minimized));
			idle[1].push_back(IdleCpuPercent(display, row.floor, config,
							 5, row.minimized));
		}
		const double ours = Median(idle[0]), theirs = Median(idle[1]);
		printf("| %s | %.1f | %.1f | %.3f |\n", row.name, ours, theirs,
		       ours / theirs);
	}
	std::system(("rm -rf '" + config + "'").c_str());
	return 0;
}

int main(int argc, char **argv)
{
	if (argc == 5 && std::strcmp(argv[1], "idle") == 0)
		return IdleRows(argv[2], argv[3], argv[4]);
	if (argc < 4) {
		fprintf(stderr,
			"usage: %s LUMARO FLOOR PROBE [ROUNDS]\n"
			"       %s idle LUMARO QT_FLOOR FLOOR (under a window "
			"manager)\n",
			argv[0], argv[0]);
		return 2;
	}
	const int rounds = argc > 4 ? std::atoi(argv[4]) : 10;
	Display *display = XOpenDisplay(nullptr);
	if (!display)
		return 1;
	char pattern[] = "/tmp/lumaro-startup-XXXXXX";
	const std::string config = mkdtemp(pattern);

	std::vector<double> metrics[2][3];
	for (int round = 0; round < rounds + 1; ++round) {
		for (int which = 0; which < 2; ++which) {
			Sample sample = RunOnce(display, argv[1 + which], argv[3],
						config);
			if (!sample.ok) {
				fprintf(stderr, "run of %s failed\n", argv[1 + which]);
				return 1;
			}
			if (round == 0)
				continue; // warms the file cache for both
			metrics[which][0].push_back(sample.displayMs);
			metrics[which][1].push_back(sample.exitMs);
			metrics[which][2].push_back(sample.peakMb);
		}
	}
	const char *names[] = {"start to first display (ms)",
			       "whole run to exit after close (ms)",
			       "peak resident memory (MiB)"};
	for (int m = 0; m < 3; ++m) {
		const double ours = Median(metrics[0][m]);
		const double floor = Median(metrics[1][m]);
		printf("| %s | %.1f | %.1f | %.3f |\n", names[m], ours, floor,
		       ours / floor);
	}
	// Idle: the engine drawing its (empty) output into the window 30 times
	// a second, beside the floor's display with nothing drawn into it.
	std::vector<double> idle[2];
	for (int round = 0; round < 3; ++round)
		for (int which = 0; which < 2; ++which)
			idle[which].push_back(
				IdleCpuPercent(display, argv[1 + which], config, 5));
	const double ours = Median(idle[0]), floor = Median(idle[1]);
	printf("| idle CPU, window up (%% of one core) | %.1f | %.1f | %.3f |\n",
	       ours, floor, ours / floor);
	std::system(("rm -rf '" + config + "'").c_str());
	return 0;
}
