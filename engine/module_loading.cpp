// SPDX-License-Identifier: GPL-2.0-or-later
#include "module_loading.h"

#include <filesystem>
#include <fstream>
#include <obs.h>
#include <set>
#include <sstream>
#include <string>
#include <util/bmem.h>
#include <vector>

#include "config_path.h"
#include "log_line.h"
#include "platform.h"

const char *const moduleStateFolderName = "zandor/lumaro_modules/";

namespace {

// Read by a fault handler: a fixed buffer, written only between modules.
char moduleBeingLoaded[256];

void SetModuleBeingLoaded(const char *name)
{
	std::size_t length = 0;
	for (; name[length] && length + 1 < sizeof(moduleBeingLoaded); ++length)
		moduleBeingLoaded[length] = name[length];
	moduleBeingLoaded[length] = '\0';
}

const char *const kMarkerPrefix = "loading-";
const char *const kSkippedName = "left_out.txt";

const char *OpenFailure(int code)
{
	switch (code) {
	case MODULE_FILE_NOT_FOUND:
		return "its file was not found";
	case MODULE_MISSING_EXPORTS:
		return "it lacks what every engine module exports";
	case MODULE_INCOMPATIBLE_VER:
		return "it was built for another version of the engine";
	case MODULE_HARDCODED_SKIP:
		return "the engine leaves it out";
	default:
		return "the engine could not open its library (its reason is "
		       "in the lines above)";
	}
}

// The module's name with its file's size and time: a changed file (a new
// version of the module) is no longer the one that was left out.
std::string Identity(const char *name, const char *binPath)
{
	uint64_t size = 0;
	int64_t modified = 0;
	if (!FileSizeAndTime(binPath, &size, &modified))
		return std::string(name) + "\t?\t?";
	return std::string(name) + "\t" + std::to_string(size) + "\t" +
	       std::to_string(modified);
}

std::vector<std::string> Lines(const std::string &text)
{
	std::vector<std::string> lines;
	std::istringstream stream(text);
	for (std::string line; std::getline(stream, line);)
		if (!line.empty())
			lines.push_back(line);
	return lines;
}

std::string ReadText(const std::string &path)
{
	std::string text, error;
	if (ReadSmallRegularFile(path.c_str(), 64 * 1024, &text, &error) !=
	    FileReadResult::Read)
		return std::string();
	return text;
}

// The markers of earlier runs that ended while loading a module: the
// identities they name. Markers of runs still loading are in use and stay.
struct CrashSearch {
	std::string folder;
	std::vector<std::string> identities;
};

void ConsiderMarker(void *context, const char *name, EntryKind kind)
{
	auto *search = static_cast<CrashSearch *>(context);
	if (kind != EntryKind::RegularFile ||
	    std::string(name).rfind(kMarkerPrefix, 0) != 0)
		return;
	const std::string path = search->folder + name;
	const std::string text = ReadText(path);
	std::string error;
	if (DeleteUnlessInUse(path.c_str(), &error) != DeleteResult::Deleted)
		return;
	for (const std::string &identity : Lines(text))
		search->identities.push_back(identity);
}

// This run's marker: which module it is loading at the moment, empty
// between modules. Its in-use mark tells other runs that it still runs.
class LoadingMarker {
public:
	explicit LoadingMarker(const std::string &folder)
	{
		for (int number = 1; number <= 1000; ++number) {
			path = folder + kMarkerPrefix + std::to_string(number) +
			       ".txt";
			std::string error;
			const NewFileResult result =
				CreateInUseFile(path.c_str(), &file, &error);
			if (result == NewFileResult::Created)
				return;
			if (result == NewFileResult::Failed)
				break;
		}
		file = kNoFile;
	}
	~LoadingMarker()
	{
		if (file == kNoFile)
			return;
		// Empty before it is closed: a run that finds it between the
		// two sees no module in it.
		Set(std::string());
		CloseFile(file);
		std::string error;
		DeleteUnlessInUse(path.c_str(), &error);
	}
	LoadingMarker(const LoadingMarker &) = delete;
	LoadingMarker &operator=(const LoadingMarker &) = delete;

	void Set(const std::string &identity)
	{
		if (file == kNoFile)
			return;
		std::string error;
		TruncateFile(file, 0, &error);
		if (!identity.empty()) {
			const std::string line = identity + "\n";
			AppendToFile(file, line.data(), line.size(), &error);
		}
	}

private:
	std::string path;
	NativeFile file = kNoFile;
};

struct Loading {
	std::set<std::string> leftOut;
	std::string leftOutPath;
	LoadingMarker *marker;
	const UnwantedLibrary *unwanted;
	bool unwantedSaid;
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

// Called by the engine for each module it finds, on the thread that asked.
void LoadModule(void *param, const obs_module_info2 *info)
{
	auto *loading = static_cast<Loading *>(param);
	const std::string identity = Identity(info->name, info->bin_path);
	if (loading->leftOut.count(identity)) {
		blog(LOG_WARNING,
		     "lumaro: module '%s' left out: an earlier run ended while "
		     "it was loading; it is tried again once its file changes, "
		     "or once %s is removed",
		     Printable(info->name).c_str(),
		     Printable(loading->leftOutPath).c_str());
		return;
	}
	loading->marker->Set(identity);
	SetModuleBeingLoaded(Printable(info->name).c_str());
	obs_module_t *module = nullptr;
	const int opened =
		obs_open_module(&module, info->bin_path, info->data_path);
	if (opened != MODULE_SUCCESS)
		blog(LOG_WARNING, "lumaro: module '%s' not loaded: %s",
		     Printable(info->name).c_str(), OpenFailure(opened));
	else if (!obs_init_module(module))
		blog(LOG_WARNING,
		     "lumaro: module '%s' not loaded: its initialisation "
		     "failed (its reason is in the lines above)",
		     Printable(info->name).c_str());
	SetModuleBeingLoaded("");
	loading->marker->Set(std::string());
	CheckUnwanted(*loading, info->name);
}

std::string ResolvedFolder()
{
	char *resolved = GetConfigPathAlloc(moduleStateFolderName);
	const std::string folder = resolved ? resolved : "";
	bfree(resolved);
	return folder;
}

} // namespace

const char *ModuleBeingLoaded()
{
	return moduleBeingLoaded;
}

void LoadEngineModules(const UnwantedLibrary &unwanted)
{
	const std::string folder = ResolvedFolder();
	std::string error;
	if (folder.empty() || !MakeFolders(folder.c_str(), &error)) {
		// Without a place to remember crashes, modules load as the
		// engine loads them.
		obs_load_all_modules();
		return;
	}

	Loading loading;
	loading.unwanted = &unwanted;
	loading.unwantedSaid = false;
	loading.leftOutPath = folder + kSkippedName;
	CrashSearch crashes{folder, {}};
	ListFolder(folder.c_str(), ConsiderMarker, &crashes);
	if (!crashes.identities.empty()) {
		std::ofstream list(std::filesystem::u8path(loading.leftOutPath),
				   std::ios::app);
		for (const std::string &identity : crashes.identities)
			list << identity << "\n";
	}
	for (const std::string &identity : Lines(ReadText(loading.leftOutPath)))
		loading.leftOut.insert(identity);

	LoadingMarker marker(folder);
	loading.marker = &marker;
	obs_find_modules2(LoadModule, &loading);
}
