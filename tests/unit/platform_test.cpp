// SPDX-License-Identifier: GPL-2.0-or-later
// The contracts of platform.h, for real and from the same tables on POSIX and
// Windows: folders and files whose names are not ASCII, another process where
// the behaviour is about one, and rows of a system's own where only it has them.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include "child_process_windows.h"
#else
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "reaping_posix.h"
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "debugger_output_capture.h"
#include "platform.h"
#include "test_files.h"

// Readable names for the results in failure messages.
static void PrintTo(FileReadResult result, std::ostream *out)
{
	const char *names[] = {"Read", "Absent", "NotRegularFile", "TooLarge",
			       "Failed"};
	*out << names[int(result)];
}

static void PrintTo(NewFileResult result, std::ostream *out)
{
	const char *names[] = {"Created", "NameTaken", "Failed"};
	*out << names[int(result)];
}

static void PrintTo(DeleteResult result, std::ostream *out)
{
	const char *names[] = {"Deleted", "InUse", "Failed"};
	*out << names[int(result)];
}

static void PrintTo(EntryKind kind, std::ostream *out)
{
	const char *names[] = {"RegularFile", "Folder", "Other"};
	*out << names[int(kind)];
}

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr char kSeparator = '\\';
const char *const kNullDevice = "NUL";
#else
constexpr char kSeparator = '/';
const char *const kNullDevice = "/dev/null";
#endif

// A relative path written with "/" in the system's own form.
std::string Native(std::string path)
{
	for (char &c : path)
		if (c == '/')
			c = kSeparator;
	return path;
}

bool IsFolder(const std::string &path)
{
	std::error_code error;
	return fs::is_directory(fs::u8path(path), error);
}

// Whether there is an entry at path, a link to nothing included.
bool EntryExists(const std::string &path)
{
	std::error_code error;
	return fs::exists(fs::symlink_status(fs::u8path(path), error));
}

std::string MakeFile(const std::string &folder, const std::string &name,
		     const std::string &text)
{
	const std::string path = folder + kSeparator + name;
	WriteWholeFile(path, text);
	return path;
}

// Never a measure of speed: only how long a call that waits for good may hold
// a test before the test says so.
constexpr auto kHangLimit = std::chrono::minutes(1);

// Makes call, which must return. One that waits for good ends the test
// program with the reason, rather than leave it waiting on this test's
// variables.
void CallThatMustReturn(const std::function<void()> &call)
{
	auto returned = std::make_shared<std::promise<void>>();
	std::future<void> done = returned->get_future();
	std::thread([call, returned] {
		call();
		returned->set_value();
	}).detach();
	if (done.wait_for(kHangLimit) == std::future_status::ready)
		return;
	const ::testing::TestInfo *test =
		::testing::UnitTest::GetInstance()->current_test_info();
	std::fprintf(stderr, "%s.%s: a call waited for good\n",
		     test->test_suite_name(), test->name());
	std::abort();
}

#ifdef _WIN32
bool RunningUnderWine()
{
	HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
	return ntdll && GetProcAddress(ntdll, "wine_get_version");
}
#endif

// How another process holds a file: as a running lumaro holds its log (made
// in use there), or as a pruner holds a file it is about to delete (a lock on
// the file that is there; POSIX only).
enum class Hold { MadeInUse, LockOnTheExistingFile };

// Another process that holds a file until told to let go.
class Holder {
public:
	Holder() = default;
	Holder(const Holder &) = delete;
	Holder &operator=(const Holder &) = delete;
	~Holder() { End(); }

	// Returns once the other process holds path; false, with why, when it
	// could not.
	bool Start(const std::string &path, Hold how, std::string *why);
	// Lets go and waits for the process to end; its exit code.
	int End();

private:
#ifdef _WIN32
	NamedEvent ready{L"ready"}, go{L"go"};
	ChildRun child;
#else
	pid_t child = -1;
	int goWriter = -1;
#endif
};

#ifdef _WIN32
bool Holder::Start(const std::string &path, Hold how, std::string *why)
{
	if (how != Hold::MadeInUse) {
		*why = "no such hold here";
		return false;
	}
	child = StartChild({L"hold", Wide(path), ready.Name(), go.Name()});
	if (!child.process) {
		*why = "the child did not start";
		return false;
	}
	HANDLE either[] = {ready.Handle(), child.process};
	if (WaitForMultipleObjects(2, either, FALSE, 60000) == WAIT_OBJECT_0)
		return true;
	*why = "the child did not hold it: " + std::to_string(End()) + " " +
	       child.output;
	return false;
}

int Holder::End()
{
	if (!child.process)
		return -1;
	go.Set();
	return WaitForChild(child);
}

// Deletes the file at path in another process, as any program does.
bool DeleteElsewhere(const std::string &path, std::string *why)
{
	ChildRun deleter = StartChild({L"delete", Wide(path)});
	const int code = WaitForChild(deleter);
	*why = deleter.output;
	return code == 0;
}

// Renames as any program does: our own handle shares what it needs.
bool MoveAway(const std::string &from, const std::string &to)
{
	return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), 0) != 0;
}
#else
// What the child process writes to fd before it ends, after a "." that says
// it answered; "(hung)" when nothing comes within the hang limit (the child is
// killed then). Waits for the child's end.
std::string AnswerOf(pid_t child, int fd)
{
	std::string said;
	for (;;) {
		pollfd readable = {fd, POLLIN, 0};
		const int polled = poll(&readable, 1, 60000);
		if (polled < 0 && errno == EINTR)
			continue;
		if (polled == 0) {
			kill(child, SIGKILL);
			said = ".(hung)";
			break;
		}
		char bytes[512];
		const ssize_t got = read(fd, bytes, sizeof(bytes));
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			break;
		said.append(bytes, size_t(got));
	}
	close(fd);
	ReapChild(child, 60, "the answering child");
	if (said.empty())
		return "the child ended without an answer";
	return said.substr(1);
}

// The child's side of AnswerOf.
[[noreturn]] void Answer(int fd, const std::string &text)
{
	const std::string said = "." + text;
	(void)!write(fd, said.data(), said.size());
	_exit(0);
}

// Runs body in a child process and returns what it says went wrong: empty
// when nothing did.
std::string FailureInChild(const std::function<std::string()> &body)
{
	int answer[2];
	if (pipe(answer) != 0)
		return "pipe: " + SystemErrorText(errno);
	const pid_t child = fork();
	if (child < 0)
		return "fork: " + SystemErrorText(errno);
	if (child == 0) {
		close(answer[0]);
		Answer(answer[1], body());
	}
	close(answer[1]);
	return AnswerOf(child, answer[0]);
}

