// SPDX-License-Identifier: GPL-2.0-or-later
// The run log of the real lumaro: what a run leaves, two runs at once, folders
// that cannot take a log, a full disk, pruning and the user's locale.
#include <gtest/gtest.h>

#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QtGlobal>
#include <obs.h>

#include "log_text.h"
#include "lumaro_version.h"
#include "program_under_test.h"
#include "lumaro_home.h"

namespace {

std::vector<std::string> LogFiles(const std::string &folder)
{
	const std::set<std::string> names = RunLogNamesIn(folder);
	return std::vector<std::string>(names.begin(), names.end());
}

class LogEndToEnd : public ::testing::Test {
protected:
	void TearDown() override
	{
		if (!mounted.empty())
			umount(mounted.c_str());
	}
	RunOutcome Run(const EnvChanges &extra = {})
	{
		return home.RunAndClose(home.Spec(extra));
	}
	LumaroHome home;
	const std::string &config = home.config;
	const std::string folder = home.logs.substr(0, home.logs.size() - 1);
	std::string mounted;
};

TEST_F(LogEndToEnd, ARunLeavesItsWholeLog)
{
	// A service whose release at exit logs after the log has ended.
	std::ofstream(home.basic + "service.json") << "{}";
	RunOutcome run = Run();
	EXPECT_EQ(run.exitCode, 0);
	const auto files = LogFiles(folder);
	ASSERT_EQ(files.size(), 1u);
	const std::string log = ReadWholeFile(folder + "/" + files[0]);

	EXPECT_EQ(FirstMalformedLine(log), "");
	for (const char *expected :
	     {"info: ", ": video settings reset:\n", ": \tbase resolution:   1920x1080\n",
	      ": \tYUV mode:          Rec. 709/Partial\n",
	      ": audio settings reset:\n", ": \tsamples per sec: 44100\n",
	      "warning: ", ": Tried to call obs_startup more than once\n",
	      ": lumaro-test-services: create type=rtmp_common"})
		EXPECT_NE(log.find(expected), std::string::npos)
			<< "missing: " << expected << "\n"
			<< log;
	// Released at exit, after the log ended: only the debugger output has it.
	EXPECT_EQ(log.find("lumaro-test-services: destroy"), std::string::npos);
	EXPECT_EQ(CountOccurrences(run.output, "lumaro-test-services: destroy"), 1);
}

// A bug report needs no guess: the first lines say what ran.
TEST_F(LogEndToEnd, TheFirstLinesSayWhatRan)
{
	const RunOutcome run = Run();
	const std::vector<std::string> own = OwnLines(run.log);
	ASSERT_GE(own.size(), 2u) << run.log;
	const std::string first = run.log.substr(0, run.log.find('\n'));
	EXPECT_EQ(first.substr(first.find(": lumaro: ") + 2), own[0])
		<< "not the first line: " << first;
	EXPECT_EQ(own[0], "lumaro: lumaro " LUMARO_VERSION ", engine libobs " +
				  std::string(obs_get_version_string()) +
				  ", Qt " + qVersion() + ", on " +
				  SystemNameAsItSaysIt());
	EXPECT_EQ(own[1], "lumaro: Qt's platform plugin: xcb");
}

// The engine's plugins that link the other Qt major than the one lumaro was
// built with, by module name.
std::set<std::string> PluginsLinkingTheOtherQt()
{
	const std::string other =
		QT_VERSION_MAJOR == 5 ? "libQt6Core.so" : "libQt5Core.so";
	std::set<std::string> modules;
	for (const auto &entry :
	     std::filesystem::directory_iterator(LUMARO_ENGINE_PLUGIN_DIR)) {
		const std::string file = entry.path().filename().string();
		if (entry.path().extension() == ".so" &&
		    ReadWholeFile(entry.path().string()).find(other) !=
			    std::string::npos)
			modules.insert(file.substr(0, file.size() - 3));
	}
	return modules;
}

// Two Qt majors in one process are said, with the module that brought the
// other one; a process with one Qt says nothing of it.
TEST_F(LogEndToEnd, AnotherQtMajorIsNamedWithItsModule)
{
	const std::set<std::string> linking = PluginsLinkingTheOtherQt();
	const RunOutcome run = Run();
	std::vector<std::string> said;
	for (const std::string &line : OwnLines(run.log))
		if (line.find(" into the process: two Qt majors") !=
		    std::string::npos)
			said.push_back(line);
	if (linking.empty()) {
		EXPECT_TRUE(said.empty()) << said[0];
		return;
	}
	ASSERT_EQ(said.size(), 1u) << run.log;
	const std::string module = said[0].substr(
		16, said[0].find('\'', 16) - 16); // lumaro: module 'X'
	EXPECT_TRUE(linking.count(module)) << said[0];
	EXPECT_NE(said[0].find(QT_VERSION_MAJOR == 5 ? "brought Qt 6 (lumaro runs Qt 5)"
						     : "brought Qt 5 (lumaro runs Qt 6)"),
		  std::string::npos)
		<< said[0];
}

// One message of the README's table: its text ("…" stands for any text
// within the line) and whether it is expected on this release.
struct ReadmeMessage {
	std::string text;
	bool here;
};

// The messages of the README's table "Engine messages to expect": each row's
// first cell holds them in backticks, its second the Debian releases they
// are logged on ("12, 13").
std::vector<ReadmeMessage> ReadmeMessages(const std::string &release)
{
	const std::string readme = ReadWholeFile(LUMARO_SOURCE_DIR "/README.md");
	const size_t section = readme.find("### Engine messages to expect");
	std::vector<ReadmeMessage> messages;
	if (section == std::string::npos)
		return messages;
	std::istringstream lines(readme.substr(section));
	std::string line;
	std::getline(lines, line);
	for (bool inTable = false; std::getline(lines, line);) {
		if (line.rfind("|", 0) != 0) {
			if (inTable)
				break;
			continue;
		}
		inTable = true;
		const size_t first = line.find(" | ", 2);
		const size_t second = line.find(" | ", first + 3);
		if (first == std::string::npos || second == std::string::npos ||
		    line.find('`') == std::string::npos)
			continue; // the heading and its rule
		const std::string releases = line.substr(first + 3, second - first - 3);
		const bool here = (", " + releases + ",").find(", " + release + ",") !=
				  std::string::npos;
		const std::string cell = line.substr(2, first - 2);
		for (size_t open = cell.find('`'); open != std::string::npos;) {
			const size_t close = cell.find('`', open + 1);
			messages.push_back({cell.substr(open + 1, close - open - 1), here});
			open = cell.find('`', close + 1);
		}
	}
	return messages;
}

// Whether one line of text holds message, whose "…" stand for any text.
bool HasMessage(const std::string &text, const std::string &message)
{
	std::vector<std::string> parts;
	for (size_t start = 0;;) {
		const size_t gap = message.find("…", start);
		parts.push_back(message.substr(start, gap - start));
		if (gap == std::string::npos)
			break;
		start = gap + std::string("…").size();
	}
	std::istringstream lines(text);
	for (std::string line; std::getline(lines, line);) {
		size_t at = 0;
		bool all = true;
		for (const std::string &part : parts) {
			at = line.find(part, at);
			if (at == std::string::npos) {
				all = false;
				break;
			}
			at += part.size();
		}
		if (all)
			return true;
	}
	return false;
}

// The engine messages the README says every start logs are those a real
// start logs, on this release: a line that changes shows up here. One that
// begins with a level is in the run log (after its time), others are on
// standard error alone.
TEST_F(LogEndToEnd, TheReadmesEngineMessagesAreThoseOfARealStart)
{
	std::string release;
	std::ifstream osRelease("/etc/os-release");
	for (std::string line; std::getline(osRelease, line);)
		if (line.rfind("VERSION_ID=\"", 0) == 0)
			release = line.substr(12, line.size() - 13);
	const std::vector<ReadmeMessage> messages = ReadmeMessages(release);
	ASSERT_FALSE(messages.empty()) << "the README's table is gone";
	// No desktop bus session, as on the machines the table was taken on,
	// and Debian's modules alone: no test module beside them.
	std::ofstream(home.basic + "service.json") << "{}";
	StartSpec spec = home.Spec({{"DBUS_SESSION_BUS_ADDRESS", "disabled:"}});
	spec.workingDirectory = home.root;
	const RunOutcome run = home.RunAndClose(spec);
	ASSERT_EQ(run.exitCode, 0) << run.output;
	int here = 0;
	for (const ReadmeMessage &message : messages) {
		if (!message.here)
			continue;
		++here;
		const size_t level = message.text.find(": ");
		const bool logged =
			level != std::string::npos &&
			std::regex_match(message.text.substr(0, level),
					 std::regex("error|warning|info"));
		// In the log the time comes between the level and the text.
		const std::string inLog =
			logged ? message.text.substr(0, level + 2) + "…" +
					 message.text.substr(level + 2)
			       : message.text;
		EXPECT_TRUE(HasMessage(logged ? run.log : run.output, inLog))
			<< "the README says every start logs " << message.text
			<< (logged ? ", which this run's log lacks"
				   : ", which this run's standard error lacks");
	}
	EXPECT_GT(here, 0) << "the README's table names no message for Debian "
			   << release;
}

TEST_F(LogEndToEnd, TwoRunsAtOnceLeaveTwoCompleteLogs)
{
	Display *display = home.display;
	ASSERT_NE(display, nullptr);
	StartSpec one = home.Spec(), two = home.Spec();
	one.outputPath = home.root + "/one.txt";
	two.outputPath = home.root + "/two.txt";
	LumaroRun first = StartProgram(ProgramUnderTest(), one);
	LumaroRun second = StartProgram(ProgramUnderTest(), two);
	for (LumaroRun *run : {&first, &second}) {
		Window window = WaitForTopLevelWindow(display, run->pid, 60);
		ASSERT_NE(window, 0u);
		SendCloseRequest(display, window);
		EXPECT_EQ(WaitForExit(*run, 60), 0);
	}

	const auto files = LogFiles(folder);
	ASSERT_EQ(files.size(), 2u);
	for (const std::string &name : files) {
		const std::string log = ReadWholeFile(folder + "/" + name);
		EXPECT_EQ(CountOccurrences(log, ": CPU Name:"), 1) << name;
		EXPECT_EQ(CountOccurrences(log, ": audio settings reset:"), 1)
			<< name;
		EXPECT_EQ(FirstMalformedLine(log), "") << name;
	}
}

TEST_F(LogEndToEnd, FolderThatCannotBeMadeReportsOnTheEnginesHandler)
{
	RemoveTree(config + "zandor");
	std::ofstream(config + "zandor") << "a file where the folder goes";
	RunOutcome run = Run();
	EXPECT_TRUE(run.windowShown);
	EXPECT_EQ(run.exitCode, 0);
	EXPECT_EQ(CountOccurrences(run.output, "Failed to open log file"), 1)
		<< run.output;
	EXPECT_EQ(CountOccurrences(run.output, "lumaro: cannot create the run log " +
						       config + "zandor/lumaro_logs/"),
		  1)
		<< run.output;
}

TEST_F(LogEndToEnd, FolderThatCannotBeWrittenReportsOnTheEnginesHandler)
{
	if (geteuid() == 0) {
		// Permissions do not stop root: a read-only file system does.
		ASSERT_EQ(mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY,
				"size=64k"),
			  0);
		mounted = folder;
	} else {
		chmod(folder.c_str(), 0555);
	}
	RunOutcome run = Run();
	EXPECT_TRUE(run.windowShown);
	EXPECT_EQ(run.exitCode, 0);
	EXPECT_EQ(CountOccurrences(run.output, "Failed to open log file"), 1)
		<< run.output;
	const char *reason = geteuid() == 0 ? ": Read-only file system\n"
					    : ": Permission denied\n";
	EXPECT_NE(run.output.find(reason), std::string::npos) << run.output;
	EXPECT_TRUE(LogFiles(folder).empty());
}

