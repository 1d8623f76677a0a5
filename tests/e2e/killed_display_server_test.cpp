// SPDX-License-Identifier: GPL-2.0-or-later
// The real lumaro whose X server or Wayland compositor is killed or
// terminated under it, once its window is drawn: a user's session that
// crashes or ends. The run ends with exit code 1 and exactly one clear line
// on the lost connection, on standard error and in the run log; never a
// signal or a core. Each case starts a display server of its own to end.
#include <gtest/gtest.h>

#include <csignal>

// Qt's headers before Xlib's, whose macros clash with them.
#include "weston_session.h"
#include "display_run.h"
#include "private_x_server.h"

namespace {

// A display server that goes away under a running lumaro.
enum class Server { Xvfb, Weston, WestonUnderXcb };
struct KilledCase {
	const char *description;
	Server server;
	int signal;
};

void PrintTo(const KilledCase &c, std::ostream *out)
{
	*out << c.description;
}

class KilledDisplayServer : public DisplayRun,
			    public ::testing::WithParamInterface<KilledCase> {
};

// The run's window on the X server `name` is shown and drawn by the engine.
// The test's own connection is closed again before the server goes.
void ExpectDrawnOnX(const std::string &name, const LumaroRun &run)
{
	Display *x = ConnectToXServer(name.c_str());
	ASSERT_NE(x, nullptr);
	const Window window = WaitForTopLevelWindow(x, run.pid, 60);
	EXPECT_NE(window, 0u) << ReadWholeFile(run.outputPath);
	EXPECT_TRUE(WaitForWindowColour(x, window, 0x000000, 30));
	XCloseDisplay(x);
}

TEST_P(KilledDisplayServer, EndsWithOneLineAndExitCodeOne)
{
	const KilledCase &c = GetParam();
	PrivateXServer xvfb;
	WestonSession weston;
	LumaroRun run;
	if (c.server == Server::Xvfb) {
		ASSERT_TRUE(xvfb.Start());
		env["DISPLAY"] = xvfb.Name().c_str();
		run = Start();
		ExpectDrawnOnX(xvfb.Name(), run);
		xvfb.Kill(c.signal);
	} else {
		std::string problem;
		const bool underXcb = c.server == Server::WestonUnderXcb;
		ASSERT_TRUE(weston.Start(underXcb, &problem)) << problem;
		for (const auto &[name, value] : weston.ClientEnvironment())
			env[name] = value;
		env["QT_QPA_PLATFORM"] = underXcb ? "xcb" : nullptr;
		run = Start();
		// Drawn: the engine is running on the server when it goes.
		if (!underXcb) {
			const QRect area = weston.WaitForWindowSize(
				run.pid, QSize(800, 600), 60);
			std::string seen;
			EXPECT_TRUE(weston.WaitForAreaColour(area, 0x000000, 30,
							     &seen))
				<< seen << ReadWholeFile(run.outputPath);
		} else {
			ExpectDrawnOnX(weston.XDisplayName(), run);
		}
		weston.Kill(c.signal);
	}
	const RunOutcome outcome = home.Finish(run);
	EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
	EXPECT_EQ(outcome.signal, 0);
	ExpectOneFailureLine(outcome, "lumaro: the connection to the display "
				      "server was lost");
}

INSTANTIATE_TEST_SUITE_P(
	, KilledDisplayServer,
	::testing::Values(
		KilledCase{"X server killed", Server::Xvfb, SIGKILL},
		KilledCase{"X server terminated", Server::Xvfb, SIGTERM},
		KilledCase{"Wayland compositor killed", Server::Weston, SIGKILL},
		KilledCase{"Wayland compositor terminated", Server::Weston,
			   SIGTERM},
		KilledCase{"compositor with Xwayland killed under xcb",
			   Server::WestonUnderXcb, SIGKILL}),
	[](const ::testing::TestParamInfo<KilledCase> &info) {
		return TestName(info.param.description);
	});

} // namespace
