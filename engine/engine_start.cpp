// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine_start.h"

#include <obs.h>
#include <string>
#include <util/bmem.h>

#include "config_path.h"
#include "engine_settings.h"
#include "log_line.h"
#include "log_handler.h"
#include "streaming_service.h"
#include "thread_start_gate.h"

namespace {

// The driver's words when it cannot make the context the engine asks for,
// an OpenGL 3.3 core one: EGL's on Linux, WGL's on Windows.
const char *const kContextRefusals[] = {"Unable to create EGL context",
					"wglCreateContextAttribsARB failed"};

std::string VideoFailure(int result, const EngineErrors &errors,
			 const EngineFolders &folders)
{
	// Without its effects the engine cannot draw: said as what it is, the
	// engine's files damaged, with their remedy.
	if (char *effect = obs_find_data_file("default.effect")) {
		bfree(effect);
	} else {
		const std::string &folder = folders.dataShown.empty()
						    ? folders.data
						    : folders.dataShown;
		return "the engine's effects are missing (no default.effect in " +
		       (folder.empty() ? std::string("its data folder")
				       : Printable(folder)) +
		       "): " + folders.repair;
	}
	const std::string error = errors.FirstError();
	for (const char *refusal : kContextRefusals)
		if (error.find(refusal) != std::string::npos)
			return "the engine could not start OpenGL" +
			       errors.Reason() +
			       ": the graphics driver does not make the OpenGL "
			       "3.3 context the engine needs; update the graphics "
			       "driver";
	switch (result) {
	case OBS_VIDEO_MODULE_NOT_FOUND:
		return "the engine could not load its OpenGL graphics module" +
		       errors.Reason();
	case OBS_VIDEO_NOT_SUPPORTED:
		return "the graphics device cannot do what the engine needs" +
		       errors.Reason();
	case OBS_VIDEO_INVALID_PARAM:
		return "the engine refused its video settings" + errors.Reason();
	default:
		return "the engine could not start OpenGL" + errors.Reason();
	}
}

// Where the engine's modules keep their own files (win-capture its
// compatibility lists): in the user's configuration folder. Without one the
// engine takes the working folder, wherever lumaro was started from.
const std::string &ModuleConfigFolder()
{
	static const std::string folder = [] {
		char *path = GetConfigPathAlloc("zandor/lumaro_plugin_config");
		const std::string found = path ? path : "";
		bfree(path);
		return found;
	}();
	return folder;
}

const char *ModuleConfigPath()
{
	return ModuleConfigFolder().empty() ? nullptr
					    : ModuleConfigFolder().c_str();
}

} // namespace

std::string StartEngine(EngineErrors &errors)
{
	errors.Watch();
	if (!obs_startup(kEngineLocale, ModuleConfigPath(), nullptr))
		return "the engine could not start" + errors.Reason();
	return std::string();
}

std::string ResetVideoAndAudio(EngineErrors &errors,
			       const EngineFolders &folders)
{
	errors.Watch();
	obs_video_info video = MakeVideoInfo(kColorspaceText, kRangeText);
	const int videoResult = obs_reset_video(&video);
	if (videoResult != OBS_VIDEO_SUCCESS)
		return VideoFailure(videoResult, errors, folders);
	obs_audio_info2 audio = MakeAudioInfo();
	bool audioStarted;
	{
		// The audio thread must not run before the engine has stored
		// what it reads first (see thread_start_gate.h).
		const ThreadStartGate gate;
		audioStarted = obs_reset_audio2(&audio);
	}
	if (!audioStarted)
		return "the engine could not start its audio" + errors.Reason();
	return std::string();
}

void StartEngineAgain()
{
	obs_startup(kEngineLocale, ModuleConfigPath(), nullptr);
}

EngineStartOutcome StartTheWholeEngine(EngineErrors &errors,
				       const UnwantedLibrary &unwanted,
				       int hangSeconds, bool (*stopRequested)(),
				       const EngineFolders &folders)
{
	EngineStartOutcome outcome;
	outcome.failure = StartEngine(errors);
	if (!outcome.failure.empty() || (outcome.stopped = stopRequested()))
		return outcome;
	if (!folders.data.empty()) {
		// The one call that says where the effects are; deprecated in
		// the engine's version 31, with nothing in its place yet.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
		obs_add_data_path(folders.data.c_str());
#pragma GCC diagnostic pop
	}
	for (const auto &[binaries, data] : folders.modules)
		obs_add_module_path(binaries.c_str(), data.c_str());
	outcome.failure = ResetVideoAndAudio(errors, folders);
	if (!outcome.failure.empty() || (outcome.stopped = stopRequested()))
		return outcome;
	outcome.leftOutNews = LoadEngineModules(unwanted, hangSeconds);
	if ((outcome.stopped = stopRequested()))
		return outcome;
	LoadStreamingService();
	StartEngineAgain();
	outcome.stopped = stopRequested();
	return outcome;
}
