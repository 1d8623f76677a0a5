// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform.h"

#include <algorithm>
#include <dlfcn.h>
#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <link.h>
#include <linux/capability.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

// glibc's strerror_r is the GNU one; others have the XSI one.
[[maybe_unused]] static const char *ErrorTextOf(int result, const char *buffer)
{
	return result == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] static const char *ErrorTextOf(const char *result, const char *)
{
	return result;
}

void EnableDebugPrivilege()
{
	// The counterpart of a held but disabled privilege: CAP_SYS_PTRACE in the
	// permitted set but not yet in the effective one.
	__user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
	__user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
	if (syscall(SYS_capget, &header, data) != 0)
		return;
	const unsigned index = CAP_TO_INDEX(CAP_SYS_PTRACE);
	const unsigned mask = CAP_TO_MASK(CAP_SYS_PTRACE);
	if (!(data[index].permitted & mask) || (data[index].effective & mask))
		return;
	data[index].effective |= mask;
	syscall(SYS_capset, &header, data);
}

// Set while the reader of standard error lags: lines are then tried once and
// lost when they do not fit, instead of each waiting again.
static std::atomic<bool> debuggerOutputStalled{false};

void WriteDiagnosticLine(char *text, size_t length)
{
	text[length] = '\n';
	size_t written = 0;
	while (written < length + 1) {
		const ssize_t result = write(STDERR_FILENO, text + written,
					     length + 1 - written);
		if (result > 0) {
			written += size_t(result);
			continue;
		}
		if (result < 0 && errno == EINTR)
			continue;
		if (result < 0 && errno == EAGAIN &&
		    !debuggerOutputStalled.load()) {
			pollfd ready = {STDERR_FILENO, POLLOUT, 0};
			if (poll(&ready, 1, 100) > 0)
				continue;
			debuggerOutputStalled = true;
		}
		break; // closed, full or stalled: the line is lost
	}
	if (written == length + 1)
		debuggerOutputStalled = false;
	text[length] = '\0';
}

void KeepStandardOutputsFromBlocking()
{
	for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
		// A regular file keeps the description it shares with the
		// parent, and with it the shared position; a socket cannot be
		// opened anew.
		struct stat info;
		if (fstat(fd, &info) != 0 ||
		    !(S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)))
			continue;
		const std::string path = "/proc/self/fd/" + std::to_string(fd);
		const int own = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY);
		if (own < 0)
			continue;
		dup2(own, fd);
		close(own);
	}
}

void OpenMissingStandardStreams()
{
	for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
		if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
			continue;
		// The lowest free descriptor is this one.
		if (open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) < 0)
			return;
	}
}

bool IsDebuggerAttached()
{
	int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	char status[4096];
	ssize_t length = read(fd, status, sizeof(status) - 1);
	close(fd);
	if (length <= 0)
		return false;
	status[length] = '\0';
	const char *field = std::strstr(status, "TracerPid:");
	return field && std::strtol(field + std::strlen("TracerPid:"),
				    nullptr, 10) != 0;
}

void BreakIntoDebugger()
{
	// A debugger sees the signal before its disposition applies; with that
	// ignored for this one signal, a mere tracer (strace, a crash reporter)
	// lets the run go on instead of killing it. The fault handler's own
	// disposition comes back at once.
	struct sigaction ignore = {}, before;
	ignore.sa_handler = SIG_IGN;
	sigemptyset(&ignore.sa_mask);
	sigaction(SIGTRAP, &ignore, &before);
	raise(SIGTRAP);
	sigaction(SIGTRAP, &before, nullptr);
}

// The first termination request: a signal number or a console control type,
// plus one. 0 while there is none.
static std::atomic<int> terminationRequest{0};

static int terminationPipe[2] = {-1, -1};
// A second wake-up, for WaitForTerminationRequest: the first one's reader
// drains it.
static int terminationWaitPipe[2] = {-1, -1};

// Runs in signal context: only async-signal-safe calls.
static void RecordSignal(int signalNumber)
{
	const int savedErrno = errno;
	int none = 0;
	terminationRequest.compare_exchange_strong(none, signalNumber + 1);
	const char byte = 1;
	(void)!write(terminationPipe[1], &byte, 1);
	(void)!write(terminationWaitPipe[1], &byte, 1);
	errno = savedErrno;
}

