// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows platform calls, for real, in folders and files whose names are
// not ASCII, with another process where the behaviour is about one.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "platform.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

bool IsFolder(const std::string &path)
{
	std::error_code error;
	return fs::is_directory(fs::u8path(path), error);
}

bool Exists(const std::string &path)
{
	std::error_code error;
	return fs::exists(fs::u8path(path), error);
}

void WriteTextFile(const std::string &path, const std::string &text)
{
	std::ofstream(fs::u8path(path), std::ios::binary) << text;
}

bool RunningUnderWine()
{
	HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
	return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

class InTempFolder : public ::testing::Test {
protected:
	void SetUp() override
	{
		// The temporary folder lies in the user's profile, 李雷's under Wine.
		folder = MakeTempDir() + u8"\\文件夹";
		ASSERT_TRUE(fs::create_directory(fs::u8path(folder)));
	}
	void TearDown() override { RemoveTree(folder.substr(0, folder.rfind('\\'))); }

	std::string folder;
};

struct FoldersCase {
	const char *description;
	const char *blocker; // a file made first, or null
	const char *path;    // under the test folder
	bool made;
};

class MakingFolders : public InTempFolder,
		      public ::testing::WithParamInterface<FoldersCase> {
};

TEST_P(MakingFolders, MakesEveryMissingParentOrSaysWhy)
{
	const FoldersCase &c = GetParam();
	if (c.blocker)
		WriteTextFile(folder + "\\" + c.blocker, "in the way");
	const std::string path = folder + "\\" + c.path;
	std::string error;
	EXPECT_EQ(MakeFolders(path.c_str(), &error), c.made) << error;
	if (c.made) {
		EXPECT_TRUE(IsFolder(path)) << path;
		// Made again, it is still there: no failure.
		EXPECT_TRUE(MakeFolders(path.c_str(), &error)) << error;
	} else {
		EXPECT_FALSE(error.empty());
		EXPECT_NE(error.back(), '\n');
	}
}

INSTANTIATE_TEST_SUITE_P(
	Table, MakingFolders,
	::testing::Values(
		FoldersCase{"nested names that are not ASCII", nullptr,
			    u8"李雷\\数据\\zandor\\lumaro_logs", true},
		FoldersCase{"forward slashes and a trailing one", nullptr,
			    "zandor/lumaro_logs/", true},
		FoldersCase{"mixed separators", nullptr, "a\\b/c", true},
		FoldersCase{"a file in the way", "zandor", "zandor\\lumaro_logs",
			    false},
		FoldersCase{"the path itself a file", "zandor", "zandor", false}),
	[](const ::testing::TestParamInfo<FoldersCase> &info) {
		return TestName(info.param.description);
	});

struct ReadCase {
	const char *description;
	std::function<std::string(const std::string &folder)> make; // the path
	size_t maxBytes;
	FileReadResult expected;
	const char *text; // when Read
};

class ReadingFiles : public InTempFolder,
		     public ::testing::WithParamInterface<ReadCase> {
};

TEST_P(ReadingFiles, ReadOnlyRegularFilesOfBoundedSize)
{
	const ReadCase &c = GetParam();
	const std::string path = c.make(folder);
	std::string text = "unchanged", error;
	EXPECT_EQ(ReadSmallRegularFile(path.c_str(), c.maxBytes, &text, &error),
		  c.expected)
		<< path << ": " << error;
	if (c.expected == FileReadResult::Read) {
		EXPECT_EQ(text, c.text);
	}
}

std::string MakeFile(const std::string &folder, const std::string &name,
		     const std::string &text)
{
	WriteTextFile(folder + "\\" + name, text);
	return folder + "\\" + name;
}

INSTANTIATE_TEST_SUITE_P(
	Table, ReadingFiles,
	::testing::Values(
		ReadCase{"a regular file",
			 [](const std::string &f) {
				 return MakeFile(f, u8"服务.json", "{\"a\":1}\r\n");
			 },
			 100, FileReadResult::Read, "{\"a\":1}\r\n"},
		ReadCase{"an empty file",
			 [](const std::string &f) { return MakeFile(f, "e", ""); },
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
			 [](const std::string &f) { return f + "\\missing.json"; },
			 100, FileReadResult::Absent, nullptr},
		ReadCase{"a missing folder",
			 [](const std::string &f) {
				 return f + "\\missing\\service.json";
			 },
			 100, FileReadResult::Absent, nullptr},
		ReadCase{"a folder",
			 [](const std::string &f) { return f; }, 100,
			 FileReadResult::NotRegularFile, nullptr},
		ReadCase{"the null device",
			 [](const std::string &) { return std::string("NUL"); },
			 100, FileReadResult::NotRegularFile, nullptr}),
	[](const ::testing::TestParamInfo<ReadCase> &info) {
		return TestName(info.param.description);
	});

TEST_F(InTempFolder, ReadingAPipeNeverWaitsForItsWriter)
{
	const std::wstring name = L"\\\\.\\pipe\\lumaro-test-" +
				  std::to_wstring(GetCurrentProcessId());
	HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND,
					 PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 0, 0,
					 nullptr);
	ASSERT_NE(server, INVALID_HANDLE_VALUE);
	// Nobody ever writes into it: reading must not wait for that.
	std::string text, error;
	const FileReadResult result = ReadSmallRegularFile(
		Utf8(name).c_str(), 100, &text, &error);
	EXPECT_TRUE(result == FileReadResult::NotRegularFile ||
		    result == FileReadResult::Failed)
		<< int(result);
	CloseHandle(server);
}

