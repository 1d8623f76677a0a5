// SPDX-License-Identifier: GPL-2.0-or-later
#include "weston_session.h"

#include "display_server_sockets.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <wayland-client.h>

namespace {

// The number after "what" in text ("xserver listening on display :0").
std::string TextAfter(const std::string &text, const std::string &what)
{
	const size_t at = text.find(what);
	if (at == std::string::npos)
		return std::string();
	const size_t start = at + what.size();
	// Without a space or newline after it, end is npos and substr takes the rest of the text.
	const size_t end = text.find_first_of(" \n", start);
	return text.substr(start, end - start);
}
} // namespace

WestonSession::~WestonSession()
{
	Stop();
}

bool WestonSession::Start(bool withXwayland, std::string *problem)
{
	runtimeDir = MakeTempDir();
	chmod(runtimeDir.c_str(), 0700);
	const std::string log = runtimeDir + "/weston.log";
	// Taken before the fork so that the child can tell whether its parent is still the same.
	const pid_t parent = getpid();
	// What the child needs, made before the fork: it may not allocate.
	std::vector<std::string> environmentTexts = ChildEnvironment(
		{{"XDG_RUNTIME_DIR", runtimeDir.c_str()},
		 {"WAYLAND_DISPLAY", nullptr},
		 {"DISPLAY", nullptr}});
	const std::vector<char *> envp = ExecList(environmentTexts);
	const std::string socket = "--socket=" + socketName;
	// Null here ends the argument list one entry early, so weston runs without the option.
	const char *xwayland = withXwayland ? "--xwayland" : nullptr;
	pid = fork();
	if (pid == 0) {
		setpgid(0, 0); // ended with its Xwayland
		// A test that crashes, or ends at once (as Qt's Wayland platform
		// does on a protocol error), takes its compositor with it.
		prctl(PR_SET_PDEATHSIG, SIGTERM);
		// The death signal covers only a parent that ends after prctl; one that was gone before
		// shows as a changed parent number.
		if (getppid() != parent)
			_exit(127);
		// Both output streams go to the log, which the parent reads for Xwayland's display and for
		// the text of *problem.
		const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
				     0644);
		dup2(out, STDOUT_FILENO);
		dup2(out, STDERR_FILENO);
		close(out);
		const int devNull = open("/dev/null", O_RDONLY);
		dup2(devNull, STDIN_FILENO);
		close(devNull);
		// --debug offers the debug protocol (scene graph, screenshots).
		const char *const argv[] = {
			"weston", "--backend=headless-backend.so", "--use-pixman",
			"--debug", "--idle-time=0", "--width=2560",
			"--height=1600", socket.c_str(), xwayland, nullptr};
		execvpe("weston", const_cast<char *const *>(argv), envp.data());
		// Reached only when exec fails. _exit skips the exit handlers and buffered output copied
		// from the test process.
		_exit(127);
	}

	const std::string socketPath = runtimeDir + "/" + socketName;
	const auto start = TestClock::now();
	for (;;) {
		if (waitpid(pid, nullptr, WNOHANG) == pid) {
			// The child has been waited for and its number may be reused, so Kill must not signal
			// it.
			pid = -1;
			*problem = "weston ended at start:\n" + ReadWholeFile(log);
			return false;
		}
		const std::string text = ReadWholeFile(log);
		const bool xReady =
			!withXwayland ||
			text.find("xserver listening on display") !=
				std::string::npos;
		if (xReady && access(socketPath.c_str(), F_OK) == 0) {
			// A socket file alone does not prove a working compositor; a full round trip does. The
			// absolute path makes the connection independent of this process's own
			// XDG_RUNTIME_DIR.
			if (wl_display *display =
				    wl_display_connect(socketPath.c_str())) {
				const bool answers =
					wl_display_roundtrip(display) >= 0;
				wl_display_disconnect(display);
				if (answers)
					break;
			}
		}
		if (Expired(start, 30)) {
			*problem = "weston did not come up:\n" + text;
			// Here weston may still be running: pid stays set, so that Stop or the destructor ends
			// it.
			return false;
		}
		Pause(50);
	}
	if (withXwayland)
		xDisplay = TextAfter(ReadWholeFile(log),
				     "xserver listening on display ");
	return true;
}

void WestonSession::Kill(int signal)
{
	if (pid <= 0)
		return;
	// Kept because pid is reset before the leftover X files are removed.
	const pid_t ended = pid;
	EndProcessGroup(pid, signal, 30);
	pid = -1;
	// Weston holds its Xwayland's number with a lock of its own.
	if (!xDisplay.empty())
		RemoveLeftXFiles(xDisplay, ended);
}

void WestonSession::Stop()
{
	// The compositor goes first, as its socket and log are in the folder removed next. With pid
	// and runtimeDir reset, a second Stop does nothing.
	Kill(SIGTERM);
	if (!runtimeDir.empty())
		RemoveTree(runtimeDir);
	runtimeDir.clear();
}

