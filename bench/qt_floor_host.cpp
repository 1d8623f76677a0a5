// SPDX-License-Identifier: GPL-2.0-or-later
// The least a Qt host of the engine does to show what lumaro shows, the same
// way: the engine started with all modules and lumaro's settings, a Qt widget
// whose native window gets one engine display at its size, the engine's main
// output drawn into it as lumaro draws it (DrawMainOutputInto), and the
// event loop until the window is closed. Nothing more: no crash guard, no
// log, no exposure followed.
#include <QApplication>
#include <QWidget>
#include <X11/Xlib.h>
#include <obs-nix-platform.h>
#include <obs.h>

#include "engine_output.h"
#include "engine_settings.h"

namespace {

class EngineWidget : public QWidget {
public:
	EngineWidget()
	{
		setAttribute(Qt::WA_NativeWindow);
		setAttribute(Qt::WA_PaintOnScreen);
		setAttribute(Qt::WA_NoSystemBackground);
	}
	~EngineWidget() override { obs_display_destroy(display); }
	QPaintEngine *paintEngine() const override { return nullptr; }
	Display *engineConnection = nullptr;

protected:
	void paintEvent(QPaintEvent *) override
	{
		if (display)
			return;
		gs_init_data info = {};
		info.window.id = static_cast<uint32_t>(winId());
		info.window.display = engineConnection;
		info.cx = static_cast<uint32_t>(width());
		info.cy = static_cast<uint32_t>(height());
		info.format = GS_RGBA;
		info.zsformat = GS_ZS_NONE;
		display = obs_display_create(&info, 0);
		DrawMainOutputInto(display);
	}
	void resizeEvent(QResizeEvent *) override
	{
		if (display)
			obs_display_resize(display, uint32_t(width()),
					   uint32_t(height()));
	}

private:
	obs_display_t *display = nullptr;
};

} // namespace

int main(int argc, char **argv)
{
	// The engine gets a connection of its own, as in lumaro.
	XInitThreads();
	Display *engineConnection = XOpenDisplay(nullptr);
	if (!engineConnection)
		return 1;
	qputenv("QT_QPA_PLATFORM", "xcb");
	QApplication application(argc, argv);
	obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
	obs_set_nix_platform_display(engineConnection);
	obs_startup(kEngineLocale, nullptr, nullptr);
	obs_video_info video = MakeVideoInfo(kColorspaceText, kRangeText);
	obs_reset_video(&video);
	obs_audio_info2 audio = MakeAudioInfo();
	obs_reset_audio2(&audio);
	obs_load_all_modules();

	EngineWidget widget;
	widget.engineConnection = engineConnection;
	widget.resize(800, 600);
	widget.show();
	return application.exec();
}
