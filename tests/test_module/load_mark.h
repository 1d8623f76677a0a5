// SPDX-License-Identifier: GPL-2.0-or-later
/* The file LUMARO_TEST_LOAD_MARK names, which a test module makes as its
 * slow load begins: what a test's faulting thread (in a module or a
 * preloaded library) waits for, so that its fault comes during that load. */
#pragma once

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

/* Returns once the mark exists, or after a minute, or at once when none is
 * named. */
static inline void WaitForTheLoadMark(void)
{
	const char *mark = getenv("LUMARO_TEST_LOAD_MARK");
	for (int tenths = 0; mark && tenths < 600 && access(mark, F_OK) != 0;
	     ++tenths) {
		struct timespec tenth = {0, 100000000};
		nanosleep(&tenth, NULL);
	}
}