TEST_F(InTempFolder, AnInUseFileIsNewMarkedAndFreeOnceClosed)
{
	const std::string path = folder + u8"\\2015-06-09 14-03-07 李雷.txt";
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

	// The mark lies far beyond the content: the file is read and written
	// as any other.
	ASSERT_TRUE(AppendToFile(file, "first\r\n", 7, &error)) << error;
	ASSERT_TRUE(AppendToFile(file, "second\r\n", 8, &error)) << error;
	std::string text;
	EXPECT_EQ(ReadSmallRegularFile(path.c_str(), 1000, &text, &error),
		  FileReadResult::Read)
		<< error;
	EXPECT_EQ(text, "first\r\nsecond\r\n");

	EXPECT_TRUE(Exists(path));
	CloseFile(file);
	EXPECT_EQ(DeleteUnlessInUse(path.c_str(), &error), DeleteResult::Deleted)
		<< error;
	EXPECT_FALSE(Exists(path));
}

// A file opened by another program with the sharing given, or null.
HANDLE OpenElsewhere(const std::string &path, DWORD sharing)
{
	HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_READ, sharing,
				    nullptr, OPEN_EXISTING, 0, nullptr);
	return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

struct DeleteCase {
	const char *description;
	bool made;       // the file exists
	bool inUseMark;  // made through CreateInUseFile and still open
	DWORD openedBy;  // sharing of another open handle, or ~0u for none
	DeleteResult expected;
};

class Deleting : public InTempFolder,
		 public ::testing::WithParamInterface<DeleteCase> {
};

