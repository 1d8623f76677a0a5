// SPDX-License-Identifier: GPL-2.0-or-later
// Which display server the window and the engine use: the decisions, each
// returned as a value. DisplaySession (display_session.h) applies them.
#pragma once

#include <string>
#include <vector>

struct xcb_connection_t;
struct wl_display;

// One environment variable to set.
struct EnvironmentSetting {
	std::string name;
	std::string value;
	bool overwrite; // false: a value the user set is kept
};
using Environment = std::vector<EnvironmentSetting>;

// Sets each variable of environment in this process, in order.
void ApplyEnvironment(const Environment &environment);

struct DisplayChoice {
	std::string failure; // why no display can be used; empty when one can
	Environment forQt;   // to set before the QApplication exists
	// The argv index of -platform's value, which becomes `platform` (the
	// one entry of the user's list that was chosen); -1 for none.
	int platformArgument = -1;
	std::string platform;
	// The descriptor of the connection that asked the chosen display
	// server, kept open for the whole run; -1 for none.
	int probeFd = -1;
};

// Chooses the display platform Qt is to run on and checks that it can be
// reached, reading Qt's -platform, -display and -platformpluginpath from argv.
// Call before the QApplication exists, with the X I/O error handler in place
// (an X connection that fails while it is asked ends the run).
DisplayChoice ChooseDisplayPlatform(int argc, char **argv);

// The connections a lost display shows on.
struct DisplayConnections {
	xcb_connection_t *qtX = nullptr;   // Qt's X connection
	wl_display *qtWayland = nullptr;   // Qt's Wayland connection
	int engineFd = -1; // the engine's own connection's descriptor
};

struct EngineBinding {
	std::string failure;    // why the engine cannot draw; empty when it can
	Environment forEngine;  // to set before the engine starts
	DisplayConnections connections;
};

// Binds the engine to the display server Qt is connected to. Call after the
// QApplication exists and before the engine starts.
EngineBinding BindEngineToQtDisplay();