TEST_F(LogEndToEnd, FullDiskLeavesTheProgramRunningAndTheLogWhole)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "mounting a tiny file system needs root";
	ASSERT_EQ(mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=12k"), 0);
	mounted = folder;
	// Fill it but for one block: the log's first lines fit, later ones
	// do not, and the one that fills the disk is cut.
	std::ofstream(folder + "/filler", std::ios::binary)
		<< std::string(8193, 'f');

	RunOutcome run = Run();
	EXPECT_TRUE(run.windowShown);
	EXPECT_EQ(run.exitCode, 0) << run.output;
	const auto files = LogFiles(folder);
	ASSERT_EQ(files.size(), 1u);
	// No half line: the log ends on a whole one, which says why it ends
	// where it does when there is room for that.
	const std::string log = ReadWholeFile(folder + "/" + files[0]);
	EXPECT_LE(log.size(), 4096u);
	EXPECT_EQ(FirstMalformedLine(log), "");
	EXPECT_TRUE(log.empty() || log.back() == '\n') << log;
	if (log.find("lumaro: the run log stops here") != std::string::npos) {
		EXPECT_NE(log.find(": lumaro: the run log stops here (No space "
				   "left on device)\n"),
			  std::string::npos)
			<< log;
	}
	// Said once, with the path and the reason; the debugger output still
	// has everything.
	EXPECT_EQ(CountOccurrences(run.output, "lumaro: the run log " + folder +
							 "/" + files[0] +
							 " can no longer be written "
							 "(No space left on device)"),
		  1)
		<< run.output;
	EXPECT_NE(run.output.find("audio settings reset"), std::string::npos);
}

