#pragma once
// The connection tester: answers NAT type detection requests, and probes a server's port when a
// peer asks (253 with the port): it connects back to the asker's address on that port, and when
// the connection cannot be made it tells the asker with 254. A probe that connects is closed at
// once. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Networking/Kit/SystemAddress.h"

namespace NetKit
{
class Peer;
struct Packet;
}

class ConnectionTesterRole
{
public:
    static constexpr uint8_t kMsgProbeRequest = 253;
    static constexpr uint8_t kMsgProbeFailed = 254;

    /// Over UDP on 127.0.0.1 unless another peer is given.
    ConnectionTesterRole();
    explicit ConnectionTesterRole(std::unique_ptr<NetKit::Peer> peer);
    ~ConnectionTesterRole();

    /// Binds 127.0.0.1 on `port` (0: the system picks one); false when it cannot be had.
    bool Start(uint16_t port, uint16_t maximumConnections);
    void Stop();
    void Update();
    uint16_t GetPort() const;
    /// Probes that connected, and that failed.
    uint32_t GetReachedCount() const { return m_Reached; }
    uint32_t GetUnreachedCount() const { return m_Unreached; }

private:
    struct Probe
    {
        NetKit::SystemAddress asker;
        NetKit::SystemAddress target;
    };

    void HandlePacket(const NetKit::Packet& packet);
    void StartProbe(const NetKit::Packet& packet);
    /// The probe of `target`, removed from the list; false when none was running.
    bool TakeProbe(const NetKit::SystemAddress& target, Probe& probe);

    std::unique_ptr<NetKit::Peer> m_Peer;
    std::vector<Probe> m_Probes;
    uint32_t m_Reached = 0;
    uint32_t m_Unreached = 0;
};
