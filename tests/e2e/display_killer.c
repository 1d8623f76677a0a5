// SPDX-License-Identifier: GPL-2.0-or-later
/* A test-only LD_PRELOAD library that ends the display server at one chosen
 * moment of lumaro's start-up, from inside lumaro's own call: the server is
 * signalled, the call waits until the server has closed every connection,
 * and lumaro goes on as if the server had gone at that very moment. No
 * timing is involved, so each moment is hit every time.
 *
 * The moment is named by LUMARO_TEST_KILL_AT as "function#n:before" or
 * "function#n:after": the n-th call (from 1) of one of the functions below,
 * before it goes to the real function or after it has returned.
 * LUMARO_TEST_KILL_PID and LUMARO_TEST_KILL_SIGNAL name the server and the
 * signal; "signalling at <moment>" is appended to the file
 * LUMARO_TEST_KILL_REPORT, so that a test knows its moment came.
 * LUMARO_TEST_KILL_TRACE names a file that gets every call instead, to find
 * moments in another version of Qt or the engine. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* Whether the process is gone or a zombie: either way the kernel has closed
 * all it had open, its listening socket and its clients' connections. */
static bool Ended(pid_t pid)
{
	char path[64];
	snprintf(path, sizeof(path), "/proc/%d/stat", (int)pid);
	const int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return true;
	char stat[512];
	const ssize_t length = read(fd, stat, sizeof(stat) - 1);
	close(fd);
	if (length <= 0)
		return true;
	stat[length] = '\0';
	/* The state follows the command name, which may hold spaces. */
	const char *close = strrchr(stat, ')');
	return !close || close[1] != ' ' || close[2] == 'Z' || close[2] == 'X';
}

static void Append(const char *path, const char *text)
{
	const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
			    0644);
	if (fd < 0)
		return;
	(void)!write(fd, text, strlen(text));
	close(fd);
}

static void EndServer(const char *moment)
{
	const char *pidText = getenv("LUMARO_TEST_KILL_PID");
	const char *signalText = getenv("LUMARO_TEST_KILL_SIGNAL");
	const char *report = getenv("LUMARO_TEST_KILL_REPORT");
	if (!pidText || !signalText || !report)
		return;
	const pid_t pid = (pid_t)atoi(pidText);
	/* Said first: once the server is signalled, another thread of
	 * lumaro's may see its connection hang up and end the process at any
	 * moment. */
	char line[256];
	snprintf(line, sizeof(line), "signalling at %s\n", moment);
	Append(report, line);
	if (pid <= 0 || kill(pid, atoi(signalText)) != 0) {
		Append(report, "the signal could not be sent\n");
		return;
	}
	/* A server that handles the signal (SIGTERM) first closes its
	 * clients; half a minute is far more than any needs. */
	const struct timespec step = {0, 1000000};
	for (int waited = 0; waited < 30000 && !Ended(pid); ++waited)
		nanosleep(&step, NULL);
}

/* Called before and after each call of a watched function. */
static void Moment(const char *function, int call, const char *when)
{
	char moment[128];
	snprintf(moment, sizeof(moment), "%s#%d:%s", function, call, when);
	const char *trace = getenv("LUMARO_TEST_KILL_TRACE");
	if (trace) {
		char line[160];
		snprintf(line, sizeof(line), "%s\n", moment);
		Append(trace, line);
	}
	const char *chosen = getenv("LUMARO_TEST_KILL_AT");
	static atomic_bool done;
	if (chosen && strcmp(chosen, moment) == 0 &&
	    !atomic_exchange(&done, true))
		EndServer(moment);
}

/* The real function: next in the global scope, or in library (Qt's platform
 * plugin loads its own libraries out of the global scope). */
static void *Real(const char *name, const char *library)
{
	void *function = dlsym(RTLD_NEXT, name);
	if (!function && library) {
		void *loaded = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
		function = loaded ? dlsym(loaded, name) : NULL;
	}
	if (!function) {
		/* Only a function of a library not loaded can be missing. */
		fprintf(stderr, "display_killer: no %s to call\n", name);
		abort();
	}
	return function;
}

/* One wrapper per watched function: the real one, with a moment before and
 * after. Only pointers and integers cross, so the libraries' own headers are
 * not needed. */
#define WATCH_CALL(library, result, name, parameters)                        \
	static atomic_int calls;                                             \
	typedef result(*Function) parameters;                                \
	static Function real;                                                \
	if (!real)                                                           \
		real = (Function)Real(#name, library);                       \
	const int call = atomic_fetch_add(&calls, 1) + 1;                    \
	Moment(#name, call, "before")
#define WATCH(library, result, name, parameters, arguments)                  \
	result name parameters                                               \
	{                                                                    \
		WATCH_CALL(library, result, name, parameters);               \
		result value = real arguments;                               \
		Moment(#name, call, "after");                                \
		return value;                                                \
	}
#define WATCH_VOID(library, name, parameters, arguments)                     \
	void name parameters                                                 \
	{                                                                    \
		WATCH_CALL(library, void, name, parameters);                 \
		real arguments;                                              \
		Moment(#name, call, "after");                                \
	}

/* Xlib: the probe's, Qt's and the engine's connections, in this order. */
WATCH(NULL, void *, XOpenDisplay, (const char *name), (name))
/* Qt's X11 integration: its keyboard, after its screens. */
WATCH("libxkbcommon-x11.so.0", void *, xkb_x11_keymap_new_from_device,
      (void *context, void *connection, int device, int flags),
      (context, connection, device, flags))
/* libwayland: the probe's connection and round trip, then Qt's. */
WATCH(NULL, void *, wl_display_connect, (const char *name), (name))
WATCH(NULL, int, wl_display_roundtrip, (void *display), (display))
/* The engine: bound to Qt's display, started, its video, its modules. */
WATCH_VOID(NULL, obs_set_nix_platform, (int platform), (platform))
WATCH(NULL, bool, obs_startup,
      (const char *locale, const char *configPath, void *names),
      (locale, configPath, names))
WATCH(NULL, int, obs_reset_video, (void *info), (info))
WATCH(NULL, bool, obs_init_module, (void *module), (module))
/* Qt's event loop: QApplication::exec(). */
WATCH(NULL, int, _ZN12QApplication4execEv, (void), ())
