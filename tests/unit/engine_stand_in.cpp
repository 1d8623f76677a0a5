// SPDX-License-Identifier: GPL-2.0-or-later
// TEST-ONLY STAND-IN FOR THE ENGINE. The unit tests of the engine-free
// libraries (platform, logging, configuration paths) link these few engine
// functions instead of the engine, on Linux and on Windows alike (where no
// Windows build of the engine exists): written for lumaro from the contracts
// in the engine's public headers (util/base.h, util/bmem.h, util/platform.h),
// doing only what those libraries and their tests need. Never part of the
// program.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <util/base.h>
#include <util/bmem.h>
#include <util/platform.h>

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>
#endif

// Memory: the C library's, as the engine's default allocator is.

void *bmalloc(size_t size)
{
	// Zero bytes still give a pointer of their own.
	return std::malloc(size ? size : 1);
}

void bfree(void *ptr)
{
	std::free(ptr);
}

void *bmemdup(const void *ptr, size_t size)
{
	void *copy = bmalloc(size);
	if (copy && size)
		std::memcpy(copy, ptr, size);
	return copy;
}

// Logging: one replaceable handler, called on the logging thread as is; the
// engine does not serialise the calls, and neither does this.

static void WriteToStandardError(int level, const char *format, va_list args,
				 void *)
{
	(void)level;
	std::vfprintf(stderr, format, args);
	std::fputc('\n', stderr);
}

static log_handler_t logHandler = WriteToStandardError;
static void *logParam = nullptr;

void base_set_log_handler(log_handler_t handler, void *param)
{
	logHandler = handler ? handler : WriteToStandardError;
	logParam = param;
}

void base_get_log_handler(log_handler_t *handler, void **param)
{
	if (handler)
		*handler = logHandler;
	if (param)
		*param = logParam;
}

void blogva(int log_level, const char *format, va_list args)
{
	logHandler(log_level, format, args, logParam);
}

void blog(int log_level, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	blogva(log_level, format, args);
	va_end(args);
}

