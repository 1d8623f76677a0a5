// SPDX-License-Identifier: GPL-2.0-or-later
#include "test_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <ftw.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

std::string ReadWholeFile(const std::string &path)
{
	std::ifstream file(fs::u8path(path), std::ios::binary);
	std::ostringstream text;
	text << file.rdbuf();
	return text.str();
}

void WriteWholeFile(const std::string &path, const std::string &text)
{
	std::ofstream(fs::u8path(path), std::ios::binary) << text;
}

std::set<std::string> EntriesIn(const std::string &folder)
{
	std::set<std::string> names;
	for (const auto &entry : fs::directory_iterator(fs::u8path(folder)))
		names.insert(entry.path().filename().u8string());
	return names;
}

#ifdef _WIN32
const int kNoSuchFile = ERROR_FILE_NOT_FOUND;
const int kNoSuchFolder = ERROR_PATH_NOT_FOUND;
const int kNotAFolder = ERROR_DIRECTORY;
const int kAccessDenied = ERROR_ACCESS_DENIED;
#else
const int kNoSuchFile = ENOENT;
const int kNoSuchFolder = ENOENT;
const int kNotAFolder = ENOTDIR;
const int kAccessDenied = EACCES;
#endif

bool CreateFolders(const std::string &path)
{
	std::error_code error;
	fs::create_directories(fs::u8path(path), error);
	return fs::is_directory(fs::u8path(path), error);
}

#ifdef _WIN32
namespace {
const wchar_t kShellFolders[] =
	L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

std::wstring Wide(const std::string &utf8)
{
	return fs::u8path(utf8).wstring();
}

// The user's own setting, put back when the process ends.
std::wstring savedAppData;
DWORD savedAppDataType = REG_EXPAND_SZ;

void RestoreAppData()
{
	HKEY key;
	if (RegOpenKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, KEY_SET_VALUE,
			  &key) != ERROR_SUCCESS)
		return;
	RegSetValueExW(key, L"AppData", 0, savedAppDataType,
		       reinterpret_cast<const BYTE *>(savedAppData.c_str()),
		       DWORD((savedAppData.size() + 1) * sizeof(wchar_t)));
	RegCloseKey(key);
}

// Redirects the roaming application data folder the way folder redirection
// does (Wine does not implement SHSetKnownFolderPath). This changes the
// user's profile: done only where the test run made that profile for itself.
void RedirectAppData(const std::string &home)
{
	const char *disposable = std::getenv("LUMARO_DISPOSABLE_PROFILE");
	if (!disposable || std::string(disposable) != "1") {
		std::fprintf(stderr,
			     "These tests redirect the user's application data "
			     "folder; run them in a Windows profile made for them "
			     "(LUMARO_DISPOSABLE_PROFILE=1), as ctest under Wine "
			     "does.\n");
		std::exit(1);
	}
	HKEY key;
	if (RegOpenKeyExW(HKEY_CURRENT_USER, kShellFolders, 0,
			  KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS)
		return;
	if (savedAppData.empty()) {
		wchar_t value[4096] = {};
		DWORD size = sizeof(value) - sizeof(wchar_t);
		if (RegQueryValueExW(key, L"AppData", nullptr, &savedAppDataType,
				     reinterpret_cast<BYTE *>(value),
				     &size) == ERROR_SUCCESS) {
			savedAppData = value;
			std::atexit(RestoreAppData);
		}
	}
	const std::wstring path = Wide(home);
	RegSetValueExW(key, L"AppData", 0, REG_EXPAND_SZ,
		       reinterpret_cast<const BYTE *>(path.c_str()),
		       DWORD((path.size() + 1) * sizeof(wchar_t)));
	RegCloseKey(key);
}
} // namespace

std::string UseFreshConfigHome(const std::string &relative, std::string *folder)
{
	const std::string home = MakeTempDir();
	RedirectAppData(home);
	*folder = ConfigPathUnder(home, relative);
	std::error_code ignored;
	fs::create_directories(fs::u8path(*folder), ignored);
	return home;
}

void UseOwnConfigHome()
{
	if (!savedAppData.empty())
		RestoreAppData();
}

std::string ConfigPathUnder(const std::string &home, const std::string &relative)
{
	// Joined, and written, with backslashes throughout.
	std::string path = home + "\\" + relative;
	std::replace(path.begin(), path.end(), '/', '\\');
	return path;
}

