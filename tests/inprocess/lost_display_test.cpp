// SPDX-License-Identifier: GPL-2.0-or-later
// Qt's messages with the display connections watched as lumaro watches them:
// each goes on into the engine's log, and only one that tells of a failure Qt
// will not survive (a lost connection, a thread it could not start, a fatal
// message) ends the run; a warning while the connections are sound ends
// nothing.
#include <QCoreApplication>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

#include "engine_log.h"
#include "run_end.h"
#include "lost_display.h"
#include "process_state.h"
#include "qt_message.h"
#include "qt_messages.h"
#include "test_files.h"

namespace {

// A lost display must end the run; this one says first that it was called,
// for the output of the test that fails so.
[[noreturn]] void EndOnUnexpectedLoss(const char *reason)
{
	fprintf(stderr, "the lost-display handler was called: %s\n", reason);
	std::_Exit(1);
}

struct LostDisplayCase {
	const char *description;
	QtMsgType type;
	const char *text;
	const char *failure; // how the failure line begins; null: none
};

// GoogleTest names a failing case by its description.
void PrintTo(const LostDisplayCase &c, std::ostream *out)
{
	*out << c.description;
}

class QtFailureMessages : public ::testing::TestWithParam<LostDisplayCase> {
protected:
	static void SetUpTestSuite()
	{
		const EngineBinding binding = BindEngineAgain();
		ASSERT_EQ(binding.failure, "");
		WatchForLostDisplay(EndOnUnexpectedLoss);
		WatchDisplayConnections(binding.connections);
		// lumaro's start-up goes on into its event loop.
		QCoreApplication::processEvents();
	}
	// The watches keep their handler to the end of the process, one that
	// ends it as lumaro's does.
	static void TearDownTestSuite()
	{
		WatchForLostDisplay(EndOnLostDisplay);
	}
};

TEST_P(QtFailureMessages, EndTheRunOnlyWhenTheyTellOfAFailure)
{
	const LostDisplayCase &c = GetParam();
	const char *failure = FailureToldBy(c.type, QString::fromUtf8(c.text));
	if (!c.failure) {
		EXPECT_EQ(failure, nullptr) << failure;
		return;
	}
	ASSERT_NE(failure, nullptr);
	EXPECT_EQ(std::string(failure).rfind(c.failure, 0), 0u) << failure;
}

INSTANTIATE_TEST_SUITE_P(
	Table, QtFailureMessages,
	::testing::Values(
		LostDisplayCase{"warning", QtWarningMsg, "QWidget: cannot do that",
			    nullptr},
		LostDisplayCase{"critical", QtCriticalMsg, "critical %s", nullptr},
		LostDisplayCase{"info", QtInfoMsg, "info", nullptr},
		LostDisplayCase{"debug", QtDebugMsg, "debug", nullptr},
		LostDisplayCase{"a connection that cannot be made while the server "
			    "answers",
			    QtWarningMsg, "could not connect to display :99",
			    nullptr},
		// What Qt's platforms say right before they end the process.
		LostDisplayCase{"X11 connection broken", QtWarningMsg,
			    "The X11 connection broke (error 1). Did the X11 "
			    "server die?",
			    "the connection to the display server was lost"},
		LostDisplayCase{"Wayland connection broken", QtWarningMsg,
			    "The Wayland connection broke. Did the Wayland "
			    "compositor die?",
			    "the connection to the display server was lost"},
		// Qt waits for good on a thread it could not start.
		LostDisplayCase{"thread not started", QtWarningMsg,
			    "QThread::start: Thread creation error (Resource "
			    "temporarily unavailable)",
			    "Qt could not start a thread it needs"},
		LostDisplayCase{"fatal after start-up", QtFatalMsg,
			    "something Qt cannot go on without",
			    "Qt cannot go on"}),
	[](const ::testing::TestParamInfo<LostDisplayCase> &info) {
		return TestName(info.param.description);
	});

// lumaro's handler passes every message to the utility library's, which
// hands it to the engine's log; one that tells of no failure ends nothing.
TEST(QtMessageHandler, PassesAMessageOnAndGoesOn)
{
	EngineLogCapture log;
	const QtMessageHandler before = qInstallMessageHandler(HandleQtMessage);
	LogQtMessage(QtWarningMsg, "QWidget: cannot do that");
	qInstallMessageHandler(before);
	// Reached: the run goes on.
	EXPECT_EQ(log.Take(), "200 QWidget: cannot do that\n");
}

} // namespace
