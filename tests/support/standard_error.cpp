// SPDX-License-Identifier: GPL-2.0-or-later
#include "standard_error.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "test_files.h"

namespace {

// Text still buffered goes to wherever the descriptor points when it is flushed, so this runs
// before every switch.
void FlushStdio()
{
	fflush(stdout);
	fflush(stderr);
}

} // namespace

RedirectedStream::RedirectedStream(int stream) : stream(stream)
{
	char pattern[] = "/tmp/lumaro-output-XXXXXX";
	const int fd = mkstemp(pattern);
	path = pattern;
	FlushStdio();
	savedFd = dup(stream);
	dup2(fd, stream);
	close(fd);
}

// path stays empty here, which tells Finish that there is no captured text to read and no file to
// remove.
RedirectedStream::RedirectedStream(int stream, int fd) : stream(stream)
{
	FlushStdio();
	savedFd = dup(stream);
	dup2(fd, stream);
}

RedirectedStream::~RedirectedStream()
{
	Finish();
}

std::string RedirectedStream::Finish()
{
	// A savedFd of -1 means the stream is already back, so the destructor may follow an explicit
	// call without harm.
	if (savedFd < 0)
		return std::string();
	FlushStdio();
	dup2(savedFd, stream);
	close(savedFd);
	savedFd = -1;
	if (path.empty())
		return std::string();
	std::string text = ReadWholeFile(path);
	unlink(path.c_str());
	path.clear();
	return text;
}

ScopedStandardError::ScopedStandardError() : RedirectedStream(STDERR_FILENO) {}

ScopedStandardError::ScopedStandardError(int fd)
	: RedirectedStream(STDERR_FILENO, fd)
{
}

ScopedStandardOutput::ScopedStandardOutput() : RedirectedStream(STDOUT_FILENO) {}
