// SPDX-License-Identifier: GPL-2.0-or-later
#include "debug_channel_listener.h"

#ifdef _WIN32
#include <cstring>

namespace {
// The buffer: the writer's process id, then the text and its terminator.
constexpr DWORD kBufferSize = 4096;

HANDLE CreateOwnEvent(const wchar_t *name)
{
	HANDLE event = CreateEventW(nullptr, FALSE, FALSE, name);
	if (event && GetLastError() == ERROR_ALREADY_EXISTS) {
		CloseHandle(event);
		return nullptr;
	}
	return event;
}
} // namespace

DebugChannelListener::DebugChannelListener(bool stalled)
{
	resume = CreateEventW(nullptr, TRUE, stalled ? FALSE : TRUE, nullptr);
	stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
	reading = CreateEventW(nullptr, TRUE, FALSE, nullptr);
	markerSeen = CreateEventW(nullptr, FALSE, FALSE, nullptr);
	marker = "lumaro debug channel marker " +
		 std::to_string(GetCurrentProcessId());
	// Each object must be new: one that exists belongs to another listener.
	bufferReady = CreateOwnEvent(L"DBWIN_BUFFER_READY");
	dataReady = CreateOwnEvent(L"DBWIN_DATA_READY");
	buffer = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
				    0, kBufferSize, L"DBWIN_BUFFER");
	if (buffer && GetLastError() == ERROR_ALREADY_EXISTS) {
		CloseHandle(buffer);
		buffer = nullptr;
	}
	if (!bufferReady || !dataReady || !buffer)
		return;
	view = static_cast<const char *>(
		MapViewOfFile(buffer, FILE_MAP_READ, 0, 0, kBufferSize));
	if (view)
		thread = std::thread([this] { Listen(); });
}

DebugChannelListener::~DebugChannelListener()
{
	SetEvent(stop);
	if (thread.joinable())
		thread.join();
	if (view)
		UnmapViewOfFile(view);
	for (HANDLE handle : {bufferReady, dataReady, buffer, resume, stop,
			      reading, markerSeen})
		if (handle)
			CloseHandle(handle);
}

void DebugChannelListener::Resume()
{
	SetEvent(resume);
	if (view)
		WaitForSingleObject(reading, 30000);
}

void DebugChannelListener::Listen()
{
	HANDLE started[] = {resume, stop};
	if (WaitForMultipleObjects(2, started, FALSE, INFINITE) != WAIT_OBJECT_0)
		return;
	SetEvent(bufferReady);
	SetEvent(reading);
	HANDLE waits[] = {dataReady, stop};
	while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) {
		DWORD pid;
		std::memcpy(&pid, view, sizeof(pid));
		const char *text = view + sizeof(pid);
		const std::string message(text,
					  strnlen(text, kBufferSize - sizeof(pid)));
		if (pid == GetCurrentProcessId()) {
			if (message == marker) {
				SetEvent(markerSeen);
			} else {
				std::lock_guard<std::mutex> lock(mutex);
				messages.push_back(message);
			}
		}
		SetEvent(bufferReady);
	}
}

std::vector<std::string> DebugChannelListener::Messages()
{
	if (view) {
		// The channel carries one message at a time, in order: once the
		// marker is through, so is everything sent before it.
		OutputDebugStringA(marker.c_str());
		WaitForSingleObject(markerSeen, 30000);
	}
	std::lock_guard<std::mutex> lock(mutex);
	return messages;
}
#endif