bool Holder::Start(const std::string &path, Hold how, std::string *why)
{
	int ready[2], go[2];
	if (pipe(ready) != 0 || pipe(go) != 0) {
		*why = SystemErrorText(errno);
		return false;
	}
	child = fork();
	if (child < 0) {
		*why = "fork: " + SystemErrorText(errno);
		for (const int fd : {ready[0], ready[1], go[0], go[1]})
			close(fd);
		return false;
	}
	if (child == 0) {
		close(ready[0]);
		close(go[1]);
		NativeFile file = kNoFile;
		std::string error;
		if (how == Hold::MadeInUse &&
		    CreateInUseFile(path.c_str(), &file, &error) !=
			    NewFileResult::Created)
			_exit(1);
		if (how == Hold::LockOnTheExistingFile) {
			const int fd = open(path.c_str(), O_RDONLY);
			if (fd < 0 || flock(fd, LOCK_EX) != 0)
				_exit(1);
		}
		const char held = 1;
		(void)!write(ready[1], &held, 1);
		// Until the test closes its end.
		char ignored;
		while (read(go[0], &ignored, 1) < 0 && errno == EINTR) {
		}
		_exit(0);
	}
	close(ready[1]);
	close(go[0]);
	goWriter = go[1];
	char held = 0;
	ssize_t got;
	do
		got = read(ready[0], &held, 1);
	while (got < 0 && errno == EINTR);
	close(ready[0]);
	if (got == 1)
		return true;
	*why = "the other process could not hold it: exit code " +
	       std::to_string(End());
	return false;
}

int Holder::End()
{
	if (child <= 0)
		return -1;
	close(goWriter);
	const int status = ReapChild(child, 60, "the holding child");
	child = -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool DeleteElsewhere(const std::string &path, std::string *why)
{
	*why = FailureInChild([&path]() -> std::string {
		return unlink(path.c_str()) == 0 ? "" : SystemErrorText(errno);
	});
	return why->empty();
}

bool MoveAway(const std::string &from, const std::string &to)
{
	return rename(from.c_str(), to.c_str()) == 0;
}

// The umask for as long as the object lives.
class ScopedUmask {
public:
	explicit ScopedUmask(mode_t mask) : saved(umask(mask)) {}
	~ScopedUmask() { umask(saved); }

private:
	mode_t saved;
};

// A user id that no account has: another user's, to this process.
constexpr uid_t kAnotherUser = 4242;

// Gives the entry at path (a link itself) to another user; the reason when
// that cannot be done here.
std::string GiveToAnotherUser(const std::string &path)
{
	if (lchown(path.c_str(), kAnotherUser, kAnotherUser) != 0)
		return SystemErrorText(errno);
	return std::string();
}
#endif

// A folder of the test's own whose name is not ASCII, in a fresh temporary
// folder (under Wine, in 李雷's profile).
class InTempFolder : public ::testing::Test {
protected:
	void SetUp() override
	{
		base = MakeTempDir();
		ASSERT_FALSE(base.empty());
		folder = base + kSeparator + u8"文件夹";
		ASSERT_TRUE(CreateFolders(folder));
	}
	void TearDown() override { RemoveTree(base); }
	std::string PathOf(const std::string &relative) const
	{
		return folder + kSeparator + Native(relative);
	}

	std::string base, folder;
};

struct FoldersCase {
	const char *description;
	const char *blocker; // a file made first, or null
	std::string path;    // under the test folder, as it is given
	bool made;
};

class MakingFolders : public InTempFolder,
		      public ::testing::WithParamInterface<FoldersCase> {
};

TEST_P(MakingFolders, MakesEveryMissingParentOrSaysWhy)
{
	const FoldersCase &c = GetParam();
	if (c.blocker)
		WriteWholeFile(PathOf(c.blocker), "in the way");
	const std::string path = folder + kSeparator + c.path;
	std::string error;
	EXPECT_EQ(MakeFolders(path.c_str(), &error), c.made) << error;
	if (c.made) {
		EXPECT_TRUE(IsFolder(path)) << path;
		// Made again, it is still there: no failure.
		EXPECT_TRUE(MakeFolders(path.c_str(), &error)) << error;
	} else {
		EXPECT_EQ(error, SystemErrorText(kNotAFolder));
		EXPECT_EQ(ReadWholeFile(PathOf(c.blocker)), "in the way");
	}
}

INSTANTIATE_TEST_SUITE_P(
	Table, MakingFolders,
	::testing::Values(
		FoldersCase{"nested names that are not ASCII", nullptr,
			    Native(u8"李雷/数据/zandor/lumaro_logs"), true},
		FoldersCase{"forward slashes and a trailing one", nullptr,
			    "zandor/lumaro_logs/", true},
		FoldersCase{"the folder that is there", nullptr, "", true},
		FoldersCase{"a file in the way", "zandor",
			    Native("zandor/lumaro_logs"), false},
		FoldersCase{"the path itself a file", "zandor", "zandor", false}
#ifdef _WIN32
		,
		FoldersCase{"mixed separators", nullptr, "a\\b/c", true}
#endif
		),
	[](const ::testing::TestParamInfo<FoldersCase> &info) {
		return TestName(info.param.description);
	});

struct ReadCase {
	const char *description;
	std::string (*make)(const std::string &folder); // the path
	size_t maxBytes;
	FileReadResult expected;
	const char *text; // when Read
};

class ReadingFiles : public InTempFolder,
		     public ::testing::WithParamInterface<ReadCase> {
};

TEST_P(ReadingFiles, ReadOnlyRegularFilesOfBoundedSizeAndNeverWait)
{
	const ReadCase &c = GetParam();
	const std::string path = c.make(folder);
	std::string text = "unchanged", error;
	FileReadResult result = FileReadResult::Failed;
	CallThatMustReturn([&] {
		result = ReadSmallRegularFile(path.c_str(), c.maxBytes, &text,
					      &error);
	});
	EXPECT_EQ(result, c.expected) << path << ": " << error;
	if (c.expected == FileReadResult::Read) {
		EXPECT_EQ(text, c.text);
	}
}

INSTANTIATE_TEST_SUITE_P(
	Table, ReadingFiles,
	::testing::Values(
		ReadCase{"a regular file",
			 [](const std::string &f) {
				 return MakeFile(f, u8"服务.json",
						 "{\"a\":1}\r\n");
			 },
			 100, FileReadResult::Read, "{\"a\":1}\r\n"},
		ReadCase{"an empty file",
			 [](const std::string &f) {
				 return MakeFile(f, "e", "");
			 },
			 100, FileReadResult::Read, ""},
		ReadCase{"exactly the limit",
			 [](const std::string &f) {
				 return MakeFile(f, "ten", "0123456789");
			 },
			 10, FileReadResult::Read, "0123456789"},
		ReadCase{"one byte over the limit",
			 [](const std::string &f) {
				 return MakeFile(f, "eleven", "0123456789a");
			 },
			 10, FileReadResult::TooLarge, nullptr},
		ReadCase{"a missing file",
			 [](const std::string &f) {
				 return f + kSeparator + "missing.json";
			 },
			 100, FileReadResult::Absent, nullptr},
		ReadCase{"a missing folder",
			 [](const std::string &f) {
				 return f + kSeparator +
					Native("missing/service.json");
			 },
			 100, FileReadResult::Absent, nullptr},
		ReadCase{"a folder", [](const std::string &f) { return f; }, 100,
			 FileReadResult::NotRegularFile, nullptr},
		ReadCase{"the null device",
			 [](const std::string &) {
				 return std::string(kNullDevice);
			 },
			 100, FileReadResult::NotRegularFile, nullptr}
#ifndef _WIN32
		,
		ReadCase{"a FIFO nobody writes into",
			 [](const std::string &f) {
				 mkfifo((f + "/fifo").c_str(), 0600);
				 return f + "/fifo";
			 },
			 100, FileReadResult::NotRegularFile, nullptr},
		ReadCase{"a link to a regular file",
			 [](const std::string &f) {
				 MakeFile(f, "target", "linked");
				 symlink("target", (f + "/link").c_str());
				 return f + "/link";
			 },
			 100, FileReadResult::Read, "linked"},
		ReadCase{"a link to nothing",
			 [](const std::string &f) {
				 symlink("nothing", (f + "/link").c_str());
				 return f + "/link";
			 },
			 100, FileReadResult::Absent, nullptr}
#endif
		),
	[](const ::testing::TestParamInfo<ReadCase> &info) {
		return TestName(info.param.description);
	});

#ifdef _WIN32
TEST_F(InTempFolder, ReadingAPipeNeverWaitsForItsWriter)
{
	const std::wstring name = L"\\\\.\\pipe\\lumaro-test-" +
				  std::to_wstring(GetCurrentProcessId());
	HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND,
					 PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 0, 0,
					 nullptr);
	ASSERT_NE(server, INVALID_HANDLE_VALUE);
	// Nobody ever writes into it: reading must not wait for that. The
	// system may refuse to open it as a file at all (Wine: "Bad device
	// type").
	std::string text, error;
	FileReadResult result = FileReadResult::Read;
	CallThatMustReturn([&] {
		result = ReadSmallRegularFile(Utf8(name).c_str(), 100, &text,
					      &error);
	});
	EXPECT_TRUE(result == FileReadResult::NotRegularFile ||
		    result == FileReadResult::Failed)
		<< ::testing::PrintToString(result);
	CloseHandle(server);
}
#endif

