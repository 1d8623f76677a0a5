// SPDX-License-Identifier: GPL-2.0-or-later
// Standard error pointed elsewhere for as long as the object lives, and put
// back afterwards: to capture what this process writes there (the debugger
// output on POSIX), or to send it to a pipe or /dev/null.
#pragma once

#include <string>

class ScopedStandardError {
public:
	// Captures standard error into a temporary file.
	ScopedStandardError();
	// Points standard error at fd (which the caller keeps and closes).
	explicit ScopedStandardError(int fd);
	~ScopedStandardError();
	ScopedStandardError(const ScopedStandardError &) = delete;
	ScopedStandardError &operator=(const ScopedStandardError &) = delete;

	// Puts standard error back and returns what was captured (empty when
	// it went to a caller's fd).
	std::string Finish();

private:
	int savedFd = -1;
	std::string path;
};
