// SPDX-License-Identifier: GPL-2.0-or-later
#include "native_window.h"

#include <windows.h>

bool DescribeNativeWindow(QWindow *, WId id, gs_window &native)
{
	native.hwnd = reinterpret_cast<void *>(id);
	return true;
}

bool HidingDestroysNativeSurface()
{
	return false;
}

bool IsNativeDestruction(const QByteArray &eventType, const void *message,
			 WId id)
{
	// WM_DESTROY for the window itself.
	if (eventType != "windows_generic_MSG")
		return false;
	const MSG *msg = static_cast<const MSG *>(message);
	return msg->message == WM_DESTROY && WId(msg->hwnd) == id;
}

bool NativeWindowIsGone(WId id)
{
	return !IsWindow(reinterpret_cast<HWND>(id));
}

obs_display_t *CreateDisplayOnHeldWindow(WId id, const gs_init_data &info,
					 uint32_t background)
{
	// Only the thread that made a window can destroy it: this one.
	return NativeWindowIsGone(id) ? nullptr
				      : obs_display_create(&info, background);
}

bool IsNativeResize(const QByteArray &, const void *)
{
	// Qt sends a resize event for every size a window gets.
	return false;
}
