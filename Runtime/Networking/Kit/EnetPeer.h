#pragma once
// The kit's peer over UDP: one ENet host, whose peers are the connections and whose channels are
// the ordering channels; reliable kinds travel as ENet's reliable packets, the sequenced
// unreliable one as its plain packets and the unreliable one unsequenced. Unconnected pings go as
// raw datagrams through the host's socket and are taken out before ENet reads them. ENet is
// serviced from Receive and from the shut-down wait, on the caller's thread; it runs no thread.
#include <utility>
#include <vector>

#include "Runtime/Networking/Kit/Peer.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetEvent;

namespace NetKit
{
class EnetPeer : public Peer
{
public:
    EnetPeer();
    ~EnetPeer() override;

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
    struct Link
    {
        SystemAddress address;
        _ENetPeer* peer = nullptr;
        bool outgoing = false;
        bool connected = false;
    };

    static int Intercept(_ENetHost* host, _ENetEvent* event);
    void HandleEvent(const _ENetEvent& event);
    Link* FindLink(const SystemAddress& address);
    const Link* FindLink(const SystemAddress& address) const;
    Link* FindLink(const _ENetPeer* peer);
    void RemoveLink(const _ENetPeer* peer);

    _ENetHost* m_Host = nullptr;
    std::vector<Link> m_Links;
};
}
