// SPDX-License-Identifier: GPL-2.0-or-later
// A run's standard error, read through a pipe as it is written.
#pragma once

#include <string>
#include <thread>

// A pipe, so that a limit on file size does not apply to it.
class CapturedError {
public:
	CapturedError();
	~CapturedError() { Text(); }
	CapturedError(const CapturedError &) = delete;
	CapturedError &operator=(const CapturedError &) = delete;

	// The descriptor to give the run as its standard error.
	int Fd() const { return ends[1]; }
	// Once the run has started: its copy is the only writer left.
	void Started();
	// All the run wrote, once it has ended.
	const std::string &Text();

private:
	int ends[2] = {-1, -1};
	std::thread reader;
	std::string text;
};
