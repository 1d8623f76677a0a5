// SPDX-License-Identifier: GPL-2.0-or-later
// The engine's start as lumaro makes it: the audio thread that the audio
// reset starts waits until the reset has returned (the thread gate in use),
// and then runs.
#include <atomic>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <obs.h>
#include <string>
#include <thread>

#include "engine_start.h"
#include "log_handler.h"

namespace {

// The name the engine's audio thread gives itself as it begins to run,
// as the kernel keeps it (15 characters).
const char *const kAudioThreadName = "audio-io: audio";

bool AudioThreadRuns()
{
	DIR *tasks = opendir("/proc/self/task");
	if (!tasks)
		return false;
	bool found = false;
	while (const dirent *task = readdir(tasks)) {
		std::ifstream comm(std::string("/proc/self/task/") +
				   task->d_name + "/comm");
		std::string name;
		if (std::getline(comm, name) && name == kAudioThreadName)
			found = true;
	}
	closedir(tasks);
	return found;
}

// Whether the audio thread ran before the engine's audio reset returned.
std::atomic<bool> ranBeforeTheResetReturned{false};

} // namespace

// The engine's audio reset, as start-up calls it (linked with
// --wrap=obs_reset_audio2).
extern "C" bool __real_obs_reset_audio2(const obs_audio_info2 *audio);
extern "C" bool __wrap_obs_reset_audio2(const obs_audio_info2 *audio)
{
	const bool started = __real_obs_reset_audio2(audio);
	// Time for the thread to run and name itself, were it not held; on a
	// loaded machine it may not have, which only hides a fault.
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	ranBeforeTheResetReturned = AudioThreadRuns();
	return started;
}

namespace {

TEST(EngineStart, TheAudioThreadRunsOnlyOnceTheAudioResetHasReturned)
{
	ASSERT_FALSE(AudioThreadRuns());
	EngineErrors errors;
	ASSERT_EQ(ResetVideoAndAudio(errors), "");
	EXPECT_FALSE(ranBeforeTheResetReturned)
		<< "the audio thread ran while the engine was still storing "
		   "what it reads first";
	// And it does run once the gate opens.
	const auto deadline =
		std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while (!AudioThreadRuns() && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	EXPECT_TRUE(AudioThreadRuns());
}

} // namespace
