// SPDX-License-Identifier: GPL-2.0-or-later
// The real lumaro on the hostile parts of a user's machine: a display server
// that goes away at each moment of start-up, limits on memory, file size,
// open files and processes, reads and writes that fail (libfiu), another
// process at the next log, many or few earlier logs, a stopped display
// server, termination signals blocked or ignored by the parent, a termination
// request while a failure is shown, and the stream a failure is told on.
// Each class is one test suite and one ctest entry (see classes.list).
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <pwd.h>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Qt's headers before Xlib's, whose macros clash with them.
#include "weston_session.h"
#include "log_name.h"
#include "log_text.h"
#include "lumaro_home.h"
#include "private_x_server.h"
#include "program_under_test.h"

namespace {

const char *const kLostConnection =
	"lumaro: the connection to the display server was lost";

// ---------------------------------------------------------------------------
// Helpers: the failure lines of a run, a captured standard error, display
// servers found by their sockets, a user of the test's own.

// The lines lumaro logged at error level on its own behalf: its failures.
std::vector<std::string> FailureLines(const std::string &log)
{
	std::vector<std::string> failures;
	for (const std::string &line : LinesStartingWith(log, "error: "))
		if (line.find(": lumaro: ") != std::string::npos)
			failures.push_back(line.substr(line.find("lumaro: ")));
	return failures;
}

// How many lines of text are exactly line.
int LinesEqualTo(const std::string &text, const std::string &line)
{
	int count = 0;
	std::istringstream lines(text);
	for (std::string each; std::getline(lines, each);)
		count += each == line;
	return count;
}

// A run that ended with exit code 1, no signal, and exactly one failure: in
// its log as the one lumaro line at error level, on standard error (error)
// once; failure, when given, is that line. The log ends in order.
void ExpectOneFailure(const RunOutcome &outcome, const std::string &error,
		      const char *failure = nullptr)
{
	EXPECT_EQ(outcome.exitCode, 1) << error;
	EXPECT_EQ(outcome.signal, 0);
	const std::vector<std::string> failures = FailureLines(outcome.log);
	ASSERT_EQ(failures.size(), 1u) << outcome.log << error;
	if (failure) {
		EXPECT_EQ(failures[0], failure);
	}
	EXPECT_EQ(LinesEqualTo(error, failures[0]), 1) << error;
	ExpectCompleteLog(outcome, 1);
}

// Standard error of a run, read through a pipe as it is written (a pipe, so
// that a limit on file size does not apply to it).
class CapturedError {
public:
	CapturedError()
	{
		if (pipe2(ends, O_CLOEXEC) != 0)
			return;
		reader = std::thread([this] {
			char buffer[4096];
			ssize_t length;
			while ((length = read(ends[0], buffer, 4096)) > 0)
				text.append(buffer, size_t(length));
		});
	}
	~CapturedError() { Text(); }
	CapturedError(const CapturedError &) = delete;
	CapturedError &operator=(const CapturedError &) = delete;

	// The descriptor to give the run as its standard error.
	int Fd() const { return ends[1]; }
	// Once the run has started: its copy is the only writer left.
	void Started()
	{
		if (ends[1] >= 0)
			close(ends[1]);
		ends[1] = -1;
	}
	// All the run wrote, once it has ended.
	const std::string &Text()
	{
		Started();
		if (reader.joinable())
			reader.join();
		if (ends[0] >= 0)
			close(ends[0]);
		ends[0] = -1;
		return text;
	}

private:
	int ends[2] = {-1, -1};
	std::thread reader;
	std::string text;
};

// The process that listens on a Unix socket: the display server itself.
pid_t ServerOf(const std::string &socketPath)
{
	const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_un address = {};
	address.sun_family = AF_UNIX;
	snprintf(address.sun_path, sizeof(address.sun_path), "%s",
		 socketPath.c_str());
	ucred peer = {};
	socklen_t length = sizeof(peer);
	const bool found =
		connect(fd, reinterpret_cast<sockaddr *>(&address),
			sizeof(address)) == 0 &&
		getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0;
	close(fd);
	return found ? peer.pid : -1;
}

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

std::string XSocketOf(const std::string &displayName)
{
	return "/tmp/.X11-unix/X" + displayName.substr(1);
}

std::string WaylandSocketOf(const EnvChanges &client)
{
	return std::string(client.at("XDG_RUNTIME_DIR")) + "/" +
	       client.at("WAYLAND_DISPLAY");
}

// A preload library (or several) in a run's environment. A sanitizer's
// runtime must otherwise be the first library of the process.
void Preload(EnvChanges &env, const char *libraries)
{
	env["LD_PRELOAD"] = libraries;
#if defined(__SANITIZE_ADDRESS__)
	static std::string asan;
	const char *options = std::getenv("ASAN_OPTIONS");
	asan = std::string(options ? options : "") +
	       ":verify_asan_link_order=0";
	env["ASAN_OPTIONS"] = asan.c_str();
#endif
}

// A local user made for one test and removed after it. Needs root.
class OtherUser {
public:
	OtherUser()
	{
		static int made = 0;
		name = "lumaro-e2e-" + std::to_string(getpid()) + "-" +
		       std::to_string(++made);
		// Another test may hold the user database's lock a moment.
		const auto start = TestClock::now();
		while (std::system(("useradd --no-create-home --user-group "
				    "--shell /usr/sbin/nologin " +
				    name + " 2>/dev/null")
					   .c_str()) != 0) {
			if (Expired(start, 30))
				return;
			Pause(100);
		}
		if (const passwd *entry = getpwnam(name.c_str())) {
			user = entry->pw_uid;
			group = entry->pw_gid;
		}
	}
	~OtherUser()
	{
		if (user == uid_t(-1))
			return;
		const std::string command = "userdel " + name + " 2>/dev/null";
		const auto start = TestClock::now();
		while (std::system(command.c_str()) != 0 && !Expired(start, 30))
			Pause(100);
	}
	OtherUser(const OtherUser &) = delete;
	OtherUser &operator=(const OtherUser &) = delete;