EnvChanges WestonSession::ClientEnvironment() const
{
	return {{"WAYLAND_DISPLAY", socketName.c_str()},
		{"XDG_RUNTIME_DIR", runtimeDir.c_str()},
		{"XDG_SESSION_TYPE", nullptr},
		{"DISPLAY", xDisplay.empty() ? nullptr : xDisplay.c_str()}};
}

namespace {
std::string ShellQuoted(const std::string &text)
{
	// A quote cannot be escaped inside single quotes, so each one closes the string, adds an
	// escaped quote and opens it again: it's becomes 'it'\''s'.
	std::string quoted = "'";
	for (const char c : text)
		quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
	return quoted + "'";
}
} // namespace

// A client of the session that does not answer is ended within a minute.
std::string WestonSession::Run(const std::string &command) const
{
	// The command passes through two shells, popen's and the sh under timeout, hence the quoting.
	// It gets SIGTERM after 60 seconds and SIGKILL 5 seconds later; error output is mixed into the
	// result.
	const std::string line = "cd '" + runtimeDir +
				 "' && export XDG_RUNTIME_DIR='" + runtimeDir +
				 "' WAYLAND_DISPLAY='" + socketName + "' && " +
				 "timeout -k 5 60 sh -c " + ShellQuoted(command) + " 2>&1";
	std::string output;
	if (FILE *pipe = popen(line.c_str(), "r")) {
		char buffer[4096];
		size_t length;
		while ((length = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
			output.append(buffer, length);
		pclose(pipe);
	}
	return output;
}

QRect WestonSession::WindowOf(pid_t windowPid) const
{
	// "View 0 (role xdg_toplevel, PID 123, ...):" and on the next line
	// "position: (x1, y1) -> (x2, y2)".
	std::istringstream graph(Run("weston-debug scene-graph"));
	// The comma closes the number, so that PID 12 does not match a window of PID 123.
	const std::string owner =
		"role xdg_toplevel, PID " + std::to_string(windowPid) + ",";
	for (std::string line; std::getline(graph, line);) {
		if (line.find(owner) == std::string::npos)
			continue;
		std::getline(graph, line);
		int x1, y1, x2, y2;
		// The second corner printed lies just outside the window, while QRect's includes its last
		// pixel: (0, 0) -> (800, 600) ends at (799, 599) and is 800 x 600.
		if (sscanf(line.c_str(), " position: (%d, %d) -> (%d, %d)", &x1,
			   &y1, &x2, &y2) == 4)
			return QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1));
	}
	return QRect();
}

QRect WestonSession::WaitForWindowSize(pid_t windowPid, QSize size,
				       double timeoutSeconds) const
{
	const auto start = TestClock::now();
	QRect seen;
	while (!Expired(start, timeoutSeconds)) {
		seen = WindowOf(windowPid);
		if (seen.size() == size)
			break;
		Pause(50);
	}
	// Also returned on a timeout, so the caller has to compare the size itself.
	return seen;
}

QImage WestonSession::Screenshot() const
{
	// weston-screenshooter saves wayland-screenshot-<time>.png in its
	// working folder: the runtime folder, emptied of earlier ones.
	Run("rm -f wayland-screenshot-*.png; weston-screenshooter");
	// Stays null when the screenshooter saved nothing or the file does not load.
	QImage image;
	DIR *dir = opendir(runtimeDir.c_str());
	if (!dir)
		return image;
	while (dirent *entry = readdir(dir)) {
		const std::string name = entry->d_name;
		if (name.rfind("wayland-screenshot-", 0) == 0)
			image.load(QString::fromStdString(runtimeDir + "/" + name));
	}
	closedir(dir);
	return image;
}

bool WestonSession::WaitForAreaColour(const QRect &area, QRgb rgb,
				      double timeoutSeconds,
				      std::string *seen) const
{
	const auto start = TestClock::now();
	while (!Expired(start, timeoutSeconds)) {
		const QImage shot = Screenshot();
		// A large window can reach past the output's edge: what shows.
		const QRect shown = area & shot.rect();
		if (shot.isNull() || shown.isEmpty()) {
			*seen = "no screenshot showing the area";
			Pause(50);
			continue;
		}
		// A negative x stands for no odd pixel found; real ones cannot be negative, as the area
		// was cut to the screenshot.
		QPoint odd(-1, -1);
		// The inner break leaves only the row, so this condition ends the scan. The masks leave
		// alpha out of the comparison.
		for (int y = shown.top(); y <= shown.bottom() && odd.x() < 0; ++y)
			for (int x = shown.left(); x <= shown.right(); ++x)
				if ((shot.pixel(x, y) & 0xffffff) != (rgb & 0xffffff)) {
					odd = QPoint(x, y);
					break;
				}
		if (odd.x() < 0)
			return true;
		char text[64];
		snprintf(text, sizeof(text), "%06x at (%d, %d)",
			 shot.pixel(odd) & 0xffffff, odd.x(), odd.y());
		*seen = text;
		// The next round takes a new screenshot. After a success *seen can still hold what an
		// earlier round found.
		Pause(50);
	}
	return false;
}
