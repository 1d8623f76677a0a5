// SPDX-License-Identifier: GPL-2.0-or-later
// GoogleTest before Xlib, whose macros clash with it.
#include <gtest/gtest.h>

#include "lumaro_process.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

std::vector<std::string> ChildEnvironment(const EnvChanges &changes)
{
	std::map<std::string, std::string> variables;
	for (char **entry = environ; *entry; ++entry) {
		const std::string text = *entry;
		variables[text.substr(0, text.find('='))] = text;
	}
	for (const auto &[name, value] : changes) {
		if (value)
			variables[name] = name + "=" + value;
		else
			variables.erase(name);
	}
	std::vector<std::string> texts;
	for (auto &variable : variables)
		texts.push_back(std::move(variable.second));
	return texts;
}

std::vector<char *> ExecList(std::vector<std::string> &texts)
{
	std::vector<char *> list;
	for (std::string &text : texts)
		list.push_back(&text[0]);
	list.push_back(nullptr);
	return list;
}

LumaroRun StartProgram(const std::string &program, const StartSpec &spec)
{
	LumaroRun run;
	run.outputPath = spec.outputPath;
	// What the child needs, made before the fork: it may not allocate.
	std::vector<std::string> argumentTexts = {program};
	argumentTexts.insert(argumentTexts.end(), spec.arguments.begin(),
			     spec.arguments.end());
	const std::vector<char *> argv = ExecList(argumentTexts);
	EnvChanges changes = spec.env;
#if defined(__SANITIZE_ADDRESS__)
	// No session bus to start: the engine's modules would have libdbus
	// fork dbus-launch, and under ASan a child forked while another
	// thread holds the sanitizer's allocator lock spins on it for good.
	if (!getenv("DBUS_SESSION_BUS_ADDRESS"))
		changes.emplace("DBUS_SESSION_BUS_ADDRESS", "disabled:");
#endif
	std::vector<std::string> environmentTexts = ChildEnvironment(changes);
	const std::vector<char *> envp = ExecList(environmentTexts);
	int input[2] = {-1, -1};
	if (spec.withInput && pipe(input) != 0)
		return run;
	// Blocked before the fork, so that a signal sent as soon as this
	// returns is pending in the child, never delivered to it.
	sigset_t blocked, before;
	sigemptyset(&blocked);
	for (int signalNumber : spec.blockedSignals)
		sigaddset(&blocked, signalNumber);
	pthread_sigmask(SIG_BLOCK, &blocked, &before);
	run.pid = fork();
	if (run.pid != 0)
		pthread_sigmask(SIG_SETMASK, &before, nullptr);
	if (run.pid > 0)
		setpgid(run.pid, run.pid); // as the child does: whichever runs first
	if (run.pid == 0) {
		setpgid(0, 0);
		// As from a plain shell: what the test runner ignores or blocks
		// (nohup ignores SIGHUP) is not passed on; a case asks for it.
		for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
			signal(signalNumber, SIG_DFL);
		pthread_sigmask(SIG_SETMASK, &blocked, nullptr);
		if (!spec.workingDirectory.empty() &&
		    chdir(spec.workingDirectory.c_str()) != 0)
			_exit(126);
		int fd = open(spec.outputPath.c_str(),
			      O_WRONLY | O_CREAT | O_TRUNC, 0644);
		dup2(fd, STDOUT_FILENO);
		if (spec.errorClosed)
			close(STDERR_FILENO);
		else
			dup2(spec.errorFd >= 0 ? spec.errorFd : fd, STDERR_FILENO);
		close(fd);
		if (spec.withInput) {
			dup2(input[0], STDIN_FILENO);
			close(input[0]);
			close(input[1]);
		} else {
			const int devNull = open("/dev/null", O_RDONLY);
			dup2(devNull, STDIN_FILENO);
			close(devNull);
		}
		for (const StartSpec::Limit &limit : spec.limits) {
			const rlimit value = {limit.soft, limit.hard};
			if (setrlimit(limit.resource, &value) != 0)
				_exit(126);
		}
		if (spec.group != gid_t(-1) &&
		    (setgroups(0, nullptr) != 0 || setgid(spec.group) != 0))
			_exit(126);
		if (spec.user != uid_t(-1) && setuid(spec.user) != 0)
			_exit(126);
		for (int signalNumber : spec.ignoredSignals)
			signal(signalNumber, SIG_IGN);
		if (spec.fileModeMask >= 0)
			umask(mode_t(spec.fileModeMask));
		if (spec.onlyStandardStreams)
			close_range(STDERR_FILENO + 1, ~0u, 0);
		execve(program.c_str(), argv.data(), envp.data());
		_exit(127);
	}
	if (spec.withInput) {
		close(input[0]);
		run.inputFd = input[1];
	}
	return run;
}

