// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <mutex>
#include <vector>

#include <windows.h>
#include <aclapi.h>
#include <io.h>
#include <intrin.h>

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

// Whether the file's owner is the user of this process's token.
static bool HandleOwnedByThisUser(HANDLE file)
{
	PSID owner = nullptr;
	PSECURITY_DESCRIPTOR descriptor = nullptr;
	if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
			    &owner, nullptr, nullptr, nullptr,
			    &descriptor) != ERROR_SUCCESS)
		return false;
	bool same = false;
	HANDLE token = nullptr;
	if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
		alignas(TOKEN_USER) unsigned char buffer[256];
		DWORD length = 0;
		if (GetTokenInformation(token, TokenUser, buffer, sizeof(buffer),
					&length)) {
			const auto *user = reinterpret_cast<TOKEN_USER *>(buffer);
			same = EqualSid(owner, user->User.Sid) != 0;
			// Files an administrator makes belong to the
			// Administrators group.
			BOOL member = FALSE;
			if (!same && IsWellKnownSid(owner, WinBuiltinAdministratorsSid) &&
			    CheckTokenMembership(nullptr, owner, &member))
				same = member != 0;
		}
		CloseHandle(token);
	}
	LocalFree(descriptor);
	return same;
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

void EnableDebugPrivilege()
{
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
}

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

void WriteDiagnosticLine(char *text, size_t length)
{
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
}

void KeepStandardOutputsFromBlocking()
{
}

static bool IsOpenHandle(HANDLE handle)
{
	return handle && handle != INVALID_HANDLE_VALUE &&
	       GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

void OpenMissingStandardStreams()
{
	// A desktop program started from a console has no console of its own:
	// it joins its parent's, so that its answers (--help, --version, a
	// usage line) reach the console, and Ctrl-C there ends it as it ends
	// the console's other programs. Outputs it was given (a pipe, a file)
	// stay as they are.
	const bool output = IsOpenHandle(GetStdHandle(STD_OUTPUT_HANDLE));
	const bool error = IsOpenHandle(GetStdHandle(STD_ERROR_HANDLE));
	if ((output && error) || !AttachConsole(ATTACH_PARENT_PROCESS))
		return;
	if (!output && std::freopen("CONOUT$", "w", stdout))
		SetStdHandle(STD_OUTPUT_HANDLE,
			     HANDLE(_get_osfhandle(_fileno(stdout))));
	if (!error && std::freopen("CONOUT$", "w", stderr))
		SetStdHandle(STD_ERROR_HANDLE,
			     HANDLE(_get_osfhandle(_fileno(stderr))));
}

bool IsDebuggerAttached()
{
	return IsDebuggerPresent() != 0;
}

void BreakIntoDebugger()
{
	__debugbreak();
}

// The first termination request: a signal number or a console control type,
// plus one. 0 while there is none.
static std::atomic<int> terminationRequest{0};

static HANDLE terminationEvent = nullptr;
static HANDLE terminationHandledEvent = nullptr;

// Requests that come as window messages rather than console events; past
// every console control type.
constexpr int kCloseMessage = 100;
constexpr int kSessionEnding = 101;

static void RecordTerminationRequest(int request)
{
	int none = 0;
	terminationRequest.compare_exchange_strong(none, request + 1);
	SetEvent(terminationEvent);
}

// Called by the system on a thread of its own for each console event.
static BOOL WINAPI RecordConsoleControl(DWORD type)
{
	if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT &&
	    type != CTRL_CLOSE_EVENT && type != CTRL_LOGOFF_EVENT &&
	    type != CTRL_SHUTDOWN_EVENT)
		return FALSE;
	RecordTerminationRequest(int(type));
	// The process ends when this returns from a close, logoff or shutdown
	// event, and the system waits about five seconds at most.
	if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT)
		WaitForSingleObject(terminationHandledEvent, 4500);
	return TRUE;
}

