#pragma once
// A port of 127.0.0.1 that nothing holds now, for the tests that start a peer on a port of their
// choosing (the echo program, the players of the game tests).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

/// A free port for a socket of `type` (SOCK_DGRAM, SOCK_STREAM); 0 when none could be had. Another
/// process may take it before the caller's peer binds it.
inline int FreeLoopbackPort(int type)
{
    const int socket = ::socket(AF_INET, type, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (socket >= 0 && bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (socket >= 0)
        close(socket);
    return port;
}
