// SPDX-License-Identifier: GPL-2.0-or-later
#include "display_probe.h"

#include "lost_display.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <X11/Xlib.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <wayland-client.h>

namespace {

std::string Quoted(const std::string &text)
{
	return "\"" + text + "\"";
}

// libwayland's own complaints about the probe would be lines on standard
// error besides ours. Called by libwayland on the thread of the failing call.
void QuietWaylandLog(const char *, va_list) {}

// libwayland's default, for whatever comes after the probe (protocol errors
// of Qt's connection). Called by libwayland on any thread.
void WaylandLogToStandardError(const char *format, va_list arguments)
{
	vfprintf(stderr, format, arguments);
}

bool PluginFolderHasKey(const QString &folder, const QString &key)
{
	const QDir dir(folder);
	if (!dir.exists())
		return false;
	for (const QString &file : dir.entryList(QDir::Files)) {
		// Reads the plugin's metadata only; nothing is loaded or run.
		const QJsonObject meta =
			QPluginLoader(dir.filePath(file)).metaData();
		const QJsonArray keys =
			meta.value("MetaData").toObject().value("Keys").toArray();
		for (const QJsonValue &each : keys)
			if (each.toString().compare(key, Qt::CaseInsensitive) == 0)
				return true;
	}
	return false;
}

} // namespace

std::string XDisplayProblem(const std::string &displayName, int *keptFd)
{
	const char *fromEnvironment = std::getenv("DISPLAY");
	const std::string name = !displayName.empty() ? displayName
				 : fromEnvironment    ? fromEnvironment
						      : "";
	if (name.empty())
		return "DISPLAY is not set";
	// Kept open for the whole run: an X server resets when its last
	// client leaves, and refuses connections meanwhile, Qt's included.
	static Display *kept = nullptr;
	Display *display = XOpenDisplay(name.c_str());
	if (!display)
		return "the X display " + Quoted(name) + " could not be opened";
	if (kept) {
		// Asked again (the in-process tests ask many times).
		StopWatchingConnection(ConnectionNumber(kept));
		XCloseDisplay(kept);
	}
	kept = display;
	*keptFd = ConnectionNumber(display);
	return std::string();
}

std::string WaylandCompositorProblem(int *keptFd)
{
	// A socket handed over by the parent can be taken only once: by Qt.
	if (std::getenv("WAYLAND_SOCKET"))
		return std::string();
	const char *fromEnvironment = std::getenv("WAYLAND_DISPLAY");
	const std::string name = fromEnvironment && *fromEnvironment
					 ? fromEnvironment
					 : "wayland-0";
	const char *runtimeDir = std::getenv("XDG_RUNTIME_DIR");
	if (name[0] != '/' && !(runtimeDir && *runtimeDir))
		return "the Wayland compositor " + Quoted(name) +
		       " cannot be found: XDG_RUNTIME_DIR is not set";

	wl_log_set_handler_client(QuietWaylandLog);
	errno = 0;
	wl_display *display = wl_display_connect(name.c_str());
	if (!display) {
		const int reason = errno;
		wl_log_set_handler_client(WaylandLogToStandardError);
		return "the Wayland compositor " + Quoted(name) +
		       " could not be reached (" + std::strerror(reason) + ")";
	}
	// A socket file left by a compositor that is gone still accepts no
	// one; a live one answers a round trip.
	const bool answers = wl_display_roundtrip(display) >= 0;
	wl_log_set_handler_client(WaylandLogToStandardError);
	if (!answers) {
		wl_display_disconnect(display);
		return "the Wayland compositor " + Quoted(name) +
		       " did not answer";
	}
	// Kept for the whole run, as the X probe's connection is: its hang-up
	// tells of a compositor gone before Qt's own connection can.
	static wl_display *kept = nullptr;
	if (kept) {
		StopWatchingConnection(wl_display_get_fd(kept));
		wl_display_disconnect(kept);
	}
	kept = display;
	*keptFd = wl_display_get_fd(display);
	return std::string();
}

std::string QtPlatformPluginProblem(const std::string &key,
				    const std::string &extraPluginPath)
{
	QStringList folders;
	if (!extraPluginPath.empty())
		folders << QString::fromLocal8Bit(extraPluginPath.c_str());
	const QString fromEnvironment = qEnvironmentVariable(
		"QT_QPA_PLATFORM_PLUGIN_PATH");
	if (!fromEnvironment.isEmpty())
		folders << fromEnvironment;
	for (const QString &path : QCoreApplication::libraryPaths())
		folders << path + "/platforms";

	const QString wanted = QString::fromStdString(key);
	for (const QString &folder : folders)
		if (PluginFolderHasKey(folder, wanted))
			return std::string();
	std::string problem = "Qt has no platform plugin " + Quoted(key);
	// Debian's package of the Wayland plugin for the Qt lumaro runs with.
	if (wanted.startsWith("wayland"))
		problem += QT_VERSION_MAJOR == 5 ? " (install qtwayland5)"
						 : " (install qt6-wayland)";
	return problem;
}
