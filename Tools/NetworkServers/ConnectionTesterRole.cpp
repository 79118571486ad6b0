#include "Tools/NetworkServers/ConnectionTesterRole.h"

#include "Runtime/Networking/Kit/EnetPeer.h"
#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/MessageIdentifiers.h"
#include "Runtime/Networking/Kit/NatTypeDetection.h"
#include "Runtime/Networking/Kit/Peer.h"

namespace
{
// A probe gives up well before the asker's own 60-second limit.
constexpr uint32_t kProbeAttempts = 4;
constexpr uint32_t kProbeIntervalMilliseconds = 250;
}

ConnectionTesterRole::ConnectionTesterRole() : ConnectionTesterRole(std::make_unique<NetKit::EnetPeer>())
{
}

ConnectionTesterRole::ConnectionTesterRole(std::unique_ptr<NetKit::Peer> peer) : m_Peer(std::move(peer))
{
}

ConnectionTesterRole::~ConnectionTesterRole()
{
    Stop();
}

bool ConnectionTesterRole::Start(uint16_t port, uint16_t maximumConnections)
{
    if (!m_Peer->Startup(maximumConnections, port, "127.0.0.1"))
        return false;
    m_Peer->SetMaximumIncomingConnections(maximumConnections);
    return true;
}

void ConnectionTesterRole::Stop()
{
    if (m_Peer != nullptr && m_Peer->IsActive())
        m_Peer->Shutdown(100);
    m_Probes.clear();
}

uint16_t ConnectionTesterRole::GetPort() const
{
    return m_Peer->GetInternalID().port;
}

void ConnectionTesterRole::Update()
{
    while (NetKit::Packet* packet = m_Peer->Receive())
    {
        HandlePacket(*packet);
        m_Peer->DeallocatePacket(packet);
    }
}

bool ConnectionTesterRole::TakeProbe(const NetKit::SystemAddress& target, Probe& probe)
{
    for (size_t i = 0; i < m_Probes.size(); ++i)
    {
        if (m_Probes[i].target == target)
        {
            probe = m_Probes[i];
            m_Probes.erase(m_Probes.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

void ConnectionTesterRole::StartProbe(const NetKit::Packet& packet)
{
    NetKit::BitStream stream;
    stream.ReadInPlace(packet.data, packet.length);
    uint8_t identifier = 0;
    int32_t port = 0;
    if (!stream.Read(identifier) || !stream.Read(port))
        return;
    Probe probe;
    probe.asker = packet.systemAddress;
    probe.target = packet.systemAddress;
    probe.target.port = static_cast<uint16_t>(port);
    const bool started = port > 0 && port <= 0xFFFF &&
        m_Peer->Connect(probe.target.ToString(false).c_str(), probe.target.port, nullptr, 0, kProbeAttempts,
            kProbeIntervalMilliseconds);
    if (!started)
    {
        ++m_Unreached;
        const uint8_t failed = kMsgProbeFailed;
        m_Peer->Send(&failed, 1, NetKit::HIGH_PRIORITY, NetKit::RELIABLE, 0, probe.asker, false);
        return;
    }
    m_Probes.push_back(probe);
}

void ConnectionTesterRole::HandlePacket(const NetKit::Packet& packet)
{
    if (packet.length == 0)
        return;
    Probe probe;
    switch (packet.data[0])
    {
        case NetKit::ID_NAT_TYPE_DETECTION_REQUEST:
            NetKit::AnswerNatTypeDetection(*m_Peer, packet);
            return;
        case kMsgProbeRequest:
            StartProbe(packet);
            return;
        case NetKit::ID_CONNECTION_REQUEST_ACCEPTED:
            // The probed server answered: that is all the test needs.
            if (TakeProbe(packet.systemAddress, probe))
            {
                ++m_Reached;
                m_Peer->CloseConnection(packet.systemAddress, true);
            }
            return;
        case NetKit::ID_CONNECTION_ATTEMPT_FAILED:
        case NetKit::ID_NO_FREE_INCOMING_CONNECTIONS:
        case NetKit::ID_CONNECTION_BANNED:
        case NetKit::ID_INVALID_PASSWORD:
            if (TakeProbe(packet.systemAddress, probe))
            {
                ++m_Unreached;
                const uint8_t failed = kMsgProbeFailed;
                m_Peer->Send(&failed, 1, NetKit::HIGH_PRIORITY, NetKit::RELIABLE, 0, probe.asker, false);
            }
            return;
        default:
            return;
    }
}
