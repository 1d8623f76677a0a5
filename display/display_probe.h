// SPDX-License-Identifier: GPL-2.0-or-later
// Asks, before Qt starts, whether a display server answers and whether Qt has
// the platform plugin for it: Qt aborts the process when either is missing.
// Each returns an empty string when all is well, otherwise why not, worded to
// end a sentence ("... could not be used: <why>").
#pragma once

#include <string>

// The X server named displayName, or $DISPLAY when displayName is empty. The
// connection made to ask stays open (a server resets when its last client
// leaves, refusing connections meanwhile); its descriptor goes to *keptFd.
std::string XDisplayProblem(const std::string &displayName, int *keptFd);

// The Wayland compositor named by $WAYLAND_DISPLAY (libwayland's default
// "wayland-0" when unset), as Qt's Wayland plugin would reach it. The
// connection made to ask stays open; its descriptor goes to *keptFd.
std::string WaylandCompositorProblem(int *keptFd);

// Qt's platform plugin for key ("xcb", "wayland", ...), looked for where Qt
// looks: extraPluginPath (from -platformpluginpath, may be empty),
// $QT_QPA_PLATFORM_PLUGIN_PATH, then the platforms folder of each plugin path.
std::string QtPlatformPluginProblem(const std::string &key,
				    const std::string &extraPluginPath);
