// SPDX-License-Identifier: GPL-2.0-or-later
// Console Ctrl-C, Ctrl-Break and closing the console lead to the orderly end:
// each is recorded by name, sets the termination event, and a close waits for
// TerminationHandled. The events reach another process the way the system's
// console host sends them: Ctrl-C from a real console (GenerateConsoleCtrlEvent
// at that console), and each event as a thread the host starts in the process
// at the system's control routine (kernelbase's CtrlRoutine), which runs the
// process's handlers. Wine's consoles cannot send Ctrl-Break or a close event.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "child_process_windows.h"
#include "test_files.h"

namespace {

// The routine the console host starts a thread at in each process of the
// console, the event type as its parameter; at the same address in every
// process, as system DLLs are.
LPTHREAD_START_ROUTINE ControlRoutine()
{
	for (const wchar_t *module : {L"kernelbase.dll", L"kernel32.dll"})
		if (HMODULE loaded = GetModuleHandleW(module))
			if (FARPROC routine = GetProcAddress(loaded, "CtrlRoutine"))
				return reinterpret_cast<LPTHREAD_START_ROUTINE>(
					reinterpret_cast<void *>(routine));
	return nullptr;
}

// Delivers a console event to the process as the console host does; returns
// the thread that runs its handlers.
HANDLE SendConsoleEvent(HANDLE process, DWORD type)
{
	return CreateRemoteThread(process, nullptr, 0, ControlRoutine(),
				  reinterpret_cast<void *>(DWORD_PTR(type)), 0,
				  nullptr);
}

std::string FirstLine(const std::string &text)
{
	return text.substr(0, text.find('\n'));
}

// A child watching termination requests as lumaro does.
class Watcher {
public:
	explicit Watcher(DWORD creationFlags = 0)
		: ready(L"ready"), seen(L"seen"), go(L"go"),
		  folder(MakeTempDir()), out(folder + "\\requests.txt")
	{
		child = StartChild({L"watch", ready.Name(), seen.Name(), go.Name(),
				    Wide(out)},
				   creationFlags);
	}
	~Watcher()
	{
		go.Set();
		if (child.process)
			WaitForChild(child);
		RemoveTree(folder);
	}
	std::string Said() const { return ReadWholeFile(out); }
	// The child's first line, once it has seen a request.
	std::string AwaitSeen()
	{
		HANDLE either[] = {seen.Handle(), child.process};
		const DWORD which =
			WaitForMultipleObjects(2, either, FALSE, 60000);
		if (which == WAIT_OBJECT_0 + 1) {
			DWORD code = 0;
			GetExitCodeProcess(child.process, &code);
			return "(the child ended with " + std::to_string(code) +
			       " before it saw a request)";
		}
		if (which != WAIT_OBJECT_0)
			return "(no request seen)";
		return FirstLine(Said());
	}

