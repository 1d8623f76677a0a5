// SPDX-License-Identifier: GPL-2.0-or-later
// The real lumaro on a system without the engine's development package: every
// file of libobs-dev is hidden from this test and the lumaro it starts, and
// the engine's runtime packages alone must still give a drawing display.
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <util/platform.h>

#include "engine_settings.h"
#include "hidden_package.h"
#include "lumaro_home.h"

namespace {

class RuntimeOnly : public ::testing::Test {
protected:
	static void SetUpTestSuite()
	{
		if (geteuid() != 0) {
			skipReason = "hiding files needs root (a mount "
				     "namespace and an overlay on /usr)";
			return;
		}
		std::string error;
		hiddenFiles = FilesOfPackage("libobs-dev", &error);
		if (!error.empty()) {
			skipReason = "cannot tell the files of libobs-dev: " + error;
			return;
		}
		layer = MakeTempDir();
		const HideResult result = HideFiles(hiddenFiles, layer, &error);
		if (result == HideResult::Unsupported)
			skipReason = "this kernel cannot hide files: " + error;
		else if (result == HideResult::Failed)
			hideError = error;
	}
	static void TearDownTestSuite() { RemoveTree(layer); }

	void SetUp() override
	{
		if (!skipReason.empty())
			GTEST_SKIP() << skipReason;
		ASSERT_TRUE(hideError.empty()) << hideError;
	}

	static std::vector<std::string> hiddenFiles;
	static std::string layer, skipReason, hideError;
};
std::vector<std::string> RuntimeOnly::hiddenFiles;
std::string RuntimeOnly::layer, RuntimeOnly::skipReason, RuntimeOnly::hideError;

TEST_F(RuntimeOnly, DevelopmentFilesAreGoneAndTheGraphicsModuleStillOpens)
{
	for (const std::string &file : hiddenFiles) {
		struct stat info;
		EXPECT_NE(lstat(file.c_str(), &info), 0) << file;
		EXPECT_EQ(errno, ENOENT) << file;
	}
	// The unversioned name is what the -dev package added; the engine
	// appends ".so" to a bare name, so a bare name no longer opens.
	void *unversioned = os_dlopen("libobs-opengl");
	EXPECT_EQ(unversioned, nullptr);
	if (unversioned)
		os_dlclose(unversioned);
	void *module = os_dlopen(kGraphicsModule);
	EXPECT_NE(module, nullptr) << kGraphicsModule;
	if (module)
		os_dlclose(module);
}

TEST_F(RuntimeOnly, EngineDrawsTheWindowAndACloseRequestEndsItWithZero)
{
	LumaroHome home;
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	LumaroRun run = home.Start(home.Spec());
	const Window window = WaitForTopLevelWindow(home.display, run.pid, 60);
	EXPECT_NE(window, 0u);
	if (window) {
		// The X server's root is white; only the engine paints black.
		EXPECT_TRUE(WaitForWindowColour(home.display, window, 0x000000, 30));
		SendCloseRequest(home.display, window);
	}
	const RunOutcome outcome = home.Finish(run);
	EXPECT_EQ(outcome.exitCode, 0);
	for (const char *failure :
	     {"os_dlopen(libobs-opengl", "Failed to create swap chain"})
		EXPECT_EQ(outcome.output.find(failure), std::string::npos)
			<< failure << "\n"
			<< outcome.output;
}

} // namespace
