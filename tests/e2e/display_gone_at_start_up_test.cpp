// SPDX-License-Identifier: GPL-2.0-or-later
// A display server gone at each moment of start-up, killed or terminated, on
// X and on Wayland: a user's session that ends while lumaro starts. A preload
// library ends the server from inside lumaro's own call at that moment (see
// display_killer.c), so every row hits its moment every time. Each run ends
// with exit code 1 and one line on the lost connection, its log in order.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

// Qt's headers before Xlib's, whose macros clash with them.
#include "weston_session.h"
#include "captured_error.h"
#include "display_server_sockets.h"
#include "lumaro_home.h"
#include "preload.h"
#include "private_x_server.h"
#include "run_checks.h"

namespace {

// Whether the process ends within the time: gone, or a zombie its parent has
// yet to wait for (the test's display servers are the test's children).
bool Ended(pid_t pid, double timeoutSeconds)
{
	const auto start = TestClock::now();
	for (;;) {
		std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
		std::string text;
		std::getline(stat, text);
		const size_t name = text.rfind(')');
		if (name == std::string::npos ||
		    text.compare(name, 3, ") Z") == 0)
			return true;
		if (Expired(start, timeoutSeconds))
			return false;
		Pause();
	}
}

enum class GoneServer { XvfbKilled, XvfbTerminated, WestonKilled };

struct GoneMoment {
	const char *description;
	// The display killer's moment on X and on Wayland; null: none there.
	const char *onX;
	const char *onWayland;
};

struct GoneCase {
	GoneMoment moment;
	GoneServer server;
};

void PrintTo(const GoneCase &c, std::ostream *out)
{
	*out << c.moment.description;
}

const GoneMoment kGoneMoments[] = {
	{"the probe has connected", "XOpenDisplay#1:after",
	 "wl_display_roundtrip#1:after"},
	{"Qt is about to connect", "XOpenDisplay#2:before",
	 "wl_display_connect#2:before"},
	{"Qt has connected", "XOpenDisplay#2:after",
	 "wl_display_connect#2:after"},
	{"Qt sets up its integration",
	 "xkb_x11_keymap_new_from_device#1:before",
	 "wl_display_roundtrip#2:before"},
	{"the engine connects", "XOpenDisplay#3:before", nullptr},
	{"the engine is bound to the display", "obs_set_nix_platform#1:before",
	 "obs_set_nix_platform#1:before"},
	{"the engine starts", "obs_startup#1:before", "obs_startup#1:before"},
	{"the engine starts its video", "obs_reset_video#1:before",
	 "obs_reset_video#1:before"},
	{"the engine loads its modules", "obs_init_module#1:before",
	 "obs_init_module#1:before"},
	{"the event loop starts", "_ZN12QApplication4execEv#1:before",
	 "_ZN12QApplication4execEv#1:before"},
};

std::vector<GoneCase> GoneCases()
{
	std::vector<GoneCase> cases;
	for (const GoneMoment &moment : kGoneMoments) {
		cases.push_back({moment, GoneServer::XvfbKilled});
		cases.push_back({moment, GoneServer::XvfbTerminated});
		if (moment.onWayland)
			cases.push_back({moment, GoneServer::WestonKilled});
	}
	return cases;
}

class DisplayServerGoneAtStartUp
	: public ::testing::TestWithParam<GoneCase> {
protected:
	LumaroHome home;
};

TEST_P(DisplayServerGoneAtStartUp, EndsWithOneLineOnTheLostConnection)
{
	const GoneCase &c = GetParam();
	const bool onX = c.server != GoneServer::WestonKilled;
	PrivateXServer xvfb;
	WestonSession weston;
	EnvChanges env = {{"WAYLAND_DISPLAY", nullptr},
			  {"XDG_SESSION_TYPE", nullptr},
			  {"QT_QPA_PLATFORM", nullptr}};
	pid_t server = -1;
	if (onX) {
		ASSERT_TRUE(xvfb.Start());
		env["DISPLAY"] = xvfb.Name().c_str();
		server = ServerOf(XSocketOf(xvfb.Name()));
	} else {
		std::string problem;
		ASSERT_TRUE(weston.Start(false, &problem)) << problem;
		for (const auto &[name, value] : weston.ClientEnvironment())
			env[name] = value;
		server = ServerOf(WaylandSocketOf(env));
	}
	ASSERT_GT(server, 0);
	const std::string pid = std::to_string(server);
	const std::string signal = std::to_string(
		c.server == GoneServer::XvfbTerminated ? SIGTERM : SIGKILL);
	const std::string report = home.root + "/killed.txt";
	const char *moment = onX ? c.moment.onX : c.moment.onWayland;
	Preload(env, LUMARO_DISPLAY_KILLER);
	env["LUMARO_TEST_KILL_AT"] = moment;
	env["LUMARO_TEST_KILL_PID"] = pid.c_str();
	env["LUMARO_TEST_KILL_SIGNAL"] = signal.c_str();
	env["LUMARO_TEST_KILL_REPORT"] = report.c_str();

	CapturedError error;
	StartSpec spec = home.Spec(env);
	spec.errorFd = error.Fd();
	LumaroRun run = home.Start(spec);
	error.Started();
	const RunOutcome outcome = home.Finish(run);

	// The moment came, the server was signalled there, and it is gone.
	EXPECT_EQ(ReadWholeFile(report),
		  "signalling at " + std::string(moment) + "\n");
	EXPECT_TRUE(Ended(server, 30));
	ExpectOneFailure(outcome, error.Text(), kLostConnection);
}

std::string GoneCaseName(const ::testing::TestParamInfo<GoneCase> &info)
{
	const char *servers[] = {"Xvfb_killed", "Xvfb_terminated",
				 "weston_killed"};
	return std::string(servers[int(info.param.server)]) + "_when_" +
	       TestName(info.param.moment.description);
}

INSTANTIATE_TEST_SUITE_P(, DisplayServerGoneAtStartUp,
			 ::testing::ValuesIn(GoneCases()), GoneCaseName);

} // namespace
