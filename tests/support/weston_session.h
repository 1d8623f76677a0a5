// SPDX-License-Identifier: GPL-2.0-or-later
// A real Wayland session for tests: Debian's weston on its headless backend
// (software rendering, so that screenshots hold what clients drew), in a
// runtime folder and with a socket name of its own, with or without Xwayland.
// What the compositor shows is read through weston's debug protocol: its
// scene graph (where each window is, how large) and its screenshots.
#pragma once

#include <QImage>
#include <QRect>
#include <string>
#include <sys/types.h>

#include "lumaro_process.h"

class WestonSession {
public:
	WestonSession() = default;
	WestonSession(const WestonSession &) = delete;
	WestonSession &operator=(const WestonSession &) = delete;
	~WestonSession();

	// Starts weston on a 2560 x 1600 output and waits until it answers;
	// false (and why in *problem) when it does not. weston also ends when
	// the thread that started it does (a crashed test leaves none behind).
	bool Start(bool withXwayland, std::string *problem);
	// Ends weston with signal (SIGKILL: as if it crashed) and waits for it;
	// the runtime folder goes with Stop.
	void Kill(int signal);
	void Stop();

	// The environment of a client of this session: WAYLAND_DISPLAY and
	// XDG_RUNTIME_DIR, and DISPLAY naming Xwayland (unset without it).
	EnvChanges ClientEnvironment() const;
	const std::string &XDisplayName() const { return xDisplay; }

	// Where the compositor shows the top-level (xdg_toplevel) window of
	// process pid, in output pixels; empty when it shows none.
	QRect WindowOf(pid_t pid) const;
	// Waits until WindowOf(pid) has the given size; the last rectangle seen.
	QRect WaitForWindowSize(pid_t pid, QSize size, double timeoutSeconds) const;
	// The whole output as the compositor composed it (null on failure).
	QImage Screenshot() const;
	// Waits until every pixel of area on the output has colour rgb;
	// *seen tells of the last pixel found otherwise.
	bool WaitForAreaColour(const QRect &area, QRgb rgb,
			       double timeoutSeconds, std::string *seen) const;

private:
	std::string Run(const std::string &command) const;

	pid_t pid = -1;
	std::string runtimeDir;
	std::string socketName = "lumaro-test-wayland";
	std::string xDisplay;
};
