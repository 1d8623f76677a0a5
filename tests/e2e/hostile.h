// SPDX-License-Identifier: GPL-2.0-or-later
// The fixture of the classes of users' odd machines: one configuration home per test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "lumaro_home.h"

// One configuration home per test, and runs of the real lumaro in it.
class Hostile : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_NE(home.display, nullptr) << "tests need an X server";
	}

	LumaroHome home;
	Display *&display = home.display;
	const std::string &root = home.root;
	const std::string &config = home.config;
	const std::string &logs = home.logs;
	const std::string &basic = home.basic;
};
