// SPDX-License-Identifier: GPL-2.0-or-later
// lumaro's start of the engine, without its window, for the engine tier on
// Windows (there is no Qt for Windows here): the run log in the user's
// configuration folder, the fault report, the engine started with lumaro's
// locale, its video and audio reset with the fixed settings, its modules
// loaded with the crash guard, the streaming service, in main's order. Ends
// with the exit line and 0, or with the failure's line and 1.
//
// usage: engine_host_windows ENGINE_DATA MODULES MODULE_DATA [MODULES MODULE_DATA]...
// ENGINE_DATA is the engine's effects folder; each MODULES folder holds
// engine modules whose data is in MODULE_DATA ("%module%" for the module's
// name), for a Windows engine installed elsewhere than the engine expects.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <obs.h>
#include <string>
#include <vector>

#include "engine_start.h"
#include "last_words.h"
#include "log_folder.h"
#include "log_pruning.h"
#include "module_guard.h"
#include "module_loading.h"
#include "platform.h"
#include "run_log.h"
#include "streaming_service.h"

namespace {

std::vector<std::string> Arguments()
{
	int count = 0;
	wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
	std::vector<std::string> arguments;
	for (int i = 1; i < count; ++i) {
		const int length = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1,
						       nullptr, 0, nullptr, nullptr);
		std::string text(size_t(length), '\0');
		WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &text[0], length,
				    nullptr, nullptr);
		text.resize(text.size() - 1);
		arguments.push_back(text);
	}
	LocalFree(wide);
	return arguments;
}

// What lumaro's fault path says of a fault, but for the display, which this
// host has none of.
void ReportFault(const Fault &fault)
{
	char text[512] = "";
	size_t length = 0;
	AppendToLastWords(text, length, "lumaro: ");
	if (!SayCrashWhileLoading(fault, text, length)) {
		AppendToLastWords(text, length, "the run ended on a fault (");
		AppendToLastWords(text, length, fault.name);
		AppendToLastWords(text, length, ")");
	}
	WriteLastWords("error: ", text);
	WriteLastWords("info: ", "lumaro: exiting with code 1");
	std::_Exit(1);
}

int End(int code)
{
	LogLastMessage(LOG_INFO, "lumaro: exiting with code %d", code);
	return code;
}

} // namespace

int main()
{
	const std::vector<std::string> arguments = Arguments();
	if (arguments.size() < 3 || arguments.size() % 2 == 0) {
		std::fprintf(stderr, "usage: engine_host_windows ENGINE_DATA "
				     "MODULES MODULE_DATA [MODULES MODULE_DATA]...\n");
		return 2;
	}
	RunLog runLog;
	const LogFolder folder = MakeLogFolder();
	if (!folder.resolved || folder.failedStep) {
		std::fprintf(stderr, "lumaro: %s %s\n", folder.failedStep,
			     folder.reason.c_str());
		return 1;
	}
	SetMaxLogFiles(10);
	OpenRunLog(runLog, logDirectoryName);
	OnFaults(ReportFault);

	EngineErrors &errors = runLog.Errors();
	std::string failure = StartEngine(errors);
	if (failure.empty()) {
		// The package keeps the engine's effects where the engine
		// does not look on its own; this call, deprecated in 31, is
		// the one that says where.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
		obs_add_data_path(arguments[0].c_str());
#pragma GCC diagnostic pop
		failure = ResetVideoAndAudio(errors);
	}
	if (!failure.empty()) {
		blog(LOG_ERROR, "lumaro: %s", failure.c_str());
		return End(1);
	}
	for (size_t i = 1; i + 1 < arguments.size(); i += 2)
		obs_add_module_path(arguments[i].c_str(), arguments[i + 1].c_str());
	// What the program would not want in its process on Windows: the
	// other Qt major's core, as on Linux.
	LoadEngineModules({"Qt5Core", "Qt 5", "remove the module"});
	LoadStreamingService();
	StartEngineAgain();
	return End(0);
}
