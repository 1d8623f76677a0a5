// SPDX-License-Identifier: GPL-2.0-or-later
// The view's native window as the engine's display needs it, which differs by
// system: native_window_linux.cpp and native_window_windows.cpp, chosen by the
// build.
#pragma once

#include <QByteArray>
#include <QWindow>
#include <obs.h>

// Fills `native` with window's native handle (id) and what the engine's
// window system takes beside it; false when the engine cannot draw on the
// window system Qt's window lives on (a display made across the two could
// only crash).
bool DescribeNativeWindow(QWindow *window, WId id, gs_window &native);

// Whether hiding a window destroys its native surface (Qt's Wayland does),
// so that the engine's display must go before it and come anew on showing.
bool HidingDestroysNativeSurface();

// Whether a native event of the view's window tells that the native window
// id is gone (destroyed, by this process or another).
bool IsNativeDestruction(const QByteArray &eventType, const void *message,
			 WId id);

// Whether the window system no longer knows the native window id: another
// program destroyed it. Asks the window system (on X11 a round trip).
bool NativeWindowIsGone(WId id);

// Creates the engine's display on the native window `info` describes, with
// the window held so that no other program can destroy it between the check
// that it still exists and the creation: the GL driver crashes making a
// surface on a window that is gone. Null when the window was gone already
// (NativeWindowIsGone says so) or the engine failed.
obs_display_t *CreateDisplayOnHeldWindow(WId id, const gs_init_data &info,
					 uint32_t background);

// Whether a native event of the view's window tells of a change of its size,
// which a window manager may make without a resize event of Qt's.
bool IsNativeResize(const QByteArray &eventType, const void *message);