// The hidden window's: a close message (taskkill, Task Manager's End task)
// and the session's end (logging off, shutting down) are stop requests.
static LRESULT CALLBACK RecordStopMessage(HWND window, UINT message,
					  WPARAM wParam, LPARAM lParam)
{
	switch (message) {
	case WM_CLOSE:
		RecordTerminationRequest(kCloseMessage);
		return 0; // the run ends in order; the window stays till then
	case WM_QUERYENDSESSION:
		return TRUE;
	case WM_ENDSESSION:
		if (wParam) {
			RecordTerminationRequest(kSessionEnding);
			// The session ends the process once this returns.
			WaitForSingleObject(terminationHandledEvent, 4500);
		}
		return 0;
	default:
		return DefWindowProcW(window, message, wParam, lParam);
	}
}

// A top-level window that is never shown, on a thread of its own, from the
// run's start: where a program has none, taskkill and Task Manager cannot
// ask it to end, and a module that hangs before lumaro's window exists would
// keep it for good. Not a message-only window: those are not listed to them.
static DWORD WINAPI ReceiveStopMessages(void *made)
{
	WNDCLASSW windowClass = {};
	windowClass.lpfnWndProc = RecordStopMessage;
	windowClass.hInstance = GetModuleHandleW(nullptr);
	windowClass.lpszClassName = L"lumaro stop requests";
	const bool window =
		RegisterClassW(&windowClass) &&
		CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0,
				0, 0, 0, nullptr, nullptr, windowClass.hInstance,
				nullptr);
	SetEvent(static_cast<HANDLE>(made));
	if (!window)
		return 1;
	MSG message;
	while (GetMessageW(&message, nullptr, 0, 0) > 0)
		DispatchMessageW(&message);
	return 0;
}

void WatchTerminationRequests()
{
	terminationEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
	terminationHandledEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
	SetConsoleCtrlHandler(RecordConsoleControl, TRUE);
	// Made before the run goes on, so that the process's first windows are
	// never made on two threads at once: under load, Wine twice failed the
	// engine's first window ("Could not create dummy context window") while
	// this one could be in the making.
	HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
	if (HANDLE thread = CreateThread(nullptr, 0, ReceiveStopMessages, made,
					 0, nullptr)) {
		WaitForSingleObject(made, 5000);
		CloseHandle(thread);
	}
	// Never closed: the thread may set it after a wait that gave up.
}

const char *TerminationRequestName()
{
	const int request = terminationRequest.load();
	if (request == 0)
		return nullptr;
	switch (request - 1) {
	case CTRL_C_EVENT:
		return "Ctrl-C";
	case CTRL_BREAK_EVENT:
		return "Ctrl-Break";
	case CTRL_CLOSE_EVENT:
		return "the console window closing";
	case CTRL_LOGOFF_EVENT:
		return "the user logging off";
	case CTRL_SHUTDOWN_EVENT:
		return "the system shutting down";
	case kCloseMessage:
		return "a close message (taskkill, Task Manager's End task)";
	default:
		return "the session ending";
	}
}

intptr_t TerminationRequestHandle()
{
	return reinterpret_cast<intptr_t>(terminationEvent);
}

namespace {

struct ThreadStart {
	void (*run)(void *);
	void *argument;
};

DWORD WINAPI RunThread(void *start)
{
	const ThreadStart what = *static_cast<ThreadStart *>(start);
	delete static_cast<ThreadStart *>(start);
	what.run(what.argument);
	return 0;
}

} // namespace

bool StartDetachedThread(void (*run)(void *argument), void *argument)
{
	auto *start = new ThreadStart{run, argument};
	HANDLE thread = CreateThread(nullptr, 0, RunThread, start, 0, nullptr);
	if (!thread) {
		delete start;
		return false;
	}
	CloseHandle(thread);
	return true;
}

void WaitForTerminationRequest()
{
	WaitForSingleObject(terminationEvent, INFINITE);
}

void TerminationHandled()
{
	if (terminationHandledEvent)
		SetEvent(terminationHandledEvent);
}

std::string SystemErrorText(int code)
{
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
}

int LastSystemError()
{
	return int(GetLastError());
}

bool LocalTime(time_t seconds, tm *local)
{
	return localtime_s(local, &seconds) == 0;
}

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

bool MakeFolders(const char *path, std::string *error)
{
	DWORD code = ERROR_PATH_NOT_FOUND;
	if (MakeWideFolders(WideFromUtf8(path), &code))
		return true;
	*error = SystemErrorText(int(code));
	return false;
}