	bool Made() const { return user != uid_t(-1); }
	// Gives the user path and everything below it.
	void Own(const std::string &path) const
	{
		std::system(("chown -R " + std::to_string(user) + ":" +
			     std::to_string(group) + " '" + path + "'")
				    .c_str());
	}

	std::string name;
	uid_t user = uid_t(-1);
	gid_t group = gid_t(-1);
};

// ---------------------------------------------------------------------------
// A display server gone at each moment of start-up: a preload library ends
// the server from inside lumaro's own call at that moment (see
// display_killer.c), so every row hits its moment every time.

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

// ---------------------------------------------------------------------------
// Resource limits set by the parent (ulimit), each in the child alone.

enum class UnderLimit {
	Runs,          // shows its window, exit 0 on close, a whole log
	RunsLogCut,    // runs, and says once that its log stops at the limit
	FailsInOneLine // exit 1, one failure line, the log whole; no hang
};

struct LimitCase {
	const char *description;
	int resource;
	rlim_t soft, hard;
	bool otherUser; // run as a fresh user (the limit counts per user)
	UnderLimit expect;
	const char *failure; // the failure line, where it is the same anywhere
};

void PrintTo(const LimitCase &c, std::ostream *out)
{
	*out << c.description;
}

class ResourceLimits : public ::testing::TestWithParam<LimitCase> {
protected:
	LumaroHome home;
};

TEST_P(ResourceLimits, RunsWhereTheLimitAllowsElseSaysWhyInOneLine)
{
	const LimitCase &c = GetParam();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	if (c.resource == RLIMIT_AS)
		GTEST_SKIP() << "a sanitizer reserves more address space";
#endif
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	StartSpec spec = home.Spec({{"HOME", home.root.c_str()}});
	spec.limits = {{c.resource, c.soft, c.hard}};
	// Open files count: none but the standard streams, as from a shell.
	spec.onlyStandardStreams = true;
	// Another user cannot read the test's X authority: a server of its
	// own that asks none.
	PrivateXServer xvfb;
	std::unique_ptr<OtherUser> user;
	Display *display = home.display;
	if (c.otherUser) {
		if (geteuid() != 0)
			GTEST_SKIP() << "running as another user needs root";
		user = std::make_unique<OtherUser>();
		ASSERT_TRUE(user->Made()) << "useradd failed";
		user->Own(home.root);
		// A build made under a strict umask leaves lumaro to root.
		struct stat program;
		ASSERT_EQ(stat(ProgramUnderTest(), &program), 0);
		ASSERT_EQ(program.st_mode & S_IXOTH, S_IXOTH)
			<< ProgramUnderTest() << " cannot be run by another user";
		spec.user = user->user;
		spec.group = user->group;
		ASSERT_TRUE(xvfb.Start());
		spec.env["DISPLAY"] = xvfb.Name().c_str();
		spec.env["XAUTHORITY"] = nullptr;
		display = ConnectToXServer(xvfb.Name().c_str());
		ASSERT_NE(display, nullptr);
		std::swap(display, home.display);
	}
	CapturedError error;
	spec.errorFd = error.Fd();
	LumaroRun run = home.Start(spec);
	error.Started();
	// The window closed as a user closes it, a message box included.
	const RunOutcome outcome = home.CloseWhatItShowsUntilItEnds(run);
	if (c.otherUser) {
		std::swap(display, home.display);
		XCloseDisplay(display);
	}
	const std::string &said = error.Text();

	EXPECT_EQ(outcome.signal, 0);
	switch (c.expect) {
	case UnderLimit::Runs:
		EXPECT_TRUE(outcome.windowShown);
		EXPECT_EQ(outcome.exitCode, 0) << said;
		EXPECT_EQ(FailureLines(outcome.log).size(), 0u) << outcome.log;
		ExpectCompleteLog(outcome, 0);
		break;
	case UnderLimit::RunsLogCut: {
		EXPECT_TRUE(outcome.windowShown);
		EXPECT_EQ(outcome.exitCode, 0) << said;
		const std::vector<std::string> cut = LinesStartingWith(
			said, "lumaro: the run log ");
		ASSERT_EQ(cut.size(), 1u) << said;
		EXPECT_NE(cut[0].find(outcome.logName +
				      " can no longer be written (File too "
				      "large); later messages go to standard "
				      "error only"),
			  std::string::npos)
			<< cut[0];
		// Whole lines up to the limit, the last saying why it ends
		// where the limit leaves room for that.
		EXPECT_LE(outcome.log.size(), c.soft);
		EXPECT_EQ(FirstMalformedLine(outcome.log), "");
		const std::vector<std::string> own = OwnLines(outcome.log);
		ASSERT_FALSE(own.empty());
		const std::string stops =
			"lumaro: the run log stops here (File too large)";
		if (own.back() != stops) {
			EXPECT_GT(outcome.log.size() + 14 + stops.size() + 1, c.soft)
				<< "room was left for the line saying why it "
				   "ends:\n"
				<< outcome.log;
		}
		EXPECT_EQ(outcome.log.back(), '\n');
		// Standard error goes on past the log's end.
		EXPECT_EQ(LinesEqualTo(said, "lumaro: exiting with code 0"), 1);
		break;
	}
	case UnderLimit::FailsInOneLine:
		ExpectOneFailure(outcome, said, c.failure);
		break;
	}
}

constexpr rlim_t kMiB = 1024 * 1024;

INSTANTIATE_TEST_SUITE_P(
	, ResourceLimits,
	::testing::Values(
		// Enough to load lumaro and its libraries (some 220 MiB are
		// mapped when main begins), far less than a run maps (some
		// 1.5 GiB: thread stacks, Mesa); where it runs out depends on
		// the machine's threads, so the line is not fixed.
		LimitCase{"address space 256 MiB", RLIMIT_AS, 256 * kMiB,
			  256 * kMiB, false, UnderLimit::FailsInOneLine,
			  nullptr},
		// Less than any run logs before its window shows (the engine's
		// summary of the machine alone is more), more than a line.
		LimitCase{"file size 1 KiB", RLIMIT_FSIZE, 1024, 1024, false,
			  UnderLimit::RunsLogCut, nullptr},
		// Enough for the dynamic loader, which opens one library at a
		// time, far below the 64 that lumaro needs; a hard limit that
		// lets lumaro raise it before it opens anything of its own.
		LimitCase{"open files 8 raisable to 4096", RLIMIT_NOFILE, 8,
			  4096, false, UnderLimit::Runs, nullptr},
		// Room for what lumaro opens before it looks at the limit (the
		// standard streams, two pipes for termination requests and its
		// log: eight), far below the 64 it needs.
		LimitCase{"open files 16 at most", RLIMIT_NOFILE, 16, 16, false,
			  UnderLimit::FailsInOneLine,
			  "lumaro: only 16 files may be open at once (ulimit "
			  "-n); lumaro needs 64"},
		// Processes and threads of a fresh user, who has none: enough
		// for lumaro's first threads, far below the twenty and more a
		// run starts (more on more cores: Mesa starts one a core).
		LimitCase{"processes 8", RLIMIT_NPROC, 8, 8, true,
			  UnderLimit::FailsInOneLine, nullptr},
		LimitCase{"processes 12", RLIMIT_NPROC, 12, 12, true,
			  UnderLimit::FailsInOneLine, nullptr}),
	[](const ::testing::TestParamInfo<LimitCase> &info) {
		return TestName(info.param.description);
	});

// ---------------------------------------------------------------------------
// Reads and writes that fail (libfiu's POSIX preload library, as fiu-run -x
// loads it). libfiu's own guard comes first (see fiu_guard.c); D-Bus is
// disabled, because libdbus forks a helper while other threads hold libfiu's
// locks, and the helper then waits for them for good.

const char *const kFiuPreload = "/usr/lib/fiu/fiu_posix_preload.so";

// What fiu-run -x -f "" -c command sets up, with the guard first.
EnvChanges FiuEnvironment(const std::string &command)
{
	static std::string preload;
	preload = std::string(LUMARO_FIU_GUARD) +
		  " /usr/lib/fiu/fiu_run_preload.so " + kFiuPreload;
	EnvChanges env = {{"FIU_CTRL_FIFO", ""},
			  {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};
	Preload(env, preload.c_str());
	static std::string enable;
	enable = command;
	env["FIU_ENABLE"] = enable.c_str();
	return env;
}

// Why libfiu cannot be used here; empty when it can.
std::string WithoutFiu()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	return "libfiu's allocation wrappers bypass the sanitizer's";
#endif
	if (access(kFiuPreload, R_OK) != 0)
		return "libfiu's preload libraries are missing (apt install "
		       "fiu-utils)";
	return std::string();
}

// One run under failing reads and writes: started, each window it shows
// that accept takes (its own, or a message box) closed as a user closes it.
RunOutcome RunWithFailures(LumaroHome &home, const std::string &command,
			   std::string *error, const WindowTest &accept = {})
{
	CapturedError captured;
	StartSpec spec = home.Spec(FiuEnvironment(command));
	spec.errorFd = captured.Fd();
	LumaroRun run = home.Start(spec);
	captured.Started();
	const RunOutcome outcome = home.CloseWhatItShowsUntilItEnds(run, accept);
	*error = captured.Text();
	return outcome;
}

// Whether a line of lumaro's on standard error tells of no failure.
bool IsNotice(const std::string &line)
{
	for (const char *notice :
	     {"lumaro: exiting with code", "lumaro: stopping on",
	      "lumaro: module '", "lumaro: streaming service"})
		if (line.rfind(notice, 0) == 0)
			return true;
	return false;
}

class FailingIoAtRandom : public ::testing::TestWithParam<int> {
protected:
	LumaroHome home;
};

// Every kind of read and write but one fails at random, one call in twenty.
// Not opening, closing or mapping (posix/io/oc/*, posix/mm/*): libfiu then
// deadlocks by itself (a lock inversion inside libfiu). Not writev() either,
// the X connection's writes (libxcb's): one that fails while the server is
// there leaves Qt 5's X11 platform waiting for good for its event thread;
// those failures are taken one at a time in FailingIoPoints.
std::string RandomFailures()
{
	std::string commands;
	for (const char *call :
	     {"read", "pread", "readv", "preadv", "write", "pwrite", "pwritev",
	      "truncate", "ftruncate", "read/reduce", "pread/reduce",
	      "readv/reduce", "preadv/reduce", "write/reduce", "pwrite/reduce",
	      "writev/reduce", "pwritev/reduce"})
		commands += std::string("enable_random name=posix/io/rw/") +
			    call + ",probability=0.05\n";
	return commands;
}

TEST_P(FailingIoAtRandom, WorksOrSaysWhyAndTheLogStaysWhole)
{
	if (const std::string why = WithoutFiu(); !why.empty())
		GTEST_SKIP() << why;
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	std::string error;
	const RunOutcome outcome = RunWithFailures(home, RandomFailures(), &error);
	EXPECT_FALSE(outcome.stopForced) << error;
	EXPECT_EQ(outcome.signal, 0) << error;
	EXPECT_TRUE(outcome.exitCode == 0 || outcome.exitCode == 1) << error;
	if (outcome.exitCode == 0) {
		EXPECT_TRUE(outcome.windowShown);
	}
	// The failure is told where the writes that tell it did not fail: on
	// standard error, in the log, or by the log's saying it stopped.
	if (outcome.exitCode == 1) {
		const char *stopped = ": lumaro: the run log stops here (";
		bool told = !FailureLines(outcome.log).empty() ||
			    CountOccurrences(outcome.log, stopped) > 0;
		for (const std::string &line : OwnLines(error))
			told = told || !IsNotice(line);
		EXPECT_TRUE(told) << error << outcome.log;
	}
	// Whole lines up to where it ends, whatever failed.
	EXPECT_EQ(FirstMalformedLine(outcome.log), "") << outcome.logName;
	if (!outcome.log.empty()) {
		EXPECT_EQ(outcome.log.back(), '\n');
	}
}

INSTANTIATE_TEST_SUITE_P(Runs, FailingIoAtRandom, ::testing::Range(1, 21));

// One failure at a chosen point, every time: the first read or write of a
// kind made inside a function of a library loaded at exec (libfiu finds only
// those), failing with EIO.
struct FailurePoint {
	const char *description;
	const char *call;     // libfiu's name of the failing call
	const char *function; // the function it is made in
	bool box;             // the failure is shown in a message box too
	const char *failure;  // what lumaro says
};

void PrintTo(const FailurePoint &c, std::ostream *out)
{
	*out << c.description;
}

class FailingIoPoints : public ::testing::TestWithParam<FailurePoint> {
protected:
	LumaroHome home;
};

TEST_P(FailingIoPoints, EndsWithTheOneLineThatPointGives)
{
	const FailurePoint &c = GetParam();
	if (const std::string why = WithoutFiu(); !why.empty())
		GTEST_SKIP() << why;
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	const std::string command =
		std::string("enable_stack_by_name name=") + c.call +
		",func_name=" + c.function +
		",pos_in_stack=-1,failinfo=5,onetime";
	std::string error;
	// A message box, never lumaro's own window.
	const RunOutcome outcome = RunWithFailures(
		home, command, &error, [](const XWindowAttributes &window) {
			return window.width != 800 || window.height != 600;
		});
	EXPECT_FALSE(outcome.stopForced) << error;
	// The point fired: without the failure the run would show its
	// window and end with 0.
	std::string failure = c.failure;
	const size_t display = failure.find("{display}");
	if (display != std::string::npos)
		failure.replace(display, 9, std::getenv("DISPLAY"));
	ExpectOneFailure(outcome, error, failure.c_str());
	if (c.box) {
		EXPECT_TRUE(outcome.windowShown);
		EXPECT_EQ(outcome.windowName, "lumaro");
	}
}

INSTANTIATE_TEST_SUITE_P(
	, FailingIoPoints,
	::testing::Values(
		FailurePoint{"the probe's connection request",
			     "posix/io/rw/writev", "XOpenDisplay", false,
			     "lumaro: no display server could be reached: the "
			     "X display \"{display}\" could not be opened (set "
			     "DISPLAY or WAYLAND_DISPLAY)"},
		FailurePoint{"the probe's reply", "posix/io/net/recvmsg",
			     "XOpenDisplay", false, kLostConnection},
		FailurePoint{"the probe's keyboard request",
			     "posix/io/rw/writev", "XkbUseExtension", false,
			     kLostConnection},
		FailurePoint{"Qt's first request",
			     "posix/io/rw/writev",
			     "_ZN22QGuiApplicationPrivate25"
			     "createPlatformIntegrationEv",
			     false,
			     "lumaro: Qt could not start on the display (its "
			     "reason is in the lines above)"},
		FailurePoint{"the engine's start", "posix/io/rw/writev",
			     "obs_startup", true,
			     "lumaro: the engine could not start (its reason "
			     "is in the lines above)"},
		FailurePoint{"the engine's video", "posix/io/rw/writev",
			     "obs_reset_video", true,
			     "lumaro: the engine could not start OpenGL: "
			     "Failed to initialize EGL: EGL_NOT_INITIALIZED"},
		FailurePoint{"Qt's first reply", "posix/io/net/recvmsg",
			     "_ZN22QGuiApplicationPrivate25"
			     "createPlatformIntegrationEv",
			     false, kLostConnection},
		// After lumaro's window shows: the box is the other window.
		FailurePoint{"the engine's display on the window",
			     "posix/io/rw/writev", "obs_display_create", true,
			     "lumaro: the engine could not create its display "
			     "on the window: gl_platform_init_swapchain  "
			     "failed"}),
	[](const ::testing::TestParamInfo<FailurePoint> &info) {
		return TestName(info.param.description);
	});

// ---------------------------------------------------------------------------
// Another process at the next log: another user racing for it, one that
// holds files named like it, and the modes whatever the umask.

class OtherProcessesAtTheLog : public ::testing::Test {
protected:
	LumaroHome home;
};

TEST_F(OtherProcessesAtTheLog, AnotherUserCannotOpenItAndNeverHoldsLumaroUp)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "running as another user needs root";
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	// A configuration home others may look into, as many are.
	for (const std::string &folder :
	     {home.root, home.config, home.config + "zandor", home.logs})
		ASSERT_EQ(chmod(folder.c_str(), 0755), 0) << folder;
	OtherUser other;
	ASSERT_TRUE(other.Made()) << "useradd failed";
	StartSpec racing;
	racing.arguments = {home.logs};
	racing.outputPath = home.root + "/racer.txt";
	racing.user = other.user;
	racing.group = other.group;
	LumaroRun racer = StartProgram(LUMARO_LOG_RACER, racing);
	ASSERT_TRUE(WaitForOutput(racer, "watching\n", 30))
		<< ReadWholeFile(racing.outputPath);

