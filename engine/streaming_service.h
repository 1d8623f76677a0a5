// SPDX-License-Identifier: GPL-2.0-or-later
// The engine's default streaming service, made from the sibling studio
// application's profile "zandor/basic/service.json" (read only).
#pragma once

#include <cstddef>
#include <obs.hpp>

// The program's one reference to the service; released at process exit.
extern OBSService activeService;

// Profiles are small: anything beyond these is no profile and is refused
// before the engine, whose reading slows with the square of the keys, sees it.
constexpr size_t kMaxProfileBytes = 1024 * 1024;
constexpr size_t kMaxProfileKeys = 1000;

// Creates "default_service" from the profile; true when activeService holds a
// service afterwards. Logs one line saying what became of the profile.
// Needs the engine started and its modules loaded.
bool LoadStreamingService();
