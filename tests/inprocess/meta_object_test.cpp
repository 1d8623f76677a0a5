// SPDX-License-Identifier: GPL-2.0-or-later
// The view's Qt meta-object, as code that embeds the view sees it.
#include <QMetaMethod>
#include <QMetaType>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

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

TEST(MetaObject, TheSignalsAreThereByTheirSignatures)
{
	// What code that embeds the view connects to by name.
	const QMetaObject &meta = GraphicsViewDisplay::staticMetaObject;
	const int created =
		meta.indexOfSignal("DisplayCreated(GraphicsViewDisplay*)");
	const int resized = meta.indexOfSignal("DisplayResized()");
	ASSERT_GE(created, meta.methodOffset());
	ASSERT_GE(resized, meta.methodOffset());

	const QMetaMethod createdMethod = meta.method(created);
	EXPECT_EQ(createdMethod.methodType(), QMetaMethod::Signal);
	EXPECT_EQ(createdMethod.access(), QMetaMethod::Public);
	ASSERT_EQ(createdMethod.parameterCount(), 1);
	EXPECT_EQ(createdMethod.parameterNames().value(0), "window");
	EXPECT_EQ(meta.method(resized).methodType(), QMetaMethod::Signal);
	EXPECT_EQ(meta.method(resized).parameterCount(), 0);
	EXPECT_EQ(meta.method(resized).returnType(), int(QMetaType::Void));
}

// Whether the view's pointer type is registered only once a signal's
// argument needs it; what is wrong, empty when nothing is.
std::string FirstDemandProblem()
{
	if (TypeIdByName("GraphicsViewDisplay*") != int(QMetaType::UnknownType))
		return "registered before any demand";
	GraphicsViewDisplay view(nullptr);
	const int created = GraphicsViewDisplay::staticMetaObject.indexOfSignal(
		"DisplayCreated(GraphicsViewDisplay*)");
	const int id = ArgumentTypeId(view, created, 0);
	if (id <= 0)
		return "not registered on demand";
	if (TypeIdByName("GraphicsViewDisplay*") != id)
		return "registered under another id than its name's";
	if (!(QMetaType(id).flags() & QMetaType::PointerToQObject) ||
	    QMetaType(id).metaObject() != &GraphicsViewDisplay::staticMetaObject)
		return "not a pointer to the view's class";
	if (ArgumentTypeId(view, created, 0) != id)
		return "a second demand gives another id";
	if (ArgumentTypeId(view, created, 1) != -1)
		return "a second argument that does not exist has a type";
	return std::string();
}

TEST(MetaObject, PointerTypeIsRegisteredOnFirstDemandOnly)
{
	// In a process of its own, started anew, so that no test before it
	// has made the demand.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(
		{
			const std::string problem = FirstDemandProblem();
			fprintf(stderr, "the pointer type was %s\n",
				problem.c_str());
			std::_Exit(problem.empty() ? 0 : 1);
		},
		// What went wrong shows with the exit code's mismatch.
		::testing::ExitedWithCode(0), "");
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