TEST_F(LogEndToEnd, TenEarlierLogsStayTen)
{
	for (int day = 1; day <= 10; ++day) {
		char name[64];
		snprintf(name, sizeof(name), "/2015-06-%02d 14-03-07.txt", day);
		std::ofstream(folder + name) << "earlier\n";
	}
	RunOutcome run = Run();
	EXPECT_EQ(run.exitCode, 0);
	const auto files = LogFiles(folder);
	EXPECT_EQ(files.size(), 10u);
	for (const std::string &name : files)
		EXPECT_NE(name, "2015-06-01 14-03-07.txt");
}

TEST_F(LogEndToEnd, TimesStayTwentyFourHourUnderTheUsersLocale)
{
	const std::string locales = home.root + "/locales";
	mkdir(locales.c_str(), 0755);
	ASSERT_EQ(std::system(("localedef -i en_US -f UTF-8 '" + locales +
			       "/en_US.UTF-8' >/dev/null 2>&1")
				      .c_str()),
		  0);
	// Twelve hours from now the hour differs between the two forms.
	RunOutcome run = Run({{"LOCPATH", locales.c_str()},
			     {"LC_ALL", "en_US.UTF-8"},
			     {"TZ", "UTC+12"}});
	EXPECT_EQ(run.exitCode, 0) << run.output;
	const auto files = LogFiles(folder);
	ASSERT_EQ(files.size(), 1u);
	const std::string log = ReadWholeFile(folder + "/" + files[0]);
	EXPECT_EQ(FirstMalformedLine(log), "");
	EXPECT_FALSE(std::regex_search(log, std::regex(R"(\d\d:\d\d [AP]M)")));
}

} // namespace
