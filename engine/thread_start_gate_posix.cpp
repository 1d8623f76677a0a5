// SPDX-License-Identifier: GPL-2.0-or-later
// The gate works on pthread_create itself: defined here, in the program, it
// is the one the engine's libraries call (the program's symbols come first),
// and it passes every call on to the system's.
#include "thread_start_gate.h"

#include <condition_variable>
#include <dlfcn.h>
#include <mutex>
#include <pthread.h>

namespace {

using PthreadCreate = int (*)(pthread_t *, const pthread_attr_t *,
			      void *(*)(void *), void *);

std::mutex gateMutex;
std::condition_variable gateOpened;
bool gateOpen = true; // guarded by gateMutex
thread_local bool holdingGate = false;

struct HeldStart {
	void *(*start)(void *);
	void *argument;
};

// The held thread's first code: waits for the gate, then runs as asked.
void *RunOnceOpen(void *heldStart)
{
	const HeldStart held = *static_cast<HeldStart *>(heldStart);
	delete static_cast<HeldStart *>(heldStart);
	{
		std::unique_lock<std::mutex> lock(gateMutex);
		gateOpened.wait(lock, [] { return gateOpen; });
	}
	return held.start(held.argument);
}

PthreadCreate SystemPthreadCreate()
{
	static const auto system = reinterpret_cast<PthreadCreate>(
		dlsym(RTLD_NEXT, "pthread_create"));
	return system;
}

} // namespace

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attributes,
			      void *(*start)(void *), void *argument)
{
	const PthreadCreate system = SystemPthreadCreate();
	if (!holdingGate)
		return system(thread, attributes, start, argument);
	auto *held = new HeldStart{start, argument};
	const int result = system(thread, attributes, RunOnceOpen, held);
	if (result != 0)
		delete held;
	return result;
}

ThreadStartGate::ThreadStartGate()
{
	std::lock_guard<std::mutex> lock(gateMutex);
	gateOpen = false;
	holdingGate = true;
}

ThreadStartGate::~ThreadStartGate()
{
	{
		std::lock_guard<std::mutex> lock(gateMutex);
		gateOpen = true;
		holdingGate = false;
	}
	gateOpened.notify_all();
}
