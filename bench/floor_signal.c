// SPDX-License-Identifier: GPL-2.0-or-later
/* The floor for early_signal: a program with no libraries beyond the C
 * library that handles SIGTERM from its first line, then waits for it. */
#include <signal.h>
#include <unistd.h>

static volatile sig_atomic_t stop = 0;

static void Stop(int signalNumber)
{
	(void)signalNumber;
	stop = 1;
}

int main(void)
{
	signal(SIGTERM, Stop);
	while (!stop)
		pause();
	return 0;
}
