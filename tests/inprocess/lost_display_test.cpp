// SPDX-License-Identifier: GPL-2.0-or-later
// Qt's messages after start-up, with the display connections watched as
// lumaro watches them: each goes on to the handler lumaro passes them to, and
// none is taken for a lost display while the connections are sound.
#include <QCoreApplication>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

#include "failure.h"
#include "lost_display.h"
#include "process_state.h"
#include "qt_message.h"
#include "test_files.h"

namespace {

struct PassedOn {
	QtMsgType type;
	QString text;
};

std::mutex passedOnMutex;
std::vector<PassedOn> passedOn; // guarded by passedOnMutex

// The handler lumaro passes Qt's messages on to, here one that records them.
// Called on whichever thread logs.
void RecordMessage(QtMsgType type, const QMessageLogContext &,
		   const QString &text)
{
	std::lock_guard<std::mutex> lock(passedOnMutex);
	passedOn.push_back({type, text});
}

// A lost display must end the run; this one says first that it was called,
// for the output of the test that fails so.
[[noreturn]] void EndOnUnexpectedLoss(const char *reason)
{
	fprintf(stderr, "the lost-display handler was called: %s\n", reason);
	std::_Exit(1);
}

struct MessageCase {
	const char *description;
	QtMsgType type;
	const char *text;
};

// GoogleTest names a failing case by its description.
void PrintTo(const MessageCase &c, std::ostream *out)
{
	*out << c.description;
}

class WatchedConnections : public ::testing::TestWithParam<MessageCase> {
protected:
	static void SetUpTestSuite()
	{
		// Qt names the handler in place only to one that replaces it.
		previousHandler = qInstallMessageHandler(nullptr);
		qInstallMessageHandler(previousHandler);
		const EngineBinding binding = BindEngineAgain();
		ASSERT_EQ(binding.failure, "");
		WatchDisplayConnections(binding.connections,
					EndOnUnexpectedLoss, RecordMessage);
		// lumaro's start-up goes on into its event loop.
		QCoreApplication::processEvents();
	}
	// The hang-up watch keeps its handler to the end of the process, one
	// that ends it as lumaro's does.
	static void TearDownTestSuite()
	{
		qInstallMessageHandler(previousHandler);
		EndOnXInputOutputError(EndOnLostDisplay);
	}

	static QtMessageHandler previousHandler;
};

QtMessageHandler WatchedConnections::previousHandler = nullptr;

TEST_P(WatchedConnections, PassAQtMessageOnAndGoOn)
{
	const MessageCase &c = GetParam();
	{
		std::lock_guard<std::mutex> lock(passedOnMutex);
		passedOn.clear();
	}
	LogQtMessage(c.type, c.text);

	// Reached: the run goes on.
	std::lock_guard<std::mutex> lock(passedOnMutex);
	int seen = 0;
	for (const PassedOn &message : passedOn)
		if (message.text == c.text) {
			++seen;
			EXPECT_EQ(message.type, c.type);
		}
	EXPECT_EQ(seen, 1);
}

INSTANTIATE_TEST_SUITE_P(
	Table, WatchedConnections,
	::testing::Values(
		MessageCase{"warning", QtWarningMsg, "QWidget: cannot do that"},
		// What Qt's X11 platform says before it ends a run whose
		// connection broke; said while the connection is sound.
		MessageCase{"warning worded like a broken connection",
			    QtWarningMsg,
			    "The X11 connection broke (error 1). Did the X11 "
			    "server die?"},
		MessageCase{"critical", QtCriticalMsg, "critical %s"},
		MessageCase{"info", QtInfoMsg, "info"},
		MessageCase{"debug", QtDebugMsg, "debug"}),
	[](const ::testing::TestParamInfo<MessageCase> &info) {
		return TestName(info.param.description);
	});

} // namespace
