// SPDX-License-Identifier: GPL-2.0-or-later
// Threads started while a gate is held wait for it to open, whoever starts
// them through pthread_create (the engine's libraries included); others run
// at once.
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <pthread.h>
#include <thread>

#include "thread_start_gate.h"

namespace {

std::atomic<int> stage{0};

void *RecordStage(void *seen)
{
	*static_cast<int *>(seen) = stage.load();
	return nullptr;
}

TEST(ThreadStartGate, HoldsTheThreadsItsHolderStartsUntilItOpens)
{
	stage = 0;
	int seen = -1;
	pthread_t thread;
	{
		const ThreadStartGate gate;
		ASSERT_EQ(pthread_create(&thread, nullptr, RecordStage, &seen), 0);
		// Time for the thread to run, were it not held.
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		stage = 1;
	}
	pthread_join(thread, nullptr);
	EXPECT_EQ(seen, 1);
}

TEST(ThreadStartGate, HoldsNoThreadOnceOpen)
{
	{
		const ThreadStartGate gate;
	}
	stage = 2;
	int seen = -1;
	pthread_t thread;
	ASSERT_EQ(pthread_create(&thread, nullptr, RecordStage, &seen), 0);
	pthread_join(thread, nullptr);
	EXPECT_EQ(seen, 2);
}

} // namespace
