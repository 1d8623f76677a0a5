// SPDX-License-Identifier: GPL-2.0-or-later
// The program's one window: a widget whose whole surface is an engine display
// bound to its native window and kept at that window's size in pixels. On
// Wayland, where a hidden window has no surface, the display lives while the
// window is shown: each showing makes (and announces) a new one.
#pragma once

#include <QGraphicsView>
#include <QSize>
#include <obs.hpp>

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

	// For receivers of DisplayCreated that add draw callbacks; null until created.
	obs_display_t *Display() const { return displayHandle; }

	QPaintEngine *paintEngine() const override;

	// Nothing here calls or overrides it: a virtual slot kept so that code
	// built against the view, which may override it, finds the class's
	// virtual table laid out as it expects.
	virtual void ExtensionHook();

signals:
	void DisplayCreated(GraphicsViewDisplay *window);
	void DisplayResized();

protected:
	bool event(QEvent *event) override;
	void paintEvent(QPaintEvent *event) override;
	void resizeEvent(QResizeEvent *event) override;
	bool nativeEvent(const QByteArray &eventType, void *message,
			 long *result) override;

private:
	// The handlers on the native window's signals, which outlive the view.
	QMetaObject::Connection visibilityConnection;
	QMetaObject::Connection screenConnection;

	// Resizes a shown display whose size is not the native window's.
	void FollowNativeSize();
	// Destroys the display where hiding destroys its native surface.
	void ReleaseSurfaceBeforeHiding();

	OBSDisplay displayHandle;
};
