// SPDX-License-Identifier: GPL-2.0-or-later
// The view's Qt meta-object, as code that embeds the view sees it.
#include <QMetaMethod>
#include <QMetaType>
#include <gtest/gtest.h>

#include "graphics_view_display.h"

namespace {

// Qt 5 and Qt 6 differ in how a type id is looked up by name and in what
// the meta-call for an argument's type writes (an int, or a QMetaType).
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
int TypeIdByName(const char *name)
{
	return QMetaType::fromName(name).id();
}

int ArgumentTypeId(QObject &object, int method, int argument)
{
	QMetaType result;
	void *arguments[] = {&result, &argument};
	object.qt_metacall(QMetaObject::RegisterMethodArgumentMetaType, method,
			   arguments);
	return result.isValid() ? result.id() : -1;
}
#else
int TypeIdByName(const char *name)
{
	return QMetaType::type(name);
}

int ArgumentTypeId(QObject &object, int method, int argument)
{
	int result = -2;
	void *arguments[] = {&result, &argument};
	object.qt_metacall(QMetaObject::RegisterMethodArgumentMetaType, method,
			   arguments);
	return result;
}
#endif

TEST(MetaObject, CastsByExactClassNameAndDefersToTheBase)
{
	GraphicsViewDisplay view(nullptr);
	EXPECT_EQ(view.qt_metacast("GraphicsViewDisplay"), &view);
	EXPECT_EQ(view.qt_metacast(nullptr), nullptr);
	EXPECT_EQ(view.qt_metacast("graphicsviewdisplay"), nullptr);
	EXPECT_EQ(view.qt_metacast("QGraphicsView"),
		  static_cast<QGraphicsView *>(&view));
	EXPECT_EQ(view.qt_metacast("QWidget"), static_cast<QWidget *>(&view));
	EXPECT_EQ(view.qt_metacast("QObject"), static_cast<QObject *>(&view));
	EXPECT_STREQ(view.metaObject()->className(), "GraphicsViewDisplay");
	EXPECT_EQ(view.metaObject()->superClass(),
		  &QGraphicsView::staticMetaObject);
}

TEST(MetaObject, TwoSignalsAfterTheBaseMethods)
{
	const QMetaObject &meta = GraphicsViewDisplay::staticMetaObject;
	const int offset = meta.methodOffset();
	EXPECT_EQ(offset, QGraphicsView::staticMetaObject.methodCount());
	EXPECT_EQ(meta.methodCount() - offset, 2);

	const int created =
		meta.indexOfSignal("DisplayCreated(GraphicsViewDisplay*)");
	const int resized = meta.indexOfSignal("DisplayResized()");
	EXPECT_EQ(created, offset + 0);
	EXPECT_EQ(resized, offset + 1);

	const QMetaMethod createdMethod = meta.method(created);
	EXPECT_EQ(createdMethod.methodType(), QMetaMethod::Signal);
	EXPECT_EQ(createdMethod.access(), QMetaMethod::Public);
	ASSERT_EQ(createdMethod.parameterCount(), 1);
	EXPECT_EQ(createdMethod.parameterNames().value(0), "window");
	EXPECT_EQ(createdMethod.parameterTypes().value(0),
		  "GraphicsViewDisplay*");
	EXPECT_EQ(meta.method(resized).parameterCount(), 0);
	EXPECT_EQ(meta.method(resized).returnType(), int(QMetaType::Void));
}

TEST(MetaObject, PointerTypeIsRegisteredOnFirstDemandOnly)
{
	EXPECT_EQ(TypeIdByName("GraphicsViewDisplay*"),
		  int(QMetaType::UnknownType));

	GraphicsViewDisplay view(nullptr);
	const int created = GraphicsViewDisplay::staticMetaObject.indexOfSignal(
		"DisplayCreated(GraphicsViewDisplay*)");

	const int id = ArgumentTypeId(view, created, 0);
	EXPECT_GT(id, 0);
	EXPECT_EQ(TypeIdByName("GraphicsViewDisplay*"), id);
	EXPECT_TRUE(QMetaType(id).flags() & QMetaType::PointerToQObject);
	EXPECT_EQ(QMetaType(id).metaObject(),
		  &GraphicsViewDisplay::staticMetaObject);
	EXPECT_EQ(ArgumentTypeId(view, created, 0), id);
	EXPECT_EQ(ArgumentTypeId(view, created, 1), -1);
}

TEST(MetaObject, InvokingTheSignalsByIndexEmitsThem)
{
	GraphicsViewDisplay view(nullptr);
	GraphicsViewDisplay *received = nullptr;
	int resized = 0;
	QObject::connect(&view, &GraphicsViewDisplay::DisplayCreated,
			 [&](GraphicsViewDisplay *window) { received = window; });
	QObject::connect(&view, &GraphicsViewDisplay::DisplayResized,
			 [&]() { ++resized; });

	EXPECT_TRUE(QMetaObject::invokeMethod(
		&view, "DisplayCreated", Qt::DirectConnection,
		Q_ARG(GraphicsViewDisplay *, &view)));
	EXPECT_TRUE(QMetaObject::invokeMethod(&view, "DisplayResized",
					      Qt::DirectConnection));
	EXPECT_EQ(received, &view);
	EXPECT_EQ(resized, 1);
}

} // namespace