	const RunOutcome outcome = home.RunAndClose();
	EXPECT_TRUE(WaitForOutput(racer, outcome.logName + ": ", 30));
	kill(racer.pid, SIGTERM);
	WaitForExit(racer, 30);

	EXPECT_TRUE(outcome.windowShown);
	EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
	ExpectCompleteLog(outcome, 0);
	EXPECT_EQ(outcome.logName.find(" ("), std::string::npos)
		<< "a copy number: the first name was taken";
	EXPECT_EQ(ModeOf(home.logs + outcome.logName), 0600u);
	EXPECT_EQ(LinesStartingWith(ReadWholeFile(racing.outputPath),
				    outcome.logName + ": "),
		  std::vector<std::string>{outcome.logName +
					   ": not opened (Permission denied)"});
}

TEST_F(OtherProcessesAtTheLog, HeldFilesNamedLikeItNeverMakeLumaroWait)
{
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	// Files named like the log of each second of the next minute, each
	// locked by this process for as long as the run goes on.
	const time_t now = time(nullptr);
	std::set<std::string> held;
	std::vector<int> fds;
	for (time_t second = now; second <= now + 60; ++second) {
		const std::string name = MakeTimestampFileName("txt", second);
		const int fd = open((home.logs + name).c_str(),
				    O_RDWR | O_CREAT | O_CLOEXEC, 0600);
		ASSERT_GE(fd, 0);
		ASSERT_EQ(write(fd, "held\n", 5), 5);
		ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
		held.insert(name);
		fds.push_back(fd);
	}
	const RunOutcome outcome = home.RunAndClose();
	for (int fd : fds)
		close(fd);

	EXPECT_TRUE(outcome.windowShown);
	EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
	ExpectCompleteLog(outcome, 0);
	// The next name of its second, and not one of the files held.
	const std::string stem = outcome.logName.substr(0, 19) + ".txt";
	EXPECT_EQ(held.count(stem), 1u) << outcome.logName;
	EXPECT_EQ(outcome.logName, RunLogCopyName(stem, 2));
	// Held files are in use: none is pruned, however many there are.
	for (const std::string &name : held)
		EXPECT_EQ(ReadWholeFile(home.logs + name), "held\n") << name;
}

