// SPDX-License-Identifier: GPL-2.0-or-later
#include "private_x_server.h"

#include "lumaro_process.h"

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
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
	// The server picks a free display number itself and tells it when it
	// takes connections: tests running at once never race for a number.
	int told[2];
	if (pipe2(told, O_CLOEXEC) != 0)
		return false;
	pid = fork();
	if (pid == 0) {
		setpgid(0, 0); // ended with whatever it starts
		const int devNull = open("/dev/null", O_RDWR);
		dup2(devNull, STDIN_FILENO);
		dup2(devNull, STDOUT_FILENO);
		dup2(devNull, STDERR_FILENO);
		const int fd = dup(told[1]); // without close-on-exec
		// Its number in decimal, without allocating (see StartProgram).
		char fdText[16];
		char *digits = fdText + sizeof(fdText);
		*--digits = '\0';
		int rest = fd;
		do {
			*--digits = char('0' + rest % 10);
			rest /= 10;
		} while (rest > 0);
		execlp("Xvfb", "Xvfb", "-displayfd", digits, "-screen",
		       "0", screen.c_str(), "-wr", "-nolisten", "tcp",
		       "-noreset", static_cast<char *>(nullptr));
		_exit(127);
	}
	close(told[1]);
	std::string number;
	char c = 0;
	pollfd wait = {told[0], POLLIN, 0};
	// Until the line ends, or the server ends (end of file) or never tells.
	while (pid > 0 && poll(&wait, 1, 30000) == 1 &&
	       read(told[0], &c, 1) == 1 && c != '\n')
		number += c;
	close(told[0]);
	if (pid <= 0 || number.empty() || c != '\n') {
		Kill(SIGKILL);
		return false;
	}
	name = ":" + number;
	return true;
}

void PrivateXServer::Kill(int signal)
{
	if (pid <= 0)
		return;
	// A stopped server takes no signal but SIGKILL: bounded.
	const pid_t ended = pid;
	EndProcessGroup(pid, signal, 30);
	pid = -1;
	if (name.empty())
		return;
	// A killed server leaves its lock and socket behind, which are removed
	// while the lock still names it: once it is gone, another test's server
	// may have taken the number, and its files are not ours.
	const std::string number = name.substr(1);
	const std::string lock = "/tmp/.X" + number + "-lock";
	if (std::atoi(ReadWholeFile(lock).c_str()) != ended)
		return;
	unlink(lock.c_str());
	unlink(("/tmp/.X11-unix/X" + number).c_str());
}
