/*
 * Turns errno into log entries and yes-or-no answers for the socket layer. CheckSocketResult
 * judges a call's result and passes failures on to ReportSocketError, so it has to run before
 * anything else changes errno.
 */
#include "Runtime/Networking/Sockets/SocketErrors.h"

#include <cerrno>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

bool ReportSocketError(const char* message, uint32_t identifier)
{
    // Read first, because building the text may itself change errno.
    const int error = errno;
    const core::string text = FormatString("Socket: %s, error: %s(%d)", message, strerror(error), error);
    ReportLogEntry(text.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0, identifier);
    // Logging may touch errno; the caller still reads the failing call's error.
    errno = error;
    return true;
}

bool CheckSocketResult(int result, const char* message, int ignoredError, uint32_t identifier)
{
    if (result >= 0)
    {
        errno = 0;
        return false;
    }
    // An ignored error counts as success, but errno keeps its number, whereas a result of 0 or
    // more clears it.
    if (errno == ignoredError)
        return false;
    if (message != nullptr)
        ReportSocketError(message, identifier);
    return true;
}

bool IsTransientSocketError()
{
    return errno == EAGAIN || errno == EINPROGRESS || errno == EINTR;
}

bool IsInterruptedSocketError()
{
    return errno == EINTR;
}

int GetSocketErrno()
{
    return errno;
}

int SetSocketErrno(int error)
{
    errno = error;
    return error;
}

core::string SocketErrorString(int error)
{
    return core::string(strerror(error));
}