TEST_P(Deleting, DeletesUnlessMarkedInUseOrHeldWithoutDeleteSharing)
{
	const DeleteCase &c = GetParam();
	const std::string path = folder + u8"\\2015-06-09 14-03-07 文件.txt";
	NativeFile marked = kNoFile;
	std::string error;
	if (c.inUseMark) {
		ASSERT_EQ(CreateInUseFile(path.c_str(), &marked, &error),
			  NewFileResult::Created);
	} else if (c.made) {
		MakeFile(folder, u8"2015-06-09 14-03-07 文件.txt", "text");
	}
	HANDLE other = c.openedBy == ~0u ? nullptr : OpenElsewhere(path, c.openedBy);
	if (c.openedBy != ~0u) {
		ASSERT_NE(other, nullptr);
	}

	error.clear();
	EXPECT_EQ(DeleteUnlessInUse(path.c_str(), &error), c.expected) << error;
	if (c.expected == DeleteResult::Failed) {
		EXPECT_FALSE(error.empty());
	}
	if (other)
		CloseHandle(other);
	CloseFile(marked);
	// Once every handle is closed, a deleted file is gone and a kept one
	// is still there.
	EXPECT_EQ(Exists(path), c.made && c.expected != DeleteResult::Deleted);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kShareNoDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;

INSTANTIATE_TEST_SUITE_P(
	Table, Deleting,
	::testing::Values(
		DeleteCase{"a finished log", true, false, ~0u, DeleteResult::Deleted},
		DeleteCase{"a log a run still writes", true, true, ~0u,
			   DeleteResult::InUse},
		DeleteCase{"a log a reader holds, sharing deletion", true, false,
			   kShareAll, DeleteResult::Deleted},
		DeleteCase{"a log an editor holds, not sharing deletion", true,
			   false, kShareNoDelete, DeleteResult::InUse},
		DeleteCase{"a missing file", false, false, ~0u,
			   DeleteResult::Failed}),
	[](const ::testing::TestParamInfo<DeleteCase> &info) {
		return TestName(info.param.description);
	});

TEST_F(InTempFolder, ANewFileInAMissingFolderFailsWithTheReason)
{
	NativeFile file = kNoFile;
	std::string error;
	EXPECT_EQ(CreateInUseFile((folder + "\\missing\\run.txt").c_str(), &file,
				  &error),
		  NewFileResult::Failed);
	EXPECT_EQ(error, SystemErrorText(ERROR_PATH_NOT_FOUND));
	EXPECT_FALSE(error.empty());
}

TEST_F(InTempFolder, AnotherProcessDeletesAFileWeHoldOpen)
{
	const std::string path = folder + u8"\\李雷.txt";
	NativeFile file = kNoFile;
	std::string error;
	ASSERT_EQ(CreateInUseFile(path.c_str(), &file, &error),
		  NewFileResult::Created);
	ASSERT_TRUE(AppendToFile(file, "text", 4, &error));

	// No sharing violation: our handle shares deletion.
	ChildRun deleter = StartChild({L"delete", Wide(path)});
	EXPECT_EQ(WaitForChild(deleter), 0) << deleter.output;
	// Wine 8 keeps a deleted file's name until its last handle closes but
	// reports no pending deletion (FileStandardInfo.DeletePending stays
	// FALSE, and the name still opens): FileStillAt cannot see it there.
	if (!RunningUnderWine()) {
		EXPECT_FALSE(FileStillAt(file, path.c_str()));
	}
	// Writing on into the deleted file harms nothing.
	EXPECT_TRUE(AppendToFile(file, "more", 4, &error)) << error;
	CloseFile(file);
	EXPECT_FALSE(Exists(path));

	// The name is free again.
	ASSERT_EQ(CreateInUseFile(path.c_str(), &file, &error),
		  NewFileResult::Created)
		<< error;
	EXPECT_TRUE(FileStillAt(file, path.c_str()));
	CloseFile(file);
}

TEST_F(InTempFolder, AFileMovedAwayOrReplacedIsNoLongerAtItsPath)
{
	const std::string path = folder + u8"\\运行.txt";
	const std::string moved = folder + "\\moved.txt";
	NativeFile file = kNoFile;
	std::string error;
	ASSERT_EQ(CreateInUseFile(path.c_str(), &file, &error),
		  NewFileResult::Created)
		<< error;
	// Renaming needs only what deleting needs: our handle shares it.
	ASSERT_TRUE(MoveFileExW(Wide(path).c_str(), Wide(moved).c_str(), 0))
		<< SystemErrorText(LastSystemError());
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

TEST_F(InTempFolder, AFileAnotherProcessHoldsIsInUseUntilItEnds)
{
	const std::string path = folder + u8"\\2014-01-01 00-00-00.txt";
	NamedEvent ready(L"ready"), go(L"go");
	ChildRun holder = StartChild({L"hold", Wide(path), ready.Name(), go.Name()});
	ASSERT_TRUE(Await(ready.Handle())) << WaitForChild(holder) << holder.output;
	std::string error;
	EXPECT_EQ(DeleteUnlessInUse(path.c_str(), &error), DeleteResult::InUse);
	EXPECT_TRUE(Exists(path));
	go.Set();
	EXPECT_EQ(WaitForChild(holder), 0) << holder.output;
	EXPECT_EQ(DeleteUnlessInUse(path.c_str(), &error), DeleteResult::Deleted)
		<< error;
	EXPECT_FALSE(Exists(path));
}

TEST_F(InTempFolder, DeletingWhatIsNotThereSaysWhy)
{
	std::string error;
	EXPECT_EQ(DeleteUnlessInUse((folder + "\\absent.txt").c_str(), &error),
		  DeleteResult::Failed);
	EXPECT_EQ(error, SystemErrorText(ERROR_FILE_NOT_FOUND));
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
	ASSERT_TRUE(fs::create_directory(fs::u8path(folder + u8"\\子文件夹")));
	const Entries expected = {{u8"李雷.txt", EntryKind::RegularFile},
				  {"2015-06-09 14-03-07.txt", EntryKind::RegularFile},
				  {u8"子文件夹", EntryKind::Folder}};
	// As the run log's pruning names it: ending in a forward slash.
	for (const std::string &path : {folder, folder + "/", folder + "\\"}) {
		Entries listed;
		EXPECT_TRUE(ListFolder(path.c_str(), Collect, &listed)) << path;
		EXPECT_EQ(listed, expected) << path;
	}
	Entries none;
	EXPECT_FALSE(ListFolder((folder + "\\absent").c_str(), Collect, &none));
	EXPECT_TRUE(none.empty());
}

TEST(SystemErrors, AreTheSystemsTextWithoutItsLineEnd)
{
	const std::string text = SystemErrorText(ERROR_ACCESS_DENIED);
	EXPECT_FALSE(text.empty());
	EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
	EXPECT_NE(text.back(), '.') << text;
	// A code the system has no text for still says which it was.
	EXPECT_EQ(SystemErrorText(0x20001234), "error 536875572");
	SetLastError(ERROR_SHARING_VIOLATION);
	EXPECT_EQ(LastSystemError(), ERROR_SHARING_VIOLATION);
}

TEST(LocalTimes, AreTheCalendarsFieldsOrAFailure)
{
	SetTimeZone("UTC");
	tm local = {};
	ASSERT_TRUE(LocalTime(1433858587, &local)); // 2015-06-09 14:03:07 UTC
	EXPECT_EQ(local.tm_year + 1900, 2015);
	EXPECT_EQ(local.tm_mon + 1, 6);
	EXPECT_EQ(local.tm_mday, 9);
	EXPECT_EQ(local.tm_hour, 14);
	EXPECT_EQ(local.tm_min, 3);
	EXPECT_EQ(local.tm_sec, 7);
	EXPECT_FALSE(LocalTime(time_t(-1), &local));
	SetTimeZone(nullptr);
}

// Whether the process token holds the privilege, and whether it is on.
std::pair<bool, bool> DebugPrivilege()
{
	HANDLE token;
	std::pair<bool, bool> state = {false, false};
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
			const LUID_AND_ATTRIBUTES &held = privileges->Privileges[i];
			if (held.Luid.LowPart == debug.LowPart &&
			    held.Luid.HighPart == debug.HighPart)
				state = {true, (held.Attributes &
						SE_PRIVILEGE_ENABLED) != 0};
		}
	}
	CloseHandle(token);
	return state;
}

TEST(DebugPrivilege, IsOnAfterwardsWhereTheTokenHoldsIt)
{
	const bool held = DebugPrivilege().first;
	EnableDebugPrivilege();
	EXPECT_EQ(DebugPrivilege().second, held);
	EXPECT_FALSE(IsDebuggerAttached());
}

} // namespace
