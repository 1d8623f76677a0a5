// SPDX-License-Identifier: GPL-2.0-or-later
// Small named platform functions for what the program needs from the operating
// system, each with a short contract. One source per system implements them:
// platform_posix.cpp and platform_windows.cpp, chosen by the build. Paths are
// UTF-8 everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

// An open file: a descriptor on POSIX, a HANDLE on Windows.
using NativeFile = intptr_t;
constexpr NativeFile kNoFile = -1;
// Standard error as a NativeFile.
extern const NativeFile kStandardError;

// Turns on the debug privilege of this process where the process may hold it;
// silent when it cannot. On Windows that is SeDebugPrivilege; on Linux its
// counterpart, CAP_SYS_PTRACE (inspecting other processes), raised into the
// effective set only where the permitted set already holds it.
void EnableDebugPrivilege();

// Sends text (length bytes, terminated) and a line end to where a program's
// diagnostics go (standard error; on Windows the debugger's output) in
// one call, so that concurrent lines never mix.
// The terminator at text[length] is briefly replaced by the line end. Never
// stops the program for long once standard error does not block (see
// KeepStandardOutputsFromBlocking): a closed, full or stalled output loses
// the line. Safe to call from any thread.
void WriteDiagnosticLine(char *text, size_t length);

// Gives standard output and error, where they are pipes or terminals,
// descriptions of this process's own that do not block: a reader who stops
// reading then stops no writer of the process (ours, the engine's or its
// modules'), who lose their lines instead. Nothing on Windows. Call before
// the run starts.
void KeepStandardOutputsFromBlocking();

// Gives standard input, output and error /dev/null where they are closed, so
// that no file the program opens later takes their place and receives what is
// meant for them. On Windows, where a desktop program has none unless given,
// joins the console of the program that started it, if any. Call first
// thing in main.
void OpenMissingStandardStreams();

// True when a debugger is attached to this process. On Linux it reads
// /proc/self/status each time (a debugger may attach at any moment): meant
// for rare events, such as error messages.
bool IsDebuggerAttached();

// Stops in the attached debugger; the caller checks IsDebuggerAttached first.
void BreakIntoDebugger();

// From now on SIGINT, SIGTERM and SIGHUP (on Windows: Ctrl-C, Ctrl-Break and
// closing the console) are recorded as a termination request instead of
// ending the process, also when the parent started it with them blocked (one
// already pending is recorded at once); SIGHUP stays ignored where it was
// (nohup). A closed pipe or a file over the size limit fails a write instead
// of killing the process (SIGPIPE and SIGXFSZ ignored). Call once, first
// thing in main. A signal before main takes its default action, as for any
// program: nothing has been written by then.
void WatchTerminationRequests();

// What the fault report is told of a fault.
struct Fault {
	const char *name; // "SIGSEGV", ...; on Windows "EXCEPTION_ACCESS_VIOLATION", ...
	// Sent by another process (kill, sigqueue, tgkill): nothing in this
	// process faulted, whatever thread the signal landed on.
	bool sentFromElsewhere;
};

// From now on a fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP)
// calls report on the thread the signal was delivered to (for a faulting
// instruction, or abort and raise, the thread that faulted), in signal
// context: it may make async-signal-safe calls only. It may end the process;
// should it return, the handler that was in place before (the default one, or
// a sanitizer's) gets the fault, as it would have. The one fault handler of
// the process. On Windows: an exception that no code handles, on the
// faulting thread, never sent from elsewhere.
void OnFaults(void (*report)(const Fault &fault));

// The calling thread's id, as the system numbers threads. Safe in signal
// context.
uint64_t CurrentThreadId();

// Writes all size bytes to file with nothing but the system's write call;
// false when not all of them could be written:
// safe in signal context. Failures are ignored.
bool WriteInSignalContext(NativeFile file, const char *bytes, size_t size);

// Sleeps for milliseconds. Safe in signal context.
void PauseInSignalContext(int milliseconds);

// The local time's offset from UTC now, in seconds.
long LocalTimeOffset();

// Raises this process's limit on open files towards wanted, as far as the
// system's hard limit allows; returns the limit in effect afterwards
// (INT_MAX for none).
int RaiseOpenFileLimit(int wanted);

// The name of the first recorded termination request ("SIGTERM", "Ctrl-C",
// ...), or null while there is none. Safe from any thread.
const char *TerminationRequestName();

// Becomes ready once a termination request is recorded: a descriptor that
// turns readable on POSIX, an event handle that is set on Windows. Valid after
// WatchTerminationRequests.
intptr_t TerminationRequestHandle();

// Runs run(argument) on a new thread of its own, which nobody joins; false
// when no thread can be made (a process limit reached, say).
bool StartDetachedThread(void (*run)(void *argument), void *argument);

// Blocks the calling thread until a termination request is recorded (returns
// at once when one was). For a thread of its own; needs
// WatchTerminationRequests first.
void WaitForTerminationRequest();

// Says that the orderly end a termination request asked for is done. Windows
// ends the process as soon as a console-close handler returns, so that handler
// waits for this; elsewhere it does nothing.
void TerminationHandled();

// The system's text for an error code (errno on POSIX, GetLastError on
// Windows), in UTF-8.
std::string SystemErrorText(int code);

// The last error code of the calling thread (errno or GetLastError).
int LastSystemError();

// Converts seconds since the epoch to local broken-down time; false when the
// time cannot be represented.
bool LocalTime(time_t seconds, tm *local);

