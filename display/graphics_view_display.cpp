// SPDX-License-Identifier: GPL-2.0-or-later
#include "graphics_view_display.h"

#include <QGuiApplication>
#include <QCloseEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QWindow>
#include <obs.h>
#include <qpa/qplatformwindow.h>

#include "native_window.h"

namespace {

QSize DisplaySize(obs_display_t *display)
{
	uint32_t width = 0, height = 0;
	obs_display_size(display, &width, &height);
	return QSize(int(width), int(height));
}

} // namespace

GraphicsViewDisplay::GraphicsViewDisplay(QWidget *parent)
	: QGraphicsView(parent)
{
	setAttribute(Qt::WA_PaintOnScreen);
	setAttribute(Qt::WA_StaticContents);
	setAttribute(Qt::WA_NoSystemBackground);
	setAttribute(Qt::WA_OpaquePaintEvent);
	setAttribute(Qt::WA_DontCreateNativeAncestors);
	setAttribute(Qt::WA_NativeWindow);

	QWindow *window = windowHandle();
	// Its exposure events, which a widget does not get.
	window->installEventFilter(this);

	// Called on the GUI thread, inside the window's visibleChanged emission:
	// on hiding, before the platform hides the native window.
	visibilityConnection = connect(
		window, &QWindow::visibleChanged, window,
		[this](bool visible) {
			if (!visible) {
				ReleaseSurfaceBeforeHiding();
				return;
			}
			if (!displayHandle)
				EnsureNativeDisplay();
			else
				ResizeNativeDisplay();
		},
		Qt::DirectConnection);

	// Called on the GUI thread, inside the window's screenChanged emission.
	screenConnection = connect(
		window, &QWindow::screenChanged, window,
		[this](QScreen *) {
			EnsureNativeDisplay();
			ResizeNativeDisplay();
		},
		Qt::DirectConnection);
}

GraphicsViewDisplay::~GraphicsViewDisplay()
{
	// The base destructor hides the window: the handlers must not run on a
	// view whose own part is gone.
	disconnect(visibilityConnection);
	disconnect(screenConnection);
	if (QWindow *window = windowHandle())
		window->removeEventFilter(this);
}

void GraphicsViewDisplay::EnsureNativeDisplay()
{
	// A destroyed window gets no display again: the GL driver crashes
	// making a surface on a window that is gone.
	if (displayHandle || destroyedSaid)
		return;
	QWindow *window = windowHandle();
	if (!window || !window->isExposed())
		return;
	const QSize size = ScaledPixelSize();

	gs_init_data info = {};
	if (!DescribeNativeWindow(window, winId(), info.window)) {
		emit DisplayCreated(this);
		return;
	}
	info.cx = static_cast<uint32_t>(size.width());
	info.cy = static_cast<uint32_t>(size.height());
	info.num_backbuffers = 0;
	info.format = GS_RGBA;
	info.zsformat = GS_ZS_NONE;
	info.adapter = 0;

	// Another program may destroy the window at any moment, this one too:
	// a window already gone gets no display. (Its DestroyNotify comes after,
	// and is said then.)
	displayHandle = CreateDisplayOnHeldWindow(winId(), info, 0x000000);
	emit DisplayCreated(this);
}

void GraphicsViewDisplay::ResizeNativeDisplay()
{
	const QSize size = ScaledPixelSize();
	obs_display_resize(displayHandle, static_cast<uint32_t>(size.width()),
			   static_cast<uint32_t>(size.height()));
}

void GraphicsViewDisplay::ReleaseSurfaceBeforeHiding()
{
	// Showing makes a display anew on the new surface (and announces it).
	if (HidingDestroysNativeSurface())
		displayHandle = nullptr;
}

void GraphicsViewDisplay::FollowExposure()
{
	const QWindow *window = windowHandle();
	const bool exposed = window && window->isExposed();
	if (!displayHandle) {
		EnsureNativeDisplay();
		return;
	}
	if (obs_display_enabled(displayHandle) == exposed)
		return;
	// A resize while it was not exposed is taken before the first frame.
	if (exposed)
		FollowNativeSize();
	obs_display_set_enabled(displayHandle, exposed);
}