TEST_F(InTempFolder, AnInUseFileIsNewMarkedAndFreeOnceClosed)
{
	const std::string path = PathOf(u8"2015-06-09 14-03-07 李雷.txt");
	NativeFile file = kNoFile;
	std::string error;
	ASSERT_EQ(CreateInUseFile(path.c_str(), &file, &error),
		  NewFileResult::Created)
		<< error;
	EXPECT_EQ(DeleteUnlessInUse(path.c_str(), &error), DeleteResult::InUse);
	EXPECT_TRUE(FileStillAt(file, path.c_str()));

	// Never one whose name is taken, even by itself.
	NativeFile again = kNoFile;
	EXPECT_EQ(CreateInUseFile(path.c_str(), &again, &error),
		  NewFileResult::NameTaken);
	EXPECT_EQ(again, kNoFile);

	// The mark stands in the way of neither reading nor writing.
	ASSERT_TRUE(AppendToFile(file, "first\r\n", 7, &error)) << error;
	ASSERT_TRUE(AppendToFile(file, "second\r\n", 8, &error)) << error;
	std::string text;
	EXPECT_EQ(ReadSmallRegularFile(path.c_str(), 1000, &text, &error),
		  FileReadResult::Read)
		<< error;
	EXPECT_EQ(text, "first\r\nsecond\r\n");

	EXPECT_TRUE(EntryExists(path));
	CloseFile(file);
	EXPECT_EQ(DeleteUnlessInUse(path.c_str(), &error), DeleteResult::Deleted)
		<< error;
	EXPECT_FALSE(EntryExists(path));
}

TEST_F(InTempFolder, AFileThatIsThereKeepsItsNameAndText)
{
	const std::string path = MakeFile(folder, "2015-06-09 14-03-07.txt",
					  "an earlier run's");
	NativeFile file = kNoFile;
	std::string error;
	EXPECT_EQ(CreateInUseFile(path.c_str(), &file, &error),
		  NewFileResult::NameTaken);
	EXPECT_EQ(file, kNoFile);
	EXPECT_EQ(ReadWholeFile(path), "an earlier run's");
}

TEST_F(InTempFolder, TruncatingCutsBackAndAppendingGoesOnAtTheNewEnd)
{
	const std::string path = PathOf("run.txt");
	NativeFile file = kNoFile;
	std::string error;
	ASSERT_EQ(CreateInUseFile(path.c_str(), &file, &error),
		  NewFileResult::Created)
		<< error;
	ASSERT_TRUE(AppendToFile(file, "first\nsecond, half", 18, &error));
	ASSERT_TRUE(TruncateFile(file, 6, &error)) << error;
	EXPECT_EQ(ReadWholeFile(path), "first\n");
	ASSERT_TRUE(AppendToFile(file, "third\n", 6, &error)) << error;
	EXPECT_EQ(ReadWholeFile(path), "first\nthird\n");
	ASSERT_TRUE(TruncateFile(file, 0, &error)) << error;
	EXPECT_EQ(ReadWholeFile(path), "");
	CloseFile(file);
}

TEST_F(InTempFolder, ANewFileInAMissingFolderFailsWithTheReason)
{
	NativeFile file = kNoFile;
	std::string error;
	EXPECT_EQ(CreateInUseFile(PathOf("missing/run.txt").c_str(), &file,
				  &error),
		  NewFileResult::Failed);
	EXPECT_EQ(file, kNoFile);
	EXPECT_FALSE(error.empty());
	EXPECT_EQ(error, SystemErrorText(kNoSuchFolder));
}

