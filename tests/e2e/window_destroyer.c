// SPDX-License-Identifier: GPL-2.0-or-later
/* A test-only LD_PRELOAD library: inside lumaro's call that makes the
 * engine's display on its window, another client destroys that window, as
 * another program could at that very moment, and the display's creation
 * then fails, as it does on a window that is gone. No timing is involved:
 * the moment is hit every time. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <obs.h>

obs_display_t *obs_display_create(const struct gs_init_data *data,
				  uint32_t background_color)
{
	(void)background_color;
	Display *other = XOpenDisplay(NULL);
	if (other) {
		XDestroyWindow(other, (Window)data->window.id);
		XSync(other, False);
		XCloseDisplay(other);
	}
	return NULL;
}
