// SPDX-License-Identifier: GPL-2.0-or-later
// Test-only libraries preloaded into a run of lumaro.
#pragma once

#include "lumaro_process.h"

// A preload library (or several) in a run's environment. A sanitizer's
// runtime must otherwise be the first library of the process.
void Preload(EnvChanges &env, const char *libraries);