// Who else holds the file while it is deleted.
enum class OtherHolder {
	Nobody,
	ThisRun,        // made by CreateInUseFile, still open
	Reader,         // open elsewhere, sharing deletion on Windows
	EditorOnWindows // open elsewhere without sharing deletion
};

#ifdef _WIN32
// A file opened by another program with the sharing given, or null.
HANDLE OpenElsewhere(const std::string &path, DWORD sharing)
{
	HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_READ, sharing,
				    nullptr, OPEN_EXISTING, 0, nullptr);
	return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

// Holds the file at path as holder does, until the object ends.
class OtherHandle {
public:
	OtherHandle(const std::string &path, OtherHolder holder)
	{
		if (holder == OtherHolder::Reader)
			handle = OpenElsewhere(path, FILE_SHARE_READ |
							     FILE_SHARE_WRITE |
							     FILE_SHARE_DELETE);
		if (holder == OtherHolder::EditorOnWindows)
			handle = OpenElsewhere(
				path, FILE_SHARE_READ | FILE_SHARE_WRITE);
	}
	~OtherHandle()
	{
		if (handle)
			CloseHandle(handle);
	}
	bool Holds() const { return handle != nullptr; }

private:
	HANDLE handle = nullptr;
};
#else
class OtherHandle {
public:
	OtherHandle(const std::string &path, OtherHolder holder)
	{
		if (holder == OtherHolder::Reader)
			fd = open(path.c_str(), O_RDONLY);
	}
	~OtherHandle()
	{
		if (fd >= 0)
			close(fd);
	}
	bool Holds() const { return fd >= 0; }

private:
	int fd = -1;
};
#endif

struct DeleteCase {
	const char *description;
	bool made; // the file exists
	OtherHolder holder;
	DeleteResult expected;
	int reason; // the system's error code on Failed
};

class Deleting : public InTempFolder,
		 public ::testing::WithParamInterface<DeleteCase> {
};

TEST_P(Deleting, DeletesUnlessMarkedInUseOrHeldWithoutDeleteSharing)
{
	const DeleteCase &c = GetParam();
	const std::string path = PathOf(u8"2015-06-09 14-03-07 文件.txt");
	NativeFile marked = kNoFile;
	std::string error;
	if (c.holder == OtherHolder::ThisRun) {
		ASSERT_EQ(CreateInUseFile(path.c_str(), &marked, &error),
			  NewFileResult::Created);
	} else if (c.made) {
		WriteWholeFile(path, "text");
	}
	{
		OtherHandle other(path, c.holder);
		if (c.holder == OtherHolder::Reader ||
		    c.holder == OtherHolder::EditorOnWindows) {
			ASSERT_TRUE(other.Holds());
		}
		error.clear();
		EXPECT_EQ(DeleteUnlessInUse(path.c_str(), &error), c.expected)
			<< error;
		if (c.expected == DeleteResult::Failed) {
			EXPECT_EQ(error, SystemErrorText(c.reason));
		}
	}
	CloseFile(marked);
	// Once nobody holds it, a deleted file is gone and a kept one is there.
	EXPECT_EQ(EntryExists(path),
		  c.made && c.expected != DeleteResult::Deleted);
}

INSTANTIATE_TEST_SUITE_P(
	Table, Deleting,
	::testing::Values(
		DeleteCase{"a finished log", true, OtherHolder::Nobody,
			   DeleteResult::Deleted, 0},
		DeleteCase{"a log a run still writes", true, OtherHolder::ThisRun,
			   DeleteResult::InUse, 0},
		DeleteCase{"a log a reader holds", true, OtherHolder::Reader,
			   DeleteResult::Deleted, 0},
		DeleteCase{"a missing file", false, OtherHolder::Nobody,
			   DeleteResult::Failed, kNoSuchFile}
#ifdef _WIN32
		,
		DeleteCase{"a log an editor holds, not sharing deletion", true,
			   OtherHolder::EditorOnWindows, DeleteResult::InUse, 0}
#endif
		),
	[](const ::testing::TestParamInfo<DeleteCase> &info) {
		return TestName(info.param.description);
	});

struct HeldCase {
	const char *description;
	Hold how;
};

class HeldByAnotherProcess : public InTempFolder,
			     public ::testing::WithParamInterface<HeldCase> {
};

TEST_P(HeldByAnotherProcess, IsInUseAndItsNameTakenUntilThatProcessEnds)
{
	const std::string path = PathOf(u8"2014-01-01 00-00-00 李雷.txt");
	if (GetParam().how == Hold::LockOnTheExistingFile)
		WriteWholeFile(path, "a pruner's");
	Holder holder;
	std::string why;
	ASSERT_TRUE(holder.Start(path, GetParam().how, &why)) << why;

	std::string error;
	EXPECT_EQ(DeleteUnlessInUse(path.c_str(), &error), DeleteResult::InUse)
		<< error;
	EXPECT_TRUE(EntryExists(path));
	// Never waits for the other process.
	NativeFile file = kNoFile;
	NewFileResult created = NewFileResult::Failed;
	CallThatMustReturn([&] {
		created = CreateInUseFile(path.c_str(), &file, &error);
	});
	EXPECT_EQ(created, NewFileResult::NameTaken) << error;
	EXPECT_EQ(file, kNoFile);

	EXPECT_EQ(holder.End(), 0);
	EXPECT_EQ(DeleteUnlessInUse(path.c_str(), &error), DeleteResult::Deleted)
		<< error;
	EXPECT_FALSE(EntryExists(path));
}

INSTANTIATE_TEST_SUITE_P(
	Table, HeldByAnotherProcess,
	::testing::Values(HeldCase{"a run's log made in use there",
				   Hold::MadeInUse}
#ifndef _WIN32
			  ,
			  HeldCase{"a pruner's lock on the file that is there",
				   Hold::LockOnTheExistingFile}
#endif
			  ),
	[](const ::testing::TestParamInfo<HeldCase> &info) {
		return TestName(info.param.description);
	});

