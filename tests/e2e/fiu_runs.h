// SPDX-License-Identifier: GPL-2.0-or-later
// Runs of lumaro whose reads and writes fail where libfiu is told to make them fail.
#pragma once

#include <string>

#include "lumaro_home.h"

// Why libfiu cannot be used here; empty when it can.
std::string WithoutFiu();

// One run under failing reads and writes (command: libfiu's, as fiu-run -c
// takes it): started, each window it shows that accept takes (its own, or a
// message box) closed as a user closes it. *error gets its standard error.
RunOutcome RunWithFailures(LumaroHome &home, const std::string &command,
			   std::string *error, const WindowTest &accept = {});
