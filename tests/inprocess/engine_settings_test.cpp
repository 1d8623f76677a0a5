// SPDX-License-Identifier: GPL-2.0-or-later
// The colour and range rules and the graphics module's name. What the fixed
// video and audio settings become is read from a real run's log by the
// window's whole-program test.
#include <gtest/gtest.h>

#include <cstring>
#include <util/platform.h>

#include "engine_settings.h"

namespace {

struct MappingCase {
	const char *colorspaceText;
	const char *rangeText;
	video_colorspace colorspace;
	video_range_type range;
};

class SettingTexts : public ::testing::TestWithParam<MappingCase> {
};

TEST_P(SettingTexts, MapToEngineValues)
{
	const MappingCase &c = GetParam();
	EXPECT_EQ(ColorspaceFromText(c.colorspaceText), c.colorspace);
	EXPECT_EQ(RangeFromText(c.rangeText), c.range);
	obs_video_info video = MakeVideoInfo(c.colorspaceText, c.rangeText);
	EXPECT_EQ(video.colorspace, c.colorspace);
	EXPECT_EQ(video.range, c.range);
}

INSTANTIATE_TEST_SUITE_P(
	Table, SettingTexts,
	::testing::Values(
		MappingCase{"709", "Partial", VIDEO_CS_709, VIDEO_RANGE_PARTIAL},
		MappingCase{"601", "Full", VIDEO_CS_601, VIDEO_RANGE_FULL},
		MappingCase{"601", "FULL", VIDEO_CS_601, VIDEO_RANGE_FULL},
		MappingCase{"601", "fUlL", VIDEO_CS_601, VIDEO_RANGE_FULL},
		MappingCase{"", "", VIDEO_CS_709, VIDEO_RANGE_PARTIAL},
		MappingCase{"sRGB", "Limited", VIDEO_CS_709, VIDEO_RANGE_PARTIAL},
		MappingCase{"6011", "Full ", VIDEO_CS_709, VIDEO_RANGE_PARTIAL},
		MappingCase{" 601", "Ful", VIDEO_CS_709, VIDEO_RANGE_PARTIAL}));

TEST(EngineSettings, GraphicsModuleOpensTheWayTheEngineOpensIt)
{
	// The engine opens the module with os_dlopen, which may add a suffix.
	void *module = os_dlopen(MakeVideoInfo(kColorspaceText, kRangeText)
					 .graphics_module);
	ASSERT_NE(module, nullptr);
	EXPECT_NE(os_dlsym(module, "device_create"), nullptr);
	os_dlclose(module);
}

} // namespace
