#pragma once
// Test fixture: two network hosts on 127.0.0.1 on one manual clock, optionally joined through a
// lossy relay, with the helpers the host tests share to number, digest and address payloads.
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Networking/Sockets/SocketAddress.h"
#include "Runtime/Networking/Transport/Config/ConnectionConfig.h"
#include "Runtime/Networking/Transport/Config/GlobalConfig.h"
#include "Runtime/Networking/Transport/Config/HostTopology.h"
#include "Runtime/Networking/Transport/Host/Connection.h"
#include "Runtime/Networking/Transport/Host/NetworkHost.h"
#include "Runtime/Networking/Transport/Host/TransportClock.h"
#include "Runtime/Networking/Transport/Tests/LossyUdpRelay.h"

using TransportTestBytes = std::vector<uint8_t>;

struct HostAddress
{
    explicit HostAddress(uint16_t port);
    uint8_t bytes[kSocketAddressBufferSize] = {};
    uint32_t length = 0;
};

/// A running SHA-256 of delivered or sent payloads, through OpenSSL, not the transport.
class PayloadDigest
{
public:
    PayloadDigest();
    ~PayloadDigest();
    PayloadDigest(const PayloadDigest&) = delete;
    PayloadDigest& operator=(const PayloadDigest&) = delete;
    void Add(const uint8_t* data, size_t length);
    TransportTestBytes Finish();

private:
    EVP_MD_CTX* m_Context;
};

/// Two hosts on 127.0.0.1, optionally through a lossy relay, on one manual clock. The handshake of
/// the connection state machine is stood in for by attaching both ends with each other's ids.
class TransportHostPair
{
public:
    /// `receivedPoolSize` 0 keeps the topology's default.
    explicit TransportHostPair(
        const ConnectionConfig& config, const LossyUdpRelaySchedule* schedule = nullptr, uint32_t revision = 2, uint16_t receivedPoolSize = 0);

    Connection& A() { return *a.GetConnection(idA); }
    Connection& B() { return *b.GetConnection(idB); }

    /// One millisecond of both hosts; the relay thread gets a moment to forward.
    void Step(bool updateB = true);

    /// Every message B received, as bytes (its system events taken and dropped).
    std::vector<TransportTestBytes> TakeReceivedByB();

    // Set before the hosts: their timer wheels start at its time.
    ManualTransportClock clock{1000};
    GlobalConfig m_Global;
    HostTopology m_Topology;
    NetworkHost a;
    NetworkHost b;
    uint16_t idA = 0;
    uint16_t idB = 0;
    std::unique_ptr<LossyUdpRelay> relay;
};

/// `size` bytes that begin with `number` big-endian (size at least 4), the rest a pattern of it.
TransportTestBytes NumberedPayload(uint32_t number, size_t size);
/// The number NumberedPayload wrote, or 0xFFFFFFFF for fewer than 4 bytes.
uint32_t PayloadNumber(const TransportTestBytes& bytes);
/// The acknowledgement block of a peer that received nothing yet (window 32).
void WriteEmptyAckBlock(uint8_t* out);
/// A configuration of one channel of `qosType`, sent without delay.
ConnectionConfig OneChannel(uint8_t qosType);
