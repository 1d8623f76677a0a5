// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#include <intrin.h>
#else
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#ifdef _WIN32
static std::string Utf8FromWide(const wchar_t *wide)
{
	int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0,
					 nullptr, nullptr);
	if (length <= 0)
		return std::string();
	std::string utf8(static_cast<size_t>(length), '\0');
	WideCharToMultiByte(CP_UTF8, 0, wide, -1, &utf8[0], length, nullptr,
			    nullptr);
	utf8.resize(static_cast<size_t>(length) - 1);
	return utf8;
}

static std::wstring WideFromUtf8(const char *utf8)
{
	int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
	if (length <= 0)
		return std::wstring();
	std::wstring wide(static_cast<size_t>(length), L'\0');
	MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &wide[0], length);
	wide.resize(static_cast<size_t>(length) - 1);
	return wide;
}

static HANDLE AsHandle(NativeFile file)
{
	return reinterpret_cast<HANDLE>(file);
}

// The byte that marks a file in use: far beyond any content, so the lock
// never stands in the way of reading or writing the file itself.
static OVERLAPPED InUseMarkRange()
{
	OVERLAPPED range = {};
	range.Offset = 0;
	range.OffsetHigh = 0x7fffffff;
	return range;
}
#else
// glibc's strerror_r is the GNU one; others have the XSI one.
[[maybe_unused]] static const char *ErrorTextOf(int result, const char *buffer)
{
	return result == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] static const char *ErrorTextOf(const char *result, const char *)
{
	return result;
}
#endif

void EnableDebugPrivilege()
{
#ifdef _WIN32
	HANDLE token;
	if (!OpenProcessToken(GetCurrentProcess(),
			      TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
		return;

	TOKEN_PRIVILEGES privileges = {};
	if (LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege",
				  &privileges.Privileges[0].Luid)) {
		privileges.PrivilegeCount = 1;
		privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
		AdjustTokenPrivileges(token, FALSE, &privileges,
				      sizeof(privileges), nullptr, nullptr);
	}
	CloseHandle(token);
#else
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
#endif
}

#ifdef _WIN32
// Set while the listener of the debug-output channel lags: lines are then
// tried once and lost when it is not ready, instead of each waiting for it.
static std::atomic<bool> debuggerOutputStalled{false};

// Whether the listener of the debug-output channel (a debug viewer) can take a
// line now, waiting briefly for it. OutputDebugStringA itself waits up to ten
// seconds for each line when a listener has stopped reading. Writers take
// turns through the mutex "DBWinMutex" and wait for "DBWIN_BUFFER_READY"; the
// caller gets both, the event set again for OutputDebugStringA to take, and
// releases the mutex (owned: *mutex is set) after its call.
static bool DebugChannelReady(HANDLE *mutex)
{
	*mutex = nullptr;
	HANDLE ready = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE,
				  L"DBWIN_BUFFER_READY");
	if (!ready)
		return true; // no listener: nothing can stall
	HANDLE turn = OpenMutexW(SYNCHRONIZE, FALSE, L"DBWinMutex");
	if (!turn) {
		// Made by the system's first call in this session.
		CloseHandle(ready);
		return true;
	}
	const DWORD wait = debuggerOutputStalled.load() ? 0 : 500;
	const DWORD owned = WaitForSingleObject(turn, wait);
	bool result = false;
	if (owned == WAIT_OBJECT_0 || owned == WAIT_ABANDONED) {
		if (WaitForSingleObject(ready, wait) == WAIT_OBJECT_0) {
			SetEvent(ready);
			*mutex = turn;
			result = true;
		} else {
			ReleaseMutex(turn);
		}
	}
	if (!*mutex)
		CloseHandle(turn);
	CloseHandle(ready);
	debuggerOutputStalled = !result;
	return result;
}
#else
// Where debugger lines go. A pipe or terminal gets a description of its own
// that does not block, so that a reader who stops reading cannot stop us; a
// file keeps the inherited descriptor and its shared position. Made on first
// use and again after StandardErrorRedirected (not looked up per line: that
// would be one more system call for every message). An earlier description
// is kept open, as another thread may still be writing to it.
static std::mutex debuggerOutputMutex;
static std::atomic<int> debuggerOutputFd{-1};