TEST_F(InTempFolder, AnotherProcessDeletesAFileWeHoldOpen)
{
	const std::string path = PathOf(u8"李雷.txt");
	NativeFile file = kNoFile;
	std::string error;
	ASSERT_EQ(CreateInUseFile(path.c_str(), &file, &error),
		  NewFileResult::Created);
	ASSERT_TRUE(AppendToFile(file, "text", 4, &error));

	// On Windows no sharing violation: our handle shares deletion.
	std::string why;
	EXPECT_TRUE(DeleteElsewhere(path, &why)) << why;
#ifdef _WIN32
	// Wine 8 keeps a deleted file's name until its last handle closes but
	// reports no pending deletion (FileStandardInfo.DeletePending stays
	// FALSE, and the name still opens): FileStillAt cannot see it there.
	if (!RunningUnderWine()) {
		EXPECT_FALSE(FileStillAt(file, path.c_str()));
	}
#else
	EXPECT_FALSE(FileStillAt(file, path.c_str()));
#endif
	// Writing on into the deleted file harms nothing.
	EXPECT_TRUE(AppendToFile(file, "more", 4, &error)) << error;
	CloseFile(file);
	EXPECT_FALSE(EntryExists(path));

	// The name is free again.
	ASSERT_EQ(CreateInUseFile(path.c_str(), &file, &error),
		  NewFileResult::Created)
		<< error;
	EXPECT_TRUE(FileStillAt(file, path.c_str()));
	CloseFile(file);
}

TEST_F(InTempFolder, AFileMovedAwayOrReplacedIsNoLongerAtItsPath)
{
	const std::string path = PathOf(u8"运行.txt");
	const std::string moved = PathOf("moved.txt");
	NativeFile file = kNoFile;
	std::string error;
	ASSERT_EQ(CreateInUseFile(path.c_str(), &file, &error),
		  NewFileResult::Created)
		<< error;
	ASSERT_TRUE(MoveAway(path, moved)) << SystemErrorText(LastSystemError());
	EXPECT_FALSE(FileStillAt(file, path.c_str()));
	// Another file takes the name: still not ours.
	NativeFile other = kNoFile;
	ASSERT_EQ(CreateInUseFile(path.c_str(), &other, &error),
		  NewFileResult::Created)
		<< error;
	EXPECT_FALSE(FileStillAt(file, path.c_str()));
	EXPECT_TRUE(FileStillAt(other, path.c_str()));
	CloseFile(other);
	CloseFile(file);
}

using Entries = std::set<std::pair<std::string, EntryKind>>;

void Collect(void *context, const char *name, EntryKind kind)
{
	static_cast<Entries *>(context)->insert({name, kind});
}

TEST_F(InTempFolder, ListingGivesEveryNameAndKindInUtf8)
{
	MakeFile(folder, u8"李雷.txt", "");
	MakeFile(folder, "2015-06-09 14-03-07.txt", "");
	ASSERT_TRUE(CreateFolders(PathOf(u8"子文件夹")));
	Entries expected = {{u8"李雷.txt", EntryKind::RegularFile},
			    {"2015-06-09 14-03-07.txt", EntryKind::RegularFile},
			    {u8"子文件夹", EntryKind::Folder}};
#ifndef _WIN32
	// A link is no file of the folder's, whatever it points to.
	ASSERT_EQ(symlink(u8"李雷.txt", PathOf("link to a file").c_str()), 0);
	ASSERT_EQ(symlink(u8"子文件夹", PathOf("link to a folder").c_str()),
		  0);
	ASSERT_EQ(symlink("nothing", PathOf("link to nothing").c_str()), 0);
	ASSERT_EQ(mkfifo(PathOf("fifo").c_str(), 0600), 0);
	expected.insert({{"link to a file", EntryKind::Other},
			 {"link to a folder", EntryKind::Other},
			 {"link to nothing", EntryKind::Other},
			 {"fifo", EntryKind::Other}});
#endif
	// As the run log's pruning names it: ending in a forward slash.
	std::vector<std::string> paths = {folder, folder + "/"};
#ifdef _WIN32
	paths.push_back(folder + "\\");
#endif
	for (const std::string &path : paths) {
		Entries listed;
		EXPECT_TRUE(ListFolder(path.c_str(), Collect, &listed)) << path;
		EXPECT_EQ(listed, expected) << path;
	}
	Entries none;
	EXPECT_FALSE(ListFolder(PathOf("absent").c_str(), Collect, &none));
	EXPECT_FALSE(ListFolder(PathOf(u8"李雷.txt").c_str(), Collect, &none));
	EXPECT_TRUE(none.empty());
}

struct OwnerCase {
	const char *description;
	// Makes the entry; the reason when it cannot be made here.
	std::string (*make)(const std::string &path);
	bool owned;
};

class Owners : public InTempFolder,
	       public ::testing::WithParamInterface<OwnerCase> {
};

TEST_P(Owners, AreThisUserForWhatThisUserMade)
{
	const std::string path = PathOf(u8"2014-01-01 00-00-00 李雷.txt");
	const std::string cannot = GetParam().make(path);
	if (!cannot.empty())
		GTEST_SKIP() << "cannot be made here: " << cannot;
	EXPECT_EQ(OwnedByThisUser(path.c_str()), GetParam().owned);
}

INSTANTIATE_TEST_SUITE_P(
	Table, Owners,
	::testing::Values(
		OwnerCase{"a file made here",
			  [](const std::string &path) {
				  WriteWholeFile(path, "ours");
				  return std::string();
			  },
			  true},
		OwnerCase{"a folder made here",
			  [](const std::string &path) {
				  CreateFolders(path);
				  return std::string();
			  },
			  true},
		OwnerCase{"nothing",
			  [](const std::string &) { return std::string(); },
			  false}
#ifndef _WIN32
		,
		OwnerCase{"a file of another user",
			  [](const std::string &path) {
				  WriteWholeFile(path, "theirs");
				  return GiveToAnotherUser(path);
			  },
			  false},
		OwnerCase{"another user's link to a file of ours",
			  [](const std::string &path) {
				  WriteWholeFile(path + ".target", "ours");
				  symlink((path + ".target").c_str(),
					  path.c_str());
				  return GiveToAnotherUser(path);
			  },
			  false},
		OwnerCase{"our link to a file of another user",
			  [](const std::string &path) {
				  WriteWholeFile(path + ".target", "theirs");
				  symlink((path + ".target").c_str(),
					  path.c_str());
				  return GiveToAnotherUser(path + ".target");
			  },
			  true}
#endif
		),
	[](const ::testing::TestParamInfo<OwnerCase> &info) {
		return TestName(info.param.description);
	});

#ifndef _WIN32
TEST_F(InTempFolder, AnotherUsersFileIsNeitherDeletedNorTouched)
{
	const std::string path = MakeFile(folder, "2014-01-01 00-00-00.txt",
					  "theirs");
	const std::string cannot = GiveToAnotherUser(path);
	if (!cannot.empty())
		GTEST_SKIP() << "only root gives a file to another user: "
			     << cannot;
	std::string error;
	EXPECT_EQ(DeleteUnlessInUse(path.c_str(), &error), DeleteResult::Failed);
	EXPECT_EQ(error, "it belongs to another user");
	EXPECT_EQ(ReadWholeFile(path), "theirs");
}

