// SPDX-License-Identifier: GPL-2.0-or-later
// The file of one run's log: created under a name nobody has taken, private
// to its user, marked in use while it is open, and appended to in whole lines
// from any thread. It owns its lock and knows nothing of who writes to it.
#pragma once

#include <mutex>
#include <string>

#include "platform.h"

class RunLogFile {
public:
	RunLogFile() = default;
	~RunLogFile() { Close(); }
	RunLogFile(const RunLogFile &) = delete;
	RunLogFile &operator=(const RunLogFile &) = delete;

	// Creates the file at path and keeps it open; never a name that is
	// taken or that another process holds. On Failed, *error gets the
	// system's reason.
	NewFileResult Create(const std::string &path, std::string *error);

	bool IsOpen() const;
	// True once creating or writing has failed.
	bool Failed() const;
	const std::string &Path() const { return path; }

	// Appends whole lines. The first write that fails is said once on the
	// debugger output, the log is cut back to its last whole line and, where
	// there is room, ends with a line saying why; nothing is written after
	// it. Safe from any thread; one call's lines stay together.
	void Write(const std::string &lines);

	// Appends whole lines as the file's last and ends it in the same step,
	// so that no other thread's line can follow them. Safe from any thread.
	void WriteLast(const std::string &lines);

	// Appends the lines that make() returns, made while the file's lock is
	// held: for lines that depend on the lines before them (a repeat's
	// count), so that no other thread's line comes between the decision
	// and its write. make() must be short and take no lock that a writer
	// holds while it writes here. Safe from any thread; WriteLastMade also
	// ends the file.
	template <typename Make> void WriteMade(Make &&make)
	{
		std::lock_guard<std::mutex> lock(mutex);
		const std::string lines = make();
		if (!lines.empty())
			WriteLocked(lines);
	}
	template <typename Make> void WriteLastMade(Make &&make)
	{
		std::lock_guard<std::mutex> lock(mutex);
		WriteLocked(make());
		CloseLocked();
	}
	// Ends the file: waits for a write in progress, and later writes do
	// nothing. Safe from any thread.
	void Close();

private:
	void WriteLocked(const std::string &lines);
	void CloseLocked();
	void StopAfterFailure(const std::string &error);

	mutable std::mutex mutex;
	NativeFile file = kNoFile; // guarded by mutex
	uint64_t size = 0;         // bytes of whole lines written; guarded
	bool failed = false;       // guarded by mutex
	std::string path;          // set once by Create
};
