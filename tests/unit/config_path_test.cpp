// SPDX-License-Identifier: GPL-2.0-or-later
// Resolving names under the user's configuration directory on XDG systems,
// from $HOME and $XDG_CONFIG_HOME. (Windows: user_profile_windows_test.)
#include <gtest/gtest.h>

#ifndef _WIN32
#include <cstdlib>
#include <string>
#include <util/bmem.h>

#include "config_path.h"
#include "test_files.h"

namespace {

const std::string kLongHome = "/" + std::string(600, 'h');

struct PathCase {
	const char *description;
	const char *home;           // null: unset
	const char *xdgConfigHome;  // null: unset
	const char *name;
	const char *expected;       // null: failure
};

void SetOrUnset(const char *variable, const char *value)
{
	if (value)
		setenv(variable, value, 1);
	else
		unsetenv(variable);
}

// The variables the resolver reads, put back after each test.
class ConfigPaths : public ::testing::Test {
protected:
	void SetUp() override
	{
		for (int i = 0; i < 2; ++i) {
			const char *value = std::getenv(kVariables[i]);
			saved[i] = value ? value : "";
			wasSet[i] = value != nullptr;
		}
	}
	void TearDown() override
	{
		for (int i = 0; i < 2; ++i)
			SetOrUnset(kVariables[i],
				   wasSet[i] ? saved[i].c_str() : nullptr);
	}

private:
	const char *const kVariables[2] = {"HOME", "XDG_CONFIG_HOME"};
	std::string saved[2];
	bool wasSet[2] = {};
};

class ConfigPathTable : public ConfigPaths,
			public ::testing::WithParamInterface<PathCase> {
};

TEST_P(ConfigPathTable, ResolveOrFailCleanly)
{
	const PathCase &c = GetParam();
	SetOrUnset("HOME", c.home);
	SetOrUnset("XDG_CONFIG_HOME", c.xdgConfigHome);

	char *allocated = GetConfigPathAlloc(c.name);
	if (c.expected) {
		EXPECT_STREQ(allocated, c.expected);
	} else {
		EXPECT_EQ(allocated, nullptr);
	}
	bfree(allocated);
}

INSTANTIATE_TEST_SUITE_P(
	Table, ConfigPathTable,
	::testing::Values(
		PathCase{"normal", "/home/u", nullptr, "zandor/lumaro_logs/",
			 "/home/u/.config/zandor/lumaro_logs/"},
		PathCase{"xdg set", "/home/u", "/xdg", "zandor/basic/service.json",
			 "/xdg/zandor/basic/service.json"},
		PathCase{"xdg set, no home", nullptr, "/xdg", "zandor/lumaro_logs/",
			 "/xdg/zandor/lumaro_logs/"},
		PathCase{"file appended with no extra slash", "/home/u", nullptr,
			 "zandor/lumaro_logs/2015-06-09 14-03-07.txt",
			 "/home/u/.config/zandor/lumaro_logs/2015-06-09 14-03-07.txt"},
		PathCase{"no home and no xdg", nullptr, nullptr,
			 "zandor/lumaro_logs/", nullptr},
		PathCase{"empty xdg falls back to home", "/home/u", "",
			 "zandor/lumaro_logs/", "/home/u/.config/zandor/lumaro_logs/"},
		PathCase{"relative xdg falls back to home", "/home/u", "rel/config",
			 "zandor/lumaro_logs/", "/home/u/.config/zandor/lumaro_logs/"},
		PathCase{"empty xdg, no home", nullptr, "", "zandor/lumaro_logs/",
			 nullptr},
		PathCase{"relative home", "rel/home", nullptr,
			 "zandor/lumaro_logs/", nullptr},
		PathCase{"empty home", "", nullptr, "zandor/lumaro_logs/",
			 nullptr},
		PathCase{"xdg with trailing slashes", "/home/u", "/xdg//",
			 "zandor/lumaro_logs/", "/xdg/zandor/lumaro_logs/"}),
	[](const ::testing::TestParamInfo<PathCase> &info) {
		return TestName(info.param.description);
	});

TEST_F(ConfigPaths, APathLongerThanAFixedBufferResolvesWhole)
{
	setenv("HOME", kLongHome.c_str(), 1);
	unsetenv("XDG_CONFIG_HOME");
	char *allocated = GetConfigPathAlloc("zandor/lumaro_logs/");
	ASSERT_NE(allocated, nullptr);
	EXPECT_EQ(std::string(allocated),
		  kLongHome + "/.config/zandor/lumaro_logs/");
	bfree(allocated);
}

} // namespace
#endif
