// SPDX-License-Identifier: GPL-2.0-or-later
#include "display_choice.h"

#include "display_session.h"

#include <obs.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <X11/Xlib.h>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <obs-nix-platform.h>
#include <qpa/qplatformnativeinterface.h>
#include <vector>
#include <wayland-client.h>

#include "display_probe.h"
#include "lost_display.h"

namespace {

// The display platforms the user named, as Qt will read them.
struct UserChoice {
	std::string platforms; // Qt's form: "name[:arguments]", ';' between
	const char *where = nullptr; // "-platform", "QT_QPA_PLATFORM"; null: none
	int argumentIndex = -1; // argv index of the value of -platform
};

// The value of Qt's option -NAME (or --NAME), the last one winning as in Qt;
// its argv index in *index.
const char *OptionValue(int argc, char **argv, const char *name, int *index)
{
	const char *value = nullptr;
	for (int i = 1; i + 1 < argc; ++i) {
		const char *argument = argv[i];
		if (!argument || argument[0] != '-')
			continue;
		if (argument[1] == '-')
			++argument;
		if (std::strcmp(argument + 1, name) != 0)
			continue;
		value = argv[i + 1];
		if (index)
			*index = i + 1;
		++i;
	}
	return value;
}

UserChoice ReadUserChoice(int argc, char **argv)
{
	UserChoice choice;
	if (const char *fromArgument =
		    OptionValue(argc, argv, "platform", &choice.argumentIndex)) {
		choice.platforms = fromArgument;
		choice.where = "-platform";
		return choice;
	}
	const char *fromEnvironment = std::getenv("QT_QPA_PLATFORM");
	if (fromEnvironment && *fromEnvironment) {
		choice.platforms = fromEnvironment;
		choice.where = "QT_QPA_PLATFORM";
	}
	return choice;
}

std::vector<std::string> Split(const std::string &text, char separator)
{
	std::vector<std::string> parts;
	size_t start = 0;
	for (;;) {
		const size_t end = text.find(separator, start);
		parts.push_back(text.substr(start, end - start));
		if (end == std::string::npos)
			return parts;
		start = end + 1;
	}
}

// The plugin key of one entry ("wayland-egl:arg" gives "wayland-egl"), lower
// case as Qt makes it.
std::string PlatformKey(const std::string &entry)
{
	std::string key = entry.substr(0, entry.find(':'));
	for (char &c : key)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	return key;
}

bool IsWayland(const std::string &key)
{
	return key.rfind("wayland", 0) == 0;
}

// Qt decorates its Wayland windows itself, in the window's own surface, which
// the engine's buffers fill: the surface would hold a title bar Qt counts and
// the engine does not. Without it the window is the engine's picture alone
// (compositors that draw decorations still draw theirs). A value the user set
// is kept.
void PrepareWayland(DisplayChoice &choice)
{
	choice.forQt.push_back(
		{"QT_WAYLAND_DISABLE_WINDOWDECORATION", "1", false});
}

// Where Qt would put lumaro's window; the display options are Qt's own.
struct QtOptions {
	std::string xDisplay; // -display, empty for $DISPLAY
	std::string pluginPath; // -platformpluginpath
};

// Why Qt could not show lumaro's window on this platform entry; empty when it
// can.
std::string EntryProblem(const std::string &entry, const QtOptions &options,
			 int *probeFd)
{
	const std::string key = PlatformKey(entry);
	if (key.empty())
		return "no platform is named";
	const std::string noPlugin =
		QtPlatformPluginProblem(key, options.pluginPath);
	if (!noPlugin.empty())
		return noPlugin;
	if (key == "xcb")
		return XDisplayProblem(options.xDisplay, probeFd);
	if (IsWayland(key))
		return WaylandCompositorProblem(probeFd);
	return "it shows no window the engine can draw into (lumaro runs on "
	       "xcb or wayland)";
}

// The user's entries in order, Qt's fallback order: the first that can work
// is made Qt's only choice, so that Qt takes exactly the one checked here.
void FollowUserChoice(const UserChoice &user, const QtOptions &options,
		      DisplayChoice &choice)
{
	std::string problems;
	for (const std::string &entry : Split(user.platforms, ';')) {
		const std::string problem =
			EntryProblem(entry, options, &choice.probeFd);
		if (problem.empty()) {
			choice.platform = entry;
			if (IsWayland(PlatformKey(entry)))
				PrepareWayland(choice);
			if (user.argumentIndex >= 0)
				choice.platformArgument = user.argumentIndex;
			else
				choice.forQt.push_back(
					{"QT_QPA_PLATFORM", entry, true});
			return;
		}
		if (!problems.empty())
			problems += "; ";
		problems += PlatformKey(entry) + ": " + problem;
	}
	choice.failure = "the display platform \"" + user.platforms +
			 "\" chosen with " + user.where +
			 " could not be used: " + problems;
}

bool IsWaylandSession()
{
	const char *display = std::getenv("WAYLAND_DISPLAY");
	const char *session = std::getenv("XDG_SESSION_TYPE");
	return (display && *display) ||
	       (session && std::strcmp(session, "wayland") == 0);
}

// Native Wayland on a Wayland session that has it all, else X11 (Xwayland on
// a Wayland session). A display named with -display is the user's choice of
// X11.
void ChooseForTheUser(const QtOptions &options, DisplayChoice &choice)
{
	std::string waylandProblem;
	if (options.xDisplay.empty() && IsWaylandSession()) {
		waylandProblem = QtPlatformPluginProblem("wayland",
							 options.pluginPath);
		if (waylandProblem.empty())
			waylandProblem = WaylandCompositorProblem(&choice.probeFd);
		if (waylandProblem.empty()) {
			PrepareWayland(choice);
			choice.platform = "wayland";
			choice.forQt.push_back({"QT_QPA_PLATFORM", "wayland", true});
			return;
		}
	}
	const std::string xProblem =
		XDisplayProblem(options.xDisplay, &choice.probeFd);
	if (xProblem.empty()) {
		choice.platform = "xcb";
		choice.forQt.push_back({"QT_QPA_PLATFORM", "xcb", true});
		return;
	}
	if (!options.xDisplay.empty()) {
		choice.failure = "the display chosen with -display could not be "
				 "used: " +
				 xProblem;
		return;
	}
	choice.failure = "no display server could be reached: ";
	if (!waylandProblem.empty())
		choice.failure += waylandProblem + ", and ";
	choice.failure += xProblem + " (set DISPLAY or WAYLAND_DISPLAY)";
}

void BindToX(QPlatformNativeInterface *native, EngineBinding &binding)
{
	auto *qtDisplay = static_cast<Display *>(
		native->nativeResourceForIntegration("display"));
	auto *qtConnection = static_cast<xcb_connection_t *>(
		native->nativeResourceForIntegration("connection"));
	if (!qtDisplay || !qtConnection) {
		binding.failure = "Qt's X11 platform does not share its X connection";
		return;
	}
	// The engine gets a connection of its own to the server Qt uses (the
	// same display name, -display included): its threads run until the
	// process ends, past the QApplication, which closes Qt's connection.
	// Xlib locks each connection for the engine's threads (XInitThreads,
	// called before the first Xlib call by the session).
	const char *name = DisplayString(qtDisplay);
	Display *engineDisplay = XOpenDisplay(name);
	if (!engineDisplay) {
		// A server gone since Qt connected has hung up the connections.
		binding.failure = WatchedConnectionHungUp(1000)
					  ? kLostConnectionMessage
					  : std::string("the engine could not connect "
							"to the X display \"") +
						    name + "\" that Qt uses";
		return;
	}
	// The engine opens further connections from $DISPLAY at its start
	// (for its hotkeys): they must reach the same server, -display or not.
	binding.forEngine.push_back({"DISPLAY", name, true});
	binding.connections.qtX = qtConnection;
	binding.connections.engineFd = ConnectionNumber(engineDisplay);
	obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
	obs_set_nix_platform_display(engineDisplay);
}

void BindToWayland(QPlatformNativeInterface *native, EngineBinding &binding)
{
	// The engine's surfaces are Qt's: they must be on Qt's own connection.
	auto *qtDisplay = static_cast<wl_display *>(
		native->nativeResourceForIntegration("wl_display"));
	if (!qtDisplay) {
		binding.failure =
			"Qt's Wayland platform does not share its connection";
		return;
	}
	binding.connections.qtWayland = qtDisplay;
	binding.connections.engineFd = wl_display_get_fd(qtDisplay);
	// Qt's connection ends with the QApplication, and the engine's graphics
	// thread would go on making EGL calls on it: park that thread first.
	// Qt runs its post routines on the GUI thread as the QApplication's
	// destruction begins, before its platform plugin is destroyed.
	qAddPostRoutine(ParkEngineGraphics);
	obs_set_nix_platform(OBS_NIX_PLATFORM_WAYLAND);
	obs_set_nix_platform_display(qtDisplay);
}

} // namespace

