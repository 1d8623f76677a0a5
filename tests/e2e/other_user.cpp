// SPDX-License-Identifier: GPL-2.0-or-later
#include "other_user.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

#include "lumaro_process.h"

// Retries useradd for up to 30 seconds; after a timeout or a failed lookup, user stays uid_t(-1)
// and Made() returns false.
OtherUser::OtherUser()
{
	static int made = 0;
	// The process id keeps names apart between test processes, the counter within one: process 812
	// makes lumaro-e2e-812-1, then lumaro-e2e-812-2.
	name = "lumaro-e2e-" + std::to_string(getpid()) + "-" +
	       std::to_string(++made);
	// Another test may hold the user database's lock a moment.
	const auto start = TestClock::now();
	while (std::system(("useradd --no-create-home --user-group "
			    "--shell /usr/sbin/nologin " +
			    name + " 2>/dev/null")
				   .c_str()) != 0) {
		if (Expired(start, 30))
			return;
		Pause(100);
	}
	if (const passwd *entry = getpwnam(name.c_str())) {
		user = entry->pw_uid;
		group = entry->pw_gid;
	}
}

OtherUser::~OtherUser()
{
	if (user == uid_t(-1))
		return;
	const std::string command = "userdel " + name + " 2>/dev/null";
	const auto start = TestClock::now();
	while (std::system(command.c_str()) != 0 && !Expired(start, 30))
		Pause(100);
}

void OtherUser::Own(const std::string &path) const
{
	// The shell sees path in single quotes, so path must contain none itself.
	std::system(("chown -R " + std::to_string(user) + ":" +
		     std::to_string(group) + " '" + path + "'")
			    .c_str());
}
