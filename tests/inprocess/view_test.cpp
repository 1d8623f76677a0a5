// SPDX-License-Identifier: GPL-2.0-or-later
// The display view on the real engine and the real X server.
#include <QApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <obs.h>
#include <qpa/qplatformnativeinterface.h>
#include <thread>
#include <xcb/xcb.h>

#include "display_draws.h"
#include "graphics_view_display.h"

// Xlib's macros clash with Qt's and GoogleTest's headers: after them.
#include <X11/Xlib.h>

// Spies on the real engine calls the view makes (linked with --wrap).
static int createCalls = 0;
static int destroyCalls = 0;
static int destroyCallsWithDisplay = 0;
// What happens just before the engine is asked for a display; nothing when
// null.
static void (*beforeCreate)(const gs_init_data *) = nullptr;
// What happens as soon as the view holds the X server; nothing when null.
static void (*onHold)(xcb_connection_t *) = nullptr;
extern "C" {
xcb_void_cookie_t __real_xcb_grab_server(xcb_connection_t *);
xcb_void_cookie_t __wrap_xcb_grab_server(xcb_connection_t *connection)
{
	const xcb_void_cookie_t cookie = __real_xcb_grab_server(connection);
	if (onHold)
		onHold(connection);
	return cookie;
}
obs_display_t *__real_obs_display_create(const gs_init_data *, uint32_t);
void __real_obs_display_destroy(obs_display_t *);
obs_display_t *__wrap_obs_display_create(const gs_init_data *data,
					 uint32_t background)
{
	++createCalls;
	if (beforeCreate)
		beforeCreate(data);
	return __real_obs_display_create(data, background);
}
void __wrap_obs_display_destroy(obs_display_t *display)
{
	++destroyCalls;
	destroyCallsWithDisplay += display != nullptr;
	__real_obs_display_destroy(display);
}
}

namespace {

// The engine applies a new size when it next draws the display, on its
// graphics thread; Qt may pass the size on later still, from a native event.
// Waits for the awaited size.
QSize SettledDisplaySize(obs_display_t *display, QSize awaited)
{
	const bool settled = QTest::qWaitFor(
		[&] { return DisplaySize(display) == awaited; }, kPatienceMs);
	return settled ? awaited : DisplaySize(display);
}

// The display's size once the engine has drawn it with everything asked of
// it so far: for a size that must not change.
QSize SizeAfterFreshDraw(obs_display_t *display)
{
	DrawCounter counter(display);
	QApplication::processEvents();
	EXPECT_TRUE(counter.WaitForFreshDraw());
	return DisplaySize(display);
}

// The device-pixel size an 800 x 600 view must get at this run's scale factor.
QSize ExpectedDisplaySize()
{
	const char *text = std::getenv("LUMARO_EXPECTED_DISPLAY");
	int width = 800, height = 600;
	if (text)
		std::sscanf(text, "%dx%d", &width, &height);
	return QSize(width, height);
}

struct SignalCounts {
	int created = 0;
	int resized = 0;
	GraphicsViewDisplay *createdWindow = nullptr;
};

class ViewTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		createCalls = destroyCalls = destroyCallsWithDisplay = 0;
		beforeCreate = nullptr;
		onHold = nullptr;
		view = new GraphicsViewDisplay(nullptr);
		QObject::connect(view, &GraphicsViewDisplay::DisplayCreated,
				 [this](GraphicsViewDisplay *window) {
					 ++counts.created;
					 counts.createdWindow = window;
				 });
		QObject::connect(view, &GraphicsViewDisplay::DisplayResized,
				 [this]() { ++counts.resized; });
		view->resize(800, 600);
	}
	void TearDown() override { delete view; }

	void ShowExposed()
	{
		view->show();
		ASSERT_TRUE(QTest::qWaitForWindowExposed(view, kPatienceMs));
		QApplication::processEvents();
	}

	GraphicsViewDisplay *view = nullptr;
	SignalCounts counts;
};

