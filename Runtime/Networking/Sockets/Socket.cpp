/*
 * Wraps the system's socket calls around one descriptor that the object owns and closes.
 * Successful sends, receives, option calls and waits clear errno, while failures leave it for the
 * caller, who can then tell a transient error from a lasting one. The free functions at the end
 * work on a bare descriptor, and the methods for blocking mode, waiting and closing are built on
 * them.
 */
#include "Runtime/Networking/Sockets/Socket.h"

#include <chrono>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Networking/Sockets/SocketErrors.h"

Socket::Socket(int family, int type, int protocol) : m_Descriptor(socket(family, type, protocol))
{
    // A failed creation leaves m_Flags at 0 and the descriptor at -1, which the destructor takes
    // as nothing to close.
    if (CheckSocketResult(m_Descriptor, "unable to create socket"))
    {
        m_Descriptor = -1;
        return;
    }
    m_Flags = MSG_NOSIGNAL;
}

Socket::Socket(int descriptor) : m_Descriptor(descriptor), m_Flags(MSG_NOSIGNAL)
{
}

Socket::~Socket()
{
    if (m_Descriptor != -1)
        CloseSocket(m_Descriptor);
}

bool Socket::SetBlocking(bool blocking)
{
    if (!SetSocketBlocking(m_Descriptor, blocking))
    {
        ReportError("failed to set blocking mode");
        return false;
    }
    return true;
}

bool Socket::SetNoSigPipe()
{
    m_Flags = MSG_NOSIGNAL;
    return true;
}

int Socket::SetOption(int level, int option, const void* value, size_t length)
{
    const int result = setsockopt(m_Descriptor, level, option, value, static_cast<socklen_t>(length));
    if (result == 0)
        errno = 0;
    return result;
}

int Socket::SetOptionBool(int level, int option, bool value)
{
    // The system reads SOL_SOCKET switches as an int, so the bool is widened before its address is
    // passed.
    const int flag = value ? 1 : 0;
    return SetOption(level, option, &flag, sizeof(flag));
}

bool Socket::SetReuseAddress(bool reuse)
{
    return !CheckSocketResult(SetOptionBool(SOL_SOCKET, SO_REUSEADDR, reuse), "set reusable addr failed");
}

int Socket::Send(const void* data, size_t length, const SocketAddressRecord* record)
{
    ssize_t sent;
    // A record's flags are added to the socket's own for this call only. Without a record the
    // socket must already have a peer, as a connected stream has.
    if (record != nullptr)
        sent = sendto(m_Descriptor, data, length, m_Flags | record->flags, static_cast<const sockaddr*>(record->address),
            record->addressLength);
    else
        sent = send(m_Descriptor, data, length, m_Flags);
    if (sent >= 0)
        errno = 0;
    return static_cast<int>(sent);
}

int Socket::Receive(void* buffer, size_t size, SocketAddressRecord* record)
{
    ssize_t received;
    if (record != nullptr)
    {
        // recvfrom reads the buffer's size from this variable and overwrites it with the sender's
        // full address length, so a copy is passed and the record's length changes only on
        // success.
        socklen_t length = record->addressLength;
        received = recvfrom(m_Descriptor, buffer, size, m_Flags | record->flags, static_cast<sockaddr*>(record->address),
            &length);
        // A sender's address longer than the buffer was cut to it: callers never read past it.
        if (received >= 0)
            record->addressLength = length < record->addressLength ? length : record->addressLength;
    }
    else
        received = recvfrom(m_Descriptor, buffer, size, m_Flags, nullptr, nullptr);
    if (received >= 0)
        errno = 0;
    return static_cast<int>(received);
}

bool Socket::WaitForWritable(int milliseconds)
{
    return WaitForSocket(m_Descriptor, true, milliseconds);
}

bool Socket::WaitForReadable(int milliseconds)
{
    return WaitForSocket(m_Descriptor, false, milliseconds);
}

bool WaitForSocket(int descriptor, bool forWriting, int milliseconds)
{
    // select cannot watch a descriptor beyond its set; answering "not ready" beats writing past it.
    if (descriptor < 0 || descriptor >= FD_SETSIZE)
        return false;
    // The time already waited is measured on the steady clock, so a wall-clock step during an
    // interrupted wait neither stretches nor cuts it.
    const auto start = std::chrono::steady_clock::now();
    // A negative time counts as 0, which makes select check once and return without waiting.
    int remaining = milliseconds < 0 ? 0 : milliseconds;
    for (;;)
    {
        // select overwrites the set and may change the timeout, so both are rebuilt on each pass.
        // A wait of 1500 ms is split into 1 s and 500000 us.
        fd_set set;
        FD_ZERO(&set);
        FD_SET(descriptor, &set);
        timeval timeout;
        timeout.tv_sec = remaining / 1000;
        timeout.tv_usec = (remaining % 1000) * 1000;
        const int result = forWriting ? select(descriptor + 1, nullptr, &set, nullptr, &timeout)
                                      : select(descriptor + 1, &set, nullptr, nullptr, &timeout);
        if (result == 1)
        {
            errno = 0;
            return true;
        }
        if (result < 0 && errno == EINTR)
        {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            // Counted from the full time, not from the last remainder: 400 ms into a 1500 ms wait,
            // 1100 ms are left, however many interruptions there were. At 0 the loop still makes
            // one more check without waiting.
            const long long left = static_cast<long long>(milliseconds) - spent.count();
            remaining = left > 0 ? static_cast<int>(left) : 0;
            continue;
        }
        return false;
    }
}

void CloseSocket(int descriptor)
{
    close(descriptor);
}

bool SetSocketBlocking(int descriptor, bool blocking)
{
    if (fcntl(descriptor, F_SETFL, blocking ? 0 : O_NONBLOCK) != 0)
        return false;
    errno = 0;
    return true;
}

int GetSocketPort(int descriptor)
{
    // sockaddr_storage has room for either family, so an IPv6 socket's address is not cut.
    sockaddr_storage address = {};
    socklen_t length = sizeof(address);
    if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    errno = 0;
    // sin_port and sin6_port lie at the same offset.
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}