DisplayChoice ChooseDisplayPlatform(int argc, char **argv)
{
	DisplayChoice choice;
	// Initialising Qt's own GL integration costs a good part of start-up on
	// a software renderer.
	choice.forQt.push_back({"QT_XCB_GL_INTEGRATION", "none", false});

	QtOptions options;
	if (const char *display = OptionValue(argc, argv, "display", nullptr))
		options.xDisplay = display;
	if (const char *path =
		    OptionValue(argc, argv, "platformpluginpath", nullptr))
		options.pluginPath = path;

	const UserChoice user = ReadUserChoice(argc, argv);
	if (user.where)
		FollowUserChoice(user, options, choice);
	else
		ChooseForTheUser(options, choice);
	return choice;
}

EngineBinding BindEngineToQtDisplay()
{
	EngineBinding binding;
	const QString platform = QGuiApplication::platformName();
	QPlatformNativeInterface *native =
		QGuiApplication::platformNativeInterface();
	if (platform == "xcb" && native)
		BindToX(native, binding);
	else if (platform.startsWith("wayland") && native)
		BindToWayland(native, binding);
	else
		binding.failure = "Qt runs on the display platform \"" +
				  platform.toStdString() +
				  "\", where the engine cannot draw (lumaro "
				  "runs on xcb or wayland)";
	return binding;
}

void ParkEngineGraphics()
{
	// A run stopped before the engine started has nothing to park.
	if (obs_initialized())
		obs_enter_graphics();
}
