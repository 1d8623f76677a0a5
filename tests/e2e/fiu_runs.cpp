// SPDX-License-Identifier: GPL-2.0-or-later
#include "fiu_runs.h"

#include <unistd.h>

#include "captured_error.h"
#include "preload.h"

// libfiu's POSIX preload library, as fiu-run -x loads it. libfiu's own guard
// comes first (see fiu_guard.c); D-Bus is disabled, because libdbus forks a
// helper while other threads hold libfiu's locks, and the helper then waits
// for them for good.
namespace {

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

} // namespace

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

RunOutcome RunWithFailures(LumaroHome &home, const std::string &command,
			   std::string *error, const WindowTest &accept)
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
