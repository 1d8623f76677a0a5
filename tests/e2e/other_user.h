// SPDX-License-Identifier: GPL-2.0-or-later
// A local user made for one test and removed after it. Needs root.
#pragma once

#include <string>
#include <sys/types.h>

class OtherUser {
public:
	OtherUser();
	~OtherUser();
	OtherUser(const OtherUser &) = delete;
	OtherUser &operator=(const OtherUser &) = delete;

	bool Made() const { return user != uid_t(-1); }
	// Gives the user path and everything below it.
	void Own(const std::string &path) const;

	std::string name;
	uid_t user = uid_t(-1);
	gid_t group = gid_t(-1);
};