FileReadResult ReadSmallRegularFile(const char *path, size_t maxBytes,
				    std::string *text, std::string *error)
{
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
}

NewFileResult CreateInUseFile(const char *path, NativeFile *file,
			      std::string *error)
{
	// Reading is needed for the lock, writing for cutting the file back;
	// every write goes to the end (AppendToFile).
	HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(),
				    GENERIC_READ | GENERIC_WRITE,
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
	// A pruner holds the mark only for a moment; whoever holds it longer
	// is no pruner, and the name is theirs. Never waits for good.
	for (int attempt = 0;; ++attempt) {
		OVERLAPPED range = InUseMarkRange();
		if (LockFileEx(handle,
			       LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
			       0, 1, 0, &range))
			break;
		if (attempt == 50) {
			CloseHandle(handle);
			return NewFileResult::NameTaken;
		}
		Sleep(2);
	}
	*file = reinterpret_cast<NativeFile>(handle);
	return NewFileResult::Created;
}

bool AppendToFile(NativeFile file, const char *bytes, size_t size,
		  std::string *error)
{
	while (size > 0) {
		DWORD written = 0;
		const DWORD chunk = size > 0x40000000 ? 0x40000000 : DWORD(size);
		// An offset of all ones writes at the end of the file.
		OVERLAPPED atEnd = {};
		atEnd.Offset = 0xffffffff;
		atEnd.OffsetHigh = 0xffffffff;
		if (!WriteFile(AsHandle(file), bytes, chunk, &written, &atEnd) ||
		    written == 0) {
			*error = SystemErrorText(int(GetLastError()));
			return false;
		}
		bytes += written;
		size -= written;
	}
	return true;
}

bool TruncateFile(NativeFile file, uint64_t size, std::string *error)
{
	FILE_END_OF_FILE_INFO end = {};
	end.EndOfFile.QuadPart = LONGLONG(size);
	if (SetFileInformationByHandle(AsHandle(file), FileEndOfFileInfo, &end,
				       sizeof(end)))
		return true;
	*error = SystemErrorText(int(GetLastError()));
	return false;
}

NativeFile OpenOwnFileForAppend(const char *path, std::string *error)
{
	// Opening the link itself: a reparse point is refused below.
	HANDLE handle = CreateFileW(
		// READ_CONTROL: the owner is asked through this handle.
		WideFromUtf8(path).c_str(),
		FILE_READ_DATA | FILE_APPEND_DATA | READ_CONTROL,
		FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
		OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
		nullptr);
	if (handle == INVALID_HANDLE_VALUE) {
		*error = SystemErrorText(int(GetLastError()));
		return kNoFile;
	}
	BY_HANDLE_FILE_INFORMATION info;
	if (!GetFileInformationByHandle(handle, &info)) {
		*error = SystemErrorText(int(GetLastError()));
	} else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
		*error = "it is a symbolic link";
	} else if (GetFileType(handle) != FILE_TYPE_DISK ||
		   (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
		*error = "it is no regular file";
	} else if (!HandleOwnedByThisUser(handle)) {
		*error = "it belongs to another user";
	} else {
		return reinterpret_cast<NativeFile>(handle);
	}
	CloseHandle(handle);
	return kNoFile;
}

bool ReadFileTail(NativeFile file, size_t maxBytes, std::string *text,
		  std::string *error)
{
	LARGE_INTEGER size;
	if (!GetFileSizeEx(AsHandle(file), &size)) {
		*error = SystemErrorText(int(GetLastError()));
		return false;
	}
	uint64_t offset = uint64_t(size.QuadPart) > maxBytes
				  ? uint64_t(size.QuadPart) - maxBytes
				  : 0;
	text->clear();
	char buffer[65536];
	while (text->size() < maxBytes) {
		OVERLAPPED at = {};
		at.Offset = DWORD(offset);
		at.OffsetHigh = DWORD(offset >> 32);
		const DWORD wanted =
			DWORD(std::min(sizeof(buffer), maxBytes - text->size()));
		DWORD got = 0;
		if (!ReadFile(AsHandle(file), buffer, wanted, &got, &at)) {
			const DWORD code = GetLastError();
			if (code == ERROR_HANDLE_EOF)
				break;
			*error = SystemErrorText(int(code));
			return false;
		}
		if (got == 0)
			break;
		text->append(buffer, got);
		offset += got;
	}
	return true;
}