void WatchTerminationRequests()
{
	signal(SIGPIPE, SIG_IGN);
	signal(SIGXFSZ, SIG_IGN);
	if (pipe2(terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0 ||
	    pipe2(terminationWaitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
		return;
	struct sigaction action = {};
	action.sa_handler = RecordSignal;
	sigemptyset(&action.sa_mask);
	action.sa_flags = SA_RESTART;
	for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
		// nohup ignores SIGHUP so that the run outlives its terminal:
		// that choice stands.
		struct sigaction previous;
		if (signalNumber == SIGHUP &&
		    sigaction(signalNumber, nullptr, &previous) == 0 &&
		    previous.sa_handler == SIG_IGN)
			continue;
		sigaction(signalNumber, &action, nullptr);
	}
	// A parent may have blocked them for its child: a request must still
	// reach us (and one already pending arrives now).
	sigset_t requests;
	sigemptyset(&requests);
	for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
		sigaddset(&requests, signalNumber);
	sigprocmask(SIG_UNBLOCK, &requests, nullptr);
}

const char *TerminationRequestName()
{
	const int request = terminationRequest.load();
	if (request == 0)
		return nullptr;
	switch (request - 1) {
	case SIGINT:
		return "SIGINT";
	case SIGTERM:
		return "SIGTERM";
	default:
		return "SIGHUP";
	}
}

intptr_t TerminationRequestHandle()
{
	return terminationPipe[0];
}

namespace {

struct ThreadStart {
	void (*run)(void *);
	void *argument;
};

void *RunThread(void *start)
{
	const ThreadStart what = *static_cast<ThreadStart *>(start);
	delete static_cast<ThreadStart *>(start);
	what.run(what.argument);
	return nullptr;
}

} // namespace

bool StartDetachedThread(void (*run)(void *argument), void *argument)
{
	auto *start = new ThreadStart{run, argument};
	pthread_t thread;
	if (pthread_create(&thread, nullptr, RunThread, start) != 0) {
		delete start;
		return false;
	}
	pthread_detach(thread);
	return true;
}

void WaitForTerminationRequest()
{
	pollfd request = {terminationWaitPipe[0], POLLIN, 0};
	while (!TerminationRequestName()) {
		if (poll(&request, 1, -1) < 0 && errno != EINTR)
			return;
	}
}

void TerminationHandled()
{
}

std::string SystemErrorText(int code)
{
	char buffer[256] = {};
	return ErrorTextOf(strerror_r(code, buffer, sizeof(buffer)), buffer);
}

int LastSystemError()
{
	return errno;
}

bool LocalTime(time_t seconds, tm *local)
{
	return localtime_r(&seconds, local) != nullptr;
}

static bool MakeFoldersErrno(std::string path)
{
	while (path.size() > 1 && path.back() == '/')
		path.pop_back();
	struct stat info;
	if (stat(path.c_str(), &info) == 0) {
		if (S_ISDIR(info.st_mode))
			return true;
		errno = ENOTDIR;
		return false;
	}
	if (errno != ENOENT)
		return false;
	const size_t cut = path.rfind('/');
	if (cut != std::string::npos && cut > 0 &&
	    !MakeFoldersErrno(path.substr(0, cut)))
		return false;
	// Private to the user, as a configuration folder is meant to be; the
	// mode is set outright, as a umask could take the owner's rights.
	if (mkdir(path.c_str(), 0700) == 0) {
		chmod(path.c_str(), 0700);
		return true;
	}
	// Made meanwhile by another run: as good as made here.
	return errno == EEXIST && stat(path.c_str(), &info) == 0 &&
	       S_ISDIR(info.st_mode);
}

bool MakeFolders(const char *path, std::string *error)
{
	if (MakeFoldersErrno(path))
		return true;
	*error = SystemErrorText(errno);
	return false;
}

FileReadResult ReadSmallRegularFile(const char *path, size_t maxBytes,
				    std::string *text, std::string *error)
{
	// Non-blocking: opening a FIFO must not wait for a writer.
	const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	if (fd < 0) {
		if (errno == ENOENT)
			return FileReadResult::Absent;
		*error = SystemErrorText(errno);
		return FileReadResult::Failed;
	}
	FileReadResult result = FileReadResult::Read;
	struct stat info;
	if (fstat(fd, &info) != 0) {
		*error = SystemErrorText(errno);
		result = FileReadResult::Failed;
	} else if (!S_ISREG(info.st_mode)) {
		result = FileReadResult::NotRegularFile;
	} else if (uint64_t(info.st_size) > maxBytes) {
		result = FileReadResult::TooLarge;
	} else {
		text->clear();
		char buffer[65536];
		for (;;) {
			const ssize_t got = read(fd, buffer, sizeof(buffer));
			if (got < 0 && errno == EINTR)
				continue;
			if (got < 0) {
				*error = SystemErrorText(errno);
				result = FileReadResult::Failed;
				break;
			}
			if (got == 0)
				break;
			text->append(buffer, size_t(got));
			// It may grow while we read.
			if (text->size() > maxBytes) {
				result = FileReadResult::TooLarge;
				break;
			}
		}
	}
	close(fd);
	return result;
}

NewFileResult CreateInUseFile(const char *path, NativeFile *file,
			      std::string *error)
{
	const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC,
			    0600);
	if (fd < 0) {
		if (errno == EEXIST)
			return NewFileResult::NameTaken;
		*error = SystemErrorText(errno);
		return NewFileResult::Failed;
	}
	fchmod(fd, 0600);
	// A pruner holds the lock only for a moment; whoever holds it longer
	// is no pruner, and the name is theirs. Never waits for good.
	for (int attempt = 0; flock(fd, LOCK_EX | LOCK_NB) != 0; ++attempt) {
		if ((errno != EWOULDBLOCK && errno != EINTR) || attempt == 50) {
			close(fd);
			return NewFileResult::NameTaken;
		}
		usleep(2000);
	}
	*file = fd;
	return NewFileResult::Created;
}

bool AppendToFile(NativeFile file, const char *bytes, size_t size,
		  std::string *error)
{
	while (size > 0) {
		const ssize_t written = write(int(file), bytes, size);
		if (written < 0 && errno == EINTR)
			continue;
		if (written <= 0) {
			*error = SystemErrorText(written < 0 ? errno : ENOSPC);
			return false;
		}
		bytes += written;
		size -= size_t(written);
	}
	return true;
}

bool TruncateFile(NativeFile file, uint64_t size, std::string *error)
{
	while (ftruncate(int(file), off_t(size)) != 0) {
		if (errno != EINTR) {
			*error = SystemErrorText(errno);
			return false;
		}
	}
	return true;
}

NativeFile OpenOwnFileForAppend(const char *path, std::string *error)
{
	const int fd = open(path,
			    O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK |
				    O_NOCTTY | O_CLOEXEC,
			    0600);
	if (fd < 0) {
		*error = errno == ELOOP ? "it is a symbolic link"
			 : errno == ENXIO ? "it is no regular file"
					  : SystemErrorText(errno);
		return kNoFile;
	}
	struct stat info;
	if (fstat(fd, &info) != 0) {
		*error = SystemErrorText(errno);
	} else if (!S_ISREG(info.st_mode)) {
		*error = "it is no regular file";
	} else if (info.st_uid != geteuid()) {
		*error = "it belongs to another user";
	} else {
		// Private, whatever umask or hand made it.
		if ((info.st_mode & 077) != 0)
			fchmod(fd, 0600);
		return fd;
	}
	close(fd);
	return kNoFile;
}

bool ReadFileTail(NativeFile file, size_t maxBytes, std::string *text,
		  std::string *error)
{
	struct stat info;
	if (fstat(int(file), &info) != 0) {
		*error = SystemErrorText(errno);
		return false;
	}
	const off_t size = info.st_size;
	off_t offset = size > off_t(maxBytes) ? size - off_t(maxBytes) : 0;
	text->clear();
	char buffer[65536];
	while (text->size() < maxBytes) {
		const size_t wanted =
			std::min(sizeof(buffer), maxBytes - text->size());
		const ssize_t got = pread(int(file), buffer, wanted, offset);
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0) {
			*error = SystemErrorText(errno);
			return false;
		}
		if (got == 0)
			break;
		text->append(buffer, size_t(got));
		offset += got;
	}
	return true;
}

