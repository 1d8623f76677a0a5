// SPDX-License-Identifier: GPL-2.0-or-later
// Standard error or output pointed elsewhere for as long as the object lives,
// and put back afterwards: to capture what this process writes there
// (standard error is the debugger output on POSIX), or to send it to a pipe
// or /dev/null.
#pragma once

#include <string>

// One standard stream (a descriptor) redirected.
class RedirectedStream {
public:
	// Captures the stream into a temporary file.
	explicit RedirectedStream(int stream);
	// Points the stream at fd (which the caller keeps and closes).
	RedirectedStream(int stream, int fd);
	~RedirectedStream();
	RedirectedStream(const RedirectedStream &) = delete;
	RedirectedStream &operator=(const RedirectedStream &) = delete;

	// Puts the stream back and returns what was captured (empty when it
	// went to a caller's fd).
	std::string Finish();

private:
	int stream;
	int savedFd = -1;
	std::string path;
};

class ScopedStandardError : public RedirectedStream {
public:
	// Captures standard error.
	ScopedStandardError();
	// Points standard error at fd (which the caller keeps and closes).
	explicit ScopedStandardError(int fd);
};

class ScopedStandardOutput : public RedirectedStream {
public:
	// Captures standard output.
	ScopedStandardOutput();
};
