// SPDX-License-Identifier: GPL-2.0-or-later
#include "process_state.h"

#include <cstdlib>
#include <obs-nix-platform.h>

SavedEnvironment::SavedEnvironment(const std::vector<std::string> &names)
{
	for (const std::string &name : names) {
		const char *value = std::getenv(name.c_str());
		saved[name] = value ? std::optional<std::string>(value)
				    : std::nullopt;
	}
}

SavedEnvironment::~SavedEnvironment()
{
	for (const auto &[name, value] : saved)
		SetOrUnset(name, value ? value->c_str() : nullptr);
}

void SetOrUnset(const std::string &name, const char *value)
{
	if (value)
		setenv(name.c_str(), value, 1);
	else
		unsetenv(name.c_str());
}

EngineBinding BindEngineAgain()
{
	// The binding hands the engine a connection through these process-wide
	// settings, which the engine's displays read when they are made.
	const obs_nix_platform_type platform = obs_get_nix_platform();
	void *display = obs_get_nix_platform_display();
	EngineBinding binding = BindEngineToQtDisplay();
	obs_set_nix_platform(platform);
	obs_set_nix_platform_display(display);
	return binding;
}
