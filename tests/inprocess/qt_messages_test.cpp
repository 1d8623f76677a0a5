// SPDX-License-Identifier: GPL-2.0-or-later
// Qt's messages through the utility library's handler and the engine's log
// into a real run log file: each type at its level, and the text exactly as
// Qt gave it, "%" included.
#include <QtGlobal>
#include <gtest/gtest.h>
#include <regex>
#include <util/base.h>

#include "log_handler.h"
#include "qt_message.h"
#include "run_log_file.h"
#include "standard_error.h"
#include "test_files.h"
#include "xelt-util.h"

namespace {

struct MessageCase {
	const char *description;
	QtMsgType type;
	const char *text;
	const char *fileLine; // after the time; null: not in the file
};

// GoogleTest names a failing case by its description.
void PrintTo(const MessageCase &c, std::ostream *out)
{
	*out << c.description;
}

class QtMessages : public ::testing::TestWithParam<MessageCase> {
protected:
	void SetUp() override
	{
		folder = MakeTempDir();
		std::string error;
		ASSERT_EQ(runLog.Create(folder + "/run.txt", &error),
			  NewFileResult::Created)
			<< error;
		base_get_log_handler(&previousLogHandler, &previousLogParam);
		base_set_log_handler(WriteLogMessage, &target);
		previousQtHandler =
			qInstallMessageHandler(customMessageHandler);
	}
	void TearDown() override
	{
		qInstallMessageHandler(previousQtHandler);
		base_set_log_handler(previousLogHandler, previousLogParam);
		runLog.Close();
		RemoveTree(folder);
	}

	std::string folder;
	RunLogFile runLog;
	LogTarget target{&runLog, nullptr};
	log_handler_t previousLogHandler = nullptr;
	void *previousLogParam = nullptr;
	QtMessageHandler previousQtHandler = nullptr;
};

TEST_P(QtMessages, ReachTheRunLogAtTheirLevelWordForWord)
{
	const MessageCase &c = GetParam();
	ScopedStandardError debugger;
	LogQtMessage(c.type, c.text);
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
