// SPDX-License-Identifier: GPL-2.0-or-later
/* A test-only LD_PRELOAD library: at the last moment another program could
 * destroy lumaro's window before the engine's display is made on it, the
 * window is destroyed. lumaro holds the server (a grab) across its check
 * that the window exists and the creation; inside the hold only the holding
 * connection is served, so the window is destroyed through that connection,
 * just before the check: what a destruction by another program just before
 * the hold comes to. No timing is involved: the moment is hit every time. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <xcb/xcb.h>

static xcb_connection_t *holding;

xcb_void_cookie_t xcb_grab_server(xcb_connection_t *connection)
{
	xcb_void_cookie_t (*real)(xcb_connection_t *) =
		(xcb_void_cookie_t(*)(xcb_connection_t *))dlsym(RTLD_NEXT,
							       "xcb_grab_server");
	holding = connection;
	return real(connection);
}

xcb_get_window_attributes_cookie_t
xcb_get_window_attributes(xcb_connection_t *connection, xcb_window_t window)
{
	xcb_get_window_attributes_cookie_t (*real)(xcb_connection_t *,
						   xcb_window_t) =
		(xcb_get_window_attributes_cookie_t(*)(
			xcb_connection_t *, xcb_window_t))
			dlsym(RTLD_NEXT, "xcb_get_window_attributes");
	if (holding && connection == holding) {
		holding = NULL; /* once */
		xcb_destroy_window(connection, window);
	}
	return real(connection, window);
}
