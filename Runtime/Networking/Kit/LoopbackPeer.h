#pragma once
// The kit's peer in memory, for tests: peers of one process reach each other through a registry
// of ports, without sockets. Everything is delivered reliably and in order on the receiver's next
// Receive; a peer that stops tells its connections, as a notified close does. Peers that talk to
// each other are used on one thread at a time (a connection sets up both ends at once).
#include <deque>
#include <mutex>
#include <vector>

#include "Runtime/Networking/Kit/Peer.h"

namespace NetKit
{
class LoopbackPeer : public Peer
{
public:
    LoopbackPeer();
    ~LoopbackPeer() override;

    /// Cuts the connection to `remote` without a word to either side's peer bookkeeping, as a
    /// network that stops carrying does: both ends find the connection lost.
    void SimulateConnectionLoss(const SystemAddress& remote);

protected:
    bool TransportStart(uint16_t maximumConnections, uint16_t port, const char* localAddress, SystemAddress& bound) override;
    void TransportStop(uint32_t blockMilliseconds) override;
    bool TransportConnect(const SystemAddress& target, uint32_t timeoutMilliseconds) override;
    bool TransportSend(const SystemAddress& target, const uint8_t* data, size_t length, PacketReliability reliability,
        uint8_t orderingChannel) override;
    void TransportDisconnect(const SystemAddress& target, bool notify) override;
    bool TransportSendUnconnected(const SystemAddress& target, const uint8_t* data, size_t length) override;
    void TransportPoll() override;
    int TransportLastRoundTrip(const SystemAddress& target) const override;
    int TransportMeanRoundTrip(const SystemAddress& target) const override;

private:
    enum EventKind
    {
        kIncoming,
        kConnected,
        kConnectFailed,
        kData,
        kDisconnected,
        kLost,
        kUnconnected,
    };

    struct Event
    {
        EventKind kind = kData;
        SystemAddress from;
        std::vector<uint8_t> bytes;
    };

    void Post(Event event);
    bool IsLinked(const SystemAddress& remote) const;
    void Unlink(const SystemAddress& remote);

    SystemAddress m_Address;
    uint16_t m_MaximumConnections = 0;
    std::vector<SystemAddress> m_Links;
    mutable std::mutex m_InboxLock;
    std::deque<Event> m_Inbox;
};
}
