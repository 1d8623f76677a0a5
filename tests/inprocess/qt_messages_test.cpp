// SPDX-License-Identifier: GPL-2.0-or-later
// Qt's messages through the utility library's handler into a real run log:
// each type at its level, and the text exactly as Qt gave it, "%" included.
#include <gtest/gtest.h>

#include <QtGlobal>
#include <QDebug>
#include <regex>
#include <util/base.h>

// Qt's headers before Xlib's, whose macros clash with them.
#include "xelt-util.h"

#include "log_handler.h"
#include "lumaro_process.h"
#include "run_log.h"
#include "stderr_capture.h"

namespace {

struct MessageCase {
	const char *description;
	QtMsgType type;
	const char *text;
	const char *fileLine; // after the time; null: not in the file
};

class QtMessages : public ::testing::TestWithParam<MessageCase> {
protected:
	void SetUp() override
	{
		folder = MakeTempDir();
		std::string error;
		ASSERT_EQ(runLog.Create(folder + "/run.txt", &error),
			  NewFileResult::Created);
		AttachRunLog(runLog);
		base_set_log_handler(WriteLogMessage, &runLog);
		previous = qInstallMessageHandler(customMessageHandler);
	}
	void TearDown() override
	{
		qInstallMessageHandler(previous);
		DetachRunLog(runLog);
		RemoveTree(folder);
	}

	std::string folder;
	RunLogStream runLog;
	QtMessageHandler previous = nullptr;
};

TEST_P(QtMessages, ReachTheRunLogAtTheirLevelWordForWord)
{
	const MessageCase &c = GetParam();
	StderrCapture debugger;
	QMessageLogger logger;
	switch (c.type) {
	case QtDebugMsg:
		logger.debug().noquote() << c.text;
		break;
	case QtInfoMsg:
		logger.info().noquote() << c.text;
		break;
	case QtWarningMsg:
		logger.warning().noquote() << c.text;
		break;
	default:
		logger.critical().noquote() << c.text;
		break;
	}
	// Every message reaches the debugger output, whatever its level.
	EXPECT_EQ(debugger.Finish(), std::string(c.text) + "\n");

	const std::string file = ReadWholeFile(folder + "/run.txt");
	if (!c.fileLine) {
		EXPECT_EQ(file, "");
		return;
	}
	std::smatch match;
	ASSERT_TRUE(std::regex_match(
		file, match,
		std::regex(R"(^(\w+: )\d\d:\d\d:\d\d\.\d{3}: (.*)\n$)")))
		<< file;
	EXPECT_EQ(match.str(1) + match.str(2), c.fileLine);
}

INSTANTIATE_TEST_SUITE_P(
	Table, QtMessages,
	::testing::Values(
		MessageCase{"warning", QtWarningMsg, "QWidget: cannot do that",
			    "warning: QWidget: cannot do that"},
		MessageCase{"percent encoded path", QtWarningMsg,
			    "cannot open file:///tmp/a%20b%s%n%d",
			    "warning: cannot open file:///tmp/a%20b%s%n%d"},
		MessageCase{"critical", QtCriticalMsg, "critical %s",
			    "error: critical %s"},
		MessageCase{"info", QtInfoMsg, "info %%", "info: info %%"},
		MessageCase{"debug", QtDebugMsg, "debug only", nullptr}),
	[](const ::testing::TestParamInfo<MessageCase> &info) {
		return TestName(info.param.description);
	});

} // namespace
