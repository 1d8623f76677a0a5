// SPDX-License-Identifier: GPL-2.0-or-later
// How lumaro names itself to the desktop: the application name that becomes
// the X11 window class, the desktop entry's id, the window title and icon.
#pragma once

class QWidget;

// Call before the application object exists: Qt reads the window class and
// the desktop file name from these static settings.
void SetDesktopIdentity();

// Title and icon of the main window, unless Qt's -qwindowtitle or
// -qwindowicon options gave others. Needs the application object.
void ApplyDesktopIdentity(QWidget &window);
