#pragma once
// The connection test: what kind of connectivity this peer has, asked of the connection tester
// service through a kit peer of the test's own. On a machine without a public address (or when
// asked to) the tester detects the NAT type; otherwise, on a server, the tester probes the
// server's port from outside. The status values:
//   -2 error, -1 no result yet or running, 2 public address reachable (or no translation),
//   3 the probe failed, 4 a public address but no server to probe, 5 to 8 NAT types 3, 4, 1, 2.
// A test ends with a result, an error or after 60 seconds; an error may be retried 61 seconds
// after its test started. Main thread only.
#include <cstdint>
#include <memory>

#include "Runtime/Networking/Kit/SystemAddress.h"

namespace NetKit
{
class Peer;
struct Packet;
}
class NetworkManager;

class ConnectionTester
{
public:
    enum Stage : int32_t
    {
        kStageIdle = 0,
        kStageNatTest = 1,
        kStagePublicTest = 2,
    };

    static constexpr int32_t kStatusError = -2;
    static constexpr int32_t kStatusUndetermined = -1;
    static constexpr int32_t kStatusPublicReachable = 2;
    static constexpr int32_t kStatusPublicUnreachable = 3;
    static constexpr int32_t kStatusPublicNoServer = 4;

    ConnectionTester(NetworkManager& manager, const NetKit::SystemAddress& testerAddress);
    ~ConnectionTester();

    /// The test's result now (starting one when none runs): see the status values.
    int32_t RunTest(bool forceNatTest);
    /// The per-frame step: handles the tester peer's packets and the time-out; the status (or -2
    /// for the frame of a time-out).
    int32_t Update();
    /// Another tester address: the test starts over.
    void SetAddress(const NetKit::SystemAddress& address);
    /// The tester connected back to this server: the public address is reachable.
    void ReportReachedFromOutside();

    const NetKit::SystemAddress& GetAddress() const { return m_TesterAddress; }
    int32_t GetStatus() const { return m_Status; }
    int32_t GetStage() const { return m_Stage; }
    NetKit::Peer& GetPeer() { return *m_Peer; }

private:
    double Now() const;
    void HandlePacket(const NetKit::Packet& packet);
    void SendTestRequest();
    void Finish();

    NetworkManager& m_Manager;
    int32_t m_Status = kStatusUndetermined;
    int32_t m_Stage = kStageIdle;
    std::unique_ptr<NetKit::Peer> m_Peer;
    NetKit::SystemAddress m_TesterAddress;
    double m_StartTime = 0.0;
};
