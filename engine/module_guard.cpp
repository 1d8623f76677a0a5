// SPDX-License-Identifier: GPL-2.0-or-later
#include "module_guard.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <util/base.h>
#include <vector>

#include "last_words.h"
#include "platform.h"

namespace {

const char *const kListName = "left_out.txt";

std::string listPath;
std::map<std::string, LeftOutModule> leftOut; // by identity

// Read by the fault handler: written only between modules, on the loading
// thread, before loadingNow says they are ready.
NativeFile listFile = kNoFile;
char moduleName[kModuleNameBytes];
// A record: the name, its file's version, when and why.
char crashRecord[kModuleNameBytes + 256];
char hangRecord[kModuleNameBytes + 256];
size_t recordLength = 0;
std::atomic<bool> loadingNow{false};
std::atomic<uint64_t> loadingThread{0};
std::atomic<bool> recorded{false};
std::atomic<unsigned long> loadNow{0};       // 0 between loads
std::atomic<unsigned long> loadSaidToHang{0}; // a load whose hang was said

// The hang watch's state, shared with its thread, which nobody joins: never
// destroyed, so that an exit while it waits frees nothing under it.
struct HangWatch {
	std::mutex mutex;
	std::condition_variable changed;
	unsigned long load = 0; // guarded by mutex: counts loads begun
	bool loading = false;   // guarded by mutex
	bool ended = false;     // guarded by mutex
	bool started = false;   // guarded by mutex
	int seconds = 0;        // guarded by mutex: a load's time to hang
};
HangWatch &watch = *new HangWatch;

void CopyInto(char (&buffer)[kModuleNameBytes], const std::string &text)
{
	const size_t length = std::min(text.size(), sizeof(buffer) - 1);
	text.copy(buffer, length);
	buffer[length] = '\0';
}

// Runs on a thread of its own while modules load.
void WatchForHangs(void *)
{
	std::unique_lock<std::mutex> lock(watch.mutex);
	while (!watch.ended) {
		if (!watch.loading) {
			watch.changed.wait(lock);
			continue;
		}
		const unsigned long load = watch.load;
		const auto moved = [load] {
			return watch.ended || !watch.loading || watch.load != load;
		};
		const int seconds = watch.seconds;
		if (watch.changed.wait_for(lock, std::chrono::seconds(seconds),
					   moved))
			continue;
		// Said after a stop request came, the hang is not what the
		// stop met: it costs the module nothing.
		if (!TerminationRequestName())
			loadSaidToHang = load;
		const std::string name = moduleName;
		lock.unlock();
		blog(LOG_WARNING,
		     "lumaro: the engine module '%s' has been loading for %d "
		     "seconds and may hang; a stop request (Ctrl-C) now ends "
		     "the run and leaves the module out of later starts",
		     name.c_str(), seconds);
		lock.lock();
		const auto began = std::chrono::steady_clock::now();
		watch.changed.wait(lock, moved);
		if (watch.loading && watch.load == load)
			continue; // the watch ended, not the load
		lock.unlock();
		const auto more = std::chrono::duration_cast<std::chrono::seconds>(
			std::chrono::steady_clock::now() - began);
		blog(LOG_INFO,
		     "lumaro: the engine module '%s' finished loading after "
		     "about %lld seconds: it was slow, not hung",
		     name.c_str(), (long long)(seconds + more.count()));
		lock.lock();
	}
}

} // namespace

void StartTheHangWatch(int seconds)
{
	std::lock_guard<std::mutex> lock(watch.mutex);
	if (watch.started)
		return;
	watch.started = true;
	watch.seconds = seconds;
	watch.ended = false;
	// Without the thread no hang is said, and none recorded.
	if (!StartDetachedThread(WatchForHangs, nullptr))
		watch.ended = true;
}

namespace {

// One line of the list; false when it is none.
bool ParseLine(const std::string &line, std::string *identity,
	       LeftOutModule *module)
{
	std::vector<std::string> fields;
	std::istringstream stream(line);
	for (std::string field; std::getline(stream, field, '\t');)
		fields.push_back(field);
	// An older list's line (name, size, time) names no build well enough:
	// the module is tried again.
	if ((fields.size() != 7 &&
	     (fields.size() != 8 || fields[7] != "told")) ||
	    fields[0].empty() || (fields[6] != "crash" && fields[6] != "hang"))
		return false;
	char *end = nullptr;
	const long long since = std::strtoll(fields[5].c_str(), &end, 10);
	if (fields[5].empty() || *end)
		return false;
	*identity = fields[0];
	for (size_t i = 1; i < 5; ++i)
		*identity += "\t" + fields[i];
	module->since = time_t(since);
	module->hung = fields[6] == "hang";
	module->told = fields.size() == 8;
	return true;
}

// Whether a module left out at since is still out at now; a clock put back
// keeps it out no longer than the same span ahead.
bool StillOut(time_t since, time_t now)
{
	const long long age = (long long)now - (long long)since;
	return age < (long long)kLeftOutSeconds &&
	       -age < (long long)kLeftOutSeconds;
}

std::string Line(const std::string &identity, const LeftOutModule &module)
{
	return identity + "\t" + std::to_string((long long)module.since) +
	       "\t" + (module.hung ? "hang" : "crash") +
	       (module.told ? "\ttold" : "") + "\n";
}

// Reads the list's modules still left out; true when the list holds lines
// that are no longer wanted (expired, unreadable, or too many).
bool ReadList(const std::string &text, time_t now)
{
	bool stale = text.size() >= kListBytes;
	std::istringstream stream(text);
	bool first = true;
	for (std::string line; std::getline(stream, line); first = false) {
		std::string identity;
		LeftOutModule module;
		// A list read from its middle starts with part of a line.
		if (first && stale)
			continue;
		if (!ParseLine(line, &identity, &module) ||
		    !StillOut(module.since, now)) {
			stale = true;
			continue;
		}
		leftOut[identity] = module;
	}
	return stale;
}

bool Record(const char *record)
{
	if (listFile == kNoFile || !loadingNow || recordLength == 0)
		return false;
	if (recorded.exchange(true))
		return true;
	return WriteInSignalContext(listFile, record, recordLength);
}

} // namespace