class Umasks : public InTempFolder,
	       public ::testing::WithParamInterface<mode_t> {
};

TEST_P(Umasks, FoldersMadeAreTheUsersAloneAndThoseThereStayAsTheyWere)
{
	ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
	ScopedUmask mask(GetParam());
	std::string error;
	ASSERT_TRUE(MakeFolders(PathOf("a/b/c").c_str(), &error)) << error;
	for (const char *made : {"a", "a/b", "a/b/c"})
		EXPECT_EQ(ModeOf(PathOf(made)), 0700u) << made;
	EXPECT_EQ(ModeOf(folder), 0755u);
}

TEST_P(Umasks, FilesMadeInUseAreTheUsersAlone)
{
	ScopedUmask mask(GetParam());
	const std::string path = PathOf("run.txt");
	NativeFile file = kNoFile;
	std::string error;
	ASSERT_EQ(CreateInUseFile(path.c_str(), &file, &error),
		  NewFileResult::Created)
		<< error;
	EXPECT_EQ(ModeOf(path), 0600u);
	CloseFile(file);
}

INSTANTIATE_TEST_SUITE_P(Table, Umasks,
			 ::testing::Values(mode_t(0000), mode_t(0022),
					   mode_t(0077), mode_t(0777)),
			 [](const ::testing::TestParamInfo<mode_t> &info) {
				 char name[16];
				 std::snprintf(name, sizeof(name), "umask_%04o",
					       unsigned(info.param));
				 return std::string(name);
			 });
#endif

#ifdef _WIN32
// Sets the time of last change of the file at path (seconds since the epoch).
bool SetModified(const std::string &path, int64_t seconds)
{
	HANDLE file = CreateFileW(Wide(path).c_str(), FILE_WRITE_ATTRIBUTES,
				  FILE_SHARE_READ | FILE_SHARE_WRITE |
					  FILE_SHARE_DELETE,
				  nullptr, OPEN_EXISTING, 0, nullptr);
	if (file == INVALID_HANDLE_VALUE)
		return false;
	// FILETIME counts 100 ns from 1601, 11644473600 s before 1970.
	const uint64_t ticks = uint64_t(seconds + 11644473600LL) * 10000000;
	const FILETIME modified = {DWORD(ticks), DWORD(ticks >> 32)};
	const bool set = SetFileTime(file, nullptr, nullptr, &modified) != 0;
	CloseHandle(file);
	return set;
}
#else
bool SetModified(const std::string &path, int64_t seconds)
{
	const timespec times[2] = {{0, UTIME_OMIT}, {time_t(seconds), 0}};
	return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}
#endif

// 2015-06-09 14:03:07 UTC
constexpr int64_t kSomeTime = 1433858587;

struct SizeCase {
	const char *description;
	std::string (*make)(const std::string &folder); // the path
	bool found;
	uint64_t size;
};

class SizesAndTimes : public InTempFolder,
		      public ::testing::WithParamInterface<SizeCase> {
};

TEST_P(SizesAndTimes, AreTheFilesOwn)
{
	const std::string path = GetParam().make(folder);
	uint64_t size = 12345;
	int64_t modified = 12345;
	ASSERT_EQ(FileSizeAndTime(path.c_str(), &size, &modified),
		  GetParam().found)
		<< path;
	if (!GetParam().found)
		return;
	EXPECT_EQ(size, GetParam().size);
	EXPECT_EQ(modified, kSomeTime);
}

// A build that replaces another with the same size and modification time,
// renamed over it, is another version; the same file asked twice is not.
TEST_F(InTempFolder, FileVersionsTellARebuildOfTheSameSizeAndTime)
{
	const std::string path = MakeFile(folder, "module", "0123456789");
	ASSERT_TRUE(SetModified(path, kSomeTime));
	std::string first, again, rebuilt;
	ASSERT_TRUE(FileVersion(path.c_str(), &first));
	ASSERT_TRUE(FileVersion(path.c_str(), &again));
	EXPECT_EQ(first, again);
	const std::string next = MakeFile(folder, "module.new", "9876543210");
	ASSERT_TRUE(SetModified(next, kSomeTime));
	fs::rename(fs::u8path(next), fs::u8path(path));
	ASSERT_TRUE(FileVersion(path.c_str(), &rebuilt));
	EXPECT_NE(rebuilt, first);
	// Size and time lead, as they always did.
	EXPECT_EQ(rebuilt.substr(0, rebuilt.find('\t', rebuilt.find('\t') + 1)),
		  "10\t" + std::to_string(kSomeTime));
	EXPECT_FALSE(FileVersion((folder + kSeparator + "missing").c_str(), &rebuilt));
}

// Leftovers of runs that were ended while replacing the file, named as they
// would have been by a process of any number (in a PID namespace lumaro is
// often process 1 or 2), never stop a replacement, and stay as they were.
TEST_F(InTempFolder, AReplacementPassesByLeftoversOfEndedRuns)
{
	const std::string path = MakeFile(folder, "left_out.txt", "old\n");
#ifdef _WIN32
	const std::string self = std::to_string(GetCurrentProcessId());
#else
	const std::string self = std::to_string(getpid());
#endif
	std::vector<std::string> leftovers;
	for (const std::string &number : {self, std::string("1"), std::string("2")})
		leftovers.push_back(MakeFile(folder, "left_out.txt.new-" + number,
					     "leftover\n"));
	std::string error;
	for (const char *text : {"new\n", "newer\n"}) {
		ASSERT_TRUE(ReplaceOwnFile(path.c_str(), text, &error)) << error;
		EXPECT_EQ(ReadWholeFile(path), text);
	}
	for (const std::string &leftover : leftovers)
		EXPECT_EQ(ReadWholeFile(leftover), "leftover\n") << leftover;
}

// A file with text, changed last at kSomeTime.
std::string MakeDatedFile(const std::string &folder, const std::string &name,
			  const std::string &text)
{
	const std::string path = MakeFile(folder, name, text);
	SetModified(path, kSomeTime);
	return path;
}

