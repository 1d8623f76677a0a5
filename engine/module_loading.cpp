// SPDX-License-Identifier: GPL-2.0-or-later
#include "module_loading.h"

#include <ctime>
#include <obs.h>
#include <string>
#include <util/bmem.h>
#include <vector>

#include "config_path.h"
#include "log_line.h"
#include "module_guard.h"
#include "platform.h"

const char *const moduleStateFolderName = "zandor/lumaro_modules/";

namespace {

const char *OpenFailure(int code, const char *binPath)
{
	switch (code) {
	case MODULE_MISSING_EXPORTS:
		return "it lacks what every engine module exports";
	case MODULE_INCOMPATIBLE_VER:
		return "it was built for another version of the engine";
	case MODULE_HARDCODED_SKIP:
		return "the engine leaves it out";
	case MODULE_FILE_NOT_FOUND:
		break;
	default:
		return "the engine could not open its library (its reason is "
		       "in the lines above)";
	}
	uint64_t size = 0;
	int64_t modified = 0;
	return FileSizeAndTime(binPath, &size, &modified)
		       ? nullptr // the loader says why
		       : "its file was not found";
}

// The module's name with its file's size and time: a changed file (a new
// version of the module) is no longer the one that was left out.
std::string Identity(const std::string &name, const char *binPath)
{
	std::string version;
	if (!FileVersion(binPath, &version))
		return name + "\t?\t?\t?\t?";
	return name + "\t" + version;
}

// "2026-12-13 15:20" in local time.
std::string LocalMinute(time_t seconds)
{
	tm local = {};
	char text[32] = "?";
	if (LocalTime(seconds, &local))
		strftime(text, sizeof(text), "%Y-%m-%d %H:%M", &local);
	return text;
}

struct Loading {
	const UnwantedLibrary *unwanted;
	bool unwantedSaid;
	std::string news; // what no start said before of the left-out modules
};

// Names the first module after whose loading the unwanted library is in the
// process.
void CheckUnwanted(Loading &loading, const char *module)
{
	const UnwantedLibrary &unwanted = *loading.unwanted;
	if (loading.unwantedSaid || !LibraryLoaded(unwanted.stem.c_str()))
		return;
	loading.unwantedSaid = true;
	blog(LOG_WARNING,
	     "lumaro: module '%s' brought %s into the process: two Qt majors "
	     "in one process may clash; %s",
	     Printable(module).c_str(), unwanted.what.c_str(),
	     unwanted.remedy.c_str());
}

void SayLeftOut(const std::string &name, const LeftOutModule &why)
{
	blog(LOG_WARNING,
	     "lumaro: module '%s' left out: it %s while loading on %s; it is "
	     "tried again from %s, once its file changes, or once %s is "
	     "removed",
	     name.c_str(), why.hung ? "hung" : "crashed",
	     LocalMinute(why.since).c_str(),
	     LocalMinute(why.since + kLeftOutSeconds).c_str(),
	     Printable(LeftOutListPath()).c_str());
}

// A left-out module as a user reads it in a box.
std::string LeftOutNews(const std::string &name, const LeftOutModule &why)
{
	return "The engine module '" + name + "' " +
	       (why.hung ? "hung" : "crashed") + " while loading on " +
	       LocalMinute(why.since) + ". lumaro leaves it out until " +
	       LocalMinute(why.since + kLeftOutSeconds) +
	       ", or until its file changes.";
}

// Called by the engine for each module it finds, on the thread that asked.
void LoadModule(void *param, const obs_module_info2 *info)
{
	auto *loading = static_cast<Loading *>(param);
	const std::string name = Printable(info->name);
	const std::string identity = Identity(name, info->bin_path);
	LeftOutModule why;
	if (IsLeftOut(identity, &why)) {
		SayLeftOut(name, why);
		if (!why.told)
			loading->news += (loading->news.empty() ? "" : "\n\n") +
					 LeftOutNews(name, why);
		return;
	}
	// Before the library is opened: its constructors may crash.
	BeginLoading(name, identity);
	obs_module_t *module = nullptr;
	const int opened =
		obs_open_module(&module, info->bin_path, info->data_path);
	if (opened != MODULE_SUCCESS) {
		const char *failure = OpenFailure(opened, info->bin_path);
		// The loader's reason, asked again: the engine logs it only
		// as information, and for lack of memory says the file was not
		// found.
		const std::string loader =
			failure ? std::string()
				: LibraryOpenProblem(info->bin_path);
		blog(LOG_WARNING, "lumaro: module '%s' not loaded: %s",
		     name.c_str(),
		     failure ? failure
			     : ("its library could not be opened: " +
				Printable(loader.empty() ? "the second try "
							   "opened it"
							 : loader))
				       .c_str());
	} else if (!obs_init_module(module)) {
		blog(LOG_WARNING,
		     "lumaro: module '%s' not loaded: its initialisation "
		     "failed (its reason is in the lines above)",
		     name.c_str());
	}
	EndLoading();
	CheckUnwanted(*loading, info->name);
}

std::string ResolvedFolder()
{
	char *resolved = GetConfigPathAlloc(moduleStateFolderName);
	const std::string folder = resolved ? resolved : "";
	bfree(resolved);
	return folder;
}

// Makes the folder and opens the guard's list in it; why the list cannot
// be kept, empty when it can.
std::string OpenGuard(const std::string &folder)
{
	if (folder.empty())
		return "the configuration folder is unknown";
	std::string error;
	if (!MakeFolders(folder.c_str(), &error))
		return error;
	// lumaro's own, as the list in it is: never followed elsewhere.
	if (IsLink(folder.c_str()))
		return "the folder is a symbolic link, which lumaro does not follow";
	return OpenModuleGuard(folder, time(nullptr));
}

} // namespace

std::string LoadEngineModules(const UnwantedLibrary &unwanted, int hangSeconds)
{
	// Hangs are said whether or not the list can be kept.
	StartTheHangWatch(hangSeconds);
	const std::string folder = ResolvedFolder();
	const std::string problem = OpenGuard(folder);
	if (!problem.empty())
		blog(LOG_WARNING,
		     "lumaro: the engine modules' crash guard cannot keep its "
		     "list in %s (%s): a module that crashes while loading "
		     "will crash every start",
		     Printable(folder.empty() ? moduleStateFolderName : folder)
			     .c_str(),
		     Printable(problem).c_str());
	Loading loading{&unwanted, false, std::string()};
	obs_find_modules2(LoadModule, &loading);
	EndTheHangWatch();
	return loading.news;
}
