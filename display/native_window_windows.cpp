// SPDX-License-Identifier: GPL-2.0-or-later
#include "native_window.h"

bool DescribeNativeWindow(QWindow *, WId id, gs_window &native)
{
	native.hwnd = reinterpret_cast<void *>(id);
	return true;
}

bool HidingDestroysNativeSurface()
{
	return false;
}

bool IsNativeResize(const QByteArray &, const void *)
{
	// Qt sends a resize event for every size a window gets.
	return false;
}
