// SPDX-License-Identifier: GPL-2.0-or-later
// lumaro's start of the engine, without its window, for the engine tier on
// Windows (there is no Qt for Windows here): the run log in the user's
// configuration folder, the fault report, then the engine's whole start as
// lumaro makes it (StartTheWholeEngine). Ends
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
#include "module_guard.h"
#include "platform.h"
#include "run_log.h"
#include "run_settings.h"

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

// lumaro's fault line and exit line, as its fault path writes them where
// no display was lost (this host has none).
void ReportFault(const Fault &fault)
{
	char text[kFaultLineBytes] = "";
	size_t length = 0;
	SayFault(fault, text, length);
	WriteLastWords("error: ", text);
	WriteLastWords("info: ", "lumaro: exiting with code 1");
	std::_Exit(1);
}

void SayFolderFailure(const LogFolder &folder)
{
	std::fprintf(stderr, "lumaro: %s %s\n", folder.failedStep,
		     folder.reason.c_str());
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
	const RunSettings settings;
	RunLog runLog;
	StartTheRunLog(runLog, settings.maxLogFiles, SayFolderFailure);
	OnFaults(ReportFault);

	EngineFolders folders;
	folders.data = arguments[0];
	for (size_t i = 1; i + 1 < arguments.size(); i += 2)
		folders.modules.emplace_back(arguments[i], arguments[i + 1]);
	// What the program would not want in its process on Windows: the
	// other Qt major's core, as on Linux. No stop comes between steps.
	const EngineStartOutcome outcome = StartTheWholeEngine(
		runLog.Errors(), {"Qt5Core", "Qt 5", "remove the module"},
		settings.moduleHangSeconds, [] { return false; }, folders);
	if (!outcome.failure.empty()) {
		blog(LOG_ERROR, "lumaro: %s", outcome.failure.c_str());
		return End(1);
	}
	return End(0);
}