bool ReplaceOwnFile(const char *path, const std::string &text,
		    std::string *error)
{
	// A name of its own for each attempt: a leftover of a run that was
	// ended here, whatever its process number, is passed by.
	static std::atomic<unsigned> attempts{0};
	std::wstring wideTemporary;
	HANDLE handle = INVALID_HANDLE_VALUE;
	for (int tries = 0; tries < 100 && handle == INVALID_HANDLE_VALUE; ++tries) {
		const std::string temporary =
			std::string(path) + ".new-" +
			std::to_string(GetCurrentProcessId()) + "-" +
			std::to_string(GetTickCount64()) + "-" +
			std::to_string(++attempts);
		wideTemporary = WideFromUtf8(temporary.c_str());
		handle = CreateFileW(wideTemporary.c_str(), GENERIC_WRITE, 0,
				     nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
				     nullptr);
		if (handle == INVALID_HANDLE_VALUE &&
		    GetLastError() != ERROR_FILE_EXISTS)
			break;
	}
	if (handle == INVALID_HANDLE_VALUE) {
		*error = SystemErrorText(int(GetLastError()));
		return false;
	}
	const bool written = AppendToFile(reinterpret_cast<NativeFile>(handle),
					  text.data(), text.size(), error);
	CloseHandle(handle);
	if (!written ||
	    !MoveFileExW(wideTemporary.c_str(), WideFromUtf8(path).c_str(),
			 MOVEFILE_REPLACE_EXISTING)) {
		if (written)
			*error = SystemErrorText(int(GetLastError()));
		DeleteFileW(wideTemporary.c_str());
		return false;
	}
	return true;
}

void CloseFile(NativeFile file)
{
	if (file == kNoFile)
		return;
	CloseHandle(AsHandle(file));
}

bool FileStillAt(NativeFile file, const char *path)
{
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
}

DeleteResult DeleteUnlessInUse(const char *path, std::string *error)
{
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
	if (!HandleOwnedByThisUser(handle)) {
		CloseHandle(handle);
		*error = "it belongs to another user";
		return DeleteResult::Failed;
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
}

bool ListFolder(const char *path,
		void (*visit)(void *context, const char *name, EntryKind kind),
		void *context)
{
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
}

bool OwnedByThisUser(const char *path)
{
	HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(), READ_CONTROL,
				    FILE_SHARE_READ | FILE_SHARE_WRITE |
					    FILE_SHARE_DELETE,
				    nullptr, OPEN_EXISTING,
				    FILE_FLAG_OPEN_REPARSE_POINT |
					    FILE_FLAG_BACKUP_SEMANTICS,
				    nullptr);
	if (handle == INVALID_HANDLE_VALUE)
		return false;
	const bool owned = HandleOwnedByThisUser(handle);
	CloseHandle(handle);
	return owned;
}

bool FileVersion(const char *path, std::string *version)
{
	HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), FILE_READ_ATTRIBUTES,
				  FILE_SHARE_READ | FILE_SHARE_WRITE |
					  FILE_SHARE_DELETE,
				  nullptr, OPEN_EXISTING,
				  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
	if (file == INVALID_HANDLE_VALUE)
		return false;
	BY_HANDLE_FILE_INFORMATION info;
	FILE_BASIC_INFO basic = {};
	const bool known = GetFileInformationByHandle(file, &info) != 0 &&
			   GetFileInformationByHandleEx(file, FileBasicInfo, &basic,
							sizeof(basic)) != 0;
	CloseHandle(file);
	if (!known)
		return false;
	const uint64_t size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
	const uint64_t ticks = (uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) |
			       info.ftLastWriteTime.dwLowDateTime;
	const uint64_t index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
	*version = std::to_string(size) + "\t" +
		   std::to_string(int64_t(ticks / 10000000) - 11644473600LL) + "\t" +
		   std::to_string(uint64_t(info.dwVolumeSerialNumber)) + ":" +
		   std::to_string(index) + "\t" +
		   std::to_string(int64_t(basic.ChangeTime.QuadPart));
	return true;
}

