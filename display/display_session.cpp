// SPDX-License-Identifier: GPL-2.0-or-later
#include "display_session.h"

#include <QByteArray>

#include "lost_display.h"

// Carries out the display decisions in two steps: the constructor prepares Qt's environment and
// argv, and BindEngine later prepares the engine's. A failure in either returns before that step's
// variables are set.
void ApplyEnvironment(const Environment &environment)
{
	for (const EnvironmentSetting &setting : environment) {
		const char *name = setting.name.c_str();
		if (setting.overwrite || !qEnvironmentVariableIsSet(name))
			qputenv(name, QByteArray::fromStdString(setting.value));
	}
}

DisplaySession::DisplaySession(int argc, char **argv, LostDisplayHandler onLost)
{
	// Before any connection: one that fails while it is asked ends the run.
	WatchForLostDisplay(onLost);
	choice = ChooseDisplayPlatform(argc, argv);
	if (!choice.failure.empty())
		return;
	ApplyEnvironment(choice.forQt);
	// With "wayland;xcb" given and only xcb usable, argv's value becomes "xcb". It points into
	// choice, so that string must not change afterwards.
	if (choice.platformArgument >= 0)
		argv[choice.platformArgument] = &choice.platform[0];
	WatchDisplayFromTheStart(choice.probeFd);
}

DisplaySession::~DisplaySession()
{
	StopWatchingForHangUps();
}

std::string DisplaySession::BindEngine()
{
	const EngineBinding binding = BindEngineToQtDisplay();
	if (!binding.failure.empty())
		return binding.failure;
	ApplyEnvironment(binding.forEngine);
	WatchDisplayConnections(binding.connections);
	return std::string();
}
