// SPDX-License-Identifier: GPL-2.0-or-later
#include "run_log_file.h"

#include "last_words.h"
#include "log_line.h"

NewFileResult RunLogFile::Create(const std::string &filePath, std::string *error)
{
	std::lock_guard<std::mutex> lock(mutex);
	NativeFile created = kNoFile;
	const NewFileResult result =
		CreateInUseFile(filePath.c_str(), &created, error);
	if (result == NewFileResult::Failed)
		failed = true;
	if (result != NewFileResult::Created)
		return result;
	// Another run's pruning may have deleted it in the moment before it
	// was marked in use: then this name is as good as taken.
	if (!FileStillAt(created, filePath.c_str())) {
		CloseFile(created);
		return NewFileResult::NameTaken;
	}
	file = created;
	path = filePath;
	size = 0;
	failed = false;
	RememberLocalTimeOffset();
	SetLastWordsFile(file);
	return result;
}

bool RunLogFile::IsOpen() const
{
	std::lock_guard<std::mutex> lock(mutex);
	return file != kNoFile;
}

bool RunLogFile::Failed() const
{
	std::lock_guard<std::mutex> lock(mutex);
	return failed;
}

void RunLogFile::Write(const std::string &lines)
{
	std::lock_guard<std::mutex> lock(mutex);
	WriteLocked(lines);
}

void RunLogFile::WriteLast(const std::string &lines)
{
	std::lock_guard<std::mutex> lock(mutex);
	WriteLocked(lines);
	CloseLocked();
}

// Called with the lock held.
void RunLogFile::WriteLocked(const std::string &lines)
{
	if (file == kNoFile || failed)
		return;
	std::string error;
	if (AppendToFile(file, lines.data(), lines.size(), &error)) {
		size += lines.size();
		return;
	}
	StopAfterFailure(error);
}

// Called with the lock held.
void RunLogFile::StopAfterFailure(const std::string &error)
{
	failed = true;
	// A line cut in half would read as a line of the log: the log ends on
	// its last whole line, then says why it ends where that fits.
	std::string ignored;
	if (TruncateFile(file, size, &ignored)) {
		const std::string marker = FormatClockTime() +
					   ": lumaro: the run log stops here (" +
					   error + ")" + kLogLineEnd;
		if (!AppendToFile(file, marker.data(), marker.size(), &ignored))
			TruncateFile(file, size, &ignored);
	}
	std::string notice = "lumaro: the run log " + Printable(path) +
			     " can no longer be written (" + error +
			     "); later messages go to standard error only";
	WriteDiagnosticLine(&notice[0], notice.size());
}

void RunLogFile::Close()
{
	std::lock_guard<std::mutex> lock(mutex);
	CloseLocked();
}

// Called with the lock held.
void RunLogFile::CloseLocked()
{
	if (file == kNoFile)
		return;
	ForgetLastWordsFile(file);
	CloseFile(file);
	file = kNoFile;
}