// Creates the folder at path with any missing parents, each one it creates
// private to this user; true when it exists afterwards. On failure *error
// gets the system's reason.
bool MakeFolders(const char *path, std::string *error);

enum class FileReadResult { Read, Absent, NotRegularFile, TooLarge, Failed };

// Reads the whole file at path into *text when it is a regular file (links
// followed) of at most maxBytes. Never blocks on opening what is no regular
// file (a FIFO, a device); never writes. On Failed, *error gets the reason.
FileReadResult ReadSmallRegularFile(const char *path, size_t maxBytes,
				    std::string *text, std::string *error);


enum class NewFileResult { Created, NameTaken, Failed };

// Creates a new, empty file at path for appending, readable and writable by
// this user only, never one whose name is already taken, and marks it in use
// (see DeleteUnlessInUse) for as long as it stays open. A name whose file
// another process holds in use is taken too: this never waits for another
// process for more than a moment. On Failed, *error gets the reason.
NewFileResult CreateInUseFile(const char *path, NativeFile *file,
			      std::string *error);

// Writes all size bytes at the end of file; false with the reason (a full
// disk, say) when not all of them could be written.
bool AppendToFile(NativeFile file, const char *bytes, size_t size,
		  std::string *error);

// Cuts file to its first size bytes; false with the reason when it cannot.
bool TruncateFile(NativeFile file, uint64_t size, std::string *error);

// Opens the file at path for reading and appending, made empty and private
// to this user when absent. Refuses, with the reason in *error and kNoFile
// returned, a link at path (never followed), what is no regular file (a FIFO
// is never waited for) and a file of another user's.
NativeFile OpenOwnFileForAppend(const char *path, std::string *error);

// Reads the last maxBytes (or fewer) of file into *text; false with the
// reason when it cannot.
bool ReadFileTail(NativeFile file, size_t maxBytes, std::string *text,
		  std::string *error);

// Puts text in place of the file at path in one step (a new private file
// renamed over it): a reader sees the old text or the new, never a part.
bool ReplaceOwnFile(const char *path, const std::string &text,
		    std::string *error);

// Closes a file from CreateInUseFile, ending its in-use mark.
void CloseFile(NativeFile file);

// True while file is still reachable by the path it was created at (no other
// process has deleted or replaced it).
bool FileStillAt(NativeFile file, const char *path);

enum class DeleteResult { Deleted, InUse, Failed };

// Deletes the file at path unless an open CreateInUseFile, in this process or
// another, marks it in use, or it belongs to another user (Failed). The mark is tested and the file deleted under one
// lock, so a file whose creator has yet to mark it is either left alone or
// found gone by its creator (FileStillAt). On Failed, *error gets the reason.
DeleteResult DeleteUnlessInUse(const char *path, std::string *error);

enum class EntryKind { RegularFile, Folder, Other };

// Calls visit(context, name, kind) for each entry of the folder at path, "."
// and ".." excluded, in the order the system lists them; a link is Other,
// whatever it points to. Returns false when the folder cannot be listed.
// Cheaper than a stat per entry: the kind comes with the listing wherever the
// system gives it.
bool ListFolder(const char *path,
		void (*visit)(void *context, const char *name, EntryKind kind),
		void *context);

// True when the entry at path (a link itself, not what it points to) belongs
// to the user this process runs as.
bool OwnedByThisUser(const char *path);

// The size and the time of last change (seconds since the epoch) of the file
// at path, links followed; false when it cannot be asked.
bool FileSizeAndTime(const char *path, uint64_t *size, int64_t *modified);

// What tells one build of a file at path from another, links followed: its
// size and modification time, and what a rebuild of the same size and time
// still changes (the file's number on its volume, and the time its entry
// last changed, which a rename or a write sets and no program can set
// back), as "SIZE\tMODIFIED\tFILE-NUMBER\tCHANGED". False when it cannot
// be asked.
bool FileVersion(const char *path, std::string *version);

// True when the entry at path is itself a link (on Windows any reparse
// point: a symbolic link or a junction).
bool IsLink(const char *path);

// Why the library at path cannot be opened, in the loader's words; empty
// when it opens now (it is closed again at once).
std::string LibraryOpenProblem(const char *path);

// The operating system and its release, as a user names it ("Debian
// GNU/Linux 12 (bookworm), Linux 6.1.0-28-amd64"; "Windows 10.0.19045").
std::string OperatingSystemName();

// True when a library whose file name is stem with the system's decoration
// ("libQt5Core.so.5" on Linux, "Qt5Core.dll" on Windows, for "Qt5Core") is
// loaded in this process.
bool LibraryLoaded(const char *stem);

// The folder that holds the running program, in UTF-8, ending in the
// system's separator; empty when the system does not say.
std::string ProgramFolder();

// Why the engine's library cannot be loaded, as the end of a sentence that
// begins "the engine cannot be loaded: ", with its remedy; empty when it is
// loaded. On Windows the engine is obs.dll beside the program, loaded here
// at the first call (the program links it delayed, so that a system without
// the runtime its DLLs need is told so); elsewhere it is linked with the
// program and always there.
std::string EngineLoadProblem();

// Shows text in the system's own message box titled title, and returns once
// the user closes it; for a failure that comes before Qt can run. Does
// nothing where the system has no such box.
void ShowSystemMessageBox(const std::string &title, const std::string &text);
