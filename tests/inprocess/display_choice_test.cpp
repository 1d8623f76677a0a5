// SPDX-License-Identifier: GPL-2.0-or-later
// The display platform lumaro chooses for Qt in each display environment a
// user may start it in (X displays live, unserved or unset; Wayland
// compositors live, missing or dead; Qt's -display and -platform options and
// QT_QPA_PLATFORM), and the engine bound to the display server Qt uses.
#include <QGuiApplication>
#include <gtest/gtest.h>
#include <map>
#include <qpa/qplatformnativeinterface.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <xcb/xcb.h>

#include "display_probe.h"
#include "display_session.h"
#include "private_x_server.h"
#include "process_state.h"
#include "test_files.h"
#include "weston_session.h"

// Xlib's macros clash with Qt's and GoogleTest's headers: after them.
#include <X11/Xlib.h>

namespace {

enum class XServer { Live, Unserved, Unset };
enum class Wayland { Absent, Live, NoSocket, StaleSocket };

// In arguments and failure texts: the tests' X server and one nobody serves.
const char *const kLive = "{live}";
const char *const kUnserved = "{unserved}";

struct ChoiceCase {
	const char *description;
	XServer x;
	Wayland wayland;
	std::vector<std::string> arguments; // after the program's name
	const char *qtPlatform; // QT_QPA_PLATFORM; null: unset
	// The platform chosen; null when none can be used, which failure says
	// in full and whose part `saying` the whole-program tests looked for.
	const char *platform;
	std::string failure = "";
	const char *saying = "";
};

// GoogleTest names a failing case by its description.
void PrintTo(const ChoiceCase &c, std::ostream *out)
{
	*out << c.description;
}

std::string Replaced(std::string text, const std::string &live,
		     const std::string &unserved)
{
	for (const auto &[mark, name] :
	     {std::pair<std::string, std::string>{kLive, live},
	      {kUnserved, unserved}})
		for (size_t at; (at = text.find(mark)) != std::string::npos;)
			text.replace(at, mark.size(), name);
	return text;
}

// A socket file whose compositor is gone: bound once, never listened on.
void MakeStaleSocket(const std::string &path)
{
	const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
	sockaddr_un address = {};
	address.sun_family = AF_UNIX;
	snprintf(address.sun_path, sizeof(address.sun_path), "%s",
		 path.c_str());
	ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address),
		       sizeof(address)),
		  0);
	close(fd);
}

using Settings = std::map<std::string, std::pair<std::string, bool>>;

// An environment as name -> (value, overwrite): the order of its settings is
// no concern of the caller's.
Settings SettingsOf(const Environment &environment)
{
	Settings settings;
	for (const EnvironmentSetting &setting : environment)
		settings[setting.name] = {setting.value, setting.overwrite};
	return settings;
}

// The index of -platform's (or --platform's) value in argv; -1 for none.
int PlatformArgumentIn(const std::vector<std::string> &argv)
{
	int index = -1;
	for (size_t i = 1; i + 1 < argv.size(); ++i)
		if (argv[i] == "-platform" || argv[i] == "--platform")
			index = int(i + 1);
	return index;
}

class DisplayChoices : public ::testing::TestWithParam<ChoiceCase> {
protected:
	void TearDown() override
	{
		if (!runtimeDir.empty())
			RemoveTree(runtimeDir);
	}