// Another process of the same user locks the new log between its creation
// and lumaro's own lock: lumaro never waits for that lock, and takes the
// next name.
TEST_F(OtherProcessesAtTheLog, ALockOnTheNewLogBeforeLumarosOwnNeverMakesItWait)
{
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	EnvChanges env = {{"LUMARO_TEST_LOCK_FIRST", home.logs.c_str()}};
	Preload(env, LUMARO_LOCK_FIRST);
	RunOutcome outcome = home.RunAndClose(home.Spec(env));
	EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
	// The name it made and could not lock stays, empty; the log is the
	// next name of its second.
	const std::set<std::string> names = RunLogNamesIn(home.logs);
	ASSERT_EQ(names.size(), 2u);
	const std::string stem = *names.rbegin();
	EXPECT_EQ(ReadWholeFile(home.logs + stem), "");
	outcome.logName = RunLogCopyName(stem, 2);
	EXPECT_EQ(*names.begin(), outcome.logName);
	outcome.log = ReadWholeFile(home.logs + outcome.logName);
	ExpectCompleteLog(outcome, 0);
}

class ModesUnderUmask : public OtherProcessesAtTheLog,
			public ::testing::WithParamInterface<int> {
};

TEST_P(ModesUnderUmask, FoldersAreTheUsersAloneAndTheLogToo)
{
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	RemoveTree(home.config + "zandor");
	StartSpec spec = home.Spec();
	spec.fileModeMask = GetParam();
	const RunOutcome outcome = home.RunAndClose(spec);
	EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
	ExpectCompleteLog(outcome, 0);
	EXPECT_EQ(ModeOf(home.config + "zandor"), 0700u);
	EXPECT_EQ(ModeOf(home.logs), 0700u);
	EXPECT_EQ(ModeOf(home.logs + outcome.logName), 0600u);
}

