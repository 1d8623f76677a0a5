// SPDX-License-Identifier: GPL-2.0-or-later
/* An engine module for tests only, built twice under two names (see
 * tests/CMakeLists.txt), that misbehaves as its environment asks. Each
 * variable holds "1" (every such module) or this module's name:
 *   LUMARO_TEST_CRASH_IN_CONSTRUCTOR  crashes as its library is opened,
 *                                     before the engine sees the module
 *   LUMARO_TEST_CRASH_ON_LOAD         crashes in its load function, as a
 *                                     module that meets what it did not
 *                                     expect does
 *   LUMARO_TEST_HANG_ON_LOAD          never returns from its load function
 *   LUMARO_TEST_GLIB_ERROR            meets a GLib error (after which GLib
 *                                     aborts) in a thread that blocks every
 *                                     signal, as GLib does when it cannot
 *                                     start a thread
 *   LUMARO_TEST_HANG_AT_EXIT          leaves an exit handler that never
 *                                     returns, as a library does whose
 *                                     thread misses its wake-up
 *   LUMARO_TEST_CRASH_IN_THREAD       loads, and leaves a thread of its own
 *                                     that crashes once another module's
 *                                     slow load has begun (the file
 *                                     LUMARO_TEST_LOAD_MARK exists)
 * and LUMARO_TEST_SLOW_LOAD=SECONDS (every such module) or NAME:SECONDS[,...]
 * takes that long to load, first making the file LUMARO_TEST_LOAD_MARK
 * names, if one is named. Otherwise it loads and does nothing. On Windows,
 * where there is no GLib, it knows no LUMARO_TEST_GLIB_ERROR, and no
 * LUMARO_TEST_CRASH_IN_THREAD. */
#include <obs-module.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include "load_mark.h"
#endif

#ifndef LUMARO_TEST_MODULE_NAME
#error "LUMARO_TEST_MODULE_NAME names the module"
#endif

OBS_DECLARE_MODULE()

#ifdef _WIN32
static void SleepFor(unsigned seconds)
{
	Sleep(seconds * 1000);
}

static void WaitForever(void)
{
	for (;;)
		Sleep(INFINITE);
}
#else
/* Sleeps that long whatever signals arrive meanwhile. */
static void SleepFor(unsigned seconds)
{
	struct timespec left = {(time_t)seconds, 0};
	while (nanosleep(&left, &left) != 0 && errno == EINTR) {
	}
}

static void WaitForever(void)
{
	for (;;)
		pause();
}
#endif

static void Crash(void)
{
	volatile int *nowhere = NULL;
	*nowhere = 1;
}

/* Whether the variable asks this module. */
static bool Asked(const char *variable)
{
	const char *value = getenv(variable);
	if (!value)
		return false;
	if (strcmp(value, "1") == 0)
		return true;
	const size_t length = strlen(LUMARO_TEST_MODULE_NAME);
	for (const char *at = value; (at = strstr(at, LUMARO_TEST_MODULE_NAME));
	     at += length) {
		const bool starts = at == value || at[-1] == ',';
		const bool ends = at[length] == '\0' || at[length] == ',';
		if (starts && ends)
			return true;
	}
	return false;
}

#ifndef _WIN32
/* Waits (a minute at most) for another module's slow load, then crashes. */
static void *CrashOnceAnotherLoads(void *unused)
{
	(void)unused;
	WaitForTheLoadMark();
	Crash();
	return NULL;
}

static void MarkSlowLoad(void)
{
	const char *mark = getenv("LUMARO_TEST_LOAD_MARK");
	if (!mark)
		return;
	const int fd = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
	if (fd >= 0)
		close(fd);
}
#else
static void MarkSlowLoad(void)
{
}
#endif

#ifndef _WIN32
static void *GLibErrorWithSignalsBlocked(void *unused)
{
	(void)unused;
	sigset_t all;
	sigfillset(&all);
	pthread_sigmask(SIG_BLOCK, &all, NULL);
	g_log("GLib", G_LOG_LEVEL_ERROR,
	      "creating thread 'lumaro-test': Error creating thread: Resource "
	      "temporarily unavailable");
	return NULL;
}
#endif

__attribute__((constructor)) static void Opened(void)
{
	if (Asked("LUMARO_TEST_CRASH_IN_CONSTRUCTOR"))
		Crash();
}

/* What LUMARO_TEST_SLOW_LOAD asks of this module: "SECONDS" for every
 * module, or "NAME:SECONDS" entries separated by commas. */
static unsigned SlowLoadSeconds(void)
{
	const char *slow = getenv("LUMARO_TEST_SLOW_LOAD");
	if (!slow)
		return 0;
	if (!strchr(slow, ':'))
		return (unsigned)atoi(slow);
	const size_t length = strlen(LUMARO_TEST_MODULE_NAME);
	for (const char *entry = slow; entry; entry = strchr(entry, ',')) {
		if (*entry == ',')
			++entry;
		if (strncmp(entry, LUMARO_TEST_MODULE_NAME, length) == 0 &&
		    entry[length] == ':')
			return (unsigned)atoi(entry + length + 1);
	}
	return 0;
}

bool obs_module_load(void)
{
	if (Asked("LUMARO_TEST_HANG_AT_EXIT"))
		atexit(WaitForever);
	const unsigned slow = SlowLoadSeconds();
	if (slow > 0) {
		MarkSlowLoad();
		SleepFor(slow);
	}
	if (Asked("LUMARO_TEST_HANG_ON_LOAD"))
		WaitForever();
	if (Asked("LUMARO_TEST_CRASH_ON_LOAD"))
		Crash();
#ifndef _WIN32
	if (Asked("LUMARO_TEST_CRASH_IN_THREAD")) {
		pthread_t thread;
		if (pthread_create(&thread, NULL, CrashOnceAnotherLoads, NULL) == 0)
			pthread_detach(thread);
	}
	if (Asked("LUMARO_TEST_GLIB_ERROR")) {
		pthread_t thread;
		if (pthread_create(&thread, NULL, GLibErrorWithSignalsBlocked,
				   NULL) == 0)
			pthread_join(thread, NULL);
	}
#endif
	return true;
}
