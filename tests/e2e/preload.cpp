// SPDX-License-Identifier: GPL-2.0-or-later
#include "preload.h"

#include <cstdlib>
#include <string>

void Preload(EnvChanges &env, const char *libraries)
{
	env["LD_PRELOAD"] = libraries;
#if defined(__SANITIZE_ADDRESS__)
	// Static, so that the characters env is pointed at outlive this call.
	static std::string asan;
	const char *options = std::getenv("ASAN_OPTIONS");
	// Inherited options are kept: detect_leaks=0 becomes detect_leaks=0:verify_asan_link_order=0.
	asan = std::string(options ? options : "") +
	       ":verify_asan_link_order=0";
	env["ASAN_OPTIONS"] = asan.c_str();
#endif
}