bool IsLink(const char *path)
{
	std::string bare = path;
	while (bare.size() > 1 && (bare.back() == '/' || bare.back() == '\\'))
		bare.pop_back();
	const DWORD attributes = GetFileAttributesW(WideFromUtf8(bare.c_str()).c_str());
	return attributes != INVALID_FILE_ATTRIBUTES &&
	       (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool FileSizeAndTime(const char *path, uint64_t *size, int64_t *modified)
{
	// Opened, not looked up by name: a link is followed to its file.
	HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), FILE_READ_ATTRIBUTES,
				  FILE_SHARE_READ | FILE_SHARE_WRITE |
					  FILE_SHARE_DELETE,
				  nullptr, OPEN_EXISTING,
				  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
	if (file == INVALID_HANDLE_VALUE)
		return false;
	BY_HANDLE_FILE_INFORMATION info;
	const bool known = GetFileInformationByHandle(file, &info) != 0;
	CloseHandle(file);
	if (!known)
		return false;
	*size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
	// 100-nanosecond ticks since 1601 to seconds since 1970.
	const uint64_t ticks = (uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) |
			       info.ftLastWriteTime.dwLowDateTime;
	*modified = int64_t(ticks / 10000000) - 11644473600LL;
	return true;
}

const NativeFile kStandardError =
	reinterpret_cast<NativeFile>(GetStdHandle(STD_ERROR_HANDLE));

namespace {

void (*reportException)(const Fault &) = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER filterBefore = nullptr;

const char *ExceptionName(DWORD code)
{
	switch (code) {
	case EXCEPTION_ACCESS_VIOLATION:
		return "EXCEPTION_ACCESS_VIOLATION";
	case EXCEPTION_IN_PAGE_ERROR:
		return "EXCEPTION_IN_PAGE_ERROR";
	case EXCEPTION_ILLEGAL_INSTRUCTION:
		return "EXCEPTION_ILLEGAL_INSTRUCTION";
	case EXCEPTION_PRIV_INSTRUCTION:
		return "EXCEPTION_PRIV_INSTRUCTION";
	case EXCEPTION_INT_DIVIDE_BY_ZERO:
		return "EXCEPTION_INT_DIVIDE_BY_ZERO";
	case EXCEPTION_STACK_OVERFLOW:
		return "EXCEPTION_STACK_OVERFLOW";
	case EXCEPTION_BREAKPOINT:
		return "EXCEPTION_BREAKPOINT";
	case EXCEPTION_DATATYPE_MISALIGNMENT:
		return "EXCEPTION_DATATYPE_MISALIGNMENT";
	case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
		return "EXCEPTION_ARRAY_BOUNDS_EXCEEDED";
	default:
		return "an unhandled exception";
	}
}

LONG WINAPI ReportException(EXCEPTION_POINTERS *exception)
{
	// An exception is raised on the thread that met it; no other
	// process can send one.
	reportException(
		Fault{ExceptionName(exception->ExceptionRecord->ExceptionCode), false});
	return filterBefore ? filterBefore(exception) : EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

// Windows' counterpart of the fault signals is an exception no code
// handled: the system's last filter sees it, on the faulting thread, before
// the error report (or Wine's debugger) would.
uint64_t CurrentThreadId()
{
	return GetCurrentThreadId();
}

void OnFaults(void (*report)(const Fault &fault))
{
	reportException = report;
	filterBefore = SetUnhandledExceptionFilter(ReportException);
}

void PauseInSignalContext(int milliseconds)
{
	Sleep(DWORD(milliseconds));
}

bool WriteInSignalContext(NativeFile file, const char *bytes, size_t size)
{
	DWORD written = 0;
	return WriteFile(AsHandle(file), bytes, DWORD(size), &written, nullptr) &&
	       written == size;
}

long LocalTimeOffset()
{
	TIME_ZONE_INFORMATION zone;
	const DWORD kind = GetTimeZoneInformation(&zone);
	long bias = zone.Bias;
	if (kind == TIME_ZONE_ID_DAYLIGHT)
		bias += zone.DaylightBias;
	else if (kind == TIME_ZONE_ID_STANDARD)
		bias += zone.StandardBias;
	return -bias * 60;
}

int RaiseOpenFileLimit(int)
{
	// Windows has no such limit on handles.
	return INT_MAX;
}

// A function of ntdll's by name, as the type it has: GetProcAddress gives
// every function one type, which casts through a plain function pointer.
template <typename Call>
Call NtdllFunction(const char *name)
{
	HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
	FARPROC found = ntdll ? GetProcAddress(ntdll, name) : nullptr;
	return reinterpret_cast<Call>(reinterpret_cast<void (*)()>(found));
}

std::string LibraryOpenProblem(const char *path)
{
	HMODULE library = LoadLibraryW(WideFromUtf8(path).c_str());
	if (library) {
		FreeLibrary(library);
		return std::string();
	}
	// Some of the loader's texts name the file as "%1" ("%1 is not a
	// valid Win32 application"): the file's name goes there.
	std::string problem = SystemErrorText(int(GetLastError()));
	const std::string file = path;
	const std::string name = file.substr(file.find_last_of("\\/") + 1);
	for (size_t at = problem.find("%1"); at != std::string::npos;
	     at = problem.find("%1", at + name.size()))
		problem.replace(at, 2, name);
	return problem;
}

std::string OperatingSystemName()
{
	// GetVersionEx lies to programs without a manifest; ntdll's own call
	// does not.
	using RtlGetVersionCall = LONG(WINAPI *)(OSVERSIONINFOW *);
	auto getVersion = NtdllFunction<RtlGetVersionCall>("RtlGetVersion");
	OSVERSIONINFOW version = {};
	version.dwOSVersionInfoSize = sizeof(version);
	std::string name = "Windows";
	if (getVersion && getVersion(&version) == 0)
		name += " " + std::to_string(version.dwMajorVersion) + "." +
			std::to_string(version.dwMinorVersion) + "." +
			std::to_string(version.dwBuildNumber);
	// Wine says so itself, where it is what runs us.
	using WineVersionCall = const char *(CDECL *)(void);
	auto wineVersion = NtdllFunction<WineVersionCall>("wine_get_version");
	if (wineVersion)
		name += std::string(" (Wine ") + wineVersion() + ")";
	return name;
}

bool LibraryLoaded(const char *stem)
{
	return GetModuleHandleW(WideFromUtf8((std::string(stem) + ".dll").c_str())
					.c_str()) != nullptr;
}

namespace {

// The DLLs that the library at path imports, by name, read from its import
// table without running any of it; empty when it cannot be read.
std::vector<std::string> ImportedLibraries(const std::wstring &path)
{
	std::vector<std::string> names;
	HMODULE image = LoadLibraryExW(path.c_str(), nullptr,
				       LOAD_LIBRARY_AS_IMAGE_RESOURCE);
	if (!image)
		return names;
	// Mapped as an image, so its addresses are offsets from the base;
	// the handle's low bits only mark how it was loaded.
	const auto *base = reinterpret_cast<const unsigned char *>(
		uintptr_t(image) & ~uintptr_t(3));
	const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
	const auto *headers =
		reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
	const IMAGE_DATA_DIRECTORY &imports =
		headers->OptionalHeader
			.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
	if (dos->e_magic == IMAGE_DOS_SIGNATURE &&
	    headers->Signature == IMAGE_NT_SIGNATURE && imports.VirtualAddress) {
		for (auto *entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(
			     base + imports.VirtualAddress);
		     entry->Name; ++entry)
			names.emplace_back(
				reinterpret_cast<const char *>(base + entry->Name));
	}
	FreeLibrary(image);
	return names;
}

// The DLLs that the library at path needs, directly or through the
// program's folder's other DLLs, and that cannot be found as the loader
// looks for them; seen holds the names (in lower case) already looked at.
void FindMissingLibraries(const std::wstring &folder, const std::wstring &path,
			  std::vector<std::string> &seen,
			  std::vector<std::string> &missing)
{
	for (const std::string &name : ImportedLibraries(path)) {
		std::string lower = name;
		for (char &c : lower)
			c = char(std::tolower(static_cast<unsigned char>(c)));
		if (std::find(seen.begin(), seen.end(), lower) != seen.end())
			continue;
		seen.push_back(lower);
		const std::wstring wide = WideFromUtf8(name.c_str());
		const std::wstring beside = folder + wide;
		if (GetFileAttributesW(beside.c_str()) != INVALID_FILE_ATTRIBUTES) {
			FindMissingLibraries(folder, beside, seen, missing);
			continue;
		}
		if (GetModuleHandleW(wide.c_str()))
			continue;
		HMODULE library = LoadLibraryW(wide.c_str());
		if (library)
			FreeLibrary(library);
		else
			missing.push_back(name);
	}
}

bool IsMicrosoftRuntime(const std::string &name)
{
	auto startsWith = [&name](const char *prefix) {
		return _strnicmp(name.c_str(), prefix, std::strlen(prefix)) == 0;
	};
	return startsWith("vcruntime") || startsWith("msvcp");
}

std::string Listed(const std::vector<std::string> &names)
{
	std::string list;
	for (const std::string &name : names)
		list += (list.empty() ? "" : ", ") + name;
	return list;
}

// Why obs.dll in folder cannot be loaded, once the loader has refused it
// with error.
std::string WhyTheEngineDoesNotLoad(const std::wstring &folder, DWORD error)
{
	const std::string place = Utf8FromWide(folder.c_str());
	const std::wstring engine = folder + L"obs.dll";
	if (GetFileAttributesW(engine.c_str()) == INVALID_FILE_ATTRIBUTES)
		return "obs.dll is missing from " + place +
		       ": the folder is damaged; unpack lumaro's zip again";
	std::vector<std::string> seen{"obs.dll"}, missing;
	FindMissingLibraries(folder, engine, seen, missing);
	std::vector<std::string> runtime, others;
	for (const std::string &name : missing)
		(IsMicrosoftRuntime(name) ? runtime : others).push_back(name);
	if (!runtime.empty())
		return "its DLLs need Microsoft's Visual C++ runtime, which is "
		       "not installed (" +
		       Listed(runtime) +
		       " not found): install Microsoft's Visual C++ "
		       "Redistributable for Visual Studio 2015-2022 (x64), then "
		       "start lumaro again";
	if (!others.empty())
		return "the DLLs " + Listed(others) +
		       " that it needs are neither in " + place +
		       " nor on this Windows: if the folder is damaged, unpack "
		       "lumaro's zip again; lumaro needs 64-bit Windows 10 or "
		       "later";
	return "obs.dll in " + place + " cannot be loaded (" +
	       SystemErrorText(int(error)) +
	       "): the folder may be damaged; unpack lumaro's zip again";
}

} // namespace

static std::wstring ProgramFolderW()
{
	std::wstring path(MAX_PATH, L'\0');
	for (;;) {
		const DWORD length = GetModuleFileNameW(
			nullptr, &path[0], DWORD(path.size()));
		if (length == 0)
			return std::wstring();
		if (length < path.size()) {
			path.resize(length);
			break;
		}
		path.resize(path.size() * 2);
	}
	path.resize(path.find_last_of(L"\\/") + 1);
	return path;
}

std::string ProgramFolder()
{
	return Utf8FromWide(ProgramFolderW().c_str());
}

std::string EngineLoadProblem()
{
	// Asked once: the answer holds for the run.
	static const std::string problem = [] {
		const std::wstring folder = ProgramFolderW();
		if (folder.empty())
			return std::string("the system does not say where "
					   "lumaro.exe is");
		// By its full path: this folder's engine, never another's.
		if (LoadLibraryW((folder + L"obs.dll").c_str()))
			return std::string();
		return WhyTheEngineDoesNotLoad(folder, GetLastError());
	}();
	return problem;
}

void ShowSystemMessageBox(const std::string &title, const std::string &text)
{
	MessageBoxW(nullptr, WideFromUtf8(text.c_str()).c_str(),
		    WideFromUtf8(title.c_str()).c_str(),
		    MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}
