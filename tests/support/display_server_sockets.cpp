// SPDX-License-Identifier: GPL-2.0-or-later
#include "display_server_sockets.h"

#include "test_files.h"

#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Connects as a client and asks the kernel for the peer's credentials, which for a Unix stream
// socket are those of the process that called listen.
pid_t ServerOf(const std::string &socketPath)
{
	const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_un address = {};
	address.sun_family = AF_UNIX;
	snprintf(address.sun_path, sizeof(address.sun_path), "%s",
		 socketPath.c_str());
	ucred peer = {};
	socklen_t length = sizeof(peer);
	const bool found =
		connect(fd, reinterpret_cast<sockaddr *>(&address),
			sizeof(address)) == 0 &&
		getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0;
	close(fd);
	return found ? peer.pid : -1;
}

std::string XSocketOf(const std::string &displayName)
{
	return "/tmp/.X11-unix/X" + displayName.substr(1);
}

void RemoveLeftXFiles(const std::string &displayName, pid_t ended)
{
	const std::string lock = "/tmp/.X" + displayName.substr(1) + "-lock";
	// The lock holds the server's pid as text padded with blanks, which atoi skips.
	if (std::atoi(ReadWholeFile(lock).c_str()) != ended)
		return;
	unlink(lock.c_str());
	unlink(XSocketOf(displayName).c_str());
}

// Both variables must be in client: at throws when one is missing.
std::string WaylandSocketOf(const EnvChanges &client)
{
	return std::string(client.at("XDG_RUNTIME_DIR")) + "/" +
	       client.at("WAYLAND_DISPLAY");
}
