// SPDX-License-Identifier: GPL-2.0-or-later
// lumaro's engine-bound code on a real Windows build of the engine, under
// Wine: each test runs engine_host_windows (lumaro's start of the engine,
// without the window) in a configuration folder of its own and reads what a
// user reads: its exit code, its output and its run log.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "child_process_windows.h"
#include "log_text.h"
#include "test_files.h"

namespace {

struct HostRun {
	int exitCode = -1;
	std::string output; // standard output and error
	std::string log;    // the run log's text, "\n" line ends
	std::string leftOut; // the guard's list; empty when there is none
};

// Points a variable of the host's environment at value for one run.
class ScopedVariable {
public:
	ScopedVariable(const wchar_t *name, const wchar_t *value) : name(name)
	{
		SetEnvironmentVariableW(name, value);
	}
	~ScopedVariable() { SetEnvironmentVariableW(name, nullptr); }

private:
	const wchar_t *name;
};

class WindowsEngine : public ::testing::Test {
protected:
	void SetUp() override
	{
		home = UseFreshConfigHome("zandor/basic", &profileFolder);
	}
	void TearDown() override { UseOwnConfigHome(); }

	void WriteProfile(const std::string &json)
	{
		WriteWholeFile(profileFolder + "\\service.json", json);
	}

	// The host's arguments: the engine's effects in engineData, the
	// engine's modules that start no program of their own while loading
	// and lumaro's test modules, then those in moreModules (a folder of
	// modules whose data is beside them).
	static std::vector<std::wstring>
	HostArguments(const std::string &engineData, const std::string &moreModules)
	{
		std::vector<std::wstring> arguments = {
			Wide(engineData), Wide(LUMARO_ENGINE_MODULES),
			Wide(LUMARO_ENGINE_MODULE_DATA), Wide(LUMARO_TEST_MODULES),
			Wide(LUMARO_TEST_MODULE_DATA)};
		if (!moreModules.empty()) {
			arguments.push_back(Wide(moreModules));
			arguments.push_back(Wide(moreModules + "\\%module%"));
		}
		return arguments;
	}

	ChildRun StartHost(const std::string &engineData = LUMARO_ENGINE_DATA,
			   const std::string &moreModules = std::string())
	{
		return StartChild(HostArguments(engineData, moreModules), 0,
				  L"engine_host_windows.exe");
	}

	// The newest run log's text; empty when there is none. Newest by its
	// name's time, then by the number a second run in the same second
	// takes ("... (2).txt"), which sorts before the first run's name.
	std::string NewestLog() const
	{
		const std::string logs = ConfigPathUnder(home, "zandor/lumaro_logs");
		std::string newest;
		std::pair<std::string, int> newestKey;
		for (const std::string &name : RunLogNamesIn(logs)) {
			const size_t open = name.find(" (");
			const std::pair<std::string, int> key(
				name.substr(0, 19),
				open == std::string::npos
					? 1
					: std::atoi(name.c_str() + open + 2));
			if (newest.empty() || key > newestKey) {
				newest = name;
				newestKey = key;
			}
		}
		return newest.empty() ? std::string()
				      : LogText(ReadWholeFile(logs + "\\" + newest));
	}

	// What the host ended with, once it has ended or been ended.
	HostRun Ended(ChildRun &child, DWORD limitMs)
	{
		HostRun run;
		run.exitCode = WaitForChild(child, limitMs);
		run.output = child.output;
		run.log = NewestLog();
		// A run that had to be ended fails here, with what it waited
		// for: the guard's line names a module that hangs.
		if (!child.hang.empty())
			ADD_FAILURE() << child.hang << "\nthe run log's last lines:\n"
				      << LastLines(run.log);
		const std::string list =
			ConfigPathUnder(home, "zandor/lumaro_modules") +
			"\\left_out.txt";
		if (GetFileAttributesW(Wide(list).c_str()) !=
		    INVALID_FILE_ATTRIBUTES)
			run.leftOut = ReadWholeFile(list);
		return run;
	}

	// One whole run of the host; the newest run log is read.
	HostRun Run(const std::string &engineData = LUMARO_ENGINE_DATA,
		    const std::string &moreModules = std::string())
	{
		ChildRun child = StartHost(engineData, moreModules);
		return Ended(child, kHostLimitMs);
	}

	// Waits until the run log holds needle while the host runs; false when
	// the host ended without it or limitMs passed.
	bool WaitForLogLine(const ChildRun &child, const std::string &needle,
			    DWORD limitMs)
	{
		const ULONGLONG start = GetTickCount64();
		while (GetTickCount64() - start < limitMs) {
			const bool ended =
				WaitForSingleObject(child.process, 0) == WAIT_OBJECT_0;
			if (NewestLog().find(needle) != std::string::npos)
				return true;
			if (ended)
				return false;
			Sleep(100);
		}
		return false;
	}

