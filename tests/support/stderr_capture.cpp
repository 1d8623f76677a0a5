// SPDX-License-Identifier: GPL-2.0-or-later
#include "stderr_capture.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "platform.h"
#include "test_files.h"

// Points standard error at a temporary file while a duplicate keeps the old target, which Finish
// puts back before it reads and deletes the file.
StderrCapture::StderrCapture()
{
	char pattern[] = "/tmp/lumaro-stderr-XXXXXX";
	int fd = mkstemp(pattern);
	path = pattern;
	fflush(stderr);
	savedFd = dup(STDERR_FILENO);
	dup2(fd, STDERR_FILENO);
	close(fd);
	StandardErrorRedirected();
}

StderrCapture::~StderrCapture()
{
	Finish();
}

std::string StderrCapture::Finish()
{
	// Negative once finished, so the destructor does nothing after an explicit Finish.
	if (savedFd < 0)
		return std::string();
	fflush(stderr);
	dup2(savedFd, STDERR_FILENO);
	close(savedFd);
	StandardErrorRedirected();
	savedFd = -1;
	std::string text = ReadWholeFile(path);
	unlink(path.c_str());
	return text;
}