INSTANTIATE_TEST_SUITE_P(, ModesUnderUmask, ::testing::Values(0, 077),
			 [](const ::testing::TestParamInfo<int> &info) {
				 return info.param ? std::string("umask_077")
						   : std::string("umask_000");
			 });

// ---------------------------------------------------------------------------
// Earlier logs: fewer than ten all stay; more come back to ten at one start.

class EarlierLogs : public ::testing::TestWithParam<int> {
protected:
	LumaroHome home;
};

TEST_P(EarlierLogs, FewerThanTenStayMoreComeBackToTen)
{
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	const int count = GetParam();
	std::vector<std::string> earlier; // newest first
	for (int i = 0; i < count; ++i) {
		earlier.push_back(
			MakeTimestampFileName("txt", 1433858587 - 60 * i));
		std::ofstream(home.logs + earlier.back()) << "an earlier run\n";
	}
	const RunOutcome outcome = home.RunAndClose();
	EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
	ExpectCompleteLog(outcome, 0);

	// This run's log and the nine newest earlier ones, or all of them.
	std::set<std::string> kept(earlier.begin(),
				   earlier.begin() + std::min(count, 9));
	kept.insert(outcome.logName);
	EXPECT_EQ(RunLogNamesIn(home.logs), kept);
}

INSTANTIATE_TEST_SUITE_P(Counts, EarlierLogs, ::testing::Values(3, 9, 10, 50));

