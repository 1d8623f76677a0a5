// SPDX-License-Identifier: GPL-2.0-or-later
// Which lumaro a test runs: the one just built, or an installed one named by
// $LUMARO_PROGRAM_UNDER_TEST (the package script's check of the .deb).
#pragma once

#include <cstdlib>

inline const char *ProgramUnderTest()
{
	const char *installed = std::getenv("LUMARO_PROGRAM_UNDER_TEST");
	return installed && *installed ? installed : LUMARO_PROGRAM;
}
