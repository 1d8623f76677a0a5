// SPDX-License-Identifier: GPL-2.0-or-later
#include "captured_error.h"

#include <fcntl.h>
#include <unistd.h>

CapturedError::CapturedError()
{
	if (pipe2(ends, O_CLOEXEC) != 0)
		return;
	reader = std::thread([this] {
		char buffer[4096];
		ssize_t length;
		while ((length = read(ends[0], buffer, 4096)) > 0)
			text.append(buffer, size_t(length));
	});
}

void CapturedError::Started()
{
	if (ends[1] >= 0)
		close(ends[1]);
	ends[1] = -1;
}

const std::string &CapturedError::Text()
{
	Started();
	if (reader.joinable())
		reader.join();
	if (ends[0] >= 0)
		close(ends[0]);
	ends[0] = -1;
	return text;
}