static int DebuggerOutput()
{
	const int known = debuggerOutputFd.load(std::memory_order_acquire);
	if (known >= 0)
		return known;
	std::lock_guard<std::mutex> lock(debuggerOutputMutex);
	int fd = debuggerOutputFd.load();
	if (fd >= 0)
		return fd;
	fd = STDERR_FILENO;
	struct stat info;
	if (fstat(STDERR_FILENO, &info) == 0 &&
	    (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))) {
		const int own = open("/proc/self/fd/2",
				     O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
		if (own >= 0)
			fd = own;
	}
	debuggerOutputFd.store(fd, std::memory_order_release);
	return fd;
}

// Set while the reader of the debugger output lags: lines are then tried once
// and lost when they do not fit, instead of each waiting again.
static std::atomic<bool> debuggerOutputStalled{false};
#endif

void WriteDebuggerLine(char *text, size_t length)
{
#ifdef _WIN32
	// One call with the whole line: the channel hands each call over whole.
	std::string line(text, length);
	line += '\n';
	// An attached debugger takes the line itself and is meant to stop us.
	HANDLE turn = nullptr;
	if (IsDebuggerPresent() || DebugChannelReady(&turn))
		OutputDebugStringA(line.c_str());
	if (turn) {
		ReleaseMutex(turn);
		CloseHandle(turn);
	}
#else
	const int fd = DebuggerOutput();
	text[length] = '\n';
	size_t written = 0;
	while (written < length + 1) {
		const ssize_t result =
			write(fd, text + written, length + 1 - written);
		if (result > 0) {
			written += size_t(result);
			continue;
		}
		if (result < 0 && errno == EINTR)
			continue;
		if (result < 0 && errno == EAGAIN &&
		    !debuggerOutputStalled.load()) {
			pollfd ready = {fd, POLLOUT, 0};
			if (poll(&ready, 1, 100) > 0)
				continue;
			debuggerOutputStalled = true;
		}
		break; // closed, full or stalled: the line is lost
	}
	if (written == length + 1)
		debuggerOutputStalled = false;
	text[length] = '\0';
#endif
}

void StandardErrorRedirected()
{
#ifndef _WIN32
	debuggerOutputFd.store(-1, std::memory_order_release);
#endif
}

void OpenMissingStandardStreams()
{
#ifndef _WIN32
	for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
		if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
			continue;
		// The lowest free descriptor is this one.
		if (open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) < 0)
			return;
	}
#endif
}

bool IsDebuggerAttached()
{
#ifdef _WIN32
	return IsDebuggerPresent() != 0;
#else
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
#endif
}

void BreakIntoDebugger()
{
#ifdef _WIN32
	__debugbreak();
#else
	// A debugger sees the signal before its disposition applies; with that
	// ignored, a mere tracer (strace, a crash reporter) lets the run go on
	// instead of killing it.
	signal(SIGTRAP, SIG_IGN);
	raise(SIGTRAP);
#endif
}

// The first termination request: a signal number or a console control type,
// plus one. 0 while there is none.
static std::atomic<int> terminationRequest{0};

#ifdef _WIN32
static HANDLE terminationEvent = nullptr;
static HANDLE terminationHandledEvent = nullptr;

// Called by the system on a thread of its own for each console event.
static BOOL WINAPI RecordConsoleControl(DWORD type)
{
	if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT &&
	    type != CTRL_CLOSE_EVENT)
		return FALSE;
	int none = 0;
	terminationRequest.compare_exchange_strong(none, int(type) + 1);
	SetEvent(terminationEvent);
	// The process ends when this returns from a close event, and the system
	// waits about five seconds at most.
	if (type == CTRL_CLOSE_EVENT)
		WaitForSingleObject(terminationHandledEvent, 4500);
	return TRUE;
}
#else
static int terminationPipe[2] = {-1, -1};

