// SPDX-License-Identifier: GPL-2.0-or-later
// The engine's fixed video and audio settings.
#pragma once

#include <obs.h>

// The locale the engine starts with: the sibling studio application's, whose
// users lumaro shares its configuration with. Module texts in it are looked
// up first, English after.
constexpr const char *kEngineLocale = "zh-CN";

// The colour space and range are kept as setting texts and mapped at run time.
constexpr const char *kColorspaceText = "709";
constexpr const char *kRangeText = "Partial";

// The OpenGL graphics module, by the file name the engine opens. Windows
// appends ".dll" itself. Elsewhere the engine appends ".so" to a name without
// one, giving the unversioned symlink that only the development package ships;
// the versioned name is the library's soname, which the runtime package has.
#ifdef _WIN32
constexpr const char *kGraphicsModule = "libobs-opengl";
#else
constexpr const char *kGraphicsModule = "libobs-opengl.so.1";
#endif

// "601" (any case) selects BT.601; every other text BT.709.
video_colorspace ColorspaceFromText(const char *text);
// "Full" (any case) selects full range; every other text partial range.
video_range_type RangeFromText(const char *text);

// 1920x1080 canvas at 30/1 through the OpenGL module, output 1280x720 NV12.
obs_video_info MakeVideoInfo(const char *colorspaceText, const char *rangeText);

// 44100 Hz stereo with a 1000 ms buffer.
obs_audio_info2 MakeAudioInfo();
