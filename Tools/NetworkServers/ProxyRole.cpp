/*
 * Passes messages between game servers and the clients that joined them, all through one peer.
 * Update drains that peer, and HandlePacket picks a handler by the first byte of the packet. A
 * server has to ask for the relay service before a client can join it, since Join looks the server
 * up in m_Servers. A join records the client's server in m_ClientServers, and both relay
 * directions depend on that record. When a connection ends, a client's record and a server's
 * listing are removed.
 */
#include "Tools/NetworkServers/ProxyRole.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Networking/Kit/EnetPeer.h"
#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/MessageIdentifiers.h"
#include "Runtime/Networking/Kit/Peer.h"
#include "Runtime/Networking/Kit/SystemAddressTransfer.h"

namespace
{
// The identifier and version of the join message that Join composes for the server.
constexpr uint8_t kMsgJoinRequest = 131;
constexpr int32_t kJoinProtocolVersion = 1;
}

ProxyRole::ProxyRole() : ProxyRole(std::make_unique<NetKit::EnetPeer>())
{
}

ProxyRole::ProxyRole(std::unique_ptr<NetKit::Peer> peer) : m_Peer(std::move(peer))
{
}

ProxyRole::~ProxyRole()
{
    Stop();
}

bool ProxyRole::Start(uint16_t port, uint16_t maximumConnections)
{
    if (!m_Peer->Startup(maximumConnections, port, "127.0.0.1"))
        return false;
    m_Peer->SetMaximumIncomingConnections(maximumConnections);
    return true;
}

// `password` must not be null, since its length is taken with strlen.
void ProxyRole::SetPassword(const char* password)
{
    m_Peer->SetIncomingPassword(password, static_cast<int>(std::strlen(password)));
}

// May be called repeatedly, and the destructor calls it again: the peer is shut down only while
// active. Clearing both containers keeps a later Start from relaying by old addresses.
void ProxyRole::Stop()
{
    if (m_Peer != nullptr && m_Peer->IsActive())
        m_Peer->Shutdown(100);
    m_Servers.clear();
    m_ClientServers.clear();
}

uint16_t ProxyRole::GetPort() const
{
    return m_Peer->GetInternalID().port;
}

// Puts the address above the 16 bits of the port, so the two cannot overlap: address 0x0100007F
// with port 0x61A8 gives 0x0100007F61A8. The cast comes before the shift so that the upper address
// bits survive.
uint64_t ProxyRole::Key(const NetKit::SystemAddress& address)
{
    return (static_cast<uint64_t>(address.binaryAddress) << 16) | address.port;
}

void ProxyRole::Update()
{
    while (NetKit::Packet* packet = m_Peer->Receive())
    {
        // The packet goes back to the peer right after handling, so handlers copy the addresses
        // they keep.
        HandlePacket(*packet);
        m_Peer->DeallocatePacket(packet);
    }
}

void ProxyRole::HandlePacket(const NetKit::Packet& packet)
{
    // An empty packet has no identifier to read; refusing it also keeps the `length - 1` of the
    // relay handlers from wrapping around.
    if (packet.length == 0)
        return;
    switch (packet.data[0])
    {
        case kMsgRelayServiceInit:
            ServiceInit(packet);
            return;
        case kMsgProxyJoin:
            Join(packet);
            return;
        case kMsgRelayToServer:
            RelayToServer(packet, packet.data + 1, packet.length - 1);
            return;
        case kMsgRelayToClient:
            RelayToClient(packet);
            return;
        case NetKit::ID_DISCONNECTION_NOTIFICATION:
        case NetKit::ID_CONNECTION_LOST:
            // The address may belong to a client or to a server, so both records are tried;
            // whichever does not apply is left unchanged.
            ClientLeft(packet.systemAddress);
            m_Servers.erase(std::remove(m_Servers.begin(), m_Servers.end(), packet.systemAddress), m_Servers.end());
            return;
        default:
            return;
    }
}

