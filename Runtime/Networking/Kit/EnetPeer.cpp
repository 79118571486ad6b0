#include "Runtime/Networking/Kit/EnetPeer.h"

#include <enet/enet.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace NetKit
{
namespace
{
// The disconnect data of a notified close; a time-out carries 0.
constexpr enet_uint32 kNotifiedDisconnect = 1;

// The peer whose host is being serviced, for the raw-datagram intercept (ENet's host keeps no
// user pointer). Servicing happens on one thread at a time per peer.
thread_local EnetPeer* t_ServicedPeer = nullptr;

bool InitializeEnet()
{
    static std::once_flag once;
    static bool initialized = false;
    std::call_once(once, [] { initialized = enet_initialize() == 0; });
    return initialized;
}

SystemAddress ToSystemAddress(const ENetAddress& address)
{
    SystemAddress result;
    result.binaryAddress = address.host;
    result.port = address.port;
    result.systemIndex = 0;
    return result;
}

ENetAddress ToEnetAddress(const SystemAddress& address)
{
    ENetAddress result;
    result.host = address.binaryAddress;
    result.port = address.port;
    return result;
}
}

EnetPeer::EnetPeer() = default;

EnetPeer::~EnetPeer()
{
    Shutdown(0);
}

bool EnetPeer::TransportStart(uint16_t maximumConnections, uint16_t port, const char* localAddress, SystemAddress& bound)
{
    if (!InitializeEnet())
        return false;
    ENetAddress address;
    address.host = ENET_HOST_ANY;
    address.port = port;
    if (localAddress != nullptr && localAddress[0] != '\0' && enet_address_set_host_ip(&address, localAddress) != 0)
        return false;
    m_Host = enet_host_create(&address, maximumConnections != 0 ? maximumConnections : 1, kOrderingChannelCount, 0, 0);
    if (m_Host == nullptr)
        return false;
    m_Host->intercept = &EnetPeer::Intercept;
    ENetAddress actual;
    if (enet_socket_get_address(m_Host->socket, &actual) != 0)
        actual = address;
    bound = ToSystemAddress(actual);
    return true;
}

void EnetPeer::TransportStop(uint32_t blockMilliseconds)
{
    if (m_Host == nullptr)
        return;
    for (const Link& link : m_Links)
    {
        if (blockMilliseconds == 0)
            enet_peer_disconnect_now(link.peer, kNotifiedDisconnect);
        else
            enet_peer_disconnect_later(link.peer, kNotifiedDisconnect);
    }
    if (blockMilliseconds != 0)
    {
        // Until every remote acknowledged its disconnection or the time is up.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(blockMilliseconds);
        ENetEvent event;
        t_ServicedPeer = this;
        while (!m_Links.empty() && std::chrono::steady_clock::now() < deadline)
        {
            if (enet_host_service(m_Host, &event, 1) > 0)
            {
                if (event.type == ENET_EVENT_TYPE_DISCONNECT)
                    RemoveLink(event.peer);
                else if (event.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(event.packet);
            }
        }
        t_ServicedPeer = nullptr;
    }
    m_Links.clear();
    enet_host_destroy(m_Host);
    m_Host = nullptr;
}

bool EnetPeer::TransportConnect(const SystemAddress& target, uint32_t timeoutMilliseconds)
{
    if (m_Host == nullptr || FindLink(target) != nullptr)
        return false;
    const ENetAddress address = ToEnetAddress(target);
    ENetPeer* peer = enet_host_connect(m_Host, &address, kOrderingChannelCount, 0);
    if (peer == nullptr)
        return false;
    enet_peer_timeout(peer, 0, timeoutMilliseconds, timeoutMilliseconds);
    Link link;
    link.address = target;
    link.peer = peer;
    link.outgoing = true;
    m_Links.push_back(link);
    enet_host_flush(m_Host);
    return true;
}

bool EnetPeer::TransportSend(const SystemAddress& target, const uint8_t* data, size_t length, PacketReliability reliability,
    uint8_t orderingChannel)
{
    Link* link = FindLink(target);
    if (link == nullptr || !link->connected)
        return false;
    enet_uint32 flags = 0;
    switch (reliability)
    {
        case UNRELIABLE:
            flags = ENET_PACKET_FLAG_UNSEQUENCED;
            break;
        case UNRELIABLE_SEQUENCED:
            flags = 0;
            break;
        case RELIABLE:
        case RELIABLE_ORDERED:
        case RELIABLE_SEQUENCED:
            flags = ENET_PACKET_FLAG_RELIABLE;
            break;
    }
    ENetPacket* packet = enet_packet_create(data, length, flags);
    if (packet == nullptr)
        return false;
    const enet_uint8 channel = static_cast<enet_uint8>(orderingChannel % link->peer->channelCount);
    if (enet_peer_send(link->peer, channel, packet) != 0)
    {
        if (packet->referenceCount == 0)
            enet_packet_destroy(packet);
        return false;
    }
    return true;
}

void EnetPeer::TransportDisconnect(const SystemAddress& target, bool notify)
{
    Link* link = FindLink(target);
    if (link == nullptr)
        return;
    if (notify && link->connected)
    {
        // After what was queued before; the link stays until ENet reports the disconnection.
        enet_peer_disconnect_later(link->peer, kNotifiedDisconnect);
        enet_host_flush(m_Host);
        return;
    }
    enet_peer_reset(link->peer);
    RemoveLink(link->peer);
}

bool EnetPeer::TransportSendUnconnected(const SystemAddress& target, const uint8_t* data, size_t length)
{
    if (m_Host == nullptr)
        return false;
    const ENetAddress address = ToEnetAddress(target);
    ENetBuffer buffer;
    buffer.data = const_cast<uint8_t*>(data);
    buffer.dataLength = length;
    return enet_socket_send(m_Host->socket, &address, &buffer, 1) == static_cast<int>(length);
}

int EnetPeer::Intercept(ENetHost* host, ENetEvent*)
{
    EnetPeer* self = t_ServicedPeer;
    if (self == nullptr || self->m_Host != host || !IsUnconnectedMessage(host->receivedData, host->receivedDataLength))
        return 0;
    if (self->IsActive())
        self->OnUnconnectedData(ToSystemAddress(host->receivedAddress), host->receivedData, host->receivedDataLength);
    return 1;
}

void EnetPeer::TransportPoll()
{
    if (m_Host == nullptr)
        return;
    t_ServicedPeer = this;
    ENetEvent event;
    while (m_Host != nullptr && enet_host_service(m_Host, &event, 0) > 0)
        HandleEvent(event);
    if (m_Host != nullptr)
        enet_host_flush(m_Host);
    t_ServicedPeer = nullptr;
}

void EnetPeer::HandleEvent(const ENetEvent& event)
{
    const SystemAddress remote = ToSystemAddress(event.peer->address);
    switch (event.type)
    {
        case ENET_EVENT_TYPE_CONNECT:
        {
            Link* link = FindLink(event.peer);
            if (link == nullptr)
            {
                Link incoming;
                incoming.address = remote;
                incoming.peer = event.peer;
                incoming.connected = true;
                m_Links.push_back(incoming);
                OnTransportConnected(remote, false);
                return;
            }
            link->connected = true;
            // The attempt's time-out served the connect; the connection keeps ENet's own.
            enet_peer_timeout(event.peer, 0, 0, 0);
            OnTransportConnected(remote, true);
            return;
        }
        case ENET_EVENT_TYPE_RECEIVE:
            if (FindLink(event.peer) != nullptr)
                OnTransportData(remote, event.packet->data, event.packet->dataLength);
            enet_packet_destroy(event.packet);
            return;
        case ENET_EVENT_TYPE_DISCONNECT:
        {
            Link* link = FindLink(event.peer);
            if (link == nullptr)
                return;
            const bool wasConnected = link->connected;
            const bool outgoing = link->outgoing;
            RemoveLink(event.peer);
            if (outgoing && !wasConnected)
                OnTransportConnectFailed(remote);
            else
                OnTransportDisconnected(remote, event.data == kNotifiedDisconnect);
            return;
        }
        case ENET_EVENT_TYPE_NONE:
            return;
    }
}

int EnetPeer::TransportLastRoundTrip(const SystemAddress& target) const
{
    const Link* link = FindLink(target);
    return link != nullptr ? static_cast<int>(link->peer->lastRoundTripTime) : -1;
}

int EnetPeer::TransportMeanRoundTrip(const SystemAddress& target) const
{
    const Link* link = FindLink(target);
    return link != nullptr ? static_cast<int>(link->peer->roundTripTime) : -1;
}

EnetPeer::Link* EnetPeer::FindLink(const SystemAddress& address)
{
    for (Link& link : m_Links)
        if (link.address == address)
            return &link;
    return nullptr;
}

const EnetPeer::Link* EnetPeer::FindLink(const SystemAddress& address) const
{
    for (const Link& link : m_Links)
        if (link.address == address)
            return &link;
    return nullptr;
}

EnetPeer::Link* EnetPeer::FindLink(const ENetPeer* peer)
{
    for (Link& link : m_Links)
        if (link.peer == peer)
            return &link;
    return nullptr;
}

void EnetPeer::RemoveLink(const ENetPeer* peer)
{
    for (size_t i = 0; i < m_Links.size(); ++i)
    {
        if (m_Links[i].peer == peer)
        {
            m_Links.erase(m_Links.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}
}
