// SPDX-License-Identifier: GPL-2.0-or-later
/* An engine module for tests only: with LUMARO_TEST_CRASH_ON_LOAD=1 in the
 * environment it crashes while the engine loads it, as a module that meets
 * what it did not expect does; with LUMARO_TEST_HANG_AT_EXIT=1 it leaves an
 * exit handler that never returns, as a library does whose thread misses its
 * wake-up; otherwise it loads and does nothing. */
#include <obs-module.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

OBS_DECLARE_MODULE()

static void WaitForever(void)
{
	for (;;)
		pause();
}

static bool Set(const char *name)
{
	const char *value = getenv(name);
	return value && strcmp(value, "1") == 0;
}

bool obs_module_load(void)
{
	if (Set("LUMARO_TEST_HANG_AT_EXIT"))
		atexit(WaitForever);
	if (Set("LUMARO_TEST_CRASH_ON_LOAD")) {
		volatile int *nowhere = NULL;
		return *nowhere == 0;
	}
	return true;
}