	SavedEnvironment environment{
		{"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET",
		 "XDG_RUNTIME_DIR", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM"}};
	WestonSession weston;
	std::string runtimeDir;
};

TEST_P(DisplayChoices, NameWhatQtIsToUseElseSayWhyNot)
{
	const ChoiceCase &c = GetParam();
	const char *liveX = std::getenv("DISPLAY");
	ASSERT_TRUE(liveX) << "tests need an X server";
	const std::string live = liveX;
	const std::string unserved = UnservedXDisplayName();

	SetOrUnset("DISPLAY", c.x == XServer::Live       ? live.c_str()
			      : c.x == XServer::Unserved ? unserved.c_str()
							 : nullptr);
	SetOrUnset("QT_QPA_PLATFORM", c.qtPlatform);
	for (const char *name :
	     {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_SESSION_TYPE"})
		unsetenv(name);
	if (c.wayland == Wayland::Live) {
		std::string problem;
		ASSERT_TRUE(weston.Start(false, &problem)) << problem;
		for (const auto &[name, value] : weston.ClientEnvironment())
			if (name != "DISPLAY")
				SetOrUnset(name, value);
	} else if (c.wayland != Wayland::Absent) {
		runtimeDir = MakeTempDir();
		setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
		setenv("WAYLAND_DISPLAY", "wayland-gone", 1);
		if (c.wayland == Wayland::StaleSocket)
			MakeStaleSocket(runtimeDir + "/wayland-gone");
	}

	std::vector<std::string> texts = {"lumaro"};
	for (const std::string &argument : c.arguments)
		texts.push_back(Replaced(argument, live, unserved));
	std::vector<char *> argv;
	for (std::string &text : texts)
		argv.push_back(&text[0]);
	argv.push_back(nullptr);

	// As lumaro asks, with its own handler for a connection lost meanwhile
	// (the test program's main put it in place).
	const DisplayChoice choice =
		ChooseDisplayPlatform(int(texts.size()), argv.data());

	if (!c.platform) {
		EXPECT_EQ(choice.failure, Replaced(c.failure, live, unserved));
		const std::string saying = Replaced(c.saying, live, unserved);
		EXPECT_NE(choice.failure.find(saying), std::string::npos)
			<< choice.failure;
		EXPECT_EQ(choice.platform, "");
		return;
	}
	EXPECT_EQ(choice.failure, "");
	EXPECT_EQ(choice.platform, c.platform);
	// What lumaro gives Qt: the chosen platform in the place Qt reads
	// (the value of -platform, which lumaro replaces, else
	// QT_QPA_PLATFORM); Qt's own decorations off on Wayland.
	Settings expected = {{"QT_XCB_GL_INTEGRATION", {"none", false}}};
	const int platformArgument = PlatformArgumentIn(texts);
	EXPECT_EQ(choice.platformArgument, platformArgument);
	if (platformArgument < 0)
		expected["QT_QPA_PLATFORM"] = {c.platform, true};
	if (std::string(c.platform) == "wayland")
		expected["QT_WAYLAND_DISABLE_WINDOWDECORATION"] = {"1", false};
	EXPECT_EQ(SettingsOf(choice.forQt), expected);
}

std::string CaseName(const ::testing::TestParamInfo<ChoiceCase> &info)
{
	return TestName(info.param.description);
}

// The ends of failure texts.
const char *const kNoServerHint = " (set DISPLAY or WAYLAND_DISPLAY)";
const char *const kNoWindow = "it shows no window the engine can draw into "
			      "(lumaro runs on xcb or wayland)";
const char *const kNoSocket = "the Wayland compositor \"wayland-gone\" could "
			      "not be reached (No such file or directory)";

// Start-up with no display options: whatever display the session has.
INSTANTIATE_TEST_SUITE_P(
	DeadDisplay, DisplayChoices,
	::testing::Values(
		ChoiceCase{"no DISPLAY and no Wayland", XServer::Unset,
			   Wayland::Absent, {}, nullptr, nullptr,
			   "no display server could be reached: DISPLAY is "
			   "not set (set DISPLAY or WAYLAND_DISPLAY)",
			   "no display server could be reached: DISPLAY is "
			   "not set (set DISPLAY or WAYLAND_DISPLAY)"},
		ChoiceCase{"DISPLAY with no server", XServer::Unserved,
			   Wayland::Absent, {}, nullptr, nullptr,
			   std::string("no display server could be reached: "
				       "the X display \"{unserved}\" could "
				       "not be opened") +
				   kNoServerHint,
			   "no display server could be reached: the X "
			   "display "},
		ChoiceCase{"Wayland socket and no X server", XServer::Unset,
			   Wayland::Live, {}, nullptr, "wayland"},
		ChoiceCase{"WAYLAND_DISPLAY with no socket and no X server",
			   XServer::Unset, Wayland::NoSocket, {}, nullptr,
			   nullptr,
			   std::string("no display server could be reached: ") +
				   kNoSocket + ", and DISPLAY is not set" +
				   kNoServerHint,
			   "the Wayland compositor \"wayland-gone\" could "
			   "not be reached"},
		ChoiceCase{"WAYLAND_DISPLAY of a dead compositor and no X "
			   "server",
			   XServer::Unset, Wayland::StaleSocket, {}, nullptr,
			   nullptr,
			   std::string("no display server could be reached: "
				       "the Wayland compositor "
				       "\"wayland-gone\" could not be "
				       "reached (Connection refused), and "
				       "DISPLAY is not set") +
				   kNoServerHint,
			   "the Wayland compositor \"wayland-gone\" could "
			   "not be reached (Connection refused), and "
			   "DISPLAY is not set"},
		ChoiceCase{"WAYLAND_DISPLAY of a dead compositor and an X "
			   "server",
			   XServer::Live, Wayland::StaleSocket, {}, nullptr,
			   "xcb"}),
	CaseName);

// Start-up where Qt is told where to go.
INSTANTIATE_TEST_SUITE_P(
	QtDisplayOptions, DisplayChoices,
	::testing::Values(
		ChoiceCase{"display option naming the live server",
			   XServer::Unserved, Wayland::Absent,
			   {"-display", kLive}, nullptr, "xcb"},
		ChoiceCase{"display option naming a dead server",
			   XServer::Live, Wayland::Absent,
			   {"-display", kUnserved}, nullptr, nullptr,
			   "the display chosen with -display could not be "
			   "used: the X display \"{unserved}\" could not be "
			   "opened",
			   "could not be opened"},
		ChoiceCase{"display option in a Wayland session",
			   XServer::Unset, Wayland::Live, {"-display", kLive},
			   nullptr, "xcb"},
		ChoiceCase{"platform xcb", XServer::Live, Wayland::Absent,
			   {"-platform", "xcb"}, nullptr, "xcb"},
		ChoiceCase{"platform wayland without a compositor",
			   XServer::Live, Wayland::NoSocket,
			   {"-platform", "wayland"}, nullptr, nullptr,
			   std::string("the display platform \"wayland\" "
				       "chosen with -platform could not be "
				       "used: wayland: ") +
				   kNoSocket,
			   "the display platform \"wayland\" chosen with "
			   "-platform could not be used: wayland: the "
			   "Wayland compositor \"wayland-gone\" could not be "
			   "reached"},
		ChoiceCase{"platform offscreen", XServer::Live,
			   Wayland::Absent, {"-platform", "offscreen"},
			   nullptr, nullptr,
			   std::string("the display platform \"offscreen\" "
				       "chosen with -platform could not be "
				       "used: offscreen: ") +
				   kNoWindow,
			   "the display platform \"offscreen\" chosen with "
			   "-platform could not be used: offscreen: it "
			   "shows no window"},
		ChoiceCase{"platform minimal", XServer::Live, Wayland::Absent,
			   {"-platform", "minimal"}, nullptr, nullptr,
			   std::string("the display platform \"minimal\" "
				       "chosen with -platform could not be "
				       "used: minimal: ") +
				   kNoWindow,
			   "\"minimal\" chosen with -platform could not be "
			   "used"},
		ChoiceCase{"platform with no plugin", XServer::Live,
			   Wayland::Absent, {"--platform", "nosuchplatform"},
			   nullptr, nullptr,
			   "the display platform \"nosuchplatform\" chosen "
			   "with -platform could not be used: "
			   "nosuchplatform: Qt has no platform plugin "
			   "\"nosuchplatform\"",
			   "Qt has no platform plugin \"nosuchplatform\""},
		ChoiceCase{"platform list with no plugin for its first entry",
			   XServer::Live, Wayland::Absent,
			   {"-platform", "nosuchplatform;xcb"}, nullptr,
			   "xcb"},
		ChoiceCase{"QT_QPA_PLATFORM offscreen", XServer::Live,
			   Wayland::Absent, {}, "offscreen", nullptr,
			   std::string("the display platform \"offscreen\" "
				       "chosen with QT_QPA_PLATFORM could "
				       "not be used: offscreen: ") +
				   kNoWindow,
			   "\"offscreen\" chosen with QT_QPA_PLATFORM could "
			   "not be used"},
		ChoiceCase{"QT_QPA_PLATFORM falling back to xcb",
			   XServer::Live, Wayland::NoSocket, {},
			   "wayland;xcb", "xcb"},
		ChoiceCase{"QT_QPA_PLATFORM list with a live compositor",
			   XServer::Live, Wayland::Live, {}, "wayland;xcb",
			   "wayland"},
		ChoiceCase{"QT_QPA_PLATFORM with nothing usable",
			   XServer::Unserved, Wayland::NoSocket, {},
			   "wayland;xcb", nullptr,
			   std::string("the display platform "
				       "\"wayland;xcb\" chosen with "
				       "QT_QPA_PLATFORM could not be used: "
				       "wayland: ") +
				   kNoSocket +
				   "; xcb: the X display \"{unserved}\" "
				   "could not be opened",
			   "the display platform \"wayland;xcb\" chosen "
			   "with QT_QPA_PLATFORM could not be used: "
			   "wayland: "},
		ChoiceCase{"platform option over QT_QPA_PLATFORM",
			   XServer::Live, Wayland::Absent,
			   {"-platform", "xcb"}, "offscreen", "xcb"}),
	CaseName);

// The peer address of a connected Unix socket, bytes as they are.
std::string PeerOf(int fd)
{
	sockaddr_un address = {};
	socklen_t length = sizeof(address);
	if (getpeername(fd, reinterpret_cast<sockaddr *>(&address),
			&length) != 0)
		return std::string();
	return std::string(reinterpret_cast<const char *>(&address), length);
}

TEST(EngineBinding, GivesTheEngineAConnectionOfItsOwnToQtsXServer)
{
	if (QGuiApplication::platformName() != "xcb")
		GTEST_SKIP() << "binds to Qt's X server";
	SavedEnvironment environment({"DISPLAY"});
	QPlatformNativeInterface *native =
		QGuiApplication::platformNativeInterface();
	auto *qtDisplay = static_cast<Display *>(
		native->nativeResourceForIntegration("display"));
	auto *qtConnection = static_cast<xcb_connection_t *>(
		native->nativeResourceForIntegration("connection"));
	ASSERT_NE(qtDisplay, nullptr);

	const EngineBinding binding = BindEngineAgain();
	EXPECT_EQ(binding.failure, "");
	EXPECT_EQ(binding.connections.qtX, qtConnection);
	EXPECT_EQ(binding.connections.qtWayland, nullptr);
	const int qtFd = xcb_get_file_descriptor(qtConnection);
	ASSERT_GE(binding.connections.engineFd, 0);
	EXPECT_NE(binding.connections.engineFd, qtFd);
	EXPECT_EQ(PeerOf(binding.connections.engineFd), PeerOf(qtFd));
	// The engine's own further connections, from $DISPLAY, reach the same
	// server.
	const Settings expected = {
		{"DISPLAY", {DisplayString(qtDisplay), true}}};
	EXPECT_EQ(SettingsOf(binding.forEngine), expected);
}

// A Wayland plugin Qt lacks is named by the package of the Qt that runs.
TEST(QtPlatformPlugins, AMissingWaylandPluginNamesThePackageForThisQt)
{
	const std::string problem = QtPlatformPluginProblem("wayland-none", "");
	EXPECT_EQ(problem, std::string("Qt has no platform plugin \"wayland-none\"") +
				   (QT_VERSION_MAJOR == 5 ? " (install qtwayland5)"
							  : " (install qt6-wayland)"));
}

} // namespace
