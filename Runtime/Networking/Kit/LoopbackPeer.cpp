/*
 * Carries a connection between peers of one process as events in their inboxes. Each operation
 * looks the target up by port in the shared registry and posts to it; nothing reaches the target's
 * handlers until its own TransportPoll drains the inbox. Where both locks are needed, the
 * registry's is taken before an inbox's, and new code must keep that order. Handlers run with
 * neither held, so they can send, connect or disconnect.
 */
#include "Runtime/Networking/Kit/LoopbackPeer.h"

#include <arpa/inet.h>

#include <algorithm>
#include <map>

namespace NetKit
{
namespace
{
// Ports handed out when a peer asks for any, far from the ones games pick.
constexpr uint16_t kFirstAutomaticPort = 40000;

struct Registry
{
    // Guards the map and keeps the peers in it reachable: TransportStop needs this lock to take
    // its entry out, so a pointer found under it stays good until it is released. The map does not
    // own the peers.
    std::mutex lock;
    std::map<uint16_t, LoopbackPeer*> peers;
};

Registry& GetRegistry()
{
    static Registry registry;
    return registry;
}

uint32_t LoopbackBinaryAddress()
{
    // INADDR_LOOPBACK is in host byte order, while the address is kept in network order.
    return htonl(INADDR_LOOPBACK);
}
}

LoopbackPeer::LoopbackPeer() = default;

LoopbackPeer::~LoopbackPeer()
{
    // Called here rather than left to the base destructor, where virtual calls would no longer
    // reach this class's overrides.
    Shutdown(0);
}

bool LoopbackPeer::TransportStart(uint16_t maximumConnections, uint16_t port, const char*, SystemAddress& bound)
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    if (port == 0)
    {
        // Takes the first free port upwards: with 40000 and 40001 in use it gives 40002. The test
        // against 0xFFFF comes before the increment, which would otherwise wrap to 0.
        port = kFirstAutomaticPort;
        while (registry.peers.count(port) != 0)
        {
            if (port == 0xFFFF)
                return false;
            ++port;
        }
    }
    else if (registry.peers.count(port) != 0)
        return false;
    registry.peers[port] = this;
    m_Address.binaryAddress = LoopbackBinaryAddress();
    m_Address.port = port;
    m_Address.systemIndex = 0;
    m_MaximumConnections = maximumConnections;
    bound = m_Address;
    return true;
}

void LoopbackPeer::TransportStop(uint32_t)
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    for (const SystemAddress& remote : m_Links)
    {
        // The remote keeps its link until it polls this event. If it sends before then, the
        // registry lookup fails and TransportSend returns false.
        auto found = registry.peers.find(remote.port);
        if (found != registry.peers.end())
            found->second->Post(Event{kDisconnected, m_Address, {}});
    }
    m_Links.clear();
    registry.peers.erase(m_Address.port);
    // Cleared after the entry is gone, with the registry still locked, so no other peer can find
    // this one and post again. Events not yet polled are dropped without reaching a handler.
    std::lock_guard<std::mutex> inboxLock(m_InboxLock);
    m_Inbox.clear();
}

void LoopbackPeer::Post(Event event)
{
    std::lock_guard<std::mutex> lock(m_InboxLock);
    m_Inbox.push_back(std::move(event));
}

bool LoopbackPeer::IsLinked(const SystemAddress& remote) const
{
    return std::find(m_Links.begin(), m_Links.end(), remote) != m_Links.end();
}

void LoopbackPeer::Unlink(const SystemAddress& remote)
{
    m_Links.erase(std::remove(m_Links.begin(), m_Links.end(), remote), m_Links.end());
}

bool LoopbackPeer::TransportConnect(const SystemAddress& target, uint32_t)
{
    // False means no attempt was made and no event follows. An attempt that cannot succeed returns
    // true, and the failure comes with the next poll.
    if (IsLinked(target) || m_Links.size() >= m_MaximumConnections)
        return false;
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    auto found = registry.peers.find(target.port);
    // A peer cannot connect to itself, and a full remote refuses like an absent one. The test for
    // a missing entry must stay ahead of those that use `found->second`.
    if (target.binaryAddress != LoopbackBinaryAddress() || found == registry.peers.end() || found->second == this ||
        found->second->m_Links.size() >= found->second->m_MaximumConnections)
    {
        Post(Event{kConnectFailed, target, {}});
        return true;
    }
    // Both ends hold the link from here: what either sends now arrives after the connection.
    found->second->m_Links.push_back(m_Address);
    found->second->Post(Event{kIncoming, m_Address, {}});
    m_Links.push_back(target);
    Post(Event{kConnected, target, {}});
    return true;
}

