// SPDX-License-Identifier: GPL-2.0-or-later
/* A test-only LD_PRELOAD library, listed before libfiu's POSIX preload
 * library, that keeps libfiu from deadlocking the program it fails.
 *
 * libfiu's wrappers find each real function on each thread's first call of
 * it, with dlsym(), which takes the dynamic loader's lock. libfiu's own lookup
 * of a failure point takes its cache lock for writing and then calls strdup()
 * and free() through those wrappers: on a thread's first lookup that misses
 * the cache, it waits for the loader's lock while holding the cache lock. Any
 * other thread inside dlopen() (lumaro loads Mesa while the engine's threads
 * run) that calls malloc() then waits for the cache lock: neither goes on.
 *
 * Here every thread, before its own code runs, makes those first calls while
 * the wrappers go straight to the real functions (libfiu's recursion count,
 * _fiu_called, raised), holding no lock of libfiu's. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

/* libfiu's per-thread recursion count: above zero, its wrappers call the real
 * functions without looking up a failure point. */
extern __thread int _fiu_called;

static void FindRealFunctions(void)
{
	++_fiu_called;
	char *copy = strdup("lumaro");
	free(copy);
	--_fiu_called;
}

struct Start {
	void *(*run)(void *);
	void *argument;
};

static void *RunThread(void *argument)
{
	const struct Start start = *(struct Start *)argument;
	free(argument);
	FindRealFunctions();
	return start.run(start.argument);
}

typedef int (*CreateThread)(pthread_t *, const pthread_attr_t *,
			    void *(*)(void *), void *);

int pthread_create(pthread_t *thread, const pthread_attr_t *attributes,
		   void *(*run)(void *), void *argument)
{
	static CreateThread real;
	if (!real)
		real = (CreateThread)dlsym(RTLD_NEXT, "pthread_create");
	struct Start *start = malloc(sizeof(*start));
	if (!start)
		return real(thread, attributes, run, argument);
	start->run = run;
	start->argument = argument;
	const int result = real(thread, attributes, RunThread, start);
	if (result != 0)
		free(start);
	return result;
}

__attribute__((constructor)) static void FindForTheFirstThread(void)
{
	FindRealFunctions();
}