	// A healthy run takes seconds, some thirty on a busy machine.
	static constexpr DWORD kHostLimitMs = 120000;

	std::string home;
	std::string profileFolder;
};

bool Has(const std::string &text, const std::string &part)
{
	return text.find(part) != std::string::npos;
}

TEST_F(WindowsEngine, StartsWithLumarosLocaleAndSettingsIntoTheRunLog)
{
	const HostRun run = Run();
	ASSERT_EQ(run.exitCode, 0) << run.output << run.log;
	ASSERT_FALSE(run.log.empty()) << "no run log was written";
	// Every line, the engine's own included, in the run log's format.
	EXPECT_EQ(FirstMalformedLine(run.log), "") << run.log;
	// The engine's own lines, through its blog and the handler lumaro set.
	EXPECT_TRUE(Has(run.log, "info: ")) << run.log;
	EXPECT_TRUE(Has(run.log, "Windows Version: ")) << run.log;
	// Modules are given lumaro's locale.
	EXPECT_TRUE(Has(run.log, "lumaro-test-services: locale zh-CN")) << run.log;
	// The video and audio settings as the engine took them.
	for (const char *setting :
	     {"base resolution:   1920x1080", "output resolution: 1280x720",
	      "fps:               30/1", "format:            NV12",
	      "samples per sec: 44100", "speakers:        2"})
		EXPECT_TRUE(Has(run.log, setting)) << setting << "\n" << run.log;
	EXPECT_TRUE(Has(run.log, "OpenGL loaded successfully")) << run.log;
	// The engine's own modules for Windows load beside lumaro's test ones.
	for (const char *module : {"obs-filters", "image-source", "obs-x264",
				   "lumaro-test-services"})
		EXPECT_FALSE(Has(run.log, std::string("lumaro: module '") +
						  module + "' not loaded"))
			<< module << "\n" << run.log;
	EXPECT_EQ(OwnLines(run.log).back(), "lumaro: exiting with code 0");
	// No profile: said, and no service.
	EXPECT_TRUE(Has(run.log, "streaming service profile")) << run.log;
	EXPECT_FALSE(Has(run.log, "lumaro-test-services: create")) << run.log;
}

TEST_F(WindowsEngine, AProfileBecomesTheEnginesService)
{
	WriteProfile(R"({"type": "lumaro_test_service",
	                 "settings": {"server": "rtmp://example.invalid/live",
	                              "key": "1234"}})");
	const HostRun run = Run();
	ASSERT_EQ(run.exitCode, 0) << run.output << run.log;
	const std::regex created(
		"lumaro-test-services: create type=lumaro_test_service "
		"name=default_service settings=\\{[^\\n]*\"server\": ?"
		"\"rtmp://example.invalid/live\"");
	EXPECT_TRUE(std::regex_search(run.log, created)) << run.log;
}

TEST_F(WindowsEngine, ABrokenProfileIsSaidByItsKindAndPlace)
{
	WriteProfile("{\"type\": \"lumaro_test_service\",\n \"settings\": {\"key\": }}");
	const HostRun run = Run();
	ASSERT_EQ(run.exitCode, 0) << run.output << run.log;
	EXPECT_TRUE(std::regex_search(
		run.log, std::regex("streaming service profile .* is invalid: it is not "
			   "valid JSON \\(line 2, column 22\\)")))
		<< run.log;
	EXPECT_FALSE(Has(run.log, "\"key\": }")) << "the profile was quoted";
	EXPECT_FALSE(Has(run.log, "lumaro-test-services: create")) << run.log;
}