	NamedEvent ready, seen, go;
	std::string folder, out;
	ChildRun child;
};

struct EventCase {
	const char *description;
	DWORD type;
	const char *name;
};

class ConsoleEvents : public ::testing::TestWithParam<EventCase> {
};

TEST_P(ConsoleEvents, AreRecordedAndLeadToTheOrderlyEnd)
{
	ASSERT_NE(ControlRoutine(), nullptr);
	Watcher watcher;
	ASSERT_NE(watcher.child.process, nullptr);
	ASSERT_TRUE(Await(watcher.ready.Handle()));

	HANDLE handlers = SendConsoleEvent(watcher.child.process, GetParam().type);
	ASSERT_NE(handlers, nullptr);
	EXPECT_EQ(watcher.AwaitSeen(), std::string("seen ") + GetParam().name);
	if (GetParam().type == CTRL_CLOSE_EVENT) {
		// The system ends the process once the handler returns: it waits
		// until the orderly end is done (bounded: see below), where a
		// handler that does not wait returns at once.
		EXPECT_EQ(WaitForSingleObject(handlers, 1000), DWORD(WAIT_TIMEOUT))
			<< "the close handler returned before the end was handled";
		watcher.go.Set();
		// It returns, or the process ends and the routine with it.
		EXPECT_TRUE(Await(handlers));
	} else {
		// Handled, and the process goes on to its orderly end.
		EXPECT_TRUE(Await(handlers));
		DWORD handled = 0;
		GetExitCodeThread(handlers, &handled);
		EXPECT_EQ(handled, 1u) << "no handler took the event";
		watcher.go.Set();
	}
	CloseHandle(handlers);

	EXPECT_EQ(WaitForChild(watcher.child), 0);
	EXPECT_EQ(watcher.Said(), std::string("seen ") + GetParam().name +
					  "\nfinal " + GetParam().name + "\n");
}

INSTANTIATE_TEST_SUITE_P(
	Table, ConsoleEvents,
	::testing::Values(EventCase{"Ctrl-C", CTRL_C_EVENT, "Ctrl-C"},
			  EventCase{"Ctrl-Break", CTRL_BREAK_EVENT, "Ctrl-Break"},
			  EventCase{"console closing", CTRL_CLOSE_EVENT,
				    "the console window closing"}),
	[](const ::testing::TestParamInfo<EventCase> &info) {
		return TestName(info.param.description);
	});

TEST(ConsoleEvents, TheCloseHandlerWaitsForTheOrderlyEndOnlySoLong)
{
	// The system ends the process about five seconds after a close event
	// anyway: the handler stops waiting before that, even when the end is
	// never said to be handled.
	Watcher watcher;
	ASSERT_TRUE(Await(watcher.ready.Handle()));
	HANDLE handlers = SendConsoleEvent(watcher.child.process, CTRL_CLOSE_EVENT);
	EXPECT_EQ(watcher.AwaitSeen(), "seen the console window closing");
	EXPECT_EQ(WaitForSingleObject(handlers, 10000), DWORD(WAIT_OBJECT_0))
		<< "the close handler waits without end";
	DWORD handled = 0;
	GetExitCodeThread(handlers, &handled);
	EXPECT_EQ(handled, 1u);
	CloseHandle(handlers);
}

TEST(ConsoleEvents, TheFirstRequestIsTheOneNamed)
{
	Watcher watcher;
	ASSERT_TRUE(Await(watcher.ready.Handle()));
	HANDLE first = SendConsoleEvent(watcher.child.process, CTRL_BREAK_EVENT);
	EXPECT_EQ(watcher.AwaitSeen(), "seen Ctrl-Break");
	HANDLE second = SendConsoleEvent(watcher.child.process, CTRL_C_EVENT);
	EXPECT_TRUE(Await(first));
	EXPECT_TRUE(Await(second));
	CloseHandle(first);
	CloseHandle(second);
	watcher.go.Set();
	EXPECT_EQ(WaitForChild(watcher.child), 0);
	EXPECT_EQ(watcher.Said(), "seen Ctrl-Break\nfinal Ctrl-Break\n");
}

TEST(ConsoleEvents, CtrlCPressedAtTheConsole)
{
	// The child gets a console of its own; another process presses Ctrl-C
	// there, and the console sends it to every process on it.
	Watcher watcher(CREATE_NEW_CONSOLE);
	ASSERT_NE(watcher.child.process, nullptr);
	ASSERT_TRUE(Await(watcher.ready.Handle()));
	ChildRun user = StartChild({L"interrupt", std::to_wstring(watcher.child.id)},
				   DETACHED_PROCESS);
	EXPECT_EQ(WaitForChild(user), 0) << user.output;
	EXPECT_EQ(watcher.AwaitSeen(), "seen Ctrl-C");
	watcher.go.Set();
	EXPECT_EQ(WaitForChild(watcher.child), 0);
	EXPECT_EQ(watcher.Said(), "seen Ctrl-C\nfinal Ctrl-C\n");
}

} // namespace
