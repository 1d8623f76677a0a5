// SPDX-License-Identifier: GPL-2.0-or-later
// The fixture of the display classes: lumaro started on the display a case chooses.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumaro_home.h"

class DisplayRun : public ::testing::Test {
protected:
	// No Wayland session and no platform chosen, until the case says so.
	void SetUp() override;

	LumaroRun Start(const std::vector<std::string> &arguments = {});

	// One error of lumaro's, saying failure: once on standard error, and
	// as the one lumaro error line of the run log, which ends in order.
	void ExpectOneFailureLine(const RunOutcome &outcome, const char *failure);

	LumaroHome home;
	EnvChanges env;
};