// ---------------------------------------------------------------------------
// A stopped display server (SIGSTOP) and then a termination request: the run
// ends in order within the stop deadline, its log says why.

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
				  "lumaro: stopping on SIGTERM took more than "
				  "5 seconds (the display server may not "
				  "answer): ending at once"});
	}
}

INSTANTIATE_TEST_SUITE_P(
	, StoppedDisplayServer,
	::testing::Values(StoppedServer::Xvfb, StoppedServer::Weston),
	[](const ::testing::TestParamInfo<StoppedServer> &info) {
		const bool x = info.param == StoppedServer::Xvfb;
		return std::string(x ? "Xvfb" : "weston");
	});

// ---------------------------------------------------------------------------
// Termination signals that the parent blocked across exec and sent at once:
// pending from before main, they stop the run as soon as main watches.

struct BlockedCase {
	int signalNumber;
	const char *name;
};

class SignalsBlockedAcrossExec
	: public ::testing::TestWithParam<BlockedCase> {
protected:
	LumaroHome home;
};

TEST_P(SignalsBlockedAcrossExec, StopOnTheSignalAsMainBegins)
{
	const BlockedCase &c = GetParam();
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	StartSpec spec = home.Spec();
	spec.blockedSignals = {SIGINT, SIGTERM, SIGHUP};
	LumaroRun run = home.Start(spec);
	kill(run.pid, c.signalNumber);
	// None comes: returns as soon as the run has ended.
	const Window window = WaitForTopLevelWindow(home.display, run.pid, 60);
	EXPECT_EQ(window, 0u) << "it ran on as if no signal had come";
	if (window)
		SendCloseRequest(home.display, window);
	const RunOutcome outcome = home.Finish(run);

	EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
	EXPECT_EQ(outcome.signal, 0);
	const std::string stopping =
		std::string("lumaro: stopping on ") + c.name;
	EXPECT_EQ(CountOccurrences(outcome.output, stopping), 1)
		<< outcome.output;
	EXPECT_EQ(CountOccurrences(outcome.log, stopping), 1) << outcome.log;
	ExpectCompleteLog(outcome, 0);
}