bool LoopbackPeer::TransportSend(const SystemAddress& target, const uint8_t* data, size_t length, PacketReliability,
    uint8_t)
{
    if (!IsLinked(target))
        return false;
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    auto found = registry.peers.find(target.port);
    if (found == registry.peers.end())
        return false;
    // The bytes are copied into the event, so the caller may reuse its buffer at once. True means
    // queued, not yet handled.
    found->second->Post(Event{kData, m_Address, std::vector<uint8_t>(data, data + length)});
    return true;
}

void LoopbackPeer::TransportDisconnect(const SystemAddress& target, bool notify)
{
    if (!IsLinked(target))
        return;
    Unlink(target);
    // A notified close ends on this side too once it is done, as over the network.
    if (notify)
        Post(Event{kDisconnected, target, {}});
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    auto found = registry.peers.find(target.port);
    if (found == registry.peers.end())
        return;
    // The far side loses its link now, before it polls, so its own sends fail from here on.
    // Without `notify` it sees a loss, and this side gets no event.
    found->second->Unlink(m_Address);
    found->second->Post(Event{notify ? kDisconnected : kLost, m_Address, {}});
}

void LoopbackPeer::SimulateConnectionLoss(const SystemAddress& remote)
{
    if (!IsLinked(remote))
        return;
    Unlink(remote);
    // Unlike a close without notice, this side gets an event too, so both learn of the loss by
    // polling.
    Post(Event{kLost, remote, {}});
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    auto found = registry.peers.find(remote.port);
    if (found == registry.peers.end())
        return;
    found->second->Unlink(m_Address);
    found->second->Post(Event{kLost, m_Address, {}});
}

bool LoopbackPeer::TransportSendUnconnected(const SystemAddress& target, const uint8_t* data, size_t length)
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    auto found = registry.peers.find(target.port);
    if (target.binaryAddress != LoopbackBinaryAddress() || found == registry.peers.end())
        return true;  // a datagram to nobody is sent all the same
    found->second->Post(Event{kUnconnected, m_Address, std::vector<uint8_t>(data, data + length)});
    return true;
}

void LoopbackPeer::TransportPoll()
{
    std::deque<Event> events;
    {
        std::lock_guard<std::mutex> lock(m_InboxLock);
        // Swapped out so that handlers run without the inbox lock, which Post takes. Events they
        // post to this peer wait for the next poll, so the loop ends even if each one causes
        // another.
        events.swap(m_Inbox);
    }
    for (const Event& event : events)
    {
        switch (event.kind)
        {
            case kIncoming:
                OnTransportConnected(event.from, false);
                break;
            case kConnected:
                OnTransportConnected(event.from, true);
                break;
            case kConnectFailed:
                OnTransportConnectFailed(event.from);
                break;
            case kData:
                OnTransportData(event.from, event.bytes.data(), event.bytes.size());
                break;
            case kDisconnected:
            case kLost:
                // Does nothing if the link went when the close was made; after a remote's
                // TransportStop this is where it goes. It comes before the handler, which
                // therefore finds the peer unlinked.
                Unlink(event.from);
                OnTransportDisconnected(event.from, event.kind == kDisconnected);
                break;
            case kUnconnected:
                OnUnconnectedData(event.from, event.bytes.data(), event.bytes.size());
                break;
        }
    }
}

int LoopbackPeer::TransportLastRoundTrip(const SystemAddress& target) const
{
    // Delivery in memory counts as no delay, so 0 is a valid time and -1 marks an address without
    // a link.
    return IsLinked(target) ? 0 : -1;
}

int LoopbackPeer::TransportMeanRoundTrip(const SystemAddress& target) const
{
    return IsLinked(target) ? 0 : -1;
}
}