bool ReplaceOwnFile(const char *path, const std::string &text,
		    std::string *error)
{
	// A name of its own for each attempt (made new, private): a leftover
	// of a run that was killed here never stands in the way, whatever
	// process number that run had.
	std::string temporary = std::string(path) + ".new-XXXXXX";
	const int fd = mkostemp(&temporary[0], O_CLOEXEC);
	if (fd < 0) {
		*error = SystemErrorText(errno);
		return false;
	}
	const bool written = AppendToFile(fd, text.data(), text.size(), error);
	if (close(fd) != 0 && written) {
		*error = SystemErrorText(errno);
		unlink(temporary.c_str());
		return false;
	}
	if (!written || rename(temporary.c_str(), path) != 0) {
		if (written)
			*error = SystemErrorText(errno);
		unlink(temporary.c_str());
		return false;
	}
	return true;
}

void CloseFile(NativeFile file)
{
	if (file == kNoFile)
		return;
	close(int(file));
}

bool FileStillAt(NativeFile file, const char *path)
{
	struct stat opened, named;
	return fstat(int(file), &opened) == 0 && stat(path, &named) == 0 &&
	       opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

DeleteResult DeleteUnlessInUse(const char *path, std::string *error)
{
	const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY |
					  O_CLOEXEC);
	if (fd < 0) {
		*error = SystemErrorText(errno);
		return DeleteResult::Failed;
	}
	if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
		close(fd);
		return DeleteResult::InUse;
	}
	struct stat info;
	if (fstat(fd, &info) != 0 || info.st_uid != geteuid()) {
		close(fd);
		*error = "it belongs to another user";
		return DeleteResult::Failed;
	}
	// Held until the file is gone: its creator, waiting for the lock,
	// then finds it deleted rather than losing it afterwards.
	DeleteResult result = DeleteResult::Deleted;
	if (!FileStillAt(fd, path)) {
		*error = "it was replaced while being deleted";
		result = DeleteResult::Failed;
	} else if (unlink(path) != 0) {
		*error = SystemErrorText(errno);
		result = DeleteResult::Failed;
	}
	close(fd);
	return result;
}

