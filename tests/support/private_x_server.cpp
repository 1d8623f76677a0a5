// SPDX-License-Identifier: GPL-2.0-or-later
#include "private_x_server.h"

#include "display_server_sockets.h"
#include "lumaro_process.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
	// A number of its own, taken through the server's lock file as every
	// X server and weston's Xwayland take theirs. (Xvfb's -displayfd picks
	// a number without the lock and races weston's Xwayland for :0, which
	// then fails to bind and leaves a dead socket behind.) Above the
	// numbers weston and a desktop take first, below xvfb-run's (99 up)
	// and UnservedXDisplayName's.
	for (int number = 20; number < 99; ++number) {
		const std::string n = std::to_string(number);
		if (Exists("/tmp/.X" + n + "-lock"))
			continue;
		switch (StartOn(n, screen)) {
		case Outcome::Serving:
			name = ":" + n;
			return true;
		case Outcome::NumberTaken:
			continue;
		case Outcome::Failed:
			return false;
		}
	}
	return false;
}

PrivateXServer::Outcome PrivateXServer::StartOn(const std::string &number,
						const std::string &screen)
{
	pid = fork();
	if (pid < 0)
		return Outcome::Failed;
	if (pid == 0) {
		setpgid(0, 0); // ended with whatever it starts
		const int devNull = open("/dev/null", O_RDWR);
		dup2(devNull, STDIN_FILENO);
		dup2(devNull, STDOUT_FILENO);
		dup2(devNull, STDERR_FILENO);
		const std::string display = ":" + number;
		execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0",
		       screen.c_str(), "-wr", "-nolisten", "tcp", "-noreset",
		       static_cast<char *>(nullptr));
		_exit(127);
	}
	// It serves once its socket is its own; it ends at once when another
	// server holds the number. Bounded: a server that does neither is
	// killed.
	const std::string socket = XSocketOf(":" + number);
	const auto deadline =
		std::chrono::steady_clock::now() + std::chrono::seconds(30);
	while (std::chrono::steady_clock::now() < deadline) {
		if (ServerOf(socket) == pid)
			return Outcome::Serving;
		int status = 0;
		if (waitpid(pid, &status, WNOHANG) == pid) {
			pid = -1;
			const bool notFound = WIFEXITED(status) &&
					      WEXITSTATUS(status) == 127;
			return notFound ? Outcome::Failed
					: Outcome::NumberTaken;
		}
		usleep(10000);
	}
	name = ":" + number; // its files, if they name it, go with it
	Kill(SIGKILL);
	name.clear();
	return Outcome::Failed;
}

void PrivateXServer::Kill(int signal)
{
	if (pid <= 0)
		return;
	// A stopped server takes no signal but SIGKILL: bounded.
	const pid_t ended = pid;
	EndProcessGroup(pid, signal, 30);
	pid = -1;
	if (!name.empty())
		RemoveLeftXFiles(name, ended);
}
