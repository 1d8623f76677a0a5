// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine_output.h"


OutputArea FitOutput(uint32_t sourceWidth, uint32_t sourceHeight,
		     uint32_t targetWidth, uint32_t targetHeight)
{
	if (!sourceWidth || !sourceHeight || !targetWidth || !targetHeight)
		return {0, 0, 0, 0};
	// Compared as products, so that no rounding decides which side fits.
	const uint64_t widthFirst = uint64_t(targetWidth) * sourceHeight;
	const uint64_t heightFirst = uint64_t(targetHeight) * sourceWidth;
	uint32_t width = targetWidth, height = targetHeight;
	if (widthFirst > heightFirst)
		width = uint32_t((heightFirst + sourceHeight / 2) / sourceHeight);
	else
		height = uint32_t((widthFirst + sourceWidth / 2) / sourceWidth);
	return {int((targetWidth - width) / 2), int((targetHeight - height) / 2),
		int(width), int(height)};
}

namespace {

// Called by the engine on its graphics thread for every frame of a display,
// with the display's size in pixels.
void DrawMainOutput(void *, uint32_t width, uint32_t height)
{
	obs_video_info video;
	if (!obs_get_video_info(&video))
		return;
	const OutputArea area = FitOutput(video.base_width, video.base_height,
					  width, height);
	if (area.width <= 0 || area.height <= 0)
		return;
	// The canvas's own coordinates, mapped onto the fitted area.
	gs_projection_push();
	gs_viewport_push();
	gs_ortho(0.0f, float(video.base_width), 0.0f, float(video.base_height),
		 -100.0f, 100.0f);
	gs_set_viewport(area.x, area.y, area.width, area.height);
	obs_render_main_texture();
	gs_viewport_pop();
	gs_projection_pop();
}

} // namespace

void DrawMainOutputInto(obs_display_t *display)
{
	if (display)
		obs_display_add_draw_callback(display, DrawMainOutput, nullptr);
}