// Runs in signal context: only async-signal-safe calls.
static void RecordSignal(int signalNumber)
{
	const int savedErrno = errno;
	int none = 0;
	terminationRequest.compare_exchange_strong(none, signalNumber + 1);
	const char byte = 1;
	(void)!write(terminationPipe[1], &byte, 1);
	errno = savedErrno;
}
#endif

void WatchTerminationRequests()
{
#ifdef _WIN32
	terminationEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
	terminationHandledEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
	SetConsoleCtrlHandler(RecordConsoleControl, TRUE);
#else
	signal(SIGPIPE, SIG_IGN);
	if (pipe2(terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0)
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
#endif
}

const char *TerminationRequestName()
{
	const int request = terminationRequest.load();
	if (request == 0)
		return nullptr;
#ifdef _WIN32
	switch (request - 1) {
	case CTRL_C_EVENT:
		return "Ctrl-C";
	case CTRL_BREAK_EVENT:
		return "Ctrl-Break";
	default:
		return "the console window closing";
	}
#else
	switch (request - 1) {
	case SIGINT:
		return "SIGINT";
	case SIGTERM:
		return "SIGTERM";
	default:
		return "SIGHUP";
	}
#endif
}

intptr_t TerminationRequestHandle()
{
#ifdef _WIN32
	return reinterpret_cast<intptr_t>(terminationEvent);
#else
	return terminationPipe[0];
#endif
}

void TerminationHandled()
{
#ifdef _WIN32
	if (terminationHandledEvent)
		SetEvent(terminationHandledEvent);
#endif
}

std::string SystemErrorText(int code)
{
#ifdef _WIN32
	wchar_t *text = nullptr;
	const DWORD length = FormatMessageW(
		FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
			FORMAT_MESSAGE_IGNORE_INSERTS,
		nullptr, DWORD(code), 0, reinterpret_cast<wchar_t *>(&text), 0,
		nullptr);
	std::string result = length ? Utf8FromWide(text)
				    : "error " + std::to_string(code);
	LocalFree(text);
	// The system's texts end in a full stop and a line end.
	while (!result.empty() && (result.back() == '\n' ||
				   result.back() == '\r' || result.back() == '.' ||
				   result.back() == ' '))
		result.pop_back();
	return result;
#else
	char buffer[256] = {};
	return ErrorTextOf(strerror_r(code, buffer, sizeof(buffer)), buffer);
#endif
}

int LastSystemError()
{
#ifdef _WIN32
	return int(GetLastError());
#else
	return errno;
#endif
}

bool LocalTime(time_t seconds, tm *local)
{
#ifdef _WIN32
	return localtime_s(local, &seconds) == 0;
#else
	return localtime_r(&seconds, local) != nullptr;
#endif
}

#ifdef _WIN32
static bool IsSeparator(wchar_t c)
{
	return c == L'\\' || c == L'/';
}

static bool MakeWideFolders(std::wstring path, DWORD *error)
{
	while (path.size() > 1 && IsSeparator(path.back()))
		path.pop_back();
	const DWORD attributes = GetFileAttributesW(path.c_str());
	if (attributes != INVALID_FILE_ATTRIBUTES) {
		if (attributes & FILE_ATTRIBUTE_DIRECTORY)
			return true;
		*error = ERROR_DIRECTORY;
		return false;
	}
	const size_t cut = path.find_last_of(L"\\/");
	// "C:" and "\\server\share" are not ours to make.
	if (cut != std::wstring::npos && cut > 0 &&
	    !(cut == 2 && path[1] == L':') &&
	    !MakeWideFolders(path.substr(0, cut), error))
		return false;
	if (CreateDirectoryW(path.c_str(), nullptr) ||
	    GetLastError() == ERROR_ALREADY_EXISTS)
		return true;
	*error = GetLastError();
	return false;
}
#else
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
	if (mkdir(path.c_str(), 0777) == 0)
		return true;
	// Made meanwhile by another run: as good as made here.
	return errno == EEXIST && stat(path.c_str(), &info) == 0 &&
	       S_ISDIR(info.st_mode);
}
#endif