void WriteLine(LumaroRun &run, const std::string &line)
{
	const std::string text = line + "\n";
	if (run.inputFd >= 0 &&
	    write(run.inputFd, text.data(), text.size()) < 0)
		perror("writing to the program's input");
}

bool WaitForOutput(const LumaroRun &run, const std::string &needle,
		   double timeoutSeconds)
{
	const auto start = TestClock::now();
	while (!Expired(start, timeoutSeconds)) {
		if (ReadWholeFile(run.outputPath).find(needle) !=
		    std::string::npos)
			return true;
		siginfo_t ended = {};
		if (run.pid > 0 &&
		    waitid(P_PID, static_cast<id_t>(run.pid), &ended,
			   WEXITED | WNOHANG | WNOWAIT) == 0 &&
		    ended.si_pid != 0) {
			// Ended: what it wrote is all there is.
			return ReadWholeFile(run.outputPath).find(needle) !=
			       std::string::npos;
		}
		Pause();
	}
	return false;
}

LumaroRun StartProgram(const std::string &program,
		       const std::vector<std::string> &arguments,
		       const EnvChanges &env, const std::string &outputPath,
		       bool withInput)
{
	StartSpec spec;
	spec.arguments = arguments;
	spec.env = env;
	spec.outputPath = outputPath;
	spec.withInput = withInput;
	return StartProgram(program, spec);
}

bool WaitForTerminationHandlers(pid_t pid, double timeoutSeconds)
{
	const auto start = TestClock::now();
	const unsigned long wanted = (1ul << (SIGINT - 1)) | (1ul << (SIGTERM - 1));
	while (!Expired(start, timeoutSeconds)) {
		std::ifstream status("/proc/" + std::to_string(pid) + "/status");
		std::string line;
		while (std::getline(status, line))
			if (line.rfind("SigCgt:", 0) == 0 &&
			    (std::stoul(line.substr(7), nullptr, 16) & wanted) ==
				    wanted)
				return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return false;
}


int WaitForExit(LumaroRun &run, double timeoutSeconds, int *signal)
{
	if (signal)
		*signal = 0;
	const auto start = TestClock::now();
	siginfo_t ended = {};
	for (;;) {
		ended = {};
		if (waitid(P_PID, id_t(run.pid), &ended,
			   WEXITED | WNOHANG | WNOWAIT) != 0 ||
		    ended.si_pid != 0)
			break;
		if (Expired(start, timeoutSeconds)) {
			EndProcessGroup(run.pid, SIGKILL, 0);
			run.pid = -1;
			ADD_FAILURE() << "the program did not end within "
				      << timeoutSeconds
				      << " s and was killed with its process "
					 "group; its last output:\n"
				      << LastLines(ReadWholeFile(run.outputPath));
			return -1;
		}
		Pause();
	}
	// Ended; what it started and left in its group ends too (the group
	// stays while the child is not reaped).
	kill(-run.pid, SIGKILL);
	int status = 0;
	waitpid(run.pid, &status, 0);
	run.pid = -1;
	if (WIFSIGNALED(status)) {
		fprintf(stderr, "the program ended by signal %d\n", WTERMSIG(status));
		if (signal)
			*signal = WTERMSIG(status);
	}
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool EndProcessGroup(pid_t pid, int signal, double graceSeconds)
{
	if (pid <= 0)
		return true;
	// To the leader alone: a compositor ends its clients and its Xwayland
	// in order, and removes the files it made.
	kill(pid, signal);
	bool ended = false;
	const auto start = TestClock::now();
	while (!Expired(start, graceSeconds)) {
		siginfo_t info = {};
		if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
		    info.si_pid != 0) {
			ended = true;
			break;
		}
		Pause();
	}
	if (!ended)
		kill(pid, SIGKILL);
	// What is left of the group is asked to end as a user's session asks
	// (an X server then removes its socket and lock), and killed only
	// should it still run seconds later.
	kill(-pid, SIGTERM);
	waitpid(pid, nullptr, 0);
	const auto asked = TestClock::now();
	while (kill(-pid, 0) == 0 && !Expired(asked, 5))
		Pause();
	kill(-pid, SIGKILL);
	return ended || signal == SIGKILL;
}

