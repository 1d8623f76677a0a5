// SPDX-License-Identifier: GPL-2.0-or-later
#include "standard_error.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "test_files.h"

ScopedStandardError::ScopedStandardError()
{
	char pattern[] = "/tmp/lumaro-stderr-XXXXXX";
	const int fd = mkstemp(pattern);
	path = pattern;
	fflush(stderr);
	savedFd = dup(STDERR_FILENO);
	dup2(fd, STDERR_FILENO);
	close(fd);
}

ScopedStandardError::ScopedStandardError(int fd)
{
	fflush(stderr);
	savedFd = dup(STDERR_FILENO);
	dup2(fd, STDERR_FILENO);
}

ScopedStandardError::~ScopedStandardError()
{
	Finish();
}

std::string ScopedStandardError::Finish()
{
	if (savedFd < 0)
		return std::string();
	fflush(stderr);
	dup2(savedFd, STDERR_FILENO);
	close(savedFd);
	savedFd = -1;
	if (path.empty())
		return std::string();
	std::string text = ReadWholeFile(path);
	unlink(path.c_str());
	path.clear();
	return text;
}
