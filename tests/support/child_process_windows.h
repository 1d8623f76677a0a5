// SPDX-License-Identifier: GPL-2.0-or-later
// Runs a test program built beside the test programs (test_child_windows by
// default) and talks to it through named events.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// A named event of this test run, made here (manual reset, not set).
class NamedEvent {
public:
	explicit NamedEvent(const std::wstring &purpose);
	~NamedEvent();
	NamedEvent(const NamedEvent &) = delete;
	NamedEvent &operator=(const NamedEvent &) = delete;
	const std::wstring &Name() const { return name; }
	HANDLE Handle() const { return handle; }
	void Set() { SetEvent(handle); }

private:
	std::wstring name;
	HANDLE handle;
};

struct ChildRun {
	HANDLE process = nullptr;
	DWORD id = 0;
	std::string output; // standard output, filled in by WaitForChild
	HANDLE outputRead = nullptr;
};

// Starts program, a file beside the test program, with the arguments (each
// quoted), with creationFlags for CreateProcessW (CREATE_NEW_CONSOLE, ...).
// It inherits this process's environment. Null process on failure.
ChildRun StartChild(const std::vector<std::wstring> &arguments,
		    DWORD creationFlags = 0,
		    const std::wstring &program = L"test_child_windows.exe");

// Waits for the child's end (180 s at most) and returns its exit code, -1 when
// it did not end.
int WaitForChild(ChildRun &child);

// Waits for a test event (180 s at most); false when it was not set in time.
bool Await(HANDLE event);

std::wstring Wide(const std::string &utf8);
std::string Utf8(const std::wstring &wide);
