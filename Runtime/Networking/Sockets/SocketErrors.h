#pragma once
// The socket layer's one way of reporting failures, and errno helpers. Every successful socket call
// of the layer clears errno, so a later check sees only the failing call's error. errno is per
// thread, so all of this is safe on any thread.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

/// Logs one error entry "Socket: <message>, error: <strerror(errno)>(<errno>)" carrying the
/// identifier (0 when the caller has none). Always true, so callers can return it as "failed".
bool ReportSocketError(const char* message, uint32_t identifier = 0);

/// "Failed": false for a result of 0 or more (errno is cleared) and for a negative result whose
/// errno is the ignored error number; otherwise reports `message` (when given) and answers true.
bool CheckSocketResult(int result, const char* message, int ignoredError = 0, uint32_t identifier = 0);

/// True when errno is EAGAIN, EINPROGRESS or EINTR: the call may succeed later.
bool IsTransientSocketError();
/// True when errno is EINTR.
bool IsInterruptedSocketError();
int GetSocketErrno();
/// Sets errno; returns the value.
int SetSocketErrno(int error);
/// The system's text for an error number.
core::string SocketErrorString(int error);
