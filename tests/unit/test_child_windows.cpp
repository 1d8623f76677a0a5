// SPDX-License-Identifier: GPL-2.0-or-later
// Another process for the Windows tests, doing one thing the test asks of it:
//   watch READY SEEN GO OUT
//                        watches termination requests as lumaro does; sets the
//                        event READY once watching; at the first request
//                        writes "seen NAME" to OUT and sets SEEN; waits for the
//                        event GO, writes "final NAME", says the request is
//                        handled and ends with 0
//   hold PATH READY GO   keeps a run log at PATH open from READY until GO
//   delete PATH          deletes the file at PATH as any program does
//                        (DeleteFileW): 0, or 1 with the reason
//   interrupt ID         attaches to the console of process ID and presses
//                        Ctrl-C there, as a user at that console does
// Event names and paths are UTF-16 on the command line.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "platform.h"
#include "run_log_file.h"

namespace {
std::string Utf8(const wchar_t *wide)
{
	const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0,
					       nullptr, nullptr);
	std::string text(size_t(length > 0 ? length : 1), '\0');
	WideCharToMultiByte(CP_UTF8, 0, wide, -1, &text[0], length, nullptr,
			    nullptr);
	text.resize(text.size() - 1);
	return text;
}

void Signal(const wchar_t *name)
{
	HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name);
	SetEvent(event);
	CloseHandle(event);
}

void Await(const wchar_t *name)
{
	HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, name);
	WaitForSingleObject(event, INFINITE);
	CloseHandle(event);
}

void Append(const wchar_t *path, const std::string &line)
{
	HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
				  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
	DWORD written = 0;
	const std::string text = line + "\n";
	WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
	CloseHandle(file);
}

int Watch(const wchar_t *ready, const wchar_t *seen, const wchar_t *go,
	  const wchar_t *out)
{
	WatchTerminationRequests();
	Signal(ready);
	WaitForSingleObject(reinterpret_cast<HANDLE>(TerminationRequestHandle()),
			    INFINITE);
	Append(out, std::string("seen ") + TerminationRequestName());
	Signal(seen);
	Await(go);
	Append(out, std::string("final ") + TerminationRequestName());
	TerminationHandled();
	return 0;
}

int Hold(const wchar_t *path, const wchar_t *ready, const wchar_t *go)
{
	RunLogFile file;
	std::string error;
	if (file.Create(Utf8(path), &error) != NewFileResult::Created) {
		std::printf("%s\n", error.c_str());
		return 1;
	}
	Signal(ready);
	Await(go);
	return 0;
}

// As any other program deletes a file: the system's call, nothing of ours.
int Delete(const wchar_t *path)
{
	if (DeleteFileW(path))
		return 0;
	std::printf("%s\n", SystemErrorText(LastSystemError()).c_str());
	return 1;
}
int Interrupt(const wchar_t *processId)
{
	FreeConsole();
	if (!AttachConsole(DWORD(wcstoul(processId, nullptr, 10)))) {
		std::printf("AttachConsole: %s\n",
			    SystemErrorText(LastSystemError()).c_str());
		return 1;
	}
	SetConsoleCtrlHandler(nullptr, TRUE); // not for this process
	if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
		std::printf("GenerateConsoleCtrlEvent: %s\n",
			    SystemErrorText(LastSystemError()).c_str());
		return 1;
	}
	return 0;
}
} // namespace

int main()
{
	int count = 0;
	wchar_t **args = CommandLineToArgvW(GetCommandLineW(), &count);
	const std::wstring what = count > 1 ? args[1] : L"";
	if (what == L"watch" && count == 6)
		return Watch(args[2], args[3], args[4], args[5]);
	if (what == L"hold" && count == 5)
		return Hold(args[2], args[3], args[4]);
	if (what == L"delete" && count == 3)
		return Delete(args[2]);
	if (what == L"interrupt" && count == 3)
		return Interrupt(args[2]);
	std::fprintf(stderr, "test_child_windows: unknown request\n");
	return 2;
}
