// SPDX-License-Identifier: GPL-2.0-or-later
/* How soon after exec a program handles SIGTERM: the shortest delay, in steps
 * of 5 ms, at which none of the runs is killed by the signal sent then.
 * Before that the system is still loading the program's libraries, and the
 * signal ends it as it ends any program.
 * Usage: early_signal RUNS PROGRAM [ARGUMENT...]; prints the delay in ms. */
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* Whether a run of the program got SIGTERM ms after its start and died of it. */
static int KilledAt(int ms, char **program)
{
	const pid_t child = fork();
	if (child == 0) {
		const int quiet = open("/dev/null", O_WRONLY);
		dup2(quiet, STDOUT_FILENO);
		dup2(quiet, STDERR_FILENO);
		execv(program[0], program);
		_exit(127);
	}
	const struct timespec delay = {ms / 1000, (ms % 1000) * 1000000L};
	nanosleep(&delay, NULL);
	kill(child, SIGTERM);
	int status = 0;
	waitpid(child, &status, 0);
	return WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
}

int main(int argc, char **argv)
{
	if (argc < 3) {
		fprintf(stderr, "usage: early_signal RUNS PROGRAM [ARGUMENT...]\n");
		return 2;
	}
	const int runs = atoi(argv[1]);
	for (int ms = 0; ms <= 2000; ms += 5) {
		int killed = 0;
		for (int run = 0; run < runs && !killed; ++run)
			killed = KilledAt(ms, argv + 2);
		if (!killed) {
			printf("%d\n", ms);
			return 0;
		}
	}
	printf("more than 2000\n");
	return 1;
}
