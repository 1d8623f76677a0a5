// SPDX-License-Identifier: GPL-2.0-or-later
#include "native_window.h"

#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <obs-nix-platform.h>
#include <X11/Xlib-xcb.h>
#include <qpa/qplatformnativeinterface.h>
#include <sys/socket.h>
#include <xcb/xcb.h>

#include "lost_display.h"

namespace {

// X11's ConfigureNotify: the window's size or place changed.
constexpr uint8_t kXConfigureNotify = 22;

bool EngineOnQtWindowSystem()
{
	const QString platform = QGuiApplication::platformName();
	switch (obs_get_nix_platform()) {
	case OBS_NIX_PLATFORM_X11_EGL:
		return platform == "xcb";
	case OBS_NIX_PLATFORM_WAYLAND:
		return platform.startsWith("wayland");
	default:
		return false;
	}
}

bool WindowIsGoneOn(xcb_connection_t *connection, WId id)
{
	xcb_generic_error_t *error = nullptr;
	xcb_get_window_attributes_reply_t *reply = xcb_get_window_attributes_reply(
		connection,
		xcb_get_window_attributes(connection, xcb_window_t(id)), &error);
	const bool gone = !reply && error && error->error_code == XCB_WINDOW;
	free(reply);
	free(error);
	return gone;
}

} // namespace

bool DescribeNativeWindow(QWindow *window, WId id, gs_window &native)
{
	native.id = static_cast<uint32_t>(id);
	// Beside the window id: the engine's X connection on X11, the
	// window's own wl_surface on Wayland.
	if (obs_get_nix_platform() == OBS_NIX_PLATFORM_WAYLAND) {
		QPlatformNativeInterface *interface =
			QGuiApplication::platformNativeInterface();
		native.display = interface ? interface->nativeResourceForWindow(
						     "surface", window)
					   : nullptr;
	} else {
		native.display = obs_get_nix_platform_display();
	}
	return EngineOnQtWindowSystem() && native.display;
}

bool HidingDestroysNativeSurface()
{
	// Qt's Wayland platform destroys a window's wl_surface when it hides
	// it and makes a new one when it shows it again; the engine would go
	// on drawing into the destroyed one, which the compositor answers by
	// ending the connection.
	return obs_get_nix_platform() == OBS_NIX_PLATFORM_WAYLAND;
}

bool IsNativeDestruction(const QByteArray &eventType, const void *message,
			 WId id)
{
	if (eventType != "xcb_generic_event_t")
		return false;
	const auto *event = static_cast<const xcb_destroy_notify_event_t *>(message);
	return (event->response_type & 0x7f) == XCB_DESTROY_NOTIFY &&
	       event->window == xcb_window_t(id);
}

bool NativeWindowIsGone(WId id)
{
	// Only an X server's windows can be destroyed by another program.
	if (QGuiApplication::platformName() != "xcb")
		return false;
	QPlatformNativeInterface *interface =
		QGuiApplication::platformNativeInterface();
	auto *connection = static_cast<xcb_connection_t *>(
		interface ? interface->nativeResourceForIntegration("connection")
			  : nullptr);
	return connection && WindowIsGoneOn(connection, id);
}

obs_display_t *CreateDisplayOnHeldWindow(WId id, const gs_init_data &info,
					 uint32_t background)
{
	// A Wayland surface is this process's own: no other program ends it.
	if (obs_get_nix_platform() != OBS_NIX_PLATFORM_X11_EGL)
		return obs_display_create(&info, background);
	// The server serves only the grabbing connection until the ungrab, and
	// the engine's GL makes its surface through that connection, the
	// engine's own: so the check and the creation both go through it, and
	// nothing in between waits on another connection. (Qt's would wait.)
	xcb_connection_t *engine = XGetXCBConnection(
		static_cast<Display *>(obs_get_nix_platform_display()));
	xcb_grab_server(engine);
	obs_display_t *display = WindowIsGoneOn(engine, id)
					 ? nullptr
					 : obs_display_create(&info, background);
	xcb_ungrab_server(engine);
	xcb_flush(engine);
	// A connection that broke inside the hold (a write that failed) cannot
	// deliver the ungrab, and the server would go on serving it alone, every
	// other program frozen, until lumaro exits: end it, and the server drops
	// it and its grab. That hang-up is lumaro's own doing, no lost server.
	if (xcb_connection_has_error(engine)) {
		const int fd = xcb_get_file_descriptor(engine);
		StopWatchingConnection(fd);
		shutdown(fd, SHUT_RDWR);
	}
	return display;
}

bool IsNativeResize(const QByteArray &eventType, const void *message)
{
	// The low seven bits of an xcb event's first byte give its kind.
	return eventType == "xcb_generic_event_t" &&
	       (*static_cast<const uint8_t *>(message) & 0x7f) ==
		       kXConfigureNotify;
}
