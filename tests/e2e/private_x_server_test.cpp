// SPDX-License-Identifier: GPL-2.0-or-later
// The tests' own X servers (and weston's Xwayland) run beside weston's Xwayland and other X servers
// of tests running at the same time. Each takes its number through the lock
// file they all honour; a server that took one without it once raced
// weston's Xwayland for :0 and left a dead socket that failed every later
// Xwayland session.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "weston_session.h"
#include "display_server_sockets.h"
#include "private_x_server.h"
#include "test_files.h"

namespace {

bool NameExists(const std::string &path)
{
	struct stat info;
	return lstat(path.c_str(), &info) == 0;
}

std::string XLockOf(const std::string &displayName)
{
	return "/tmp/.X" + displayName.substr(1) + "-lock";
}

// Another test's server may take the number at once: whatever is there once
// `ended` is killed must be alive, never what it left.
void ExpectNothingLeftBy(const std::string &name, pid_t ended)
{
	const std::string lock = XLockOf(name);
	if (NameExists(lock)) {
		EXPECT_NE(std::atoi(ReadWholeFile(lock).c_str()), ended)
			<< lock << " was left behind";
	}
	const std::string socket = XSocketOf(name);
	if (NameExists(socket)) {
		EXPECT_GT(ServerOf(socket), 0)
			<< socket << " was left behind with nobody serving it";
	}
}

TEST(TestsOwnDisplayServers, ItsNumberIsTakenThroughTheLockAndFreedWithIt)
{
	PrivateXServer server;
	ASSERT_TRUE(server.Start());
	const std::string lock = XLockOf(server.Name());
	const std::string socket = XSocketOf(server.Name());
	const pid_t serving = ServerOf(socket);
	ASSERT_GT(serving, 0) << "nothing listens on " << socket;
	EXPECT_EQ(std::atoi(ReadWholeFile(lock).c_str()), serving)
		<< lock << " holds \"" << ReadWholeFile(lock) << "\"";

	server.Kill(SIGKILL);
	ExpectNothingLeftBy(server.Name(), serving);
}

TEST(TestsOwnDisplayServers, AKilledWestonLeavesNothingOfItsXwayland)
{
	WestonSession weston;
	std::string problem;
	ASSERT_TRUE(weston.Start(true, &problem)) << problem;
	const std::string name = weston.ClientEnvironment().at("DISPLAY");
	const pid_t serving = ServerOf(XSocketOf(name));
	ASSERT_GT(serving, 0) << "nothing listens on " << XSocketOf(name);

	weston.Kill(SIGKILL);
	ExpectNothingLeftBy(name, serving);
}

TEST(TestsOwnDisplayServers, ANumberWhoseLockALiveProcessHoldsIsLeftToIt)
{
	// The lowest number the kit would try, held as an X server holds it.
	std::string held;
	for (int number = 20; number < 99 && held.empty(); ++number) {
		const std::string name = ":" + std::to_string(number);
		if (NameExists(XSocketOf(name)))
			continue;
		const int fd = open(XLockOf(name).c_str(),
				    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
				    0444);
		if (fd < 0)
			continue;
		dprintf(fd, "%10d\n", static_cast<int>(getpid()));
		close(fd);
		held = name;
	}
	ASSERT_FALSE(held.empty()) << "every number from 20 to 98 is taken";

	PrivateXServer server;
	const bool started = server.Start();
	unlink(XLockOf(held).c_str());
	ASSERT_TRUE(started);
	EXPECT_NE(server.Name(), held);
}

} // namespace
