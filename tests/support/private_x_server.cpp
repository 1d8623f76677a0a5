// SPDX-License-Identifier: GPL-2.0-or-later
#include "private_x_server.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

PrivateXServer::PrivateXServer(const std::string &screen)
{
	int ends[2];
	if (pipe(ends) != 0)
		return;
	pid = fork();
	if (pid == 0) {
		close(ends[0]);
		const int devNull = open("/dev/null", O_RDWR);
		dup2(devNull, STDIN_FILENO);
		dup2(devNull, STDOUT_FILENO);
		dup2(devNull, STDERR_FILENO);
		const std::string fd = std::to_string(ends[1]);
		execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
		       screen.c_str(), "-wr", "-nolisten", "tcp", (char *)nullptr);
		_exit(127);
	}
	close(ends[1]);
	// Xvfb writes its display number once it takes connections.
	pollfd ready = {ends[0], POLLIN, 0};
	char number[16] = {};
	if (pid > 0 && poll(&ready, 1, 30000) > 0 &&
	    read(ends[0], number, sizeof(number) - 1) > 0)
		name = ":" + std::to_string(std::atoi(number));
	close(ends[0]);
}

PrivateXServer::~PrivateXServer()
{
	Kill();
}

void PrivateXServer::Kill()
{
	if (pid <= 0)
		return;
	kill(pid, SIGKILL);
	waitpid(pid, nullptr, 0);
	pid = -1;
}
