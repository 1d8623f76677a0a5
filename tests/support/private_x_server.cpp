// SPDX-License-Identifier: GPL-2.0-or-later
#include "private_x_server.h"

#include <X11/Xlib.h>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
bool Exists(const std::string &path)
{
	struct stat info;
	return stat(path.c_str(), &info) == 0;
}
} // namespace

std::string UnservedXDisplayName()
{
	for (int number = 240;; ++number) {
		const std::string n = std::to_string(number);
		if (!Exists("/tmp/.X11-unix/X" + n) &&
		    !Exists("/tmp/.X" + n + "-lock"))
			return ":" + n;
	}
}

PrivateXServer::~PrivateXServer()
{
	Kill(SIGTERM);
}

bool PrivateXServer::Start(const std::string &screen)
{
	name = UnservedXDisplayName();
	pid = fork();
	if (pid == 0) {
		const int devNull = open("/dev/null", O_RDWR);
		dup2(devNull, STDIN_FILENO);
		dup2(devNull, STDOUT_FILENO);
		dup2(devNull, STDERR_FILENO);
		execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0",
		       screen.c_str(), "-wr", "-nolisten", "tcp", "-noreset",
		       static_cast<char *>(nullptr));
		_exit(127);
	}
	const auto deadline =
		std::chrono::steady_clock::now() + std::chrono::seconds(30);
	while (std::chrono::steady_clock::now() < deadline) {
		if (waitpid(pid, nullptr, WNOHANG) == pid) {
			pid = -1;
			return false;
		}
		if (Display *display = XOpenDisplay(name.c_str())) {
			XCloseDisplay(display);
			return true;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return false;
}

void PrivateXServer::Kill(int signal)
{
	if (pid <= 0)
		return;
	kill(pid, signal);
	waitpid(pid, nullptr, 0);
	pid = -1;
	// A killed server leaves its lock and socket behind.
	const std::string number = name.substr(1);
	unlink(("/tmp/.X" + number + "-lock").c_str());
	unlink(("/tmp/.X11-unix/X" + number).c_str());
}
