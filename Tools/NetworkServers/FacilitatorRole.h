#pragma once
// The NAT facilitator: peers stay connected to it, and one that knows another's GUID asks it for a
// path; it tells both ends where the other is, or the asker that no peer of that GUID is connected.
// Main thread only.
#include <cstdint>
#include <memory>

namespace NetKit
{
class Peer;
struct Packet;
}

class FacilitatorRole
{
public:
    /// Over UDP on 127.0.0.1 unless another peer is given.
    FacilitatorRole();
    explicit FacilitatorRole(std::unique_ptr<NetKit::Peer> peer);
    ~FacilitatorRole();

    /// Binds 127.0.0.1 on `port` (0: the system picks one); false when it cannot be had.
    bool Start(uint16_t port, uint16_t maximumConnections);
    void Stop();
    void Update();
    uint16_t GetPort() const;
    NetKit::Peer& GetPeer() { return *m_Peer; }

private:
    void HandleRequest(const NetKit::Packet& packet);

    std::unique_ptr<NetKit::Peer> m_Peer;
};
