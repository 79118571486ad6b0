/*
 * Sets up two loopback hosts that are already connected and moves them forward by hand. The
 * constructor binds both, claims a connection on each and attaches each end to the other; after
 * that a test calls Step to advance the shared clock and TakeReceivedByB to drain what arrived.
 * The free helpers make payloads whose number can be read back at the far end.
 */
#include "Runtime/Networking/Transport/Tests/TransportHostPair.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sys/socket.h>
#include <thread>

#include "Runtime/Networking/Transport/Packets/NetMessage.h"

HostAddress::HostAddress(uint16_t port)
{
    length = uint32_t(ParseSocketAddress("127.0.0.1", port, bytes, sizeof(bytes), AF_INET));
}

PayloadDigest::PayloadDigest() : m_Context(EVP_MD_CTX_new())
{
    EVP_DigestInit_ex(m_Context, EVP_sha256(), nullptr);
}

PayloadDigest::~PayloadDigest()
{
    EVP_MD_CTX_free(m_Context);
}

void PayloadDigest::Add(const uint8_t* data, size_t length)
{
    EVP_DigestUpdate(m_Context, data, length);
}

TransportTestBytes PayloadDigest::Finish()
{
    TransportTestBytes digest(32);
    unsigned int size = 0;
    // Finalising ends the hash: OpenSSL needs a new init before more data, so call this once,
    // after the last Add.
    EVP_DigestFinal_ex(m_Context, digest.data(), &size);
    return digest;
}

namespace
{
HostTopology PairTopology(const ConnectionConfig& config, uint16_t receivedPoolSize)
{
    HostTopology topology(config, 2);
    if (receivedPoolSize != 0)
        topology.m_ReceivedPoolSize = receivedPoolSize;
    return topology;
}
}

TransportHostPair::TransportHostPair(const ConnectionConfig& config, const LossyUdpRelaySchedule* schedule, uint32_t revision, uint16_t receivedPoolSize)
    : m_Topology(PairTopology(config, receivedPoolSize)), a(m_Global, m_Topology, clock.Get()), b(m_Global, m_Topology, clock.Get())
{
    // Port 0 lets the system pick a free port, so the real ports can be read with GetPort only
    // after both Init calls.
    const bool boundA = a.Init("127.0.0.1", 0);
    const bool boundB = b.Init("127.0.0.1", 0);
    if (!boundA || !boundB)
        ADD_FAILURE() << "the hosts bind 127.0.0.1";
    idA = a.ClaimConnection();
    idB = b.ClaimConnection();
    uint16_t portSeenByA = b.GetPort();
    uint16_t portSeenByB = a.GetPort();
    if (schedule != nullptr)
    {
        // With a relay, each host is given a relay port in place of its peer's, so traffic in both
        // directions passes through it.
        relay = std::make_unique<LossyUdpRelay>(a.GetPort(), b.GetPort(), *schedule);
        portSeenByA = relay->GetPortForA();
        portSeenByB = relay->GetPortForB();
    }
    Connection& ca = *a.GetConnection(idA);
    Connection& cb = *b.GetConnection(idB);
    const HostAddress toB(portSeenByA);
    const HostAddress toA(portSeenByB);
    // Each end needs the other's id, session and packet counter, so both connections must be
    // claimed before either is attached.
    ca.Attach(toB.bytes, toB.length, idB, cb.GetSession(), cb.GetPacketCounter(), revision);
    cb.Attach(toA.bytes, toA.length, idA, ca.GetSession(), ca.GetPacketCounter(), revision);
}

void TransportHostPair::Step(bool updateB)
{
    // The clock moves once, before either update, so both hosts work at the same millisecond.
    ++clock.time;
    a.Update();
    if (updateB)
        b.Update();
    if (relay != nullptr)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

std::vector<TransportTestBytes> TransportHostPair::TakeReceivedByB()
{
    std::vector<TransportTestBytes> messages;
    while (NetMessage* message = b.PopReceived())
    {
        // A connection's system events share the queue; they are no message.
        if (message->m_ChannelId != kSystemEventChannel)
            messages.emplace_back(message->m_Data, message->m_Data + message->m_Length);
        // System events are released too, and a message's bytes are copied out before it goes back
        // to the host.
        b.ReleaseReceived(message);
    }
    return messages;
}

TransportTestBytes NumberedPayload(uint32_t number, size_t size)
{
    TransportTestBytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(number * 31 + i);
    // The number replaces the first four pattern bytes: number 258 with size 6 gives 0, 0, 1, 2,
    // 66, 67.
    bytes[0] = uint8_t(number >> 24);
    bytes[1] = uint8_t(number >> 16);
    bytes[2] = uint8_t(number >> 8);
    bytes[3] = uint8_t(number);
    return bytes;
}

uint32_t PayloadNumber(const TransportTestBytes& bytes)
{
    return bytes.size() < 4 ? 0xFFFFFFFFu : (uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3]);
}

void WriteEmptyAckBlock(uint8_t* out)
{
    // The caller's buffer must have room for six bytes.
    const uint8_t block[6] = {0, 32, 0, 0, 0, 0};
    memcpy(out, block, sizeof(block));
}

ConnectionConfig OneChannel(uint8_t qosType)
{
    ConnectionConfig config;
    config.AddChannel(qosType);
    config.m_SendDelay = 0;
    return config;
}