bool MakeFolders(const char *path, std::string *error)
{
#ifdef _WIN32
	DWORD code = ERROR_PATH_NOT_FOUND;
	if (MakeWideFolders(WideFromUtf8(path), &code))
		return true;
	*error = SystemErrorText(int(code));
	return false;
#else
	if (MakeFoldersErrno(path))
		return true;
	*error = SystemErrorText(errno);
	return false;
#endif
}

FileReadResult ReadSmallRegularFile(const char *path, size_t maxBytes,
				    std::string *text, std::string *error)
{
#ifdef _WIN32
	const std::wstring widePath = WideFromUtf8(path);
	const DWORD attributes = GetFileAttributesW(widePath.c_str());
	if (attributes == INVALID_FILE_ATTRIBUTES) {
		const DWORD code = GetLastError();
		if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
			return FileReadResult::Absent;
		*error = SystemErrorText(int(code));
		return FileReadResult::Failed;
	}
	if (attributes & FILE_ATTRIBUTE_DIRECTORY)
		return FileReadResult::NotRegularFile;
	HANDLE file = CreateFileW(widePath.c_str(), GENERIC_READ,
				  FILE_SHARE_READ | FILE_SHARE_WRITE |
					  FILE_SHARE_DELETE,
				  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
				  nullptr);
	if (file == INVALID_HANDLE_VALUE) {
		*error = SystemErrorText(int(GetLastError()));
		return FileReadResult::Failed;
	}
	FileReadResult result = FileReadResult::Read;
	LARGE_INTEGER size = {};
	if (GetFileType(file) != FILE_TYPE_DISK) {
		result = FileReadResult::NotRegularFile;
	} else if (!GetFileSizeEx(file, &size)) {
		*error = SystemErrorText(int(GetLastError()));
		result = FileReadResult::Failed;
	} else if (uint64_t(size.QuadPart) > maxBytes) {
		result = FileReadResult::TooLarge;
	} else {
		text->clear();
		char buffer[65536];
		DWORD got = 0;
		for (;;) {
			if (!ReadFile(file, buffer, sizeof(buffer), &got, nullptr)) {
				*error = SystemErrorText(int(GetLastError()));
				result = FileReadResult::Failed;
				break;
			}
			if (got == 0)
				break;
			text->append(buffer, got);
			if (text->size() > maxBytes) {
				result = FileReadResult::TooLarge;
				break;
			}
		}
	}
	CloseHandle(file);
	return result;
#else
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
#endif
}

NewFileResult CreateInUseFile(const char *path, NativeFile *file,
			      std::string *error)
{
#ifdef _WIN32
	// Reading is needed for the lock; appending keeps every write at the end.
	HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(),
				    GENERIC_READ | FILE_APPEND_DATA,
				    FILE_SHARE_READ | FILE_SHARE_WRITE |
					    FILE_SHARE_DELETE,
				    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
				    nullptr);
	if (handle == INVALID_HANDLE_VALUE) {
		const DWORD code = GetLastError();
		if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)
			return NewFileResult::NameTaken;
		*error = SystemErrorText(int(code));
		return NewFileResult::Failed;
	}
	OVERLAPPED range = InUseMarkRange();
	// Waits while a pruner briefly holds the mark to test it.
	LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &range);
	*file = reinterpret_cast<NativeFile>(handle);
	return NewFileResult::Created;
#else
	const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC,
			    0666);
	if (fd < 0) {
		if (errno == EEXIST)
			return NewFileResult::NameTaken;
		*error = SystemErrorText(errno);
		return NewFileResult::Failed;
	}
	// Waits while a pruner briefly holds the lock to test it.
	while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
	}
	*file = fd;
	return NewFileResult::Created;
#endif
}

bool AppendToFile(NativeFile file, const char *bytes, size_t size,
		  std::string *error)
{
#ifdef _WIN32
	while (size > 0) {
		DWORD written = 0;
		const DWORD chunk = size > 0x40000000 ? 0x40000000 : DWORD(size);
		if (!WriteFile(AsHandle(file), bytes, chunk, &written, nullptr) ||
		    written == 0) {
			*error = SystemErrorText(int(GetLastError()));
			return false;
		}
		bytes += written;
		size -= written;
	}
	return true;
#else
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
#endif
}

