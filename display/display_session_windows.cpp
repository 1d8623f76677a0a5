// SPDX-License-Identifier: GPL-2.0-or-later
// Windows has one window system, which Qt and the engine reach by themselves.
#include "display_session.h"
#include "lost_display.h"

#include <obs.h>

DisplayChoice ChooseDisplayPlatform(int, char **, LostDisplayHandler)
{
	return DisplayChoice();
}

EngineBinding BindEngineToQtDisplay()
{
	return EngineBinding();
}

void ParkEngineGraphics()
{
	if (obs_initialized())
		obs_enter_graphics();
}

// Qt's Windows platform and the engine share no connection that can be lost.
void EndOnXInputOutputError(LostDisplayHandler) {}

void WatchDisplayFromTheStart(const DisplayChoice &, LostDisplayHandler) {}

void WatchDisplayConnections(const DisplayConnections &, LostDisplayHandler) {}

bool DisplayServerGone()
{
	return false;
}

const char *DisplayLossIn(QtMsgType, const QString &)
{
	return nullptr;
}
