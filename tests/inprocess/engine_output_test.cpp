// SPDX-License-Identifier: GPL-2.0-or-later
// Where the engine's output goes in a window of any size.
#include <gtest/gtest.h>

#include "engine_output.h"

namespace {

struct FitCase {
	uint32_t sourceWidth, sourceHeight, targetWidth, targetHeight;
	OutputArea expected;
};

class FitOutputCases : public ::testing::TestWithParam<FitCase> {
};

TEST_P(FitOutputCases, AsLargeAsFitsCentredWithTheShapeKept)
{
	const FitCase &c = GetParam();
	const OutputArea area = FitOutput(c.sourceWidth, c.sourceHeight,
					  c.targetWidth, c.targetHeight);
	EXPECT_EQ(area.x, c.expected.x);
	EXPECT_EQ(area.y, c.expected.y);
	EXPECT_EQ(area.width, c.expected.width);
	EXPECT_EQ(area.height, c.expected.height);
	// Never outside the target, whatever the sizes.
	EXPECT_GE(area.x, 0);
	EXPECT_GE(area.y, 0);
	EXPECT_LE(int64_t(area.x) + area.width, int64_t(c.targetWidth));
	EXPECT_LE(int64_t(area.y) + area.height, int64_t(c.targetHeight));
}

INSTANTIATE_TEST_SUITE_P(
	Sizes, FitOutputCases,
	::testing::Values(
		// The canvas in lumaro's own window: bars above and below.
		FitCase{1920, 1080, 800, 600, {0, 75, 800, 450}},
		// A wider window: bars left and right.
		FitCase{1920, 1080, 1000, 300, {233, 0, 533, 300}},
		// The same shape fills it all.
		FitCase{1920, 1080, 1280, 720, {0, 0, 1280, 720}},
		// Rounded to the nearest pixel, not down.
		FitCase{1920, 1080, 801, 600, {0, 74, 801, 451}},
		// A 1x1 window, and one thinner than a pixel of the picture.
		FitCase{1920, 1080, 1, 1, {0, 0, 1, 1}},
		FitCase{1920, 1080, 1, 1000, {0, 499, 1, 1}},
		FitCase{1920, 1080, 4000, 1, {1999, 0, 2, 1}},
		// A picture too thin for the window: no pixel of it.
		FitCase{10000, 1, 1, 100, {0, 50, 1, 0}},
		// Nothing to draw, or nowhere to draw it.
		FitCase{0, 1080, 800, 600, {0, 0, 0, 0}},
		FitCase{1920, 1080, 0, 600, {0, 0, 0, 0}},
		// Sizes whose products overflow 32 bits.
		FitCase{65536, 65536, 100000, 50000, {25000, 0, 50000, 50000}}));

} // namespace
