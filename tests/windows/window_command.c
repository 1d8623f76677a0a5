// SPDX-License-Identifier: GPL-2.0-or-later
// The window's system command, as its title bar's buttons and the task bar
// send it: window_command minimize|restore, for the shown top-level window
// titled "lumaro"; window_command minimized asks whether it is. Exits 0 once
// the command was sent (or it is minimized), 1 when no such window is shown,
// 2 on a wrong command, 3 when it is not minimized. (Wine without a window
// manager keeps a minimized window on the X server: only Windows knows.)
#include <windows.h>

#include <string.h>

static BOOL CALLBACK IsLumarosWindow(HWND window, LPARAM found)
{
	wchar_t title[64] = L"";
	GetWindowTextW(window, title, 64);
	// Minimized, it is still visible to the system: only iconic.
	if (IsWindowVisible(window) && wcscmp(title, L"lumaro") == 0) {
		*(HWND *)found = window;
		return FALSE;
	}
	return TRUE;
}

int main(int argc, char **argv)
{
	if (argc != 2)
		return 2;
	WPARAM command = 0;
	if (strcmp(argv[1], "minimized") == 0)
		command = 0;
	else if (strcmp(argv[1], "minimize") == 0)
		command = SC_MINIMIZE;
	else if (strcmp(argv[1], "restore") == 0)
		command = SC_RESTORE;
	else
		return 2;
	HWND found = NULL;
	EnumWindows(IsLumarosWindow, (LPARAM)&found);
	if (!found)
		return 1;
	if (command == 0)
		return IsIconic(found) ? 0 : 3;
	PostMessageW(found, WM_SYSCOMMAND, command, 0);
	return 0;
}
