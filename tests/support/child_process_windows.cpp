// SPDX-License-Identifier: GPL-2.0-or-later
#include "child_process_windows.h"

namespace {
// Never a test's measure: only how long a broken child may hang a test.
constexpr DWORD kHangLimit = 180000;

std::wstring ChildProgram(const std::wstring &program)
{
	wchar_t self[MAX_PATH * 4] = {};
	GetModuleFileNameW(nullptr, self, DWORD(sizeof(self) / sizeof(*self)));
	std::wstring path = self;
	return path.substr(0, path.find_last_of(L"\\/") + 1) + program;
}

// One argument as the child's CommandLineToArgvW reads it back: backslashes
// are plain unless a quote follows them, so those before a quote (the
// closing one too) are doubled.
std::wstring Quoted(const std::wstring &argument)
{
	std::wstring quoted = L"\"";
	size_t backslashes = 0;
	for (const wchar_t c : argument) {
		if (c == L'\\') {
			++backslashes;
			continue;
		}
		quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
		backslashes = 0;
		quoted += c;
	}
	quoted.append(backslashes * 2, L'\\');
	return quoted + L"\"";
}
} // namespace

NamedEvent::NamedEvent(const std::wstring &purpose)
{
	static unsigned made = 0;
	name = L"lumaro-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
	       std::to_wstring(++made) + L"-" + purpose;
	handle = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
}

NamedEvent::~NamedEvent()
{
	CloseHandle(handle);
}

ChildRun StartChild(const std::vector<std::wstring> &arguments,
		    DWORD creationFlags, const std::wstring &program)
{
	std::wstring command = L"\"" + ChildProgram(program) + L"\"";
	for (const std::wstring &argument : arguments)
		command += L" " + Quoted(argument);
	SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
	ChildRun child;
	HANDLE outputWrite = nullptr;
	CreatePipe(&child.outputRead, &outputWrite, &inherit, 0);
	SetHandleInformation(child.outputRead, HANDLE_FLAG_INHERIT, 0);
	STARTUPINFOW startup = {};
	startup.cb = sizeof(startup);
	startup.dwFlags = STARTF_USESTDHANDLES;
	startup.hStdOutput = outputWrite;
	startup.hStdError = outputWrite;
	startup.hStdInput = nullptr;
	PROCESS_INFORMATION started = {};
	if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE,
			   creationFlags, nullptr, nullptr, &startup, &started)) {
		child.process = started.hProcess;
		child.id = started.dwProcessId;
		CloseHandle(started.hThread);
	}
	CloseHandle(outputWrite);
	return child;
}

int WaitForChild(ChildRun &child)
{
	if (!child.process)
		return -1;
	const bool ended =
		WaitForSingleObject(child.process, kHangLimit) == WAIT_OBJECT_0;
	if (!ended)
		TerminateProcess(child.process, 99);
	char bytes[4096];
	DWORD got = 0;
	while (ReadFile(child.outputRead, bytes, sizeof(bytes), &got, nullptr) &&
	       got > 0)
		child.output.append(bytes, got);
	DWORD code = 0;
	GetExitCodeProcess(child.process, &code);
	CloseHandle(child.process);
	CloseHandle(child.outputRead);
	child.process = child.outputRead = nullptr;
	return ended ? int(code) : -1;
}

bool Await(HANDLE event)
{
	return WaitForSingleObject(event, kHangLimit) == WAIT_OBJECT_0;
}

std::wstring Wide(const std::string &utf8)
{
	const int length =
		MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
	std::wstring wide(size_t(length > 0 ? length : 1), L'\0');
	MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], length);
	wide.resize(wide.size() - 1);
	return wide;
}

std::string Utf8(const std::wstring &wide)
{
	const int length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1,
					       nullptr, 0, nullptr, nullptr);
	std::string utf8(size_t(length > 0 ? length : 1), '\0');
	WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &utf8[0], length,
			    nullptr, nullptr);
	utf8.resize(utf8.size() - 1);
	return utf8;
}