TEST_F(ViewTest, NeverExposedViewCreatesNothingAndDestroysOnce)
{
	// The scroll-area base hands the viewport's resize events to the view.
	QResizeEvent event(QSize(640, 480), QSize(800, 600));
	QApplication::sendEvent(view->viewport(), &event);
	view->EnsureNativeDisplay();
	QApplication::processEvents();

	EXPECT_EQ(view->Display(), nullptr);
	EXPECT_EQ(createCalls, 0);
	EXPECT_EQ(counts.created, 0);
	EXPECT_EQ(counts.resized, 1);

	delete view;
	view = nullptr;
	EXPECT_EQ(destroyCalls, 1);
	EXPECT_EQ(destroyCallsWithDisplay, 0);
}

TEST_F(ViewTest, FirstPaintCreatesOneDisplayInDevicePixels)
{
	ShowExposed();
	obs_display_t *display = view->Display();
	ASSERT_NE(display, nullptr);
	EXPECT_EQ(counts.created, 1);
	EXPECT_EQ(counts.createdWindow, view);
	EXPECT_EQ(DisplaySize(display), ExpectedDisplaySize());
	EXPECT_FALSE(view->NativeWindowGone());

	view->repaint();
	view->update();
	QApplication::processEvents();
	EXPECT_EQ(view->Display(), display);
	EXPECT_EQ(createCalls, 1);
	EXPECT_EQ(counts.created, 1);

	// The holder also passes its empty handle on when the new one arrives.
	destroyCalls = destroyCallsWithDisplay = 0;
	delete view;
	view = nullptr;
	EXPECT_EQ(destroyCallsWithDisplay, 1);
	EXPECT_EQ(destroyCalls, 1);
}

TEST_F(ViewTest, HideAndShowKeepTheDisplayAndResizeIt)
{
	ShowExposed();
	obs_display_t *display = view->Display();
	ASSERT_NE(display, nullptr);

	view->hide();
	QApplication::processEvents();
	EXPECT_EQ(view->Display(), display);
	EXPECT_EQ(destroyCallsWithDisplay, 0);

	view->resize(400, 300);
	ShowExposed();
	EXPECT_EQ(view->Display(), display);
	EXPECT_EQ(counts.created, 1);
	EXPECT_EQ(SettledDisplaySize(display, ExpectedDisplaySize() / 2),
		  ExpectedDisplaySize() / 2);
}

TEST_F(ViewTest, ResizeWhileHiddenChangesNothingButIsAnnounced)
{
	ShowExposed();
	obs_display_t *display = view->Display();
	ASSERT_NE(display, nullptr);
	view->hide();
	QApplication::processEvents();
	const int resizedBefore = counts.resized;

	QResizeEvent event(QSize(400, 300), view->size());
	view->resize(400, 300);
	QApplication::sendEvent(view->viewport(), &event);
	QApplication::processEvents();

	// Hidden, it is not drawn; drawn once more, it shows that nothing was
	// asked of it meanwhile.
	ASSERT_TRUE(QTest::qWaitFor(
		[this] { return !view->windowHandle()->isExposed(); }, kPatienceMs));
	EXPECT_FALSE(obs_display_enabled(display));
	obs_display_set_enabled(display, true);
	EXPECT_EQ(SizeAfterFreshDraw(display), ExpectedDisplaySize());
	EXPECT_GT(counts.resized, resizedBefore);
	EXPECT_EQ(counts.created, 1);
}

TEST_F(ViewTest, ScreenChangeResizesTheLiveDisplay)
{
	ShowExposed();
	obs_display_t *display = view->Display();
	ASSERT_NE(display, nullptr);
	view->hide();
	view->resize(400, 300);
	// Hidden, it is not drawn: drawn here all the same, so that what the
	// move asks of it shows.
	ASSERT_TRUE(QTest::qWaitFor(
		[this] { return !view->windowHandle()->isExposed(); }, kPatienceMs));
	obs_display_set_enabled(display, true);
	ASSERT_EQ(SizeAfterFreshDraw(display), ExpectedDisplaySize());

	// One screen here: announce the move the way QWindow does.
	emit view->windowHandle()->screenChanged(QGuiApplication::primaryScreen());
	EXPECT_EQ(view->Display(), display);
	EXPECT_EQ(SettledDisplaySize(display, ExpectedDisplaySize() / 2),
		  ExpectedDisplaySize() / 2);
	EXPECT_EQ(counts.created, 1);
}

