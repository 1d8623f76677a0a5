// SPDX-License-Identifier: GPL-2.0-or-later
// Temporary folders, files and a configuration directory of the test's own,
// on POSIX and on Windows alike. Paths are UTF-8.
#pragma once

#include <set>
#include <string>

std::string ReadWholeFile(const std::string &path);

// The last lines of text, for a failure's message.
std::string LastLines(const std::string &text, size_t lines = 20);

// Makes or replaces the file at path with text as its whole content.
void WriteWholeFile(const std::string &path, const std::string &text);

// The names of the entries in folder. A folder that cannot be read throws,
// which fails the test that asked.
std::set<std::string> EntriesIn(const std::string &folder);

// The system's error codes as the platform calls report them.
extern const int kNoSuchFile;
extern const int kNoSuchFolder;
extern const int kNotAFolder;
extern const int kAccessDenied;

// Points this process's configuration directory at a fresh temporary folder
// and makes the folder relative (to the configuration directory) with its
// parents. Returns the fresh folder ("home"); *folder gets the folder's path.
// POSIX: $HOME is the home, XDG_CONFIG_HOME is unset, the configuration
// directory is its .config. Windows: the user's roaming application data
// folder (where the engine puts the configuration directory) is redirected to
// the home for the rest of the process, as folder redirection does; this is
// only done in a Windows profile made for the tests (see test_files.cpp).
std::string UseFreshConfigHome(const std::string &relative, std::string *folder);

// Points this process's configuration directory back at the user's own, as
// it was before the first UseFreshConfigHome.
void UseOwnConfigHome();

// The path the configuration path resolvers give for relative under a home
// from UseFreshConfigHome.
std::string ConfigPathUnder(const std::string &home, const std::string &relative);

#ifndef _WIN32
#include <sys/stat.h>

// What a file (a link itself, not what it points to) is like: to show that
// nothing changed it.
struct FileState {
	bool exists = false;
	mode_t mode = 0;
	off_t size = 0;
	timespec modified = {};
	std::string bytes; // a regular file's whole text
};

FileState StateOf(const std::string &path);

// The system as it names itself, as lumaro says it: os-release's
// PRETTY_NAME, then the kernel's name and release.
std::string SystemNameAsItSaysIt();

// The permission bits of what path names (links followed); 0 when nothing is
// there.
mode_t ModeOf(const std::string &path);
#endif

// A description turned into a test name: every character but letters and
// digits becomes '_'.
std::string TestName(std::string description);

// Makes the folder at path with its parents (UTF-8); false when it cannot.
bool CreateFolders(const std::string &path);

// A fresh temporary folder, removed with its contents by RemoveTree.
std::string MakeTempDir();
void RemoveTree(const std::string &path);

// Sets the time zone local time is converted in, as a POSIX TZ value
// ("UTC", "UTC+12"); null goes back to the system's.
void SetTimeZone(const char *zone);
