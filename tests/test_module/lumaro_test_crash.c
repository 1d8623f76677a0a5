// SPDX-License-Identifier: GPL-2.0-or-later
/* An engine module for tests only: with LUMARO_TEST_CRASH_ON_LOAD=1 in the
 * environment it crashes while the engine loads it, as a module that meets
 * what it did not expect does; otherwise it loads and does nothing. */
#include <obs-module.h>
#include <stdlib.h>
#include <string.h>

OBS_DECLARE_MODULE()

bool obs_module_load(void)
{
	const char *crash = getenv("LUMARO_TEST_CRASH_ON_LOAD");
	if (crash && strcmp(crash, "1") == 0) {
		volatile int *nowhere = NULL;
		return *nowhere == 0;
	}
	return true;
}
