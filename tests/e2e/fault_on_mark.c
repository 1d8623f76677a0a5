// SPDX-License-Identifier: GPL-2.0-or-later
/* A test-only LD_PRELOAD library that faults in a thread of its own once the
 * file LUMARO_TEST_LOAD_MARK names exists (a test module makes it as its
 * slow load begins): a library in lumaro's process, not the loading module,
 * crashes while a module loads. Waits at most a minute. */
#include <pthread.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static void *FaultOnceTheMarkExists(void *unused)
{
	(void)unused;
	const char *mark = getenv("LUMARO_TEST_LOAD_MARK");
	for (int tenths = 0; mark && tenths < 600 && access(mark, F_OK) != 0;
	     ++tenths) {
		struct timespec tenth = {0, 100000000};
		nanosleep(&tenth, NULL);
	}
	*(volatile int *)0 = 1;
	return NULL;
}

__attribute__((constructor)) static void StartTheFaultingThread(void)
{
	pthread_t thread;
	if (pthread_create(&thread, NULL, FaultOnceTheMarkExists, NULL) == 0)
		pthread_detach(thread);
}
