// SPDX-License-Identifier: GPL-2.0-or-later
#include "graphics_view_display.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QWindow>
#include <obs.h>
#include <qpa/qplatformwindow.h>
#ifdef __linux__
#include <obs-nix-platform.h>
#include <qpa/qplatformnativeinterface.h>
#endif

namespace {

#ifdef __linux__
// X11's ConfigureNotify: the window's size or place changed.
constexpr uint8_t kXConfigureNotify = 22;

bool IsXConfigureNotify(const QByteArray &eventType, const void *message)
{
	// The low seven bits of an xcb event's first byte give its kind.
	return eventType == "xcb_generic_event_t" &&
	       (*static_cast<const uint8_t *>(message) & 0x7f) ==
		       kXConfigureNotify;
}

// The engine's Linux window system is the one Qt's window lives on; a display
// made across the two could only crash.
bool EngineOnQtWindowSystem()
{
	const QString platform = QGuiApplication::platformName();
	switch (obs_get_nix_platform()) {
	case OBS_NIX_PLATFORM_X11_EGL:
		return platform == "xcb";
	case OBS_NIX_PLATFORM_WAYLAND:
		return platform.startsWith("wayland");
	default:
		return false;
	}
}

// What the engine's window system takes beside the window id: its X
// connection on X11, the window's own wl_surface on Wayland.
void *WindowSystemHandle(QWindow *window)
{
	if (obs_get_nix_platform() != OBS_NIX_PLATFORM_WAYLAND)
		return obs_get_nix_platform_display();
	QPlatformNativeInterface *native =
		QGuiApplication::platformNativeInterface();
	return native ? native->nativeResourceForWindow("surface", window)
		      : nullptr;
}
#endif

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
}

void GraphicsViewDisplay::EnsureNativeDisplay()
{
	if (displayHandle)
		return;
	QWindow *window = windowHandle();
	if (!window || !window->isExposed())
		return;

	const QSize size = ScaledPixelSize();

	gs_init_data info = {};
#ifdef _WIN32
	info.window.hwnd = reinterpret_cast<void *>(winId());
#elif defined(__linux__)
	info.window.id = static_cast<uint32_t>(winId());
	info.window.display = WindowSystemHandle(window);
	if (!EngineOnQtWindowSystem() || !info.window.display) {
		emit DisplayCreated(this);
		return;
	}
#endif
	info.cx = static_cast<uint32_t>(size.width());
	info.cy = static_cast<uint32_t>(size.height());
	info.num_backbuffers = 0;
	info.format = GS_RGBA;
	info.zsformat = GS_ZS_NONE;
	info.adapter = 0;

	displayHandle = obs_display_create(&info, 0x000000);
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
#ifdef __linux__
	// Qt's Wayland platform destroys a window's wl_surface when it hides
	// it and makes a new one when it shows it again; the engine would go
	// on drawing into the destroyed one, which the compositor answers by
	// ending the connection. The display goes first; showing makes one
	// anew on the new surface (and announces it).
	if (obs_get_nix_platform() == OBS_NIX_PLATFORM_WAYLAND)
		displayHandle = nullptr;
#endif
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

QPaintEngine *GraphicsViewDisplay::paintEngine() const
{
	return nullptr;
}

void GraphicsViewDisplay::ExtensionHook() {}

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
#ifdef __linux__
	if (IsXConfigureNotify(eventType, message))
		QMetaObject::invokeMethod(
			this, [this] { FollowNativeSize(); }, Qt::QueuedConnection);
#endif
	return QGraphicsView::nativeEvent(eventType, message, result);
}

void GraphicsViewDisplay::resizeEvent(QResizeEvent *event)
{
	QWidget::resizeEvent(event);
	EnsureNativeDisplay();
	if (isVisible() && displayHandle)
		ResizeNativeDisplay();
	emit DisplayResized();
}
