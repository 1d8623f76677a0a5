// SPDX-License-Identifier: GPL-2.0-or-later
/* A test-only LD_PRELOAD library that faults in a thread of its own once the
 * file LUMARO_TEST_LOAD_MARK names exists (a test module makes it as its
 * slow load begins): a library in lumaro's process, not the loading module,
 * crashes while a module loads. */
#include <pthread.h>

#include "load_mark.h"

static void *FaultOnceTheMarkExists(void *unused)
{
	(void)unused;
	WaitForTheLoadMark();
	*(volatile int *)0 = 1;
	return NULL;
}

__attribute__((constructor)) static void StartTheFaultingThread(void)
{
	pthread_t thread;
	if (pthread_create(&thread, NULL, FaultOnceTheMarkExists, NULL) == 0)
		pthread_detach(thread);
}
