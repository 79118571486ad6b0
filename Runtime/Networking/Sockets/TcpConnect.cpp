#include "Runtime/Networking/Sockets/TcpConnect.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/LogHooks.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Networking/Sockets/Socket.h"
#include "Runtime/Networking/Sockets/SocketAddress.h"
#include "Runtime/Networking/Sockets/SocketErrors.h"

int TcpConnect(const char* address, uint16_t port, int timeoutMilliseconds, bool quiet, bool reportConnectFailure)
{
    sockaddr_in record = {};
    record.sin_family = AF_INET;
    record.sin_port = htons(port);
    record.sin_addr.s_addr = address != nullptr ? inet_addr(address) : INADDR_NONE;
    return TcpConnect(&record, sizeof(record), timeoutMilliseconds, quiet, reportConnectFailure);
}

int TcpConnect(const void* address, uint32_t addressLength, int timeoutMilliseconds, bool quiet,
    bool reportConnectFailure)
{
    const uint32_t identifier = SocketAddressIdentifier(address);
    const bool report = reportConnectFailure && !quiet;
    const int descriptor = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (descriptor == -1)
    {
        if (!quiet)
            ReportSocketError("failed to create socket");
        return -1;
    }
    if (fcntl(descriptor, F_SETFL, O_NONBLOCK) != 0 && !quiet)
        ReportError("unable to set blocking mode");

    bool connected = false;
    if (connect(descriptor, static_cast<const sockaddr*>(address), addressLength) == 0 || errno == EINPROGRESS)
    {
        if (timeoutMilliseconds == -1)
        {
            errno = 0;
            return descriptor;
        }
        if (WaitForConnect(descriptor, timeoutMilliseconds) == 0 || errno == 0)
            connected = true;
    }
    if (connected)
    {
        RemoveLogEntriesWithIdentifier(identifier);
        errno = 0;
        return descriptor;
    }
    if (report)
    {
        ReportSocketError("connect failed", identifier);
        ReportLogEntry("connect failed", 0, __FILE__, __LINE__, kLogModeError, 0, identifier);
    }
    const int error = errno;
    CloseSocket(descriptor);
    errno = error;
    return -1;
}

int WaitForConnect(int descriptor, int milliseconds)
{
    if (descriptor < 0 || descriptor >= FD_SETSIZE)
    {
        errno = EBADF;
        return -1;
    }
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(descriptor, &writable);
    FD_SET(descriptor, &failed);
    timeval timeout;
    if (milliseconds == 0)
    {
        timeout.tv_sec = 0;
        timeout.tv_usec = 10;
    }
    else
    {
        timeout.tv_sec = milliseconds / 1000;
        timeout.tv_usec = (milliseconds % 1000) * 1000;
    }
    const int result = select(descriptor + 1, nullptr, &writable, &failed, &timeout);
    if (result == 1)
    {
        int pending = 0;
        socklen_t length = sizeof(pending);
        if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &pending, &length) != 0)
            return -1;
        errno = pending;
        return pending == 0 ? 0 : -1;
    }
    if (result == 0)
        errno = EINPROGRESS;
    return -1;
}
