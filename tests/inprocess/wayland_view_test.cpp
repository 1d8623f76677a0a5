// SPDX-License-Identifier: GPL-2.0-or-later
// The view on a native Wayland session (a headless weston of the program's
// own): Qt destroys a window's surface when it hides it, so the view lets its
// engine display go first and makes a new one on the new surface when shown
// again, which the engine then draws into with the connection kept.
#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <obs.h>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include "display_draws.h"
#include "graphics_view_display.h"
#include "process_state.h"

// Spies on the real engine calls the view makes (linked with --wrap).
static int createCalls = 0;
static int destroyCallsWithDisplay = 0;
extern "C" {
obs_display_t *__real_obs_display_create(const gs_init_data *, uint32_t);
void __real_obs_display_destroy(obs_display_t *);
obs_display_t *__wrap_obs_display_create(const gs_init_data *data,
					 uint32_t background)
{
	++createCalls;
	return __real_obs_display_create(data, background);
}
void __wrap_obs_display_destroy(obs_display_t *display)
{
	destroyCallsWithDisplay += display != nullptr;
	__real_obs_display_destroy(display);
}
}

namespace {

wl_display *QtWaylandConnection()
{
	return static_cast<wl_display *>(
		QGuiApplication::platformNativeInterface()
			->nativeResourceForIntegration("wl_display"));
}

TEST(WaylandView, HidingLetsTheDisplayGoAndShowingMakesANewOne)
{
	ASSERT_EQ(QGuiApplication::platformName(), "wayland");
	wl_display *connection = QtWaylandConnection();
	ASSERT_NE(connection, nullptr);
	createCalls = destroyCallsWithDisplay = 0;

	GraphicsViewDisplay view(nullptr);
	int created = 0;
	QObject::connect(&view, &GraphicsViewDisplay::DisplayCreated,
			 [&](GraphicsViewDisplay *) { ++created; });
	view.resize(800, 600);
	view.show();
	ASSERT_TRUE(QTest::qWaitFor([&] { return view.Display() != nullptr; },
				    kPatienceMs));
	EXPECT_EQ(created, 1);
	{
		DrawCounter draws(view.Display());
		EXPECT_TRUE(draws.WaitForDraws(3));
	}

	view.hide();
	// Gone before Qt destroyed the surface it drew into.
	EXPECT_EQ(view.Display(), nullptr);
	EXPECT_EQ(destroyCallsWithDisplay, 1);
	QApplication::processEvents();

	view.show();
	ASSERT_TRUE(QTest::qWaitFor([&] { return view.Display() != nullptr; },
				    kPatienceMs));
	EXPECT_EQ(created, 2);
	EXPECT_EQ(createCalls, 2);
	// The engine draws into the new surface frame after frame, and the
	// compositor, which ends a connection that draws into a destroyed
	// surface, keeps Qt's.
	DrawCounter draws(view.Display());
	EXPECT_TRUE(draws.WaitForDraws(10));
	EXPECT_EQ(wl_display_get_error(connection), 0);
	EXPECT_EQ(destroyCallsWithDisplay, 1);
}

TEST(WaylandBinding, PutsTheEngineOnQtsOwnConnection)
{
	const EngineBinding binding = BindEngineAgain();
	EXPECT_EQ(binding.failure, "");
	wl_display *connection = QtWaylandConnection();
	EXPECT_EQ(binding.connections.qtWayland, connection);
	EXPECT_EQ(binding.connections.qtX, nullptr);
	EXPECT_EQ(binding.connections.engineFd, wl_display_get_fd(connection));
	EXPECT_TRUE(binding.forEngine.empty());
}

} // namespace
