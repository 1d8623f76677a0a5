// SPDX-License-Identifier: GPL-2.0-or-later
// A console with lumaro.exe started in it, as from a command prompt: the
// program is a desktop program, so it gets no console of its own and no
// standard handles, only the console it may join.
//
// usage: console_parent LUMARO_EXE [ARGUMENT]
//   with an argument: waits for lumaro.exe's end, then writes what the
//   console shows, line by line;
//   without: waits for lumaro.exe's window, presses Ctrl-C in the console
//   and waits for its end.
// Then writes "exit N" with lumaro.exe's exit code, or "waited for ..." when
// a bound passed (lumaro.exe is then ended). Its own report goes to the
// standard output it was started with, not to the console.
#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

static HANDLE report;

static void Report(const char *text)
{
	DWORD written = 0;
	WriteFile(report, text, (DWORD)strlen(text), &written, NULL);
}

struct Search {
	DWORD process;
	HWND found;
};

static BOOL CALLBACK IsLumarosWindow(HWND window, LPARAM parameter)
{
	struct Search *search = (struct Search *)parameter;
	DWORD process = 0;
	GetWindowThreadProcessId(window, &process);
	wchar_t title[64] = L"";
	GetWindowTextW(window, title, 64);
	if (process == search->process && IsWindowVisible(window) &&
	    wcscmp(title, L"lumaro") == 0) {
		search->found = window;
		return FALSE;
	}
	return TRUE;
}

// Each line the console shows, its trailing blanks left out.
static void ReportConsole(void)
{
	HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
				    FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
				    OPEN_EXISTING, 0, NULL);
	CONSOLE_SCREEN_BUFFER_INFO info;
	if (screen == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen, &info))
		return;
	for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
		char line[512];
		DWORD read = 0;
		COORD at = {0, y};
		DWORD width = (DWORD)info.dwSize.X < sizeof(line) - 2 ? (DWORD)info.dwSize.X
								       : sizeof(line) - 2;
		ReadConsoleOutputCharacterA(screen, line, width, at, &read);
		while (read > 0 && line[read - 1] == ' ')
			--read;
		line[read] = '\n';
		line[read + 1] = '\0';
		Report("console: ");
		Report(line);
	}
	CloseHandle(screen);
}

int wmain(int argc, wchar_t **argv)
{
	report = GetStdHandle(STD_OUTPUT_HANDLE);
	if (argc < 2 || argc > 3) {
		Report("usage: console_parent LUMARO_EXE [ARGUMENT]\n");
		return 2;
	}
	// A console of its own, which the child joins; Ctrl-C pressed there
	// reaches every program in it, this one excepted (below).
	FreeConsole();
	if (!AllocConsole()) {
		Report("waited for nothing: no console could be made\n");
		return 1;
	}

	wchar_t command[4096];
	_snwprintf(command, 4096, L"\"%ls\"%ls%ls", argv[1], argc == 3 ? L" " : L"",
		   argc == 3 ? argv[2] : L"");
	command[4095] = L'\0';
	STARTUPINFOW startup;
	memset(&startup, 0, sizeof(startup));
	startup.cb = sizeof(startup);
	PROCESS_INFORMATION started;
	// As a command prompt starts a desktop program: no handles given.
	if (!CreateProcessW(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL,
			    &startup, &started)) {
		Report("waited for nothing: lumaro.exe could not be started\n");
		return 1;
	}
	CloseHandle(started.hThread);
	// Only now: a child inherits the choice to ignore Ctrl-C.
	SetConsoleCtrlHandler(NULL, TRUE);

	if (argc == 2) {
		struct Search search = {started.dwProcessId, NULL};
		for (int tries = 0; tries < 1200 && !search.found; ++tries) {
			if (WaitForSingleObject(started.hProcess, 100) == WAIT_OBJECT_0)
				break;
			EnumWindows(IsLumarosWindow, (LPARAM)&search);
		}
		if (!search.found) {
			Report("waited for lumaro's window, which did not come\n");
			TerminateProcess(started.hProcess, 99);
			return 1;
		}
		GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
	}
	if (WaitForSingleObject(started.hProcess, 120000) != WAIT_OBJECT_0) {
		Report(argc == 2 ? "waited 120 s for lumaro.exe to end after Ctrl-C\n"
				 : "waited 120 s for lumaro.exe to end\n");
		TerminateProcess(started.hProcess, 99);
		return 1;
	}
	if (argc == 3)
		ReportConsole();
	DWORD code = 0;
	GetExitCodeProcess(started.hProcess, &code);
	char line[64];
	snprintf(line, sizeof(line), "exit %lu\n", (unsigned long)code);
	Report(line);
	return 0;
}
