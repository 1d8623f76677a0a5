// SPDX-License-Identifier: GPL-2.0-or-later
/* A test helper: another local user's process that races lumaro for each new
 * file in a log folder. Usage: log_racer FOLDER
 *
 * It says "watching" once it watches the folder, then, for each file made
 * there, tries to open it and take its lock the moment it appears, and says
 * how that went in one line:
 *   NAME: locked            it opened the file and took the lock first
 *   NAME: lock held         it opened the file; its maker held the lock
 *   NAME: not opened (WHY)  it could not open the file at all
 * It runs until it is ended. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

static void Race(const char *folder, const char *name)
{
	char path[8192];
	snprintf(path, sizeof(path), "%s/%s", folder, name);
	const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
	if (fd < 0) {
		printf("%s: not opened (%s)\n", name, strerror(errno));
		return;
	}
	/* Held for good, as a process that means harm would hold it. */
	if (flock(fd, LOCK_EX | LOCK_NB) == 0)
		printf("%s: locked\n", name);
	else
		printf("%s: lock held\n", name);
}

int main(int argc, char **argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: log_racer FOLDER\n");
		return 2;
	}
	setvbuf(stdout, NULL, _IOLBF, 0);
	const int watch = inotify_init1(IN_CLOEXEC);
	if (watch < 0 || inotify_add_watch(watch, argv[1], IN_CREATE) < 0) {
		printf("cannot watch %s (%s)\n", argv[1], strerror(errno));
		return 1;
	}
	printf("watching\n");
	char events[4096]
		__attribute__((aligned(__alignof__(struct inotify_event))));
	for (;;) {
		const ssize_t length = read(watch, events, sizeof(events));
		if (length < 0 && errno == EINTR)
			continue;
		if (length <= 0)
			return 1;
		for (char *at = events; at < events + length;) {
			const struct inotify_event *event = (void *)at;
			if (event->len > 0)
				Race(argv[1], event->name);
			at += sizeof(*event) + event->len;
		}
	}
}