INSTANTIATE_TEST_SUITE_P(
	Table, SizesAndTimes,
	::testing::Values(
		SizeCase{"a file whose name is not ASCII",
			 [](const std::string &f) {
				 return MakeDatedFile(f, u8"服务.json",
						      "0123456789");
			 },
			 true, 10},
		SizeCase{"an empty file",
			 [](const std::string &f) {
				 return MakeDatedFile(f, "empty", "");
			 },
			 true, 0},
		SizeCase{"a missing file",
			 [](const std::string &f) {
				 return f + kSeparator + "missing";
			 },
			 false, 0}
#ifndef _WIN32
		,
		SizeCase{"a link to a file",
			 [](const std::string &f) {
				 MakeDatedFile(f, "target", "linked");
				 symlink("target", (f + "/link").c_str());
				 return f + "/link";
			 },
			 true, 6}
#endif
		),
	[](const ::testing::TestParamInfo<SizeCase> &info) {
		return TestName(info.param.description);
	});

TEST(DetachedThreads, RunTheirFunctionOnAThreadOfTheirOwn)
{
	// Shared, as the thread may still hold it when the test has ended.
	auto ran = std::make_shared<std::promise<std::thread::id>>();
	std::future<std::thread::id> id = ran->get_future();
	ASSERT_TRUE(StartDetachedThread(
		[](void *argument) {
			auto *promise = static_cast<
				std::shared_ptr<std::promise<std::thread::id>> *>(
				argument);
			(*promise)->set_value(std::this_thread::get_id());
			delete promise;
		},
		new std::shared_ptr<std::promise<std::thread::id>>(ran)));
	ASSERT_EQ(id.wait_for(kHangLimit), std::future_status::ready);
	EXPECT_NE(id.get(), std::this_thread::get_id());
}

#ifdef _WIN32
void SetSystemError(int code)
{
	SetLastError(DWORD(code));
}
#else
void SetSystemError(int code)
{
	errno = code;
}
#endif

TEST(SystemErrors, AreTheSystemsTextWithoutItsLineEnd)
{
	const std::string text = SystemErrorText(kAccessDenied);
	EXPECT_FALSE(text.empty());
	EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
	EXPECT_NE(text.back(), '.') << text;
#ifdef _WIN32
	// A code the system has no text for still says which it was.
	EXPECT_EQ(SystemErrorText(0x20001234), "error 536875572");
#else
	EXPECT_EQ(text, std::strerror(EACCES));
	EXPECT_NE(SystemErrorText(536875572).find("536875572"),
		  std::string::npos);
#endif
	SetSystemError(kNoSuchFolder);
	EXPECT_EQ(LastSystemError(), kNoSuchFolder);
}

struct LocalTimeCase {
	const char *description;
	const char *zone;
	time_t when;
	bool converted;
	int year, month, day, hour, minute, second;
};

class LocalTimes : public ::testing::TestWithParam<LocalTimeCase> {
protected:
	void TearDown() override { SetTimeZone(nullptr); }
};

TEST_P(LocalTimes, AreTheCalendarsFieldsOrAFailure)
{
	const LocalTimeCase &c = GetParam();
	SetTimeZone(c.zone);
	tm local = {};
	ASSERT_EQ(LocalTime(c.when, &local), c.converted);
	if (!c.converted)
		return;
	EXPECT_EQ(local.tm_year + 1900, c.year);
	EXPECT_EQ(local.tm_mon + 1, c.month);
	EXPECT_EQ(local.tm_mday, c.day);
	EXPECT_EQ(local.tm_hour, c.hour);
	EXPECT_EQ(local.tm_min, c.minute);
	EXPECT_EQ(local.tm_sec, c.second);
}

INSTANTIATE_TEST_SUITE_P(
	Table, LocalTimes,
	::testing::Values(
		// 2015-06-09 14:03:07 UTC
		LocalTimeCase{"in UTC", "UTC", 1433858587, true, 2015, 6, 9, 14,
			      3, 7},
		LocalTimeCase{"twelve hours west", "UTC+12", 1433858587, true,
			      2015, 6, 9, 2, 3, 7},
		// 1999-12-31 23:59:58 UTC
		LocalTimeCase{"a new year one hour east", "UTC-1", 946684798,
			      true, 2000, 1, 1, 0, 59, 58},
		LocalTimeCase{"past every calendar", "UTC",
			      std::numeric_limits<time_t>::max(), false, 0, 0, 0,
			      0, 0, 0},
#ifdef _WIN32
		LocalTimeCase{"before 1970", "UTC", time_t(-1), false, 0, 0, 0,
			      0, 0, 0}
#else
		LocalTimeCase{"before 1970", "UTC", time_t(-1), true, 1969, 12,
			      31, 23, 59, 59}
#endif
		),
	[](const ::testing::TestParamInfo<LocalTimeCase> &info) {
		return TestName(info.param.description);
	});

struct Privilege {
	bool held; // the process may turn it on
	bool on;
};

#ifdef _WIN32
// SeDebugPrivilege in the process token.
Privilege DebugPrivilege()
{
	HANDLE token;
	Privilege state = {false, false};
	if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
		return state;
	LUID debug;
	LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &debug);
	DWORD size = 0;
	GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
	std::vector<char> buffer(size);
	if (GetTokenInformation(token, TokenPrivileges, buffer.data(), size,
				&size)) {
		const auto *privileges =
			reinterpret_cast<const TOKEN_PRIVILEGES *>(buffer.data());
		for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
			const LUID_AND_ATTRIBUTES &entry =
				privileges->Privileges[i];
			if (entry.Luid.LowPart == debug.LowPart &&
			    entry.Luid.HighPart == debug.HighPart)
				state = {true, (entry.Attributes &
						SE_PRIVILEGE_ENABLED) != 0};
		}
	}
	CloseHandle(token);
	return state;
}
#else
// CAP_SYS_PTRACE: held in the permitted set, on in the effective one.
Privilege DebugPrivilege()
{
	__user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
	__user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
	if (syscall(SYS_capget, &header, data) != 0)
		return {false, false};
	const unsigned index = CAP_TO_INDEX(CAP_SYS_PTRACE);
	const unsigned mask = CAP_TO_MASK(CAP_SYS_PTRACE);
	return {(data[index].permitted & mask) != 0,
		(data[index].effective & mask) != 0};
}

// Turns CAP_SYS_PTRACE off and leaves it held.
bool TurnDebugPrivilegeOff()
{
	__user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
	__user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
	if (syscall(SYS_capget, &header, data) != 0)
		return false;
	data[CAP_TO_INDEX(CAP_SYS_PTRACE)].effective &=
		~CAP_TO_MASK(CAP_SYS_PTRACE);
	return syscall(SYS_capset, &header, data) == 0;
}
#endif

