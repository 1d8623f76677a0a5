// SPDX-License-Identifier: GPL-2.0-or-later
// Termination requests close every window hooked up to them, those hooked up
// after the request included, and are logged once by name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <util/base.h>

#include "close_on_signal.h"
#include "platform.h"

namespace {

std::string engineLog;
void CaptureLog(int, const char *format, va_list args, void *)
{
	char text[1024];
	vsnprintf(text, sizeof(text), format, args);
	engineLog += std::string(text) + "\n";
}

TEST(TerminationRequests, CloseEveryWindowAndAreLoggedOnce)
{
	QWidget first, second;
	for (QWidget *window : {&first, &second}) {
		window->resize(200, 100);
		window->show();
		CloseOnTerminationSignals(*window);
	}
	// One that is gone before the request must not be touched.
	QPointer<QWidget> gone = new QWidget;
	CloseOnTerminationSignals(*gone);
	delete gone;
	EXPECT_FALSE(StopRequested());

	raise(SIGTERM);
	EXPECT_TRUE(QTest::qWaitFor([&] {
		return !first.isVisible() && !second.isVisible();
	}));
	EXPECT_TRUE(StopRequested());
	EXPECT_STREQ(TerminationRequestName(), "SIGTERM");

	// A window hooked up after the request is closed as soon as it can be.
	QWidget late;
	late.show();
	CloseOnTerminationSignals(late);
	EXPECT_TRUE(QTest::qWaitFor([&] { return !late.isVisible(); }));

	// A second signal changes nothing of what was recorded.
	raise(SIGINT);
	QTest::qWait(50);
	EXPECT_STREQ(TerminationRequestName(), "SIGTERM");
	EXPECT_EQ(engineLog, "lumaro: stopping on SIGTERM\n");
}

} // namespace

int main(int argc, char **argv)
{
	WatchTerminationRequests();
	base_set_log_handler(CaptureLog, nullptr);
	QApplication application(argc, argv);
	::testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
