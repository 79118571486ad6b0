/*
 * Keeps one IPv4 group address and uses it as the port to bind, the membership to ask for or drop,
 * and the destination of each send. SetGroup has to come before Join, Leave and Send, since they
 * read the stored address. CheckSocketResult answers true for a failure, hence the negated
 * returns.
 */
#include "Runtime/Networking/Sockets/MulticastSocket.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include "Runtime/Networking/Sockets/SocketErrors.h"

MulticastSocket::MulticastSocket() : Socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)
{
    m_Group.sin_family = AF_INET;
    SetReuseAddress(true);
}

MulticastSocket::~MulticastSocket() = default;

bool MulticastSocket::SetGroup(const char* groupAddress, uint16_t port, bool blocking)
{
    if (!SetBlocking(blocking))
        return false;
    m_Group = {};
    m_Group.sin_family = AF_INET;
    m_Group.sin_port = htons(port);
    m_Group.sin_addr.s_addr = inet_addr(groupAddress);
    return true;
}

// Join and Leave build the same request, so the drop names the membership that was added, provided
// the group did not change in between. INADDR_ANY leaves the choice of interface to the system.
ip_mreq MulticastSocket::MembershipRequest() const
{
    ip_mreq request = {};
    request.imr_multiaddr = m_Group.sin_addr;
    request.imr_interface.s_addr = htonl(INADDR_ANY);
    return request;
}

bool MulticastSocket::Join()
{
    if (!m_Bound)
    {
        sockaddr_in any = {};
        any.sin_family = AF_INET;
        any.sin_port = m_Group.sin_port;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        if (CheckSocketResult(bind(m_Descriptor, reinterpret_cast<const sockaddr*>(&any), sizeof(any)), "bind failed"))
            return false;
        // Set only after bind succeeded, so a failed Join can be tried again, while a second Join
        // skips the bind.
        m_Bound = true;
    }
    const ip_mreq request = MembershipRequest();
    return !CheckSocketResult(SetOption(IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof(request)), "unable to join multicast group");
}

bool MulticastSocket::Leave()
{
    const ip_mreq request = MembershipRequest();
    return !CheckSocketResult(SetOption(IPPROTO_IP, IP_DROP_MEMBERSHIP, &request, sizeof(request)), "unable to disband multicast group");
}

bool MulticastSocket::SetTTL(int value)
{
    // The mask wraps larger values: 257 becomes 1.
    const uint8_t ttl = uint8_t(value & 0xFF);
    return !CheckSocketResult(SetOption(IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof(ttl)), "failed to set TTL");
}

bool MulticastSocket::SetLoop(bool loop)
{
    return !CheckSocketResult(SetOptionBool(IPPROTO_IP, IP_MULTICAST_LOOP, loop), "failed to set loop mode");
}

bool MulticastSocket::SetBroadcast(bool broadcast)
{
    return !CheckSocketResult(SetOptionBool(SOL_SOCKET, SO_BROADCAST, broadcast), "failed to set broadcast mode");
}

int MulticastSocket::Send(const void* data, size_t length)
{
    // The record's own flags stay 0, so only m_Flags apply to the send.
    SocketAddressRecord record;
    record.address = &m_Group;
    record.addressLength = sizeof(m_Group);
    return Socket::Send(data, length, &record);
}

int MulticastSocket::Receive(void* buffer, size_t size, SocketAddressRecord* record)
{
    return Socket::Receive(buffer, size, record);
}