void ProxyRole::ServiceInit(const NetKit::Packet& packet)
{
    // A repeated request does not list the server twice, but it is answered again.
    if (std::find(m_Servers.begin(), m_Servers.end(), packet.systemAddress) == m_Servers.end())
        m_Servers.push_back(packet.systemAddress);
    NetKit::BitStream answer;
    answer.Write(kMsgRelayServiceInit);
    answer.Write(kProxyVersion);
    // A negative m_RelayedPort means none was set and the proxy's own port is sent; a port set to
    // 0 is sent as 0.
    answer.Write(static_cast<uint16_t>(m_RelayedPort >= 0 ? m_RelayedPort : GetPort()));
    m_Peer->Send(answer, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, packet.systemAddress, false);
}

void ProxyRole::Join(const NetKit::Packet& packet)
{
    NetKit::BitStream stream;
    stream.ReadInPlace(packet.data, packet.length);
    uint8_t identifier = 0;
    int32_t first = 0;
    NetKit::SystemAddress server;
    bool hasPassword = false;
    // The fields are read in wire order, and a message cut short anywhere is dropped without an
    // answer.
    if (!stream.Read(identifier) || !stream.Read(first) || !NetKit::ReadSystemAddress(stream, server) ||
        !stream.ReadBit(hasPassword))
        return;
    // The join only names a server that asked for the relay service; the password is the
    // server's to check when the client connects, which here it never does directly.
    const bool known = std::find(m_Servers.begin(), m_Servers.end(), server) != m_Servers.end();
    if (!known)
    {
        m_Peer->CloseConnection(packet.systemAddress, true);
        return;
    }
    // Must be stored before the join is relayed, because RelayToServer finds the server through
    // this entry. Joining again replaces the client's earlier server.
    m_ClientServers[Key(packet.systemAddress)] = server;
    NetKit::BitStream join;
    join.Write(kMsgJoinRequest);
    join.Write(kProxyVersion);
    join.Write(kJoinProtocolVersion);
    RelayToServer(packet, join.GetData(), join.GetNumberOfBytesUsed());
}

// Sends 135, the sender's address and then the message to the server the sender joined. A sender
// without a join, or an empty message, is dropped, and the counter rises only when the send
// succeeds.
void ProxyRole::RelayToServer(const NetKit::Packet& packet, const uint8_t* message, uint32_t length)
{
    const auto found = m_ClientServers.find(Key(packet.systemAddress));
    if (found == m_ClientServers.end() || length == 0)
        return;
    NetKit::BitStream relayed;
    relayed.Write(kMsgRelayed);
    NetKit::WriteSystemAddress(relayed, packet.systemAddress);
    relayed.WriteBytes(message, length);
    if (m_Peer->Send(relayed, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, found->second, false))
        ++m_Relayed;
}

void ProxyRole::RelayToClient(const NetKit::Packet& packet)
{
    NetKit::BitStream stream;
    stream.ReadInPlace(packet.data + 1, packet.length - 1);
    NetKit::SystemAddress client;
    // A destination cut short is dropped.
    if (!NetKit::ReadSystemAddress(stream, client))
        return;
    const auto found = m_ClientServers.find(Key(client));
    // The message starts behind the identifier byte and the client's address. The sender must be
    // the server this client joined, so a server cannot write to another server's clients, and a
    // packet that ends at the address has nothing to relay.
    const uint32_t offset = 1 + NetKit::kSystemAddressWireBytes;
    if (found == m_ClientServers.end() || found->second != packet.systemAddress || packet.length <= offset)
        return;
    if (m_Peer->Send(packet.data + offset, packet.length - offset, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, client, false))
        ++m_Relayed;
}

// Tells the server of the departure as if the client itself had sent it. The stand-alone packet
// needs just the address, the one field RelayToServer reads, and the record is erased last because
// the relay still looks it up.
void ProxyRole::ClientLeft(const NetKit::SystemAddress& client)
{
    const auto found = m_ClientServers.find(Key(client));
    if (found == m_ClientServers.end())
        return;
    const uint8_t left = NetKit::ID_DISCONNECTION_NOTIFICATION;
    NetKit::Packet packet;
    packet.systemAddress = client;
    RelayToServer(packet, &left, 1);
    m_ClientServers.erase(found);
}