bool ListFolder(const char *path,
		void (*visit)(void *context, const char *name, EntryKind kind),
		void *context)
{
	DIR *dir = opendir(path);
	if (!dir)
		return false;
	while (dirent *entry = readdir(dir)) {
		const char *name = entry->d_name;
		if (!strcmp(name, ".") || !strcmp(name, ".."))
			continue;
		EntryKind kind = entry->d_type == DT_REG   ? EntryKind::RegularFile
				 : entry->d_type == DT_DIR ? EntryKind::Folder
							   : EntryKind::Other;
		// Some file systems leave the kind to a stat of its own.
		if (entry->d_type == DT_UNKNOWN) {
			struct stat info;
			kind = EntryKind::Other;
			if (fstatat(dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) == 0)
				kind = S_ISREG(info.st_mode)   ? EntryKind::RegularFile
				       : S_ISDIR(info.st_mode) ? EntryKind::Folder
							       : EntryKind::Other;
		}
		visit(context, name, kind);
	}
	closedir(dir);
	return true;
}

bool OwnedByThisUser(const char *path)
{
	struct stat info;
	return lstat(path, &info) == 0 && info.st_uid == geteuid();
}

bool FileSizeAndTime(const char *path, uint64_t *size, int64_t *modified)
{
	struct stat info;
	if (stat(path, &info) != 0)
		return false;
	*size = uint64_t(info.st_size);
	*modified = int64_t(info.st_mtime);
	return true;
}

bool FileVersion(const char *path, std::string *version)
{
	struct stat info;
	if (stat(path, &info) != 0)
		return false;
	*version = std::to_string(uint64_t(info.st_size)) + "\t" +
		   std::to_string(int64_t(info.st_mtime)) + "\t" +
		   std::to_string(uint64_t(info.st_dev)) + ":" +
		   std::to_string(uint64_t(info.st_ino)) + "\t" +
		   std::to_string(int64_t(info.st_ctim.tv_sec)) + "." +
		   std::to_string(int64_t(info.st_ctim.tv_nsec));
	return true;
}

