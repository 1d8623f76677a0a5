// SPDX-License-Identifier: GPL-2.0-or-later
// Termination requests close every window hooked up to them, those hooked up
// after the request included, and are logged once by name.
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <csignal>
#include <gtest/gtest.h>
#include <poll.h>

#include "termination.h"
#include "engine_log.h"
#include "platform.h"

namespace {

constexpr int kPatienceMs = 30000; // ends only a test that fails

// Whether a request waits on the termination handle, not yet taken by the
// windows' watch.
bool RequestPending()
{
	pollfd handle = {int(TerminationRequestHandle()), POLLIN, 0};
	return poll(&handle, 1, 0) == 1;
}

TEST(TerminationRequests, CloseEveryWindowAndAreLoggedOnce)
{
	EngineLogCapture engineLog;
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
	EXPECT_FALSE(NoteStopRequest());

	raise(SIGTERM);
	EXPECT_TRUE(QTest::qWaitFor(
		[&] { return !first.isVisible() && !second.isVisible(); },
		kPatienceMs));
	EXPECT_TRUE(NoteStopRequest());
	EXPECT_STREQ(TerminationRequestName(), "SIGTERM");

	// A window hooked up after the request is closed as soon as it can be.
	QWidget late;
	late.show();
	CloseOnTerminationSignals(late);
	EXPECT_TRUE(QTest::qWaitFor([&] { return !late.isVisible(); },
				    kPatienceMs));

	// A second signal changes nothing of what was recorded, also once the
	// watch has taken it.
	raise(SIGINT);
	EXPECT_TRUE(RequestPending());
	EXPECT_TRUE(QTest::qWaitFor([] { return !RequestPending(); },
				    kPatienceMs));
	EXPECT_STREQ(TerminationRequestName(), "SIGTERM");
	EXPECT_EQ(engineLog.TakeTexts(), "lumaro: stopping on SIGTERM\n");
}

} // namespace
