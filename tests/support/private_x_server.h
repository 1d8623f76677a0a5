// SPDX-License-Identifier: GPL-2.0-or-later
// An X server of a test's own (Xvfb), for screens unlike the shared one or
// for a server the test stops while lumaro uses it.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

class PrivateXServer {
public:
	// Starts Xvfb on a free display number with the given screen, e.g.
	// "1280x800x16", and a white root; Name() is empty when it failed.
	explicit PrivateXServer(const std::string &screen);
	~PrivateXServer(); // stops it, if it still runs
	PrivateXServer(const PrivateXServer &) = delete;
	PrivateXServer &operator=(const PrivateXServer &) = delete;

	// The display name, ":N".
	const std::string &Name() const { return name; }
	// Ends the server at once, as a crash would.
	void Kill();

private:
	pid_t pid = -1;
	std::string name;
};
