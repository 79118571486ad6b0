#pragma once
// An IPv4 datagram socket that joins one multicast group and sends every datagram to it. Several
// processes of one machine may join the same group and port: the address is reusable.
//
//     MulticastSocket socket;
//     socket.SetGroup("239.1.2.3", 7777, false);
//     socket.Join();
//     socket.Send(data, length);
#include <cstdint>
#include <netinet/in.h>

#include "Runtime/Networking/Sockets/Socket.h"

class MulticastSocket : public Socket
{
public:
    MulticastSocket();
    ~MulticastSocket() override;

    /// Sets the blocking mode, then keeps the group; false (the group unchanged) when the mode
    /// could not be set.
    bool SetGroup(const char* groupAddress, uint16_t port, bool blocking);
    /// Binds to the group's port on every address the first time, then asks for membership.
    bool Join();
    /// Drops the membership; the socket stays bound.
    bool Leave();
    /// Only the value's low 8 bits reach the socket.
    bool SetTTL(int value);
    bool SetLoop(bool loop);
    bool SetBroadcast(bool broadcast);

    /// Bytes sent to the group, or -1.
    int Send(const void* data, size_t length);
    int Receive(void* buffer, size_t size, SocketAddressRecord* record = nullptr);

    bool IsBound() const { return m_Bound; }

private:
    ip_mreq MembershipRequest() const;

    bool m_Bound = false;
    sockaddr_in m_Group = {};
};