TEST_F(ViewTest, DisplayFollowsTheNativeWindowToAnySize)
{
	if (QGuiApplication::platformName() != "xcb")
		GTEST_SKIP() << "resizes the window as an X window manager does";
	ShowExposed();
	obs_display_t *display = view->Display();
	ASSERT_NE(display, nullptr);
	auto *x = static_cast<Display *>(
		QGuiApplication::platformNativeInterface()
			->nativeResourceForIntegration("display"));
	ASSERT_NE(x, nullptr);

	// A window manager sets any size, also ones that a fractional scale
	// factor cannot give the widget, and ones that change the native
	// size only (1001 and 1000 pixels are both 667 widget pixels at 1.5).
	const Window window = static_cast<Window>(view->winId());
	for (const QSize size : {QSize(1001, 751), QSize(1000, 750),
				 QSize(999, 749), QSize(1001, 601)}) {
		XResizeWindow(x, window, unsigned(size.width()),
			      unsigned(size.height()));
		XSync(x, False);
		XWindowAttributes attributes;
		ASSERT_TRUE(XGetWindowAttributes(x, window, &attributes));
		const QSize native(attributes.width, attributes.height);
		ASSERT_EQ(native, size);
		EXPECT_EQ(SettledDisplaySize(display, native), native);
	}
	EXPECT_EQ(view->Display(), display);
	EXPECT_EQ(counts.created, 1);
}

TEST_F(ViewTest, TheDisplayIsDisabledWhileTheWindowIsNotExposed)
{
	if (QGuiApplication::platformName() != "xcb")
		GTEST_SKIP() << "unmaps the window as an X window manager does";
	ShowExposed();
	obs_display_t *display = view->Display();
	ASSERT_NE(display, nullptr);
	EXPECT_TRUE(obs_display_enabled(display));
	// The window manager's side: another connection, as it minimizes
	// (unmaps), resizes the window meanwhile, and restores (maps) it.
	Display *manager = XOpenDisplay(nullptr);
	ASSERT_NE(manager, nullptr);
	const Window window = static_cast<Window>(view->winId());
	QWindow *native = view->windowHandle();

	XUnmapWindow(manager, window);
	XSync(manager, False);
	ASSERT_TRUE(QTest::qWaitFor([&] { return !native->isExposed(); },
				    kPatienceMs));
	EXPECT_FALSE(obs_display_enabled(display));

	XResizeWindow(manager, window, 400, 300);
	XMapWindow(manager, window);
	XSync(manager, False);
	ASSERT_TRUE(QTest::qWaitFor([&] { return native->isExposed(); },
				    kPatienceMs));
	EXPECT_TRUE(obs_display_enabled(display));
	DrawCounter counter(display);
	EXPECT_TRUE(counter.WaitForFreshDraw());
	EXPECT_EQ(SettledDisplaySize(display, QSize(400, 300)), QSize(400, 300));
	// The same display throughout.
	EXPECT_EQ(view->Display(), display);
	EXPECT_EQ(counts.created, 1);
	XCloseDisplay(manager);
}

// The view's window, for the hooks above, which capture nothing.
static xcb_window_t heldWindow = 0;

TEST_F(ViewTest, AWindowDestroyedJustBeforeTheDisplayGetsNone)
{
	if (QGuiApplication::platformName() != "xcb")
		GTEST_SKIP() << "another program destroys an X window";
	// Another program destroys the window at the last moment it can before
	// the engine makes its display on it: as the view takes hold of the
	// server. Inside the hold only the holding connection is served: the
	// destruction goes through it.
	heldWindow = xcb_window_t(view->winId());
	onHold = [](xcb_connection_t *holding) {
		onHold = nullptr; // once
		xcb_destroy_window(holding, heldWindow);
	};
	ShowExposed();
	// The engine is never asked for a display on a window that is gone
	// (its GL driver may crash making one); the attempt is announced, and
	// the view can tell why it made nothing.
	EXPECT_EQ(createCalls, 0);
	EXPECT_GE(counts.created, 1);
	EXPECT_EQ(view->Display(), nullptr);
	EXPECT_TRUE(view->NativeWindowGone());
}

// Another program's connection, and whether its request to destroy the
// view's window has left it.
static Display *otherProgram = nullptr;
static std::atomic<bool> destructionSent{false};

static void DestroyFromTheOtherProgram()
{
	XDestroyWindow(otherProgram, Window(heldWindow));
	XFlush(otherProgram);
	destructionSent = true;
	XSync(otherProgram, False); // answered once the server serves it again
}