INSTANTIATE_TEST_SUITE_P(
	, SignalsBlockedAcrossExec,
	::testing::Values(BlockedCase{SIGINT, "SIGINT"},
			  BlockedCase{SIGTERM, "SIGTERM"},
			  BlockedCase{SIGHUP, "SIGHUP"}),
	[](const ::testing::TestParamInfo<BlockedCase> &info) {
		return std::string(info.param.name);
	});

// ---------------------------------------------------------------------------
// SIGHUP ignored by the parent, as nohup does: the run outlives its terminal.

// The signals the process ignores, from /proc (its "SigIgn" mask).
unsigned long IgnoredSignals(pid_t pid)
{
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	for (std::string line; std::getline(status, line);)
		if (line.rfind("SigIgn:", 0) == 0)
			return std::stoul(line.substr(7), nullptr, 16);
	return 0;
}

TEST(IgnoredHangUp, TheRunGoesOnAndEndsWhenItsWindowIsClosed)
{
	LumaroHome home;
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	StartSpec spec = home.Spec();
	spec.ignoredSignals = {SIGHUP};
	LumaroRun run = home.Start(spec);
	const Window window = WaitForTopLevelWindow(home.display, run.pid, 60);
	ASSERT_NE(window, 0u) << ReadWholeFile(run.outputPath);
	// Still ignored with the window shown: the kernel drops SIGHUP then,
	// and the run cannot but go on.
	ASSERT_NE(IgnoredSignals(run.pid) & (1ul << (SIGHUP - 1)), 0u);
	kill(run.pid, SIGHUP);
	SendCloseRequest(home.display, window);
	const RunOutcome outcome = home.Finish(run);

	EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
	EXPECT_EQ(outcome.signal, 0);
	EXPECT_EQ(outcome.log.find("lumaro: stopping on"), std::string::npos);
	ExpectCompleteLog(outcome, 0);
}

// The test runner itself under nohup: lumaro still starts as from a plain
// shell, and a hang-up ends it in order.
TEST(IgnoredHangUp, NotPassedOnFromTheTestRunner)
{
	LumaroHome home;
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	struct sigaction ignore = {}, before;
	ignore.sa_handler = SIG_IGN;
	sigaction(SIGHUP, &ignore, &before);
	LumaroRun run = home.Start(home.Spec());
	sigaction(SIGHUP, &before, nullptr);
	ASSERT_NE(WaitForTopLevelWindow(home.display, run.pid, 60), 0u)
		<< ReadWholeFile(run.outputPath);
	EXPECT_EQ(IgnoredSignals(run.pid) & (1ul << (SIGHUP - 1)), 0u);
	kill(run.pid, SIGHUP);
	const RunOutcome outcome = home.Finish(run);

	EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
	EXPECT_NE(outcome.log.find("lumaro: stopping on SIGHUP"), std::string::npos)
		<< outcome.log;
	ExpectCompleteLog(outcome, 0);
}

// ---------------------------------------------------------------------------
// A termination request while a failure's message box waits for the user:
// the box closes, the run ends with the failure's exit code at once.

