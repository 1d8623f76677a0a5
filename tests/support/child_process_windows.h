// SPDX-License-Identifier: GPL-2.0-or-later
// Runs a test program built beside the test programs (test_child_windows by
// default) and talks to it through named events. Every child runs in a job
// of its own with whatever it starts, and its output is read as it comes:
// neither a full pipe nor a grandchild that keeps the pipe open can stall a
// test, and nothing a child starts outlives the test.
#pragma once

#include <windows.h>

#include <memory>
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

// The child's process tree and output; ending it ends every process in the
// tree.
class ChildTree;

struct ChildRun {
	HANDLE process = nullptr; // the child itself, until WaitForChild
	DWORD id = 0;
	std::string output; // standard output and error, filled in by WaitForChild
	// When the child had to be ended: what the test waited for, the
	// child's last output with it. Empty otherwise.
	std::string hang;
	std::shared_ptr<ChildTree> tree;
};

// How long a broken child may hang a test before it is ended with its tree.
// Never a test's measure.
constexpr DWORD kChildHangLimitMs = 180000;

// Starts program, a file beside the test program, with the arguments (each
// quoted), with creationFlags for CreateProcessW (CREATE_NEW_CONSOLE, ...).
// It inherits this process's environment. Null process on failure.
ChildRun StartChild(const std::vector<std::wstring> &arguments,
		    DWORD creationFlags = 0,
		    const std::wstring &program = L"test_child_windows.exe");

// Waits for the child's end (limitMs at most), ends what is left of its
// tree, and returns its exit code; -1 when it did not end in time, and then
// child.hang says so.
int WaitForChild(ChildRun &child, DWORD limitMs = kChildHangLimitMs);

// What the child has written so far.
std::string OutputSoFar(const ChildRun &child);

// Waits until the child's output holds needle; false when the child ended
// without it or limitMs passed.
bool WaitForChildOutput(const ChildRun &child, const std::string &needle,
			DWORD limitMs);


// Waits for a test event (180 s at most); false when it was not set in time.
bool Await(HANDLE event);

std::wstring Wide(const std::string &utf8);
std::string Utf8(const std::wstring &wide);
