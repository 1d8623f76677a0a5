// SPDX-License-Identifier: GPL-2.0-or-later
// A stopped display server (SIGSTOP), one that no longer answers, and then a
// termination request: the run ends in order with exit code 0 within the
// stop deadline, instead of waiting for the server for good, and its log
// says why.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

// Qt's headers before Xlib's, whose macros clash with them.
#include "weston_session.h"
#include "display_server_sockets.h"
#include "log_text.h"
#include "lumaro_home.h"
#include "private_x_server.h"
#include "run_checks.h"

namespace {

enum class StoppedServer { Xvfb, Weston };

class StoppedDisplayServer
	: public ::testing::TestWithParam<StoppedServer> {
protected:
	LumaroHome home;
};

// Lets a stopped server go on, whatever the test's outcome.
struct Continued {
	pid_t pid;
	~Continued() { kill(pid, SIGCONT); }
};

TEST_P(StoppedDisplayServer, ATerminationRequestEndsTheRunWithZero)
{
	PrivateXServer xvfb;
	WestonSession weston;
	EnvChanges env = {{"WAYLAND_DISPLAY", nullptr},
			  {"XDG_SESSION_TYPE", nullptr},
			  {"QT_QPA_PLATFORM", nullptr}};
	const bool onX = GetParam() == StoppedServer::Xvfb;
	if (onX) {
		ASSERT_TRUE(xvfb.Start());
		env["DISPLAY"] = xvfb.Name().c_str();
	} else {
		std::string problem;
		ASSERT_TRUE(weston.Start(false, &problem)) << problem;
		for (const auto &[name, value] : weston.ClientEnvironment())
			env[name] = value;
	}
	const pid_t server = ServerOf(onX ? XSocketOf(xvfb.Name())
					  : WaylandSocketOf(env));
	ASSERT_GT(server, 0);
	LumaroRun run = home.Start(home.Spec(env));
	if (onX) {
		// The test's own connection goes before the server stops: it
		// would wait for the server as it closes.
		Display *x = ConnectToXServer(xvfb.Name().c_str());
		ASSERT_NE(x, nullptr);
		const Window window = WaitForTopLevelWindow(x, run.pid, 60);
		XCloseDisplay(x);
		ASSERT_NE(window, 0u) << ReadWholeFile(run.outputPath);
	} else {
		ASSERT_EQ(weston.WaitForWindowSize(run.pid, QSize(800, 600), 60)
				  .size(),
			  QSize(800, 600))
			<< ReadWholeFile(run.outputPath);
	}

	kill(server, SIGSTOP);
	const Continued continued{server};
	kill(run.pid, SIGTERM);
	// Five seconds and a moment; far more allowed on a busy machine.
	const RunOutcome outcome = home.Finish(run);
	EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
	EXPECT_EQ(outcome.signal, 0);
	ExpectCompleteLog(outcome, 0);
	const std::vector<std::string> own = OwnLines(outcome.log);
	const auto stopping = std::count(own.begin(), own.end(),
					 "lumaro: stopping on SIGTERM");
	// An X server that does not answer holds up Qt's closing of the
	// window, and may hold the main thread before it even sees the
	// request: the deadline ends the run and names the signal.
	if (!onX) {
		EXPECT_EQ(stopping, 1) << outcome.log;
	}
	EXPECT_LE(stopping, 1) << outcome.log;
	if (onX) {
		EXPECT_EQ(FailureLines(outcome.log),
			  std::vector<std::string>{
				  StopTookTooLong("SIGTERM") +
				  "the display server does not "
				  "answer: ending at once"});
	}
}

INSTANTIATE_TEST_SUITE_P(
	, StoppedDisplayServer,
	::testing::Values(StoppedServer::Xvfb, StoppedServer::Weston),
	[](const ::testing::TestParamInfo<StoppedServer> &info) {
		const bool x = info.param == StoppedServer::Xvfb;
		return std::string(x ? "Xvfb" : "weston");
	});

} // namespace
