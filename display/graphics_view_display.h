// SPDX-License-Identifier: GPL-2.0-or-later
// The program's one window: a widget whose whole surface is an engine display
// bound to its native window and kept at that window's size in pixels. On
// Wayland, where a hidden window has no surface, the display lives while the
// window is shown: each showing makes (and announces) a new one; so does a
// showing after a close, which ends the display before the window goes.
// While the window is not exposed (minimized, hidden, on another workspace,
// as the platform says) the display is disabled: nobody sees a picture the
// engine would spend its time on.
#pragma once

#include <QGraphicsView>
#include <QSize>
#include <obs.hpp>

// The type of nativeEvent's result: long in Qt 5, qintptr in Qt 6.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
using NativeEventResult = qintptr;
#else
using NativeEventResult = long;
#endif

class GraphicsViewDisplay : public QGraphicsView {
	Q_OBJECT

public:
	explicit GraphicsViewDisplay(QWidget *parent);
	~GraphicsViewDisplay() override;

	// Creates the display once the native window is exposed; no-op after that.
	void EnsureNativeDisplay();
	// Passes the current device-pixel size to the display (empty handle ignored).
	void ResizeNativeDisplay();
	// The view's size in device pixels: its native window's real size, at
	// any scale factor.
	QSize ScaledPixelSize() const;

	// The engine display, for receivers of DisplayCreated that add draw
	// callbacks; null while there is none. DisplayCreated follows every
	// attempt to create it, failed ones too: receivers look here.
	obs_display_t *Display() const { return displayHandle; }

	// Whether another program has destroyed the native window, as the
	// window system says now: what a failed display creation may be owed to.
	bool NativeWindowGone() const;

	QPaintEngine *paintEngine() const override;

signals:
	void DisplayCreated(GraphicsViewDisplay *window);
	void DisplayResized();
	// The native window was destroyed without Qt's asking (by another
	// program); the display is gone with it.
	void NativeWindowDestroyed();

protected:
	bool event(QEvent *event) override;
	bool eventFilter(QObject *watched, QEvent *event) override;
	void paintEvent(QPaintEvent *event) override;
	void resizeEvent(QResizeEvent *event) override;
	void closeEvent(QCloseEvent *event) override;
	bool nativeEvent(const QByteArray &eventType, void *message,
			 NativeEventResult *result) override;

private:
	// The handlers on the native window's signals, which outlive the view.
	QMetaObject::Connection visibilityConnection;
	QMetaObject::Connection screenConnection;

	// Resizes a shown display whose size is not the native window's.
	void FollowNativeSize();
	// Destroys the display where hiding destroys its native surface.
	void ReleaseSurfaceBeforeHiding();
	// Enables the display while the native window is exposed, at its
	// current size, and disables it while it is not.
	void FollowExposure();

	OBSDisplay displayHandle;
	bool destroyedSaid = false; // its destruction by another program said
};
