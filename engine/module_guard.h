// SPDX-License-Identifier: GPL-2.0-or-later
// The engine modules' crash guard. A module is left out of later starts only
// on evidence: it crashed while loading (a fault on the thread that loads it,
// not a signal another process sent; the fault handler records it, into a
// file and from a line both made ready before the module's library was
// opened), or it hung while loading (said once it has loaded for
// the run's hang seconds, and recorded when a stop request that came after that ends
// the hang). A kill, a
// power cut, a lost display, or a stop during a load that is merely slow
// record nothing.
//
// A left-out module is tried again kLeftOutSeconds after it was left out,
// once its file changes (a new version, also one of the same size and time:
// FileVersion), or once the list is removed. The list, "left_out.txt" in
// the modules' folder, has a line per module: its name, its file's version
// (size, time, file number, change time), when it was left out (seconds
// since the epoch) and why ("crash" or "hang"), separated by tabs, and
// "told" once a start has said it (a user who saw nothing of a crash is told
// once, at the next start, in a box as well as in the log). It is lumaro's own:
// never followed through a link, never waited for, private to its user, and
// read and kept at most kListBytes long.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>

#include "platform.h"

// A week: a module that crashes at every load costs one start a week, and a
// module that crashed once for a passing reason comes back on its own.
constexpr time_t kLeftOutSeconds = 7 * 24 * 60 * 60;


// The most of the list that is read, and the size past which it is written
// anew with only the modules still left out.
constexpr size_t kListBytes = 16 * 1024;

// Room for any module's name as a line shows it: a file name's 255 bytes,
// each escaped as \xHH at the most, and its NUL.
constexpr size_t kModuleNameBytes = 4 * 255 + 1;

// Room for a fault's whole line (SayFault): the longest name and the words.
constexpr size_t kFaultLineBytes = kModuleNameBytes + 256;

// What one left-out module's line says.
struct LeftOutModule {
	time_t since = 0;      // when it was left out
	bool hung = false;     // hung while loading; else crashed
	bool told = false;     // said by a start before this one
};

// Opens the list in folder (which exists, ending in "/") as it stands at
// now, and marks every module in it told: this start says them. Returns why
// the list cannot be kept, to end a sentence; empty when it can. Hangs are
// watched for either way, from the first BeginLoading.
std::string OpenModuleGuard(const std::string &folder, time_t now);

// The list's path, for the lines that name it.
const std::string &LeftOutListPath();

// Whether the module whose identity (its name and FileVersion,
// tab-separated) is given is left out, and why.
bool IsLeftOut(const std::string &identity, LeftOutModule *why);

// Around one module's loading, on the thread that loads it.
void BeginLoading(const std::string &name, const std::string &identity);
void EndLoading();

// Before the first module: from now on a load still going after seconds is
// said to hang.
void StartTheHangWatch(int seconds);

// After the last module: the hang watch ends. The list stays open for the
// fault path, which records a crash in it.
void EndTheHangWatch();

// The name of the module being loaded, empty between modules. Safe in
// signal context.
const char *ModuleBeingLoaded();

// Whether fault is the loading module's own: a module is loading, the fault
// is on the thread that loads it, and no other process sent it. Safe in
// signal context.
bool FaultIsTheLoadingModules(const Fault &fault);

// The fault line's words for a crash of the module being loaded: records
// the module as crashed and appends to text (AppendToLastWords) "the engine
// module 'NAME' crashed while loading (FAULT); the next start leaves it
// out", or why it cannot. False, with nothing recorded or appended, when
// the fault is not the loading module's (FaultIsTheLoadingModules). Safe in
// signal context.
bool SayCrashWhileLoading(const Fault &fault, char (&text)[kFaultLineBytes],
			  size_t &length);

// The whole fault line's words, "lumaro: " and either the loading module's
// crash (SayCrashWhileLoading) or "the run ended on a fault (FAULT) in lumaro
// or a library it uses", appended to text. Safe in signal context.
void SayFault(const Fault &fault, char (&text)[kFaultLineBytes], size_t &length);

// Which load has been said to hang, while it goes on (loads are numbered
// from 1 as they begin); 0 when the load going on now has not been said to
// hang, or none goes on. Any thread.
unsigned long LoadSaidToHang();

// Records the module being loaded as hung, when the load going on is still
// load (from LoadSaidToHang); false otherwise, or when the record could not
// be written. Any thread, not in signal context.
bool RecordHangWhileLoading(unsigned long load);
