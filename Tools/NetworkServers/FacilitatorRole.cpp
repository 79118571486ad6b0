#include "Tools/NetworkServers/FacilitatorRole.h"

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Networking/Kit/EnetPeer.h"
#include "Runtime/Networking/Kit/MessageIdentifiers.h"
#include "Runtime/Networking/Kit/NatPunchthrough.h"
#include "Runtime/Networking/Kit/Peer.h"

FacilitatorRole::FacilitatorRole() : FacilitatorRole(std::make_unique<NetKit::EnetPeer>())
{
}

FacilitatorRole::FacilitatorRole(std::unique_ptr<NetKit::Peer> peer) : m_Peer(std::move(peer))
{
}

FacilitatorRole::~FacilitatorRole()
{
    Stop();
}

bool FacilitatorRole::Start(uint16_t port, uint16_t maximumConnections)
{
    if (!m_Peer->Startup(maximumConnections, port, "127.0.0.1"))
        return false;
    m_Peer->SetMaximumIncomingConnections(maximumConnections);
    return true;
}

void FacilitatorRole::Stop()
{
    if (m_Peer != nullptr && m_Peer->IsActive())
        m_Peer->Shutdown(100);
}

uint16_t FacilitatorRole::GetPort() const
{
    return m_Peer->GetInternalID().port;
}

void FacilitatorRole::Update()
{
    while (NetKit::Packet* packet = m_Peer->Receive())
    {
        if (packet->length > 0 && packet->data[0] == NetKit::ID_NAT_PUNCHTHROUGH_REQUEST)
            HandleRequest(*packet);
        m_Peer->DeallocatePacket(packet);
    }
}

void FacilitatorRole::HandleRequest(const NetKit::Packet& packet)
{
    NetKit::KitGuid target;
    if (!NetKit::ReadPunchthroughRequest(packet, target))
        return;
    dynamic_array<NetKit::SystemAddress> connections(kMemNetwork);
    m_Peer->GetConnectionList(connections);
    for (const NetKit::SystemAddress& connection : connections)
    {
        if (connection != packet.systemAddress && m_Peer->GetGuidFromSystemAddress(connection) == target)
        {
            NetKit::SendPunchPeer(*m_Peer, connection, false, packet.guid, packet.systemAddress);
            NetKit::SendPunchPeer(*m_Peer, packet.systemAddress, true, target, connection);
            return;
        }
    }
    NetKit::SendTargetNotConnected(*m_Peer, packet.systemAddress, target);
}
