// SPDX-License-Identifier: GPL-2.0-or-later
#include "child_process_windows.h"

#include "test_files.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace {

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

// A job whose processes all end when its last handle closes, this test's
// own end included.
HANDLE MakeJob()
{
	HANDLE job = CreateJobObjectW(nullptr, nullptr);
	if (!job)
		return nullptr;
	JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
	limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
	SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
				sizeof(limits));
	return job;
}

bool Holds(const std::string &text, const std::string &needle)
{
	return text.find(needle) != std::string::npos;
}

} // namespace

class ChildTree {
public:
	ChildTree(std::wstring name, HANDLE process, HANDLE job, HANDLE outputRead)
		: name(std::move(name)), process(process), job(job),
		  outputRead(outputRead), reader([this] { Read(); })
	{
	}
	~ChildTree()
	{
		EndAll();
		CloseHandle(process);
		if (job)
			CloseHandle(job);
		CloseHandle(outputRead);
	}
	ChildTree(const ChildTree &) = delete;
	ChildTree &operator=(const ChildTree &) = delete;

	// Ends every process of the tree that still runs, and takes what they
	// wrote up to their end.
	void EndAll()
	{
		if (!reader.joinable())
			return;
		if (job)
			TerminateJobObject(job, 99);
		else
			TerminateProcess(process, 99);
		// With every writer gone the pipe ends at once; a writer that
		// escaped the job is not waited for long.
		for (int i = 0; i < 500 && !readerDone; ++i)
			Sleep(20);
		stop = true;
		reader.join();
		TakeWhatIsThere();
	}
	std::string Output() const
	{
		std::lock_guard<std::mutex> lock(mutex);
		return output;
	}
	bool Ended() const { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

	const std::wstring name;
	const HANDLE process;

	// Takes what the pipe holds now, and only that, so that a read never
	// blocks and the reader can always be stopped. False once every write
	// end is closed.
	bool TakeWhatIsThere()
	{
		std::lock_guard<std::mutex> lock(mutex);
		char bytes[4096];
		for (;;) {
			DWORD available = 0;
			if (!PeekNamedPipe(outputRead, nullptr, 0, nullptr,
					   &available, nullptr))
				return false;
			if (available == 0)
				return true;
			DWORD got = 0;
			if (!ReadFile(outputRead, bytes,
				      std::min<DWORD>(available, sizeof(bytes)),
				      &got, nullptr) ||
			    got == 0)
				return false;
			output.append(bytes, got);
		}
	}

private:
	void Read()
	{
		while (!stop && TakeWhatIsThere())
			Sleep(10);
		readerDone = true;
	}

	const HANDLE job;
	const HANDLE outputRead;
	mutable std::mutex mutex;
	std::string output; // guarded by mutex
	std::atomic<bool> stop{false};
	std::atomic<bool> readerDone{false};
	std::thread reader;
};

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
	HANDLE outputRead = nullptr;
	HANDLE outputWrite = nullptr;
	if (!CreatePipe(&outputRead, &outputWrite, &inherit, 0))
		return child;
	SetHandleInformation(outputRead, HANDLE_FLAG_INHERIT, 0);
	STARTUPINFOW startup = {};
	startup.cb = sizeof(startup);
	startup.dwFlags = STARTF_USESTDHANDLES;
	startup.hStdOutput = outputWrite;
	startup.hStdError = outputWrite;
	startup.hStdInput = nullptr;
	PROCESS_INFORMATION started = {};
	// Suspended until it is in its job, so that nothing it starts is
	// outside the job.
	const bool made = CreateProcessW(nullptr, &command[0], nullptr, nullptr,
					 TRUE, creationFlags | CREATE_SUSPENDED,
					 nullptr, nullptr, &startup, &started);
	CloseHandle(outputWrite);
	if (!made) {
		CloseHandle(outputRead);
		return child;
	}
	HANDLE job = MakeJob();
	if (job && !AssignProcessToJobObject(job, started.hProcess)) {
		CloseHandle(job);
		job = nullptr;
	}
	ResumeThread(started.hThread);
	CloseHandle(started.hThread);
	child.process = started.hProcess;
	child.id = started.dwProcessId;
	child.tree = std::make_shared<ChildTree>(program, started.hProcess, job,
						 outputRead);
	return child;
}

int WaitForChild(ChildRun &child, DWORD limitMs)
{
	if (!child.tree)
		return -1;
	ChildTree &tree = *child.tree;
	const bool ended =
		WaitForSingleObject(tree.process, limitMs) == WAIT_OBJECT_0;
	DWORD code = 0;
	if (ended)
		GetExitCodeProcess(tree.process, &code);
	// What it started and left running ends with it.
	tree.EndAll();
	child.output = tree.Output();
	if (!ended)
		child.hang = Utf8(tree.name) + " did not end within " +
			     std::to_string(limitMs / 1000) +
			     " s and was ended with every process it started; "
			     "its last output:\n" +
			     LastLines(child.output);
	child.process = nullptr;
	child.tree.reset();
	return ended ? int(code) : -1;
}

std::string OutputSoFar(const ChildRun &child)
{
	return child.tree ? child.tree->Output() : child.output;
}

bool WaitForChildOutput(const ChildRun &child, const std::string &needle,
			DWORD limitMs)
{
	if (!child.tree)
		return Holds(child.output, needle);
	const ULONGLONG start = GetTickCount64();
	while (GetTickCount64() - start < limitMs) {
		// Read before looking at the end: what it wrote before it
		// ended is all there.
		const bool ended = child.tree->Ended();
		if (Holds(child.tree->Output(), needle))
			return true;
		if (ended) {
			// All it wrote before its end is in the pipe.
			child.tree->TakeWhatIsThere();
			return Holds(child.tree->Output(), needle);
		}
		Sleep(20);
	}
	return false;
}


bool Await(HANDLE event)
{
	return WaitForSingleObject(event, kChildHangLimitMs) == WAIT_OBJECT_0;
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
