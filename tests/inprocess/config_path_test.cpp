// SPDX-License-Identifier: GPL-2.0-or-later
// lumaro's configuration paths beside the real engine's own resolver, where
// the engine resolves soundly (an absolute $HOME, XDG_CONFIG_HOME unset or
// absolute).
#include <gtest/gtest.h>
#include <util/bmem.h>
#include <util/platform.h>

#include "config_path.h"
#include "process_state.h"

namespace {

TEST(ConfigPaths, SameAsTheEngineWhereTheEngineResolvesSoundly)
{
	SavedEnvironment environment({"HOME", "XDG_CONFIG_HOME"});
	for (const char *xdg : {static_cast<const char *>(nullptr), "/xdg"}) {
		for (const char *name :
		     {"zandor/lumaro_logs/", "zandor/basic/service.json"}) {
			SCOPED_TRACE(std::string(xdg ? xdg : "(unset)") + " " +
				     name);
			setenv("HOME", "/home/u", 1);
			SetOrUnset("XDG_CONFIG_HOME", xdg);
			char engines[512];
			ASSERT_GT(os_get_config_path(engines, sizeof(engines),
						     name),
				  0);
			char *ours = GetConfigPathAlloc(name);
			EXPECT_STREQ(ours, engines);
			bfree(ours);
		}
	}
}

} // namespace