void GraphicsViewDisplay::FollowNativeSize()
{
	if (!displayHandle || !isVisible())
		return;
	if (DisplaySize(displayHandle) != ScaledPixelSize())
		ResizeNativeDisplay();
}

QSize GraphicsViewDisplay::ScaledPixelSize() const
{
	const QSize scaled = size() * devicePixelRatioF();
	const QWindow *window = windowHandle();
	const QPlatformWindow *native = window ? window->handle() : nullptr;
	if (!native)
		return scaled;
	// The native window's own size: at a fractional scale factor the
	// widget's size times the factor is rounded and can be a pixel off the
	// window's (a window manager sets any size). Unless the widget has a
	// size the native window has not been given yet (a resize while
	// hidden): Qt maps native sizes to widget sizes by rounding.
	const qreal platformRatio = native->devicePixelRatio();
	const qreal factor = devicePixelRatioF() / platformRatio;
	const QSize nativeSize = native->geometry().size();
	if ((QSizeF(nativeSize) / factor).toSize() != size())
		return scaled;
	return nativeSize * platformRatio;
}

bool GraphicsViewDisplay::NativeWindowGone() const
{
	return NativeWindowIsGone(winId());
}

QPaintEngine *GraphicsViewDisplay::paintEngine() const
{
	return nullptr;
}

bool GraphicsViewDisplay::event(QEvent *event)
{
	// The scroll-area base would send the view's own paint events to the
	// frame painter, which has no engine here, and never to paintEvent: the
	// exposure that should create the display would go unseen.
	if (event->type() == QEvent::Paint) {
		paintEvent(static_cast<QPaintEvent *>(event));
		return true;
	}
	return QGraphicsView::event(event);
}

bool GraphicsViewDisplay::eventFilter(QObject *watched, QEvent *event)
{
	// Called on the GUI thread once the window's exposure has changed (Qt
	// sets what isExposed says before it sends the event).
	if (event->type() == QEvent::Expose && watched == windowHandle())
		FollowExposure();
	return QGraphicsView::eventFilter(watched, event);
}

void GraphicsViewDisplay::paintEvent(QPaintEvent *)
{
	EnsureNativeDisplay();
	// An exposure after a resize of the native window alone.
	FollowNativeSize();
}

bool GraphicsViewDisplay::nativeEvent(const QByteArray &eventType,
				      void *message, NativeEventResult *result)
{
	// Called on the GUI thread for each native event of the view's window,
	// before Qt handles it. A window manager's resize by less than one
	// scaled pixel changes the native size and not the widget's: no resize
	// event comes, so the display follows the native size once Qt has
	// taken it in.
	// Destroyed by another program, at any moment from its creation on:
	// the engine must stop drawing into it at once, and the window is of
	// no more use. (Qt destroys its own windows only as the view goes,
	// after which no event reaches it.)
	// Said once: the X server may tell it more than once. The id as it
	// stands: on Windows events come while the window is being made, and
	// winId() would then make it a second time inside its own creation.
	if (!destroyedSaid &&
	    IsNativeDestruction(eventType, message, internalWinId())) {
		destroyedSaid = true;
		displayHandle = nullptr;
		emit NativeWindowDestroyed();
	}
	if (IsNativeResize(eventType, message))
		QMetaObject::invokeMethod(
			this, [this] { FollowNativeSize(); }, Qt::QueuedConnection);
	return QGraphicsView::nativeEvent(eventType, message, result);
}

void GraphicsViewDisplay::closeEvent(QCloseEvent *event)
{
	QGraphicsView::closeEvent(event);
	// The engine stops drawing before the window goes: a window manager
	// takes its frame away as the window is hidden, and the engine's next
	// frame would look for it. Showing again makes a new display.
	if (event->isAccepted())
		displayHandle = nullptr;
}

void GraphicsViewDisplay::resizeEvent(QResizeEvent *event)
{
	QWidget::resizeEvent(event);
	EnsureNativeDisplay();
	if (isVisible() && displayHandle)
		ResizeNativeDisplay();
	emit DisplayResized();
}