std::string MakeTempDir()
{
	wchar_t base[MAX_PATH + 1] = {};
	GetTempPathW(MAX_PATH, base);
	static unsigned made = 0;
	for (;;) {
		const std::wstring path =
			std::wstring(base) + L"lumaro-test-" +
			std::to_wstring(GetCurrentProcessId()) + L"-" +
			std::to_wstring(++made);
		if (CreateDirectoryW(path.c_str(), nullptr))
			return fs::path(path).u8string();
		if (GetLastError() != ERROR_ALREADY_EXISTS)
			return std::string();
	}
}

void RemoveTree(const std::string &path)
{
	std::error_code ignored;
	fs::remove_all(fs::u8path(path), ignored);
}

void SetTimeZone(const char *zone)
{
	_putenv_s("TZ", zone ? zone : "");
	_tzset();
}
#else
namespace {
// The user's own variables, put back by UseOwnConfigHome.
struct SavedVariable {
	const char *name;
	bool saved = false, set = false;
	std::string value;
} savedVariables[] = {{"HOME", false, false, ""},
		      {"XDG_CONFIG_HOME", false, false, ""}};
} // namespace

std::string UseFreshConfigHome(const std::string &relative, std::string *folder)
{
	for (SavedVariable &variable : savedVariables) {
		if (variable.saved)
			continue;
		const char *value = std::getenv(variable.name);
		variable.saved = true;
		variable.set = value != nullptr;
		variable.value = value ? value : "";
	}
	const std::string home = MakeTempDir();
	setenv("HOME", home.c_str(), 1);
	unsetenv("XDG_CONFIG_HOME");
	*folder = ConfigPathUnder(home, relative);
	std::error_code ignored;
	fs::create_directories(*folder, ignored);
	return home;
}

void UseOwnConfigHome()
{
	for (const SavedVariable &variable : savedVariables) {
		if (!variable.saved)
			continue;
		if (variable.set)
			setenv(variable.name, variable.value.c_str(), 1);
		else
			unsetenv(variable.name);
	}
}

std::string ConfigPathUnder(const std::string &home, const std::string &relative)
{
	return home + "/.config/" + relative;
}

std::string MakeTempDir()
{
	std::string pattern = "/tmp/lumaro-test-XXXXXX";
	return mkdtemp(&pattern[0]) ? pattern : std::string();
}

void RemoveTree(const std::string &path)
{
	// Folders a test made unreadable or read-only are opened up first.
	// Only folders: chmod through a link changes a file outside the tree
	// (a test's link to lumaro once left the program 0700).
	nftw(
		path.c_str(),
		[](const char *entry, const struct stat *, int kind,
		   struct FTW *) {
			if (kind == FTW_D || kind == FTW_DNR)
				chmod(entry, 0700);
			return 0;
		},
		16, FTW_PHYS);
	nftw(
		path.c_str(),
		[](const char *entry, const struct stat *, int kind,
		   struct FTW *) {
			// A folder below one that was unreadable until now.
			if (kind == FTW_DNR && chmod(entry, 0700) == 0 &&
			    access(entry, R_OK | X_OK) == 0) {
				RemoveTree(entry);
				return 0;
			}
			return remove(entry);
		},
		16, FTW_DEPTH | FTW_PHYS);
}

void SetTimeZone(const char *zone)
{
	if (zone)
		setenv("TZ", zone, 1);
	else
		unsetenv("TZ");
	tzset();
}
#endif

#ifndef _WIN32
FileState StateOf(const std::string &path)
{
	FileState state;
	struct stat info;
	if (lstat(path.c_str(), &info) != 0)
		return state;
	state.exists = true;
	state.mode = info.st_mode;
	state.size = info.st_size;
	state.modified = info.st_mtim;
	if (S_ISREG(info.st_mode))
		state.bytes = ReadWholeFile(path);
	return state;
}

mode_t ModeOf(const std::string &path)
{
	struct stat info;
	return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::string SystemNameAsItSaysIt()
{
	std::string pretty;
	std::ifstream release("/etc/os-release");
	for (std::string line; std::getline(release, line);)
		if (line.rfind("PRETTY_NAME=\"", 0) == 0)
			pretty = line.substr(13, line.size() - 14);
	utsname kernel;
	uname(&kernel);
	return pretty + ", " + kernel.sysname + " " + kernel.release;
}
#endif

std::string TestName(std::string description)
{
	for (char &c : description)
		if (!std::isalnum(static_cast<unsigned char>(c)))
			c = '_';
	return description;
}

std::string LastLines(const std::string &text, size_t lines)
{
	size_t at = text.size();
	if (at > 0 && text[at - 1] == '\n')
		--at;
	while (lines > 0 && at > 0) {
		at = text.rfind('\n', at - 1);
		if (at == std::string::npos) {
			at = 0;
			break;
		}
		--lines;
	}
	return text.substr(at == 0 ? 0 : at + 1);
}
