#include "Runtime/Networking/Sockets/TcpListenSocket.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Networking/Sockets/SocketErrors.h"

namespace
{
constexpr int kListenBacklog = 5;
}

TcpListenSocket::TcpListenSocket(int family, int type, int protocol) : Socket(family, type, protocol)
{
    SetReuseAddress(true);
}

TcpListenSocket::~TcpListenSocket() = default;

bool TcpListenSocket::Listen(uint16_t port, bool blocking)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    return Listen(reinterpret_cast<const sockaddr*>(&address), sizeof(address), blocking);
}

bool TcpListenSocket::Listen(const char* text, uint16_t port, bool blocking)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr(text != nullptr ? text : "");
    address.sin_port = htons(port);
    return Listen(reinterpret_cast<const sockaddr*>(&address), sizeof(address), blocking);
}

bool TcpListenSocket::Listen(const sockaddr* address, socklen_t length, bool blocking)
{
    if (m_Listening)
    {
        ReportLogEntry("already listening", 0, "", 0, kLogModeError);
        return false;
    }
    if (!SetBlocking(blocking))
        return false;
    if (CheckSocketResult(bind(m_Descriptor, address, length), "bind failed"))
        return false;
    if (CheckSocketResult(listen(m_Descriptor, kListenBacklog), "listen failed"))
        return false;
    m_Listening = true;
    return true;
}

int TcpListenSocket::GetPort() const
{
    return GetSocketPort(m_Descriptor);
}

int TcpListenSocket::Accept(sockaddr* address, socklen_t* length)
{
    const int descriptor = accept(m_Descriptor, address, length);
    if (CheckSocketResult(descriptor, "accept failed", EAGAIN))
        return -1;
    return descriptor;
}
