// SPDX-License-Identifier: GPL-2.0-or-later
/* A test-only LD_PRELOAD library: the first time the process locks a file
 * whose path begins with LUMARO_TEST_LOCK_FIRST, another open of that file
 * takes an exclusive lock on it first and keeps it for good, as another
 * process of the same user does that gets to a new file between its
 * creation and its creator's lock. A creator that waits for the lock then
 * waits for good; one that does not takes another name. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdatomic.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

int flock(int fd, int operation)
{
	static int (*real)(int, int);
	static atomic_bool done;
	if (!real)
		real = (int (*)(int, int))dlsym(RTLD_NEXT, "flock");
	const char *prefix = getenv("LUMARO_TEST_LOCK_FIRST");
	if (prefix && (operation & LOCK_EX) && !atomic_load(&done)) {
		char link[64], path[PATH_MAX];
		snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
		const ssize_t length = readlink(link, path, sizeof(path) - 1);
		if (length > 0) {
			path[length] = '\0';
			if (strncmp(path, prefix, strlen(prefix)) == 0 &&
			    !atomic_exchange(&done, true)) {
				/* A description of its own: its lock is another's. */
				const int other = open(link, O_RDONLY | O_CLOEXEC);
				if (other >= 0)
					real(other, LOCK_EX);
			}
		}
	}
	return real(fd, operation);
}
