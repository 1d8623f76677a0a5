// SPDX-License-Identifier: GPL-2.0-or-later
// What lumaro's window shows: the engine's main output, scaled to fit the
// window with its aspect ratio kept (black bars where the shapes differ).
#pragma once

#include <cstdint>
#include <obs.h>

// Where a picture of sourceWidth x sourceHeight goes in a target of
// targetWidth x targetHeight pixels: as large as fits, centred.
struct OutputArea {
	int x, y, width, height;
	bool operator==(const OutputArea &other) const
	{
		return x == other.x && y == other.y && width == other.width &&
		       height == other.height;
	}
};
OutputArea FitOutput(uint32_t sourceWidth, uint32_t sourceHeight,
		     uint32_t targetWidth, uint32_t targetHeight);

// From now on the engine draws its main output into display (fitted by
// FitOutput) every frame, at the display's size. Null does nothing.
void DrawMainOutputInto(obs_display_t *display);
