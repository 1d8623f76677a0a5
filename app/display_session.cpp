// SPDX-License-Identifier: GPL-2.0-or-later
#include "display_session.h"

#include <obs.h>

#ifdef __linux__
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
#include "hang_up_watch.h"
#include "lost_display.h"
#endif

#ifdef __linux__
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
void PrepareWayland()
{
	setenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1", 0);
}

// Where Qt would put lumaro's window; the display options are Qt's own.
struct QtOptions {
	std::string xDisplay; // -display, empty for $DISPLAY
	std::string pluginPath; // -platformpluginpath
};

// Why Qt could not show lumaro's window on this platform entry; empty when it
// can.
std::string EntryProblem(const std::string &entry, const QtOptions &options)
{
	const std::string key = PlatformKey(entry);
	if (key.empty())
		return "no platform is named";
	const std::string noPlugin =
		QtPlatformPluginProblem(key, options.pluginPath);
	if (!noPlugin.empty())
		return noPlugin;
	if (key == "xcb")
		return XDisplayProblem(options.xDisplay);
	if (IsWayland(key))
		return WaylandCompositorProblem();
	return "it shows no window the engine can draw into (lumaro runs on "
	       "xcb or wayland)";
}

// The user's entries in order, Qt's fallback order: the first that can work
// is made Qt's only choice, so that Qt takes exactly the one checked here.
bool FollowUserChoice(const UserChoice &choice, const QtOptions &options,
		      char **argv, std::string *failure)
{
	static std::string chosen; // argv may point here for the whole run
	std::string problems;
	for (const std::string &entry : Split(choice.platforms, ';')) {
		const std::string problem = EntryProblem(entry, options);
		if (problem.empty()) {
			chosen = entry;
			if (IsWayland(PlatformKey(entry)))
				PrepareWayland();
			if (choice.argumentIndex >= 0)
				argv[choice.argumentIndex] = &chosen[0];
			else
				setenv("QT_QPA_PLATFORM", chosen.c_str(), 1);
			return true;
		}
		if (!problems.empty())
			problems += "; ";
		problems += PlatformKey(entry) + ": " + problem;
	}
	*failure = "the display platform \"" + choice.platforms +
		   "\" chosen with " + choice.where +
		   " could not be used: " + problems;
	return false;
}

bool IsWaylandSession()
{
	const char *display = std::getenv("WAYLAND_DISPLAY");
	const char *session = std::getenv("XDG_SESSION_TYPE");
	return (display && *display) ||
	       (session && std::strcmp(session, "wayland") == 0);
}

// Native Wayland on a Wayland session that has it all, else X11 (Xwayland on
// a Wayland session).
bool ChooseForTheUser(const QtOptions &options, std::string *failure)
{
	std::string waylandProblem;
	if (IsWaylandSession()) {
		waylandProblem = QtPlatformPluginProblem("wayland",
							 options.pluginPath);
		if (waylandProblem.empty())
			waylandProblem = WaylandCompositorProblem();
		if (waylandProblem.empty()) {
			PrepareWayland();
			setenv("QT_QPA_PLATFORM", "wayland", 1);
			return true;
		}
	}
	const std::string xProblem = XDisplayProblem(options.xDisplay);
	if (xProblem.empty()) {
		setenv("QT_QPA_PLATFORM", "xcb", 1);
		return true;
	}
	*failure = "no display server could be reached: ";
	if (!waylandProblem.empty())
		*failure += waylandProblem + ", and ";
	*failure += xProblem + " (set DISPLAY or WAYLAND_DISPLAY)";
	return false;
}

bool ConnectEngineToX(QPlatformNativeInterface *native, std::string *failure)
{
	auto *qtDisplay = static_cast<Display *>(
		native->nativeResourceForIntegration("display"));
	auto *qtConnection = static_cast<xcb_connection_t *>(
		native->nativeResourceForIntegration("connection"));
	if (!qtDisplay || !qtConnection) {
		*failure = "Qt's X11 platform does not share its X connection";
		return false;
	}
	EndWhenXConnectionBreaks(qtConnection);
	// The engine gets a connection of its own to the server Qt uses (the
	// same display name, -display included): its threads run until the
	// process ends, past the QApplication, which closes Qt's connection.
	// Xlib locks each connection for the engine's threads (XInitThreads,
	// called before the first Xlib call in PrepareDisplaySession).
	const char *name = DisplayString(qtDisplay);
	Display *engineDisplay = XOpenDisplay(name);
	if (!engineDisplay) {
		*failure = std::string("the engine could not connect to the X "
				       "display \"") +
			   name + "\" that Qt uses";
		return false;
	}
	// The engine opens further connections from $DISPLAY at its start
	// (for its hotkeys): they must reach the same server, -display or not.
	setenv("DISPLAY", name, 1);
	EndOnHangUp(ConnectionNumber(engineDisplay));
	obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
	obs_set_nix_platform_display(engineDisplay);
	return true;
}

bool ConnectEngineToWayland(QPlatformNativeInterface *native,
			    std::string *failure)
{
	// The engine's surfaces are Qt's: they must be on Qt's own connection.
	auto *qtDisplay = static_cast<wl_display *>(
		native->nativeResourceForIntegration("wl_display"));
	if (!qtDisplay) {
		*failure = "Qt's Wayland platform does not share its connection";
		return false;
	}
	EndWhenWaylandConnectionBreaks(qtDisplay);
	EndOnHangUp(wl_display_get_fd(qtDisplay));
	// Qt's connection ends with the QApplication, and the engine's graphics
	// thread would go on making EGL calls on it: park that thread first.
	// Qt runs its post routines on the GUI thread as the QApplication's
	// destruction begins, before its platform plugin is destroyed.
	qAddPostRoutine(ParkEngineGraphics);
	obs_set_nix_platform(OBS_NIX_PLATFORM_WAYLAND);
	obs_set_nix_platform_display(qtDisplay);
	return true;
}

} // namespace
#endif

bool PrepareDisplaySession(int argc, char **argv, std::string *failure)
{
#ifdef __linux__
	// Before any Xlib call: the engine's threads share its X connection.
	XInitThreads();
	// Initialising Qt's own GL integration costs a good part of start-up on
	// a software renderer; a value the user set is kept.
	setenv("QT_XCB_GL_INTEGRATION", "none", 0);

	QtOptions options;
	if (const char *display = OptionValue(argc, argv, "display", nullptr))
		options.xDisplay = display;
	if (const char *path =
		    OptionValue(argc, argv, "platformpluginpath", nullptr))
		options.pluginPath = path;

	const UserChoice choice = ReadUserChoice(argc, argv);
	if (choice.where)
		return FollowUserChoice(choice, options, argv, failure);
	return ChooseForTheUser(options, failure);
#else
	(void)argc;
	(void)argv;
	(void)failure;
	return true;
#endif
}

bool ConnectEngineToQtDisplay(std::string *failure)
{
#ifdef __linux__
	const QString platform = QGuiApplication::platformName();
	QPlatformNativeInterface *native =
		QGuiApplication::platformNativeInterface();
	if (platform == "xcb" && native)
		return ConnectEngineToX(native, failure);
	if (platform.startsWith("wayland") && native)
		return ConnectEngineToWayland(native, failure);
	*failure = "Qt runs on the display platform \"" +
		   platform.toStdString() +
		   "\", where the engine cannot draw (lumaro runs on xcb or "
		   "wayland)";
	return false;
#else
	(void)failure;
	return true;
#endif
}

void ParkEngineGraphics()
{
	// A run stopped before the engine started has nothing to park.
	if (obs_initialized())
		obs_enter_graphics();
}
