// SPDX-License-Identifier: GPL-2.0-or-later
// The real lumaro where its display cannot be had, or is named by Qt's own
// options: each case either runs and is drawn, or ends with exit code 1 and
// exactly one clear "lumaro: ..." line on standard error and in the run log,
// never a signal. Runs under the tests' X server ($DISPLAY); the case that
// needs a Wayland session starts its own. (Which display is chosen, and each
// reason one cannot be used, is a table that runs in-process.)
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Qt's headers before Xlib's, whose macros clash with them.
#include "weston_session.h"
#include "display_run.h"
#include "private_x_server.h"

namespace {

enum class XServer { Live, Unserved, Unset };
enum class Wayland { Absent, Live, NoSocket, StaleSocket };

// What a case must end with: null failure text for a run that shows its
// window and is drawn (on onWayland: the compositor's window).
struct DisplayCase {
	const char *description;
	XServer x;
	Wayland wayland;
	std::vector<std::string> arguments; // "{live}", "{unserved}" replaced
	const char *qtPlatform; // QT_QPA_PLATFORM, null: unset
	const char *failure;
	bool onWayland = false;
};

// gtest names a failing case by its description.
void PrintTo(const DisplayCase &c, std::ostream *out)
{
	*out << c.description;
}

// A socket file whose compositor is gone: bound once, never listened on.
void MakeStaleSocket(const std::string &path)
{
	const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
	sockaddr_un address = {};
	address.sun_family = AF_UNIX;
	snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
	bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
	close(fd);
}

class DisplayCases : public DisplayRun,
		     public ::testing::WithParamInterface<DisplayCase> {
protected:
	void RunCase()
	{
		const DisplayCase &c = GetParam();
		const char *liveX = std::getenv("DISPLAY");
		ASSERT_TRUE(liveX) << "tests need an X server";
		const std::string live = liveX;
		const std::string unserved = UnservedXDisplayName();
		env["DISPLAY"] = c.x == XServer::Live       ? live.c_str()
				 : c.x == XServer::Unserved ? unserved.c_str()
							    : nullptr;
		env["QT_QPA_PLATFORM"] = c.qtPlatform;

		WestonSession weston;
		std::string runtimeDir;
		if (c.wayland == Wayland::Live) {
			std::string problem;
			ASSERT_TRUE(weston.Start(false, &problem)) << problem;
			for (const auto &[name, value] : weston.ClientEnvironment())
				if (name != "DISPLAY")
					env[name] = value;
		} else if (c.wayland != Wayland::Absent) {
			runtimeDir = MakeTempDir();
			env["XDG_RUNTIME_DIR"] = runtimeDir.c_str();
			env["WAYLAND_DISPLAY"] = "wayland-gone";
			if (c.wayland == Wayland::StaleSocket)
				MakeStaleSocket(runtimeDir + "/wayland-gone");
		}

		std::vector<std::string> arguments;
		for (std::string argument : c.arguments)
			arguments.push_back(argument == "{live}"       ? live
					    : argument == "{unserved}" ? unserved
								   : argument);
		Display *x = home.display;
		ASSERT_NE(x, nullptr);
		LumaroRun run = Start(arguments);
		if (c.failure) {
			const RunOutcome outcome =
				home.CloseWhatItShowsUntilItEnds(run);
			EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
			ExpectOneFailureLine(outcome, c.failure);
		} else if (c.onWayland) {
			const QRect area = weston.WaitForWindowSize(
				run.pid, QSize(800, 600), 60);
			EXPECT_EQ(area.size(), QSize(800, 600))
				<< ReadWholeFile(run.outputPath);
			std::string seen;
			EXPECT_TRUE(weston.WaitForAreaColour(area, 0x000000, 30,
							     &seen))
				<< seen;
			kill(run.pid, SIGTERM);
			EXPECT_EQ(home.Finish(run).exitCode, 0)
				<< ReadWholeFile(run.outputPath);
		} else {
			const Window window = WaitForTopLevelWindow(x, run.pid, 60);
			ASSERT_NE(window, 0u) << ReadWholeFile(run.outputPath);
			EXPECT_TRUE(WaitForWindowColour(x, window, 0x000000, 30));
			SendCloseRequest(x, window);
			EXPECT_EQ(home.Finish(run).exitCode, 0)
				<< ReadWholeFile(run.outputPath);
		}
		if (!runtimeDir.empty())
			RemoveTree(runtimeDir);
	}
};

std::string CaseName(const ::testing::TestParamInfo<DisplayCase> &info)
{
	return TestName(info.param.description);
}

class DeadDisplay : public DisplayCases {
};

TEST_P(DeadDisplay, RunsWhereItCanElseSaysWhyInOneLine)
{
	RunCase();
}

INSTANTIATE_TEST_SUITE_P(
	, DeadDisplay,
	::testing::Values(
		DisplayCase{"no DISPLAY and no Wayland", XServer::Unset,
			    Wayland::Absent, {}, nullptr,
			    "no display server could be reached: DISPLAY is "
			    "not set (set DISPLAY or WAYLAND_DISPLAY)"},
		DisplayCase{"Wayland socket and no X server", XServer::Unset,
			    Wayland::Live, {}, nullptr, nullptr, true}),
	CaseName);

class QtDisplayOptions : public DisplayCases {
};

TEST_P(QtDisplayOptions, RunsWhereQtIsToldElseSaysWhyInOneLine)
{
	RunCase();
}

INSTANTIATE_TEST_SUITE_P(
	, QtDisplayOptions,
	::testing::Values(
		DisplayCase{"display option naming the live server",
			    XServer::Unserved, Wayland::Absent,
			    {"-display", "{live}"}, nullptr, nullptr},
		DisplayCase{"platform offscreen", XServer::Live, Wayland::Absent,
			    {"-platform", "offscreen"}, nullptr,
			    "the display platform \"offscreen\" chosen with "
			    "-platform could not be used: offscreen: it shows "
			    "no window"}),
	CaseName);

} // namespace