TEST(DebugPrivilege, IsOnAfterwardsWhereTheProcessHoldsIt)
{
	const bool held = DebugPrivilege().held;
	EnableDebugPrivilege();
	EXPECT_EQ(DebugPrivilege().on, held);
	EXPECT_EQ(DebugPrivilege().held, held);
	EXPECT_FALSE(IsDebuggerAttached());
}

#ifndef _WIN32
TEST(DebugPrivilege, IsTurnedOnWhereItIsHeldButOff)
{
	if (!DebugPrivilege().held)
		GTEST_SKIP() << "this process may not hold CAP_SYS_PTRACE";
	EXPECT_EQ(FailureInChild([]() -> std::string {
			  if (!TurnDebugPrivilegeOff() || DebugPrivilege().on)
				  return "it could not be turned off";
			  EnableDebugPrivilege();
			  return DebugPrivilege().on ? "" : "it is still off";
		  }),
		  "");
}

TEST(Debugger, IsSeenOnceOneAttaches)
{
	const std::string failure = FailureInChild([]() -> std::string {
		if (IsDebuggerAttached())
			return "seen before any attached";
		// The test process becomes the child's tracer.
		if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
			return "cannot trace: " + SystemErrorText(errno);
		return IsDebuggerAttached() ? "" : "not seen";
	});
	if (failure.rfind("cannot trace: ", 0) == 0)
		GTEST_SKIP() << failure;
	EXPECT_EQ(failure, "");
}

TEST(TerminationRequests, AreWaitedForUntilOneIsRecorded)
{
	int ready[2], answer[2];
	ASSERT_EQ(pipe(ready), 0);
	ASSERT_EQ(pipe(answer), 0);
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		close(ready[0]);
		close(answer[0]);
		WatchTerminationRequests();
		(void)!write(ready[1], "w", 1);
		WaitForTerminationRequest();
		const char *first = TerminationRequestName();
		// Once one is recorded, at once.
		WaitForTerminationRequest();
		Answer(answer[1], first ? first : "(none)");
	}
	close(ready[1]);
	close(answer[1]);
	char watching = 0;
	ASSERT_EQ(read(ready[0], &watching, 1), 1);
	close(ready[0]);
	// Whether it waits already or is about to: it returns either way.
	kill(child, SIGTERM);
	EXPECT_EQ(AnswerOf(child, answer[0]), "SIGTERM");
}

// Fills the pipe whose writing end is fd, through a description of its own
// that does not block; false when it does not fill.
bool FillPipe(int fd)
{
	const std::string path = "/proc/self/fd/" + std::to_string(fd);
	const int filler = open(path.c_str(), O_WRONLY | O_NONBLOCK);
	if (filler < 0)
		return false;
	const std::string bytes(4096, 'f');
	while (write(filler, bytes.data(), bytes.size()) > 0) {
	}
	const bool full = errno == EAGAIN;
	close(filler);
	return full;
}

bool Blocks(int fd)
{
	return (fcntl(fd, F_GETFL) & O_NONBLOCK) == 0;
}

// What happens, in a child process, with standard output and error on
// something: empty when all is as it should be.
std::string OnAFullPipe()
{
	int ends[2];
	if (pipe(ends) != 0 || !FillPipe(ends[1]))
		return "the pipe did not fill";
	// The description a parent shares with the process: it blocks.
	dup2(ends[1], STDOUT_FILENO);
	dup2(ends[1], STDERR_FILENO);
	KeepStandardOutputsFromBlocking();
	for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
		const ssize_t written = write(fd, "x", 1);
		if (written != -1 || errno != EAGAIN)
			return "a write to " + std::to_string(fd) +
			       " did not fail with EAGAIN";
	}
	char text[] = "lost";
	WriteDiagnosticLine(text, 4); // returns: that is the test
	if (std::string(text) != "lost")
		return "the text changed";
	if (!Blocks(ends[1]))
		return "the shared description no longer blocks";
	return std::string();
}

std::string OnARegularFile()
{
	char path[] = "/tmp/lumaro-output-XXXXXX";
	const int shared = mkstemp(path);
	unlink(path);
	dup2(shared, STDERR_FILENO);
	KeepStandardOutputsFromBlocking();
	// Still the shared description: one position, and it blocks.
	char text[] = "line";
	WriteDiagnosticLine(text, 4);
	if (write(shared, "after", 5) != 5)
		return "the shared description cannot be written";
	char held[16] = {};
	if (pread(shared, held, sizeof(held) - 1, 0) != 10 ||
	    std::string(held) != "line\nafter")
		return std::string("the file holds ") + held;
	return Blocks(STDERR_FILENO) ? "" : "standard error no longer blocks";
}

std::string OnAClosedStream()
{
	close(STDERR_FILENO);
	char text[] = "lost";
	WriteDiagnosticLine(text, 4);
	return std::string(text) == "lost" ? "" : "the text changed";
}

std::string OnAPipeNobodyReads()
{
	int ends[2];
	if (pipe(ends) != 0)
		return "no pipe";
	close(ends[0]);
	dup2(ends[1], STDERR_FILENO);
	// A closed pipe fails the write instead of ending the process.
	WatchTerminationRequests();
	char text[] = "lost";
	WriteDiagnosticLine(text, 4);
	return std::string(text) == "lost" ? "" : "the text changed";
}

struct StreamCase {
	const char *description;
	std::string (*inChild)();
};

class StandardErrorOn : public ::testing::TestWithParam<StreamCase> {
};

TEST_P(StandardErrorOn, DebuggerLinesNeverStopTheProgram)
{
	EXPECT_EQ(FailureInChild(GetParam().inChild), "");
}

INSTANTIATE_TEST_SUITE_P(
	Table, StandardErrorOn,
	::testing::Values(StreamCase{"a full pipe", OnAFullPipe},
			  StreamCase{"a regular file", OnARegularFile},
			  StreamCase{"nothing", OnAClosedStream},
			  StreamCase{"a pipe nobody reads", OnAPipeNobodyReads}),
	[](const ::testing::TestParamInfo<StreamCase> &info) {
		return TestName(info.param.description);
	});
#endif

TEST(DebuggerLines, AreTheTextAndALineEndAndLeaveTheTextAsItWas)
{
	DebuggerOutputCapture debugger;
	char text[] = "whole";
	WriteDiagnosticLine(text, 5);
	EXPECT_STREQ(text, "whole");
	char other[] = u8"李雷\tsaid";
	WriteDiagnosticLine(other, sizeof(other) - 1);
	EXPECT_EQ(debugger.Finish(), u8"whole\n李雷\tsaid\n");
}

} // namespace