TEST_F(ViewTest, AWindowDestroyedDuringTheDisplaysCreationOutlivesIt)
{
	if (QGuiApplication::platformName() != "xcb")
		GTEST_SKIP() << "another program destroys an X window";
	// Another program asks for the window's destruction as the engine is
	// about to make its display on it: the server keeps the request until
	// the display is made, nothing waits on anything else meanwhile, and
	// the destruction then comes as it does to any shown window.
	otherProgram = XOpenDisplay(nullptr);
	ASSERT_NE(otherProgram, nullptr);
	heldWindow = xcb_window_t(view->winId());
	destructionSent = false;
	static std::thread destroyer;
	beforeCreate = [](const gs_init_data *) {
		beforeCreate = nullptr; // once
		destroyer = std::thread(DestroyFromTheOtherProgram);
		for (int waited = 0; !destructionSent && waited < kPatienceMs;
		     waited += 1)
			QTest::qSleep(1);
	};
	bool madeOnCreation = false;
	QObject::connect(view, &GraphicsViewDisplay::DisplayCreated,
			 [&madeOnCreation](GraphicsViewDisplay *window) {
				 madeOnCreation = window->Display() != nullptr;
			 });
	bool destroyed = false;
	QObject::connect(view, &GraphicsViewDisplay::NativeWindowDestroyed,
			 [&destroyed] { destroyed = true; });
	ShowExposed();
	const bool heard =
		QTest::qWaitFor([&] { return destroyed; }, kPatienceMs);
	if (destroyer.joinable())
		destroyer.join();
	XCloseDisplay(otherProgram);
	ASSERT_TRUE(destructionSent)
		<< "the other program's request was not sent within "
		<< kPatienceMs << " ms";
	EXPECT_EQ(createCalls, 1);
	EXPECT_TRUE(madeOnCreation);
	ASSERT_TRUE(heard) << "the view never heard of its window's destruction";
	EXPECT_EQ(view->Display(), nullptr);
	EXPECT_TRUE(view->NativeWindowGone());
}

TEST_F(ViewTest, AWindowDestroyedAfterItsExposureGetsNoDisplay)
{
	if (QGuiApplication::platformName() != "xcb")
		GTEST_SKIP() << "another program destroys an X window";
	// The window is mapped and its exposure sent, but not yet handled,
	// when another program destroys it: the exposure must not make a
	// display on a window that is gone (the GL driver may crash on it).
	bool destroyed = false;
	QObject::connect(view, &GraphicsViewDisplay::NativeWindowDestroyed,
			 [&destroyed] { destroyed = true; });
	view->show();
	auto *qtX = static_cast<xcb_connection_t *>(
		QGuiApplication::platformNativeInterface()
			->nativeResourceForIntegration("connection"));
	ASSERT_NE(qtX, nullptr);
	xcb_flush(qtX);
	Display *other = XOpenDisplay(nullptr);
	ASSERT_NE(other, nullptr);
	const Window window = Window(view->winId());
	XWindowAttributes attributes = {};
	bool viewable = false;
	for (int waited = 0; !viewable && waited < kPatienceMs; waited += 10) {
		viewable = XGetWindowAttributes(other, window, &attributes) &&
			   attributes.map_state == IsViewable;
		if (!viewable)
			QTest::qSleep(10); // Qt's events stay where they are
	}
	ASSERT_TRUE(viewable) << "the window was not mapped within "
			      << kPatienceMs << " ms";
	XDestroyWindow(other, window);
	XSync(other, False);
	XCloseDisplay(other);

	EXPECT_TRUE(QTest::qWaitFor([&] { return destroyed; }, kPatienceMs))
		<< "the view never heard of its window's destruction";
	// Later exposures and resizes make nothing either.
	view->resize(640, 480);
	QApplication::processEvents();
	EXPECT_EQ(createCalls, 0);
	EXPECT_EQ(view->Display(), nullptr);
	EXPECT_TRUE(view->NativeWindowGone());
}

TEST_F(ViewTest, ScreenChangeBeforeExposureCreatesNothing)
{
	emit view->windowHandle()->screenChanged(QGuiApplication::primaryScreen());
	EXPECT_EQ(view->Display(), nullptr);
	EXPECT_EQ(createCalls, 0);
	EXPECT_EQ(counts.created, 0);
}

} // namespace
