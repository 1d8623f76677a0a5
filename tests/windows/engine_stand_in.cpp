// SPDX-License-Identifier: GPL-2.0-or-later
// TEST-ONLY STAND-IN FOR THE ENGINE. No Windows build of the engine exists
// where lumaro is built for Windows, so the Windows tests of the engine-free
// libraries (platform, logging, configuration paths) link these few engine
// functions instead: written for lumaro from the contracts in the engine's
// public headers (util/base.h, util/bmem.h, util/platform.h, util/lexer.h),
// doing only what those libraries and their tests need. Never part of the
// program.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <util/base.h>
#include <util/bmem.h>
#include <util/lexer.h>
#include <util/platform.h>

#include <windows.h>
#include <shlobj.h>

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

// The configuration directory: the user's roaming application data folder
// (CSIDL_APPDATA), the name joined to it with a backslash, in UTF-8.

char *os_get_config_path_ptr(const char *name)
{
	wchar_t folder[MAX_PATH] = {};
	if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr,
				    SHGFP_TYPE_CURRENT, folder)))
		return nullptr;
	const int length = WideCharToMultiByte(CP_UTF8, 0, folder, -1, nullptr,
					       0, nullptr, nullptr);
	std::string path(size_t(length > 0 ? length : 1), '\0');
	WideCharToMultiByte(CP_UTF8, 0, folder, -1, &path[0], length, nullptr,
			    nullptr);
	path.resize(std::strlen(path.c_str()));
	path += '\\';
	path += name ? name : "";
	return bstrdup(path.c_str());
}

// The base-token lexer: a run of letters, a run of digits, one white-space
// character (unless white space is ignored) or any other single character.

static bool IsLetter(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

static bool IsDigit(char c)
{
	return c >= '0' && c <= '9';
}

bool lexer_getbasetoken(struct lexer *lex, struct base_token *token,
			enum ignore_whitespace iws)
{
	const char *at = lex->offset;
	bool passedWhitespace = false;
	if (!at)
		return false;
	while (iws == IGNORE_WHITESPACE && *at && is_whitespace(*at)) {
		++at;
		passedWhitespace = true;
	}
	if (!*at) {
		lex->offset = at;
		return false;
	}
	const char *start = at;
	base_token_type type;
	if (IsLetter(*at)) {
		type = BASETOKEN_ALPHA;
		while (IsLetter(*at))
			++at;
	} else if (IsDigit(*at)) {
		type = BASETOKEN_DIGIT;
		while (IsDigit(*at))
			++at;
	} else {
		type = is_whitespace(*at) ? BASETOKEN_WHITESPACE
					  : BASETOKEN_OTHER;
		++at;
	}
	base_token_clear(token);
	strref_set(&token->text, start, size_t(at - start));
	token->type = type;
	token->passed_whitespace = passedWhitespace;
	lex->offset = at;
	return true;
}

int strref_cmp(const struct strref *str1, const char *str2)
{
	const char *text = (str1 && str1->array) ? str1->array : "";
	const size_t length = (str1 && str1->array) ? str1->len : 0;
	if (!str2)
		str2 = "";
	for (size_t i = 0; i < length; ++i) {
		if (str2[i] == '\0')
			return 1; // the reference is longer
		if (text[i] != str2[i])
			return (unsigned char)text[i] < (unsigned char)str2[i] ? -1
									      : 1;
	}
	return str2[length] == '\0' ? 0 : -1;
}
