// SPDX-License-Identifier: GPL-2.0-or-later
// Windows has one window system, which Qt and the engine reach by themselves.
#include "display_session.h"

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