void CloseFile(NativeFile file)
{
	if (file == kNoFile)
		return;
#ifdef _WIN32
	CloseHandle(AsHandle(file));
#else
	close(int(file));
#endif
}

bool FileStillAt(NativeFile file, const char *path)
{
#ifdef _WIN32
	// A file deleted the classic way stays, pending, until its last handle
	// closes; one deleted the POSIX way (newer Windows) loses its name at
	// once, which another file may then take.
	FILE_STANDARD_INFO info = {};
	if (!GetFileInformationByHandleEx(AsHandle(file), FileStandardInfo, &info,
					  sizeof(info)) ||
	    info.DeletePending)
		return false;
	HANDLE named = CreateFileW(WideFromUtf8(path).c_str(),
				   FILE_READ_ATTRIBUTES,
				   FILE_SHARE_READ | FILE_SHARE_WRITE |
					   FILE_SHARE_DELETE,
				   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
				   nullptr);
	if (named == INVALID_HANDLE_VALUE)
		return false;
	BY_HANDLE_FILE_INFORMATION opened = {}, found = {};
	const bool same =
		GetFileInformationByHandle(AsHandle(file), &opened) &&
		GetFileInformationByHandle(named, &found) &&
		opened.dwVolumeSerialNumber == found.dwVolumeSerialNumber &&
		opened.nFileIndexHigh == found.nFileIndexHigh &&
		opened.nFileIndexLow == found.nFileIndexLow;
	CloseHandle(named);
	return same;
#else
	struct stat opened, named;
	return fstat(int(file), &opened) == 0 && stat(path, &named) == 0 &&
	       opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
#endif
}

DeleteResult DeleteUnlessInUse(const char *path, std::string *error)
{
#ifdef _WIN32
	HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(),
				    GENERIC_READ | DELETE,
				    FILE_SHARE_READ | FILE_SHARE_WRITE |
					    FILE_SHARE_DELETE,
				    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
				    nullptr);
	if (handle == INVALID_HANDLE_VALUE) {
		const DWORD code = GetLastError();
		if (code == ERROR_SHARING_VIOLATION)
			return DeleteResult::InUse;
		*error = SystemErrorText(int(code));
		return DeleteResult::Failed;
	}
	OVERLAPPED range = InUseMarkRange();
	if (!LockFileEx(handle,
			LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
			0, &range)) {
		CloseHandle(handle);
		return DeleteResult::InUse;
	}
	// Deleting through this handle deletes exactly the file locked here.
	FILE_DISPOSITION_INFO disposition = {};
	disposition.DeleteFile = TRUE;
	const bool deleted = SetFileInformationByHandle(
		handle, FileDispositionInfo, &disposition, sizeof(disposition));
	if (!deleted)
		*error = SystemErrorText(int(GetLastError()));
	CloseHandle(handle); // also lets go of the lock
	return deleted ? DeleteResult::Deleted : DeleteResult::Failed;
#else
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
#endif
}

bool ListFolder(const char *path,
		void (*visit)(void *context, const char *name, EntryKind kind),
		void *context)
{
#ifdef _WIN32
	WIN32_FIND_DATAW entry;
	HANDLE find = FindFirstFileW((WideFromUtf8(path) + L"\\*").c_str(),
				     &entry);
	if (find == INVALID_HANDLE_VALUE)
		return false;
	do {
		const std::string name = Utf8FromWide(entry.cFileName);
		if (name == "." || name == "..")
			continue;
		const DWORD attributes = entry.dwFileAttributes;
		const EntryKind kind =
			(attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? EntryKind::Other
			: (attributes & FILE_ATTRIBUTE_DIRECTORY)   ? EntryKind::Folder
								    : EntryKind::RegularFile;
		visit(context, name.c_str(), kind);
	} while (FindNextFileW(find, &entry));
	FindClose(find);
	return true;
#else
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
#endif
}