bool IsLink(const char *path)
{
	std::string bare = path;
	while (bare.size() > 1 && bare.back() == '/')
		bare.pop_back();
	struct stat info;
	return lstat(bare.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

const NativeFile kStandardError = STDERR_FILENO;

static void (*reportFault)(const Fault &) = nullptr;
static const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
// The handlers before ours (the default, or a sanitizer's), by signal.
static struct sigaction handlerBefore[NSIG];

// Runs in signal context on the faulting thread.
static void ReportFault(int signalNumber, siginfo_t *info, void *)
{
	const char *name = signalNumber == SIGSEGV  ? "SIGSEGV"
			   : signalNumber == SIGBUS ? "SIGBUS"
			   : signalNumber == SIGILL ? "SIGILL"
			   : signalNumber == SIGFPE ? "SIGFPE"
			   : signalNumber == SIGABRT ? "SIGABRT"
						     : "SIGTRAP";
	// A signal that a process sent has a user code; abort() and raise()
	// send theirs from this process, to the calling thread.
	const bool sentFromElsewhere =
		info && info->si_code <= 0 && info->si_pid != getpid();
	if (reportFault)
		reportFault(Fault{name, sentFromElsewhere});
	// Not ended: the handler before ours gets the fault. A faulting
	// instruction faults again as this returns; a signal that was sent
	// (kill, raise, abort) must be sent again.
	sigaction(signalNumber, &handlerBefore[signalNumber], nullptr);
	if (info && info->si_code <= 0)
		raise(signalNumber);
}

uint64_t CurrentThreadId()
{
	return uint64_t(syscall(SYS_gettid));
}

void OnFaults(void (*report)(const Fault &fault))
{
	reportFault = report;
	struct sigaction action = {};
	action.sa_sigaction = ReportFault;
	sigemptyset(&action.sa_mask);
	// A fault in the handler itself takes the default action.
	action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER;
	for (int signalNumber : kFatalSignals)
		sigaction(signalNumber, &action, &handlerBefore[signalNumber]);
}

void PauseInSignalContext(int milliseconds)
{
	timespec rest = {milliseconds / 1000, long(milliseconds % 1000) * 1000000};
	while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
	}
}

bool WriteInSignalContext(NativeFile file, const char *bytes, size_t size)
{
	while (size > 0) {
		const ssize_t written = write(int(file), bytes, size);
		if (written < 0 && errno == EINTR)
			continue;
		if (written <= 0)
			return false;
		bytes += written;
		size -= size_t(written);
	}
	return true;
}

long LocalTimeOffset()
{
	const time_t now = time(nullptr);
	tm local = {};
	return localtime_r(&now, &local) ? local.tm_gmtoff : 0;
}

int RaiseOpenFileLimit(int wanted)
{
	rlimit limit;
	if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
		return INT_MAX;
	if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < rlim_t(wanted)) {
		rlimit raised = limit;
		raised.rlim_cur = limit.rlim_max == RLIM_INFINITY
					  ? rlim_t(wanted)
					  : std::min(limit.rlim_max, rlim_t(wanted));
		if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
			limit = raised;
	}
	return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > INT_MAX
		       ? INT_MAX
		       : int(limit.rlim_cur);
}

// PRETTY_NAME of an os-release file, unquoted; empty when there is none.
static std::string PrettyName(const char *path)
{
	std::string text, error;
	if (ReadSmallRegularFile(path, 64 * 1024, &text, &error) !=
	    FileReadResult::Read)
		return std::string();
	const std::string key = "PRETTY_NAME=";
	for (size_t start = 0; start < text.size();) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		std::string line = text.substr(start, end - start);
		start = end + 1;
		if (line.compare(0, key.size(), key) != 0)
			continue;
		std::string value = line.substr(key.size());
		if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') &&
		    value.back() == value[0])
			value = value.substr(1, value.size() - 2);
		return value;
	}
	return std::string();
}

std::string LibraryOpenProblem(const char *path)
{
	dlerror();
	// As the engine opens its modules.
	void *library = dlopen(path, RTLD_LAZY);
	if (library) {
		dlclose(library);
		return std::string();
	}
	const char *reason = dlerror();
	return reason ? reason : "the loader gives no reason";
}

std::string OperatingSystemName()
{
	std::string name = PrettyName("/etc/os-release");
	if (name.empty())
		name = PrettyName("/usr/lib/os-release");
	utsname system;
	if (uname(&system) == 0) {
		if (!name.empty())
			name += ", ";
		name += std::string(system.sysname) + " " + system.release;
	}
	return name.empty() ? "an unknown system" : name;
}

namespace {
struct LibrarySearch {
	std::string prefix; // "lib<stem>.so"
	bool found;
};
} // namespace

bool LibraryLoaded(const char *stem)
{
	LibrarySearch search{std::string("lib") + stem + ".so", false};
	dl_iterate_phdr(
		[](dl_phdr_info *info, size_t, void *context) {
			auto *search = static_cast<LibrarySearch *>(context);
			const char *path = info->dlpi_name ? info->dlpi_name : "";
			const char *slash = std::strrchr(path, '/');
			const std::string file = slash ? slash + 1 : path;
			const std::string &prefix = search->prefix;
			if (file.compare(0, prefix.size(), prefix) == 0 &&
			    (file.size() == prefix.size() ||
			     file[prefix.size()] == '.'))
				search->found = true;
			return search->found ? 1 : 0;
		},
		&search);
	return search.found;
}

std::string EngineLoadProblem()
{
	return std::string();
}

void ShowSystemMessageBox(const std::string &, const std::string &)
{
}

std::string ProgramFolder()
{
	char path[4096];
	const ssize_t length = readlink("/proc/self/exe", path, sizeof(path));
	if (length <= 0 || size_t(length) >= sizeof(path))
		return std::string();
	const std::string program(path, size_t(length));
	return program.substr(0, program.rfind('/') + 1);
}
