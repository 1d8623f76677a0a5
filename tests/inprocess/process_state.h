// SPDX-License-Identifier: GPL-2.0-or-later
// Process-wide state that in-process tests change and must put back for the
// tests after them: environment variables, the engine's display binding.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "display_session.h"

// The named environment variables as they were when the object was made,
// put back (set, or unset) when it goes.
class SavedEnvironment {
public:
	explicit SavedEnvironment(const std::vector<std::string> &names);
	~SavedEnvironment();
	SavedEnvironment(const SavedEnvironment &) = delete;
	SavedEnvironment &operator=(const SavedEnvironment &) = delete;

private:
	std::map<std::string, std::optional<std::string>> saved;
};

// Sets name to value, or unsets it for a null value.
void SetOrUnset(const std::string &name, const char *value);

// BindEngineToQtDisplay as lumaro calls it, once more in a process whose
// engine was bound and started by the test main. The engine, already
// drawing, keeps the display connection it started with; a connection the
// binding opened for it stays open (its descriptor is in the result).
EngineBinding BindEngineAgain();
