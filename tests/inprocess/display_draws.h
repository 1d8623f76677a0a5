// SPDX-License-Identifier: GPL-2.0-or-later
// Watching an engine display from a test: its size as the engine applied it,
// and its draws, which the engine makes on its graphics thread.
#pragma once

#include <QSize>
#include <QTest>
#include <atomic>
#include <obs.h>
#include <ostream>

// How long a wait for what must come may take: it ends only a test that
// fails, and a loaded machine can be slow.
constexpr int kPatienceMs = 30000;

// GoogleTest shows a size as its width and height.
inline void PrintTo(const QSize &size, std::ostream *out)
{
	*out << size.width() << "x" << size.height();
}

// The size the engine last drew the display at (it applies a new size when
// it next draws).
inline QSize DisplaySize(obs_display_t *display)
{
	uint32_t width = 0, height = 0;
	obs_display_size(display, &width, &height);
	return QSize(int(width), int(height));
}

// Counts the engine's draws of one display while it lives.
class DrawCounter {
public:
	explicit DrawCounter(obs_display_t *display) : display(display)
	{
		obs_display_add_draw_callback(display, Drawn, this);
	}
	~DrawCounter()
	{
		obs_display_remove_draw_callback(display, Drawn, this);
	}
	DrawCounter(const DrawCounter &) = delete;
	DrawCounter &operator=(const DrawCounter &) = delete;

	int Draws() const { return draws; }

	// Waits, handling Qt's events, until the engine has drawn the display
	// count more times.
	bool WaitForDraws(int count)
	{
		const int before = draws;
		return QTest::qWaitFor([&] { return draws >= before + count; },
				       kPatienceMs);
	}

	// Waits for two more draws: the second begins after this call, with
	// every size asked for before it.
	bool WaitForFreshDraw() { return WaitForDraws(2); }

private:
	// Called by the engine on its graphics thread.
	static void Drawn(void *counter, uint32_t, uint32_t)
	{
		++static_cast<DrawCounter *>(counter)->draws;
	}

	obs_display_t *display;
	std::atomic<int> draws{0};
};
