// SPDX-License-Identifier: GPL-2.0-or-later
// An X server of a test's own (Xvfb, white root), for a screen unlike the
// shared one or for a server the test ends while lumaro uses it.
#pragma once

#include <csignal>
#include <string>
#include <sys/types.h>

// An X display name nobody serves (no socket, no lock file).
std::string UnservedXDisplayName();

class PrivateXServer {
public:
	PrivateXServer() = default;
	PrivateXServer(const PrivateXServer &) = delete;
	PrivateXServer &operator=(const PrivateXServer &) = delete;
	~PrivateXServer(); // ends it, if it still runs

	// Starts it with the given screen on a display number it finds free,
	// and waits until it takes connections; false when it fails. It never
	// resets when its last client leaves (the tests' own connections come
	// and go).
	bool Start(const std::string &screen = "1280x1024x24");
	// Ends it with signal (SIGKILL: as if it crashed) and waits for it.
	void Kill(int signal = SIGKILL);
	// The display name, ":N".
	const std::string &Name() const { return name; }

private:
	enum class Outcome { Serving, NumberTaken, Failed };
	Outcome StartOn(const std::string &number, const std::string &screen);

	pid_t pid = -1;
	std::string name;
};