std::string OpenModuleGuard(const std::string &folder, time_t now)
{
	listPath = folder + kListName;
	std::string error;
	listFile = OpenOwnFileForAppend(listPath.c_str(), &error);
	if (listFile == kNoFile)
		return kListName + std::string(" cannot be opened: ") + error;
	std::string text;
	if (!ReadFileTail(listFile, kListBytes, &text, &error))
		return kListName + std::string(" cannot be read: ") + error;
	const bool stale = ReadList(text, now);
	const bool untold = std::any_of(
		leftOut.begin(), leftOut.end(),
		[](const auto &entry) { return !entry.second.told; });
	if (!stale && !untold)
		return std::string();
	// Written anew with what is still left out, all of it told from now
	// on; another run's record made at this very moment may be lost with
	// the old file.
	std::string kept;
	for (const auto &[identity, module] : leftOut) {
		LeftOutModule marked = module;
		marked.told = true;
		kept += Line(identity, marked);
	}
	CloseFile(listFile);
	listFile = kNoFile;
	if (!ReplaceOwnFile(listPath.c_str(), kept, &error))
		return kListName + std::string(" cannot be written: ") + error;
	listFile = OpenOwnFileForAppend(listPath.c_str(), &error);
	if (listFile == kNoFile)
		return kListName + std::string(" cannot be opened: ") + error;
	return std::string();
}

const std::string &LeftOutListPath()
{
	return listPath;
}

bool IsLeftOut(const std::string &identity, LeftOutModule *why)
{
	const auto found = leftOut.find(identity);
	if (found == leftOut.end())
		return false;
	*why = found->second;
	return true;
}

void BeginLoading(const std::string &name, const std::string &identity)
{
	const time_t now = time(nullptr);
	const std::string crash = Line(identity, {now, false});
	const std::string hang = Line(identity, {now, true});
	recordLength = 0;
	if (crash.size() < sizeof(crashRecord) && hang.size() < sizeof(hangRecord)) {
		crash.copy(crashRecord, crash.size());
		hang.copy(hangRecord, hang.size());
		recordLength = crash.size();
		// Both end in "crash\n" or "hang\n": the hang record is
		// shorter by one.
	}
	CopyInto(moduleName, name);
	recorded = false;
	loadingThread = CurrentThreadId();
	loadingNow = true;
	std::lock_guard<std::mutex> lock(watch.mutex);
	++watch.load;
	loadNow = watch.load;
	watch.loading = true;
	watch.changed.notify_all();
}

void EndLoading()
{
	loadNow = 0;
	loadingNow = false;
	moduleName[0] = '\0';
	std::lock_guard<std::mutex> lock(watch.mutex);
	watch.loading = false;
	watch.changed.notify_all();
}

void EndTheHangWatch()
{
	std::lock_guard<std::mutex> lock(watch.mutex);
	watch.ended = true;
	watch.started = false;
	watch.changed.notify_all();
}

const char *ModuleBeingLoaded()
{
	return loadingNow ? moduleName : "";
}

bool FaultIsTheLoadingModules(const Fault &fault)
{
	return loadingNow && !fault.sentFromElsewhere &&
	       CurrentThreadId() == loadingThread;
}

bool SayCrashWhileLoading(const Fault &fault, char (&text)[kFaultLineBytes],
			  size_t &length)
{
	if (!FaultIsTheLoadingModules(fault))
		return false;
	const char *faultName = fault.name;
	// The record comes first: the line says what it did.
	const bool leftOut = Record(crashRecord);
	AppendToLastWords(text, length, "the engine module '");
	AppendToLastWords(text, length, ModuleBeingLoaded());
	AppendToLastWords(text, length, "' crashed while loading (");
	AppendToLastWords(text, length, faultName);
	AppendToLastWords(text, length,
			  leftOut ? "); the next start leaves it out"
				  : "); the next start cannot leave it out "
				    "(its list of left-out modules cannot be "
				    "written)");
	return true;
}

unsigned long LoadSaidToHang()
{
	const unsigned long load = loadNow;
	return load != 0 && loadSaidToHang == load ? load : 0;
}

bool RecordHangWhileLoading(unsigned long load)
{
	if (listFile == kNoFile || load == 0 || loadNow != load ||
	    recordLength == 0)
		return false;
	if (recorded.exchange(true))
		return true;
	std::string error;
	return AppendToFile(listFile, hangRecord, recordLength - 1, &error);
}

void SayFault(const Fault &fault, char (&text)[kFaultLineBytes], size_t &length)
{
	AppendToLastWords(text, length, "lumaro: ");
	if (SayCrashWhileLoading(fault, text, length))
		return;
	AppendToLastWords(text, length, "the run ended on a fault (");
	AppendToLastWords(text, length, fault.name);
	AppendToLastWords(text, length, ") in lumaro or a library it uses");
}
