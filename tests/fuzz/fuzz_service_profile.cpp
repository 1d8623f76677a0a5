// SPDX-License-Identifier: GPL-2.0-or-later
// The streaming service profile loader on arbitrary file contents, through the
// real engine's JSON parsing and the test module's service types: whatever
// the profile holds, the loader says what became of it in exactly one line
// and holds a service exactly when it says so.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <obs-module.h>
#include <obs.h>
#include <string>

#include "engine_log.h"
#include "engine_settings.h"
#include "log_text.h"
#include "streaming_service.h"
#include "test_files.h"

namespace {

std::string home, profilePath;
// Keeps the engine's lines off the output, and counts the loader's.
EngineLogCapture *engineLog = nullptr;

void StartEngineWithTestModule()
{
	// No window: the engine is bound to no display; its hotkeys open their
	// own X connection from $DISPLAY.
	if (!obs_startup(kEngineLocale, nullptr, nullptr)) {
		fprintf(stderr, "the engine did not start (is there an X "
				"server at $DISPLAY?)\n");
		abort();
	}
	obs_module_t *module = nullptr;
	if (obs_open_module(&module, LUMARO_TEST_MODULE, "") != MODULE_SUCCESS ||
	    !obs_init_module(module)) {
		fprintf(stderr, "cannot load %s\n", LUMARO_TEST_MODULE);
		abort();
	}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	std::string basic;
	home = UseFreshConfigHome("zandor/basic", &basic);
	profilePath = basic + "/service.json";
	std::atexit([] { RemoveTree(home); });
	engineLog = new EngineLogCapture;
	StartEngineWithTestModule();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::ofstream(profilePath, std::ios::binary | std::ios::trunc)
		.write(reinterpret_cast<const char *>(data), std::streamsize(size));
	engineLog->Take();
	const bool loaded = LoadStreamingService();
	if (loaded != (activeService != nullptr))
		__builtin_trap();
	// The path, a fresh temporary one, is no text an input can foresee.
	const std::string said =
		"lumaro: streaming service profile " + profilePath + " ";
	if (LinesStartingWith(engineLog->TakeTexts(), said).size() != 1)
		__builtin_trap();
	activeService = nullptr;
	return 0;
}
