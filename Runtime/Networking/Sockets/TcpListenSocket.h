#pragma once
// A socket that listens for stream connections. Accept hands out connected descriptors, which the
// caller wraps in a stream. It listens once, from the first successful Listen until it goes.
#include <cstdint>

#include <sys/socket.h>

#include "Runtime/Networking/Sockets/Socket.h"

class TcpListenSocket : public Socket
{
public:
    /// Creates the socket (reusing addresses) without listening.
    TcpListenSocket(int family = AF_INET, int type = SOCK_STREAM, int protocol = 0);
    ~TcpListenSocket() override;

    /// Every IPv4 interface.
    bool Listen(uint16_t port, bool blocking);
    /// A dotted IPv4 address.
    bool Listen(const char* address, uint16_t port, bool blocking);
    bool Listen(const sockaddr* address, socklen_t length, bool blocking);
    bool IsListening() const { return m_Listening; }
    /// The local port, or -1.
    int GetPort() const;
    /// A connected descriptor, or -1 (silently when a non-blocking socket has nobody waiting).
    int Accept(sockaddr* address = nullptr, socklen_t* length = nullptr);

private:
    bool m_Listening = false;
};