TEST_F(WindowsEngine, AModuleThatCrashesWhileLoadingIsLeftOutAtTheNextStart)
{
	{
		ScopedVariable crash(L"LUMARO_TEST_CRASH_ON_LOAD",
				     L"lumaro-test-crash");
		const HostRun crashed = Run();
		ASSERT_EQ(crashed.exitCode, 1) << crashed.output << crashed.log;
		const std::string line =
			"lumaro: the engine module 'lumaro-test-crash' crashed "
			"while loading (EXCEPTION_ACCESS_VIOLATION); the next "
			"start leaves it out";
		EXPECT_TRUE(Has(crashed.output, line)) << crashed.output;
		EXPECT_TRUE(Has(crashed.log, "error: ")) << crashed.log;
		EXPECT_TRUE(Has(crashed.log, line)) << crashed.log;
		EXPECT_TRUE(Has(crashed.leftOut, "lumaro-test-crash\t"))
			<< crashed.leftOut;
		EXPECT_TRUE(Has(crashed.leftOut, "\tcrash")) << crashed.leftOut;
	}
	// Asked to crash again, it would; left out, it is not loaded at all.
	ScopedVariable crash(L"LUMARO_TEST_CRASH_ON_LOAD", L"lumaro-test-crash");
	const HostRun next = Run();
	ASSERT_EQ(next.exitCode, 0) << next.output << next.log;
	EXPECT_TRUE(Has(next.log, "lumaro: module 'lumaro-test-crash' left out: "
				  "it crashed while loading on "))
		<< next.log;
	EXPECT_TRUE(Has(next.log, "lumaro-test-services: locale zh-CN")) << next.log;
	EXPECT_EQ(OwnLines(next.log).back(), "lumaro: exiting with code 0");
}

TEST_F(WindowsEngine, AModuleThatLoadsSlowlyIsNotLeftOut)
{
	// Slow, then done: a stop or a crash elsewhere blames nobody for it.
	{
		ScopedVariable slow(L"LUMARO_TEST_SLOW_LOAD", L"lumaro-test-crash:2");
		const HostRun run = Run();
		ASSERT_EQ(run.exitCode, 0) << run.output << run.log;
	}
	const HostRun next = Run();
	ASSERT_EQ(next.exitCode, 0) << next.output << next.log;
	EXPECT_FALSE(Has(next.log, "left out")) << next.log;
	EXPECT_EQ(next.leftOut, "");
}

TEST_F(WindowsEngine, AModuleThatHangsWhileLoadingIsSaidByTheGuard)
{
	ScopedVariable hang(L"LUMARO_TEST_HANG_ON_LOAD", L"lumaro-test-crash");
	ChildRun child = StartHost();
	ASSERT_NE(child.process, nullptr);
	const std::string line = "lumaro: the engine module 'lumaro-test-crash' "
				 "has been loading for 15 seconds and may hang";
	// The guard's own line, while the load goes on; the run does not end
	// by itself.
	const bool said = WaitForLogLine(child, line, kHostLimitMs);
	const bool running = WaitForSingleObject(child.process, 0) == WAIT_TIMEOUT;
	const std::string log = NewestLog();
	WaitForChild(child, 0); // ends it with its tree
	EXPECT_TRUE(said) << "the guard's hang line did not come within "
			  << kHostLimitMs / 1000 << " s; the run log's last lines:\n"
			  << LastLines(log) << "\nthe output:\n" << child.output;
	EXPECT_TRUE(running) << "the run ended by itself:\n" << child.output
			     << LastLines(log);
}

TEST_F(WindowsEngine, WithoutItsEffectsTheEngineEndsTheRunWithItsReason)
{
	const HostRun run = Run(home + "\\");
	ASSERT_EQ(run.exitCode, 1) << run.output << run.log;
	// Said as what it is, at error level, with the folder and the remedy.
	EXPECT_TRUE(Has(run.log, "\nerror: ")) << run.log;
	EXPECT_TRUE(Has(run.log, "lumaro: the engine's effects are missing (no "
				 "default.effect in " +
					 home + "\\): ")) << run.log;
	EXPECT_EQ(OwnLines(run.log).back(), "lumaro: exiting with code 1");
	EXPECT_FALSE(Has(run.log, "lumaro-test-services: locale")) << run.log;
}

TEST_F(WindowsEngine, AModuleThatIsNotALibraryIsSaidWithTheLoadersReason)
{
	const std::string modules = home + "\\modules";
	ASSERT_TRUE(CreateFolders(modules));
	WriteWholeFile(modules + "\\lumaro-not-a-library.dll",
		       "MZ, and nothing a loader could use\n");
	const HostRun run = Run(LUMARO_ENGINE_DATA, modules);
	ASSERT_EQ(run.exitCode, 0) << run.output << run.log;
	// The loader's own text, with the file's name where it has a blank.
	std::string said;
	for (const std::string &line : OwnLines(run.log))
		if (Has(line, "'lumaro-not-a-library' not loaded"))
			said = line;
	EXPECT_TRUE(std::regex_match(
		said, std::regex("lumaro: module 'lumaro-not-a-library' not "
				 "loaded: its library could not be opened: "
				 "[^%]*lumaro-not-a-library\\.dll[^%]*")))
		<< run.log;
	EXPECT_TRUE(Has(run.log, "lumaro-test-services: locale zh-CN")) << run.log;
	EXPECT_EQ(run.leftOut, "");
}

} // namespace
