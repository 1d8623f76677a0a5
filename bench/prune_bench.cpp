// SPDX-License-Identifier: GPL-2.0-or-later
// PruneOldestLog as a start meets it: a folder of 10,000 entries, of which
// eleven are run logs (the earlier runs' ten and this run's), so that one
// log goes; and the same folder with ten, so that none does. Each beside a
// floor that does the least the same job needs: list the folder and, for the
// first, delete the entry with the smallest run log name.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "log_name.h"
#include "log_pruning.h"
#include "run_log.h"

namespace {

constexpr int kEntries = 10000;
constexpr int kLogsKept = 10;

// The log folder, under a configuration home of the benchmark's own.
std::string Folder()
{
	static const std::string folder = [] {
		char pattern[] = "/tmp/lumaro-prune-XXXXXX";
		const std::string home = mkdtemp(pattern);
		setenv("HOME", home.c_str(), 1);
		unsetenv("XDG_CONFIG_HOME");
		const std::string dir = home + "/.config/zandor/lumaro_logs/";
		std::filesystem::create_directories(dir);
		for (int i = 0; i < kEntries - kLogsKept; ++i)
			std::ofstream(dir + "notes " + std::to_string(i) + ".txt");
		return dir;
	}();
	return folder;
}

// Adds the n-th run log (later n, later name).
void AddLog(int n)
{
	std::ofstream(Folder() + MakeTimestampFileName("txt", 1433858587 + n));
}

// The folder with exactly kLogsKept logs, numbered from first.
void KeepLogs(int first)
{
	for (const auto &entry : std::filesystem::directory_iterator(Folder()))
		if (IsRunLogName(entry.path().filename().c_str()))
			std::filesystem::remove(entry.path());
	for (int n = first; n < first + kLogsKept; ++n)
		AddLog(n);
}

// One start's worth: a new log arrives, then the folder is pruned.
template <typename Prune> void OneLogGoes(benchmark::State &state, Prune prune)
{
	KeepLogs(0);
	SetMaxLogFiles(kLogsKept);
	int next = kLogsKept;
	for (auto _ : state) {
		state.PauseTiming();
		AddLog(next++);
		state.ResumeTiming();
		prune();
	}
}

// The floor: one listing, names compared as they are, one deletion.
void DeleteSmallestLogName()
{
	const std::string folder = Folder();
	DIR *dir = opendir(folder.c_str());
	std::string oldest;
	while (dirent *entry = readdir(dir))
		if (IsRunLogName(entry->d_name) &&
		    (oldest.empty() || strcmp(entry->d_name, oldest.c_str()) < 0))
			oldest = entry->d_name;
	closedir(dir);
	unlink((folder + oldest).c_str());
}

void ListOnly()
{
	DIR *dir = opendir(Folder().c_str());
	size_t entries = 0;
	while (readdir(dir))
		++entries;
	closedir(dir);
	benchmark::DoNotOptimize(entries);
}

void BM_PruneOneLogFloor(benchmark::State &state)
{
	OneLogGoes(state, DeleteSmallestLogName);
}

void BM_PruneOneLog(benchmark::State &state)
{
	OneLogGoes(state, [] { PruneOldestLog(logDirectoryName); });
}

void BM_PruneNoneFloor(benchmark::State &state)
{
	KeepLogs(0);
	for (auto _ : state)
		ListOnly();
}

void BM_PruneNone(benchmark::State &state)
{
	KeepLogs(0);
	SetMaxLogFiles(kLogsKept);
	for (auto _ : state)
		PruneOldestLog(logDirectoryName);
}

} // namespace

BENCHMARK(BM_PruneOneLogFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PruneOneLog)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PruneNoneFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PruneNone)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