TEST(TerminationDuringFailureBox, EndsWithOneAtOnceNotAtTheStopDeadline)
{
	LumaroHome home;
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	// OpenGL fails before lumaro's own window exists: the window that
	// shows is the box.
	LumaroRun run = home.Start(home.Spec(
		{{"__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent.json"}}));
	const Window box = WaitForTopLevelWindow(home.display, run.pid, 60);
	ASSERT_NE(box, 0u) << ReadWholeFile(run.outputPath);
	EXPECT_EQ(WindowName(home.display, box), "lumaro");
	kill(run.pid, SIGTERM);
	const RunOutcome outcome = home.Finish(run);

	EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
	EXPECT_EQ(outcome.signal, 0);
	EXPECT_EQ(outcome.log.find("took more than"), std::string::npos)
		<< outcome.log;
	EXPECT_EQ(FailureLines(outcome.log),
		  std::vector<std::string>{"lumaro: the engine could not start "
					   "OpenGL: Failed to get EGL display "
					   "using eglGetDisplay"});
	ExpectCompleteLog(outcome, 1);
}

// ---------------------------------------------------------------------------
// The failure line goes to standard error, never to standard output, with a
// run log and without one.

struct StreamCase {
	const char *description;
	bool withLog;
};

class FailureOnStandardError : public ::testing::TestWithParam<StreamCase> {
protected:
	LumaroHome home;
};

TEST_P(FailureOnStandardError, NeverOnStandardOutput)
{
	const StreamCase &c = GetParam();
	// No display at all: the failure comes before Qt starts.
	EnvChanges env = {{"DISPLAY", nullptr},
			  {"WAYLAND_DISPLAY", nullptr},
			  {"XDG_SESSION_TYPE", nullptr},
			  {"QT_QPA_PLATFORM", nullptr}};
	if (!c.withLog) {
		// Neither names a configuration directory: both are relative.
		env["XDG_CONFIG_HOME"] = "relative/config";
		env["HOME"] = "relative";
	}
	const std::string errorPath = home.root + "/error.txt";
	const int errorFd =
		open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	ASSERT_GE(errorFd, 0);
	StartSpec spec = home.Spec(env);
	spec.errorFd = errorFd;
	LumaroRun run = home.Start(spec);
	close(errorFd);
	const RunOutcome outcome = home.Finish(run);

	const char *failure = "lumaro: no display server could be reached: "
			      "DISPLAY is not set (set DISPLAY or "
			      "WAYLAND_DISPLAY)";
	EXPECT_EQ(outcome.exitCode, 1);
	EXPECT_EQ(LinesEqualTo(ReadWholeFile(errorPath), failure), 1)
		<< ReadWholeFile(errorPath);
	EXPECT_EQ(outcome.output.find("lumaro: "), std::string::npos)
		<< outcome.output;
	if (c.withLog) {
		EXPECT_EQ(FailureLines(outcome.log),
			  std::vector<std::string>{failure});
		ExpectCompleteLog(outcome, 1);
	} else {
		EXPECT_TRUE(RunLogNamesIn(home.logs).empty());
	}
}

INSTANTIATE_TEST_SUITE_P(
	, FailureOnStandardError,
	::testing::Values(StreamCase{"with a run log", true},
			  StreamCase{"without a run log", false}),
	[](const ::testing::TestParamInfo<StreamCase> &info) {
		return TestName(info.param.description);
	});

// ---------------------------------------------------------------------------
// A library whose exit handler never returns (a test module leaves one): the
// run still ends, with its own exit code, its log whole.

// A run closed in order, and one that failed (a 16-bit screen, where the
// engine makes no display, once the modules have loaded): each ends with its
// own code, not the exit watch's.
class HangingExitHandler : public ::testing::TestWithParam<int> {
};

TEST_P(HangingExitHandler, TheRunStillEndsWithItsCode)
{
	const int code = GetParam();
	PrivateXServer sixteenBits; // outlives the home's connection to it
	LumaroHome home;
	ASSERT_NE(home.display, nullptr) << "tests need an X server";
	StartSpec spec = home.Spec({{"LUMARO_TEST_HANG_AT_EXIT", "1"}});
	WindowTest accept;
	if (code == 1) {
		ASSERT_TRUE(sixteenBits.Start("1280x800x16"));
		Display *screen = ConnectToXServer(sixteenBits.Name().c_str());
		ASSERT_NE(screen, nullptr);
		XCloseDisplay(home.display);
		home.display = screen;
		spec.env["DISPLAY"] = sixteenBits.Name().c_str();
		// The failure's message box, not the view it gives way to.
		accept = [](const XWindowAttributes &w) { return w.width != 800; };
	}
	const RunOutcome outcome = code == 0 ? home.RunAndClose(spec)
					     : home.RunToItsEnd(spec, accept);
	EXPECT_TRUE(outcome.windowShown);
	EXPECT_EQ(outcome.exitCode, code) << outcome.output;
	EXPECT_EQ(outcome.signal, 0);
	ExpectCompleteLog(outcome, code);
}

INSTANTIATE_TEST_SUITE_P(ExitCodes, HangingExitHandler, ::testing::Values(0, 1));

} // namespace
