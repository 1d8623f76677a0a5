// SPDX-License-Identifier: GPL-2.0-or-later
// Windows has one window system, which Qt and the engine reach by themselves,
// and no connection to it that can be lost.
#include "display_choice.h"
#include "display_session.h"
#include "lost_display.h"

#include <obs.h>

DisplayChoice ChooseDisplayPlatform(int, char **)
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

// Never said here: no connection to lose.
const char *const kLostConnectionMessage =
	"the connection to the display server was lost";

void WatchForLostDisplay(LostDisplayHandler) {}

void WatchDisplayFromTheStart(int) {}

void WatchDisplayConnections(const DisplayConnections &) {}

void StopWatchingForHangUps() {}

bool DisplayServerAnswers(int)
{
	return true;
}

bool WatchedConnectionHungUp(int)
{
	return false;
}

bool DisplayServerGone()
{
	return false;
}

const char *DisplayLossIn(QtMsgType, const QString &)
{
	return nullptr;
}
