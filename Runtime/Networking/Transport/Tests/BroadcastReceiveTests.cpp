/*
 * Sends hand-built broadcast announcements over loopback UDP to a network host and checks what its
 * Receive queue makes of them. TestAnnouncement writes one datagram, and BroadcastFixture sends it
 * from a plain socket, moves a manual clock on and updates the host, after which the test polls
 * Receive. The address and payload of an announcement are read by separate calls that work only
 * while that broadcast is the current event, so they must come before the next Receive. The in-use
 * counts then show whether the datagram's storage went back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Networking/Sockets/UdpSocket.h"
#include "Runtime/Networking/Transport/Config/QosTable.h"
#include "Runtime/Networking/Transport/Host/ConnectionState.h"
#include "Runtime/Networking/Transport/Host/NetworkHost.h"
#include "Runtime/Networking/Transport/Host/TransportErrors.h"
#include "Runtime/Networking/Transport/Packets/SystemPackets.h"
#include "Runtime/Networking/Transport/Tests/TransportHostPair.h"

namespace
{
constexpr uint32_t kBroadcastTestKey = 0xCAFE0102u;
constexpr uint32_t kBroadcastTestVersion = 3;
constexpr uint32_t kBroadcastTestSubversion = 9;

// The buffer is sized to exactly header plus payload, so the writer's return value has to equal
// it: "lobby:7" gives kBroadcastHeaderSize + 7 bytes. The packet only points into the payload
// string, which must stay alive until the write is done.
TransportTestBytes TestAnnouncement(uint32_t key, uint32_t version, uint32_t subversion, uint16_t port, const std::string& payload)
{
    BroadcastAnnouncement packet;
    packet.port = port;
    MakeBroadcastCredentials(key, packet.credentials);
    packet.version = version;
    packet.subversion = subversion;
    packet.payload = reinterpret_cast<const uint8_t*>(payload.data());
    packet.payloadLength = payload.size();
    TransportTestBytes bytes(kBroadcastHeaderSize + payload.size());
    EXPECT_EQ(WriteBroadcastAnnouncement(bytes.data(), bytes.size(), packet), bytes.size());
    return bytes;
}

// A host that expects the test's credentials and an announcer's socket on 127.0.0.1.
struct BroadcastFixture
{
    // Port 0 lets the system pick free ports, so the host's real port has to be asked for before
    // each send.
    BroadcastFixture() : topology(OneChannel(kQosTypeReliable), 1), host(global, topology, clock.Get())
    {
        EXPECT_TRUE(host.Init("127.0.0.1", 0));
        EXPECT_TRUE(announcer.Bind("127.0.0.1", 0));
        host.SetBroadcastCredentials(kBroadcastTestKey, kBroadcastTestVersion, kBroadcastTestSubversion);
    }
    // One send, one clock tick and one update. A single Update is enough because a loopback
    // datagram is normally waiting at the host's socket by the time SendTo returns.
    void Announce(const TransportTestBytes& bytes)
    {
        const HostAddress to(host.GetPort());
        announcer.SendTo(bytes.data(), bytes.size(), to.bytes, to.length);
        ++clock.time;
        host.Update();
    }
    // Drops the channel and the error, which no test of this fixture looks at. For a broadcast the
    // tests use only the size from here and read the payload through
    // GetBroadcastConnectionMessage.
    uint8_t Receive(uint16_t* connectionId, uint32_t* size)
    {
        uint8_t channel = 0;
        uint8_t error = 0;
        uint8_t buffer[64];
        return host.Receive(connectionId, &channel, buffer, sizeof(buffer), size, &error);
    }

    // The clock, config and topology are declared before the host because its constructor takes
    // them. Members are built in this order and destroyed in reverse, so the host never outlives
    // its clock.
    ManualTransportClock clock{1000};
    GlobalConfig global;
    HostTopology topology;
    NetworkHost host;
    UdpSocket announcer;
};
}

TEST(TransportBroadcastReceive, AnAnnouncementWithTheHostsCredentialsIsTheCurrentEventUntilTheNextReceive)
{
    BroadcastFixture fixture;
    fixture.Announce(TestAnnouncement(kBroadcastTestKey, kBroadcastTestVersion, kBroadcastTestSubversion, 4567, "lobby:7"));
    // Preset to 99 so that the 0 checked below must have been written by Receive: a broadcast
    // belongs to no connection.
    uint16_t connectionId = 99;
    uint32_t size = 0;
    ASSERT_EQ(fixture.Receive(&connectionId, &size), kTransportEventBroadcast);
    EXPECT_EQ(connectionId, 0);
    EXPECT_EQ(size, 7u);

    char address[64] = {};
    uint16_t port = 0;
    ASSERT_EQ(fixture.host.GetBroadcastConnectionInfo(address, sizeof(address), &port), kTransportOk);
    EXPECT_STREQ(address, "127.0.0.1");
    EXPECT_EQ(port, 4567) << "the port the announcer names, not its socket's";

    // Three bytes cannot hold the seven of "lobby:7". The call fails but still reports the full
    // length and leaves the event in place, so the second call with 16 bytes gets the whole
    // payload.
    uint8_t small[3];
    uint32_t received = 0;
    EXPECT_EQ(fixture.host.GetBroadcastConnectionMessage(small, sizeof(small), &received), kTransportMessageTooLong);
    EXPECT_EQ(received, 7u);
    uint8_t payload[16] = {};
    ASSERT_EQ(fixture.host.GetBroadcastConnectionMessage(payload, sizeof(payload), &received), kTransportOk);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(payload), received), "lobby:7");
    EXPECT_EQ(fixture.host.GetPacketsInUse(), 1u) << "the event keeps its datagram";

    // The next Receive ends the broadcast: its datagram and record go back.
    EXPECT_EQ(fixture.Receive(&connectionId, &size), kTransportEventNothing);
    EXPECT_EQ(fixture.host.GetPacketsInUse(), 0u);
    EXPECT_EQ(fixture.host.GetRecordsInUse(), 0u);
    // The capture starts here so that only the two rejected calls below count: one message query
    // and one info query give 2 lines.
    LogCapture log;
    EXPECT_EQ(fixture.host.GetBroadcastConnectionMessage(payload, sizeof(payload), &received), kTransportWrongOperation);
    // The successful read above left 7 in it, so the 0 shows that the failing call clears the
    // length.
    EXPECT_EQ(received, 0u);
    EXPECT_EQ(fixture.host.GetBroadcastConnectionInfo(address, sizeof(address), &port), kTransportWrongOperation);
    EXPECT_EQ(log.CountContaining("No diecovery message received"), 2);
}

TEST(TransportBroadcastReceive, AnnouncementsAreCheckedForSizeAndCredentials)
{
    struct Case
    {
        const char* name;
        TransportTestBytes bytes;
        bool event;
        bool credentialsLine;
    };
    // With an empty payload the datagram is exactly kBroadcastHeaderSize bytes long, so taking one
    // off gives the longest datagram that is still too short.
    TransportTestBytes truncated = TestAnnouncement(kBroadcastTestKey, kBroadcastTestVersion, kBroadcastTestSubversion, 1, "");
    truncated.pop_back();
    // The size is judged before the credentials: the truncated row gives neither an event nor a
    // log line, while the three mismatches give the line and the count but no event. Each mismatch
    // is off by 1 in a single field, so a comparison left out would fail its own row.
    const Case cases[] = {
        {"exactly the header: an empty payload", TestAnnouncement(kBroadcastTestKey, kBroadcastTestVersion, kBroadcastTestSubversion, 1, ""), true, false},
        {"one byte short of the header", truncated, false, false},
        {"another key", TestAnnouncement(kBroadcastTestKey + 1, kBroadcastTestVersion, kBroadcastTestSubversion, 1, "x"), false, true},
        {"another version", TestAnnouncement(kBroadcastTestKey, kBroadcastTestVersion + 1, kBroadcastTestSubversion, 1, "x"), false, true},
        {"another subversion", TestAnnouncement(kBroadcastTestKey, kBroadcastTestVersion, kBroadcastTestSubversion + 1, 1, "x"), false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new host for each case starts its counters from zero, so the expected count is 1 or 0
        // whatever the rows before did.
        BroadcastFixture fixture;
        ConsoleCapture console;
        fixture.Announce(c.bytes);
        uint16_t connectionId = 99;
        uint32_t size = 99;
        EXPECT_EQ(fixture.Receive(&connectionId, &size), c.event ? kTransportEventBroadcast : kTransportEventNothing);
        if (c.event)
        {
            EXPECT_EQ(size, 0u);
        }
        EXPECT_EQ(console.Text().find("incoming broadcast packet has wrong credentials\n") != std::string::npos, c.credentialsLine);
        EXPECT_EQ(fixture.host.GetCounters().wrongBroadcastCredentials, c.credentialsLine ? 1u : 0u);
        // In the accepted case the broadcast is still the current event and holds its datagram;
        // this call ends it. In the refused cases there is nothing to end, and the counts must be
        // zero anyway.
        fixture.Receive(&connectionId, &size);
        EXPECT_EQ(fixture.host.GetPacketsInUse(), 0u);
        EXPECT_EQ(fixture.host.GetRecordsInUse(), 0u);
    }
}

TEST(TransportBroadcastReceive, AnnouncementsAndConnectionEventsShareTheQueueInOrder)
{
    // A connected pair: B's queue gets a message of A's, then an announcement, then another message.
    TransportHostPair pair(OneChannel(kQosTypeReliable));
    pair.b.SetBroadcastCredentials(kBroadcastTestKey, kBroadcastTestVersion, kBroadcastTestSubversion);
    UdpSocket announcer;
    ASSERT_TRUE(announcer.Bind("127.0.0.1", 0));
    const TransportTestBytes first = NumberedPayload(1, 8);
    const TransportTestBytes second = NumberedPayload(2, 8);
    ASSERT_EQ(pair.a.Send(pair.idA, 0, first.data(), uint32_t(first.size())), kTransportOk);
    // A's first message has to be in B's queue before the announcement is sent, or the expected
    // order would be a matter of chance.
    for (int i = 0; i < 3; ++i)
        pair.Step();
    const TransportTestBytes announcement = TestAnnouncement(kBroadcastTestKey, kBroadcastTestVersion, kBroadcastTestSubversion, 80, "hi");
    const HostAddress to(pair.b.GetPort());
    announcer.SendTo(announcement.data(), announcement.size(), to.bytes, to.length);
    // B reads the announcement in this step, before A has even sent its second message, which
    // fixes its place between the two.
    pair.Step();
    ASSERT_EQ(pair.a.Send(pair.idA, 0, second.data(), uint32_t(second.size())), kTransportOk);
    for (int i = 0; i < 3; ++i)
        pair.Step();

    std::vector<uint8_t> types;
    std::vector<TransportTestBytes> messages;
    // Empties B's queue. Only data events have their bytes copied, while the types of all events
    // are kept for the order check. The last call, which finds nothing, also ends the event before
    // it, so no record is left in use.
    for (;;)
    {
        uint16_t connectionId = 0;
        uint8_t channel = 0;
        uint8_t error = 0;
        uint8_t buffer[64];
        uint32_t size = 0;
        const uint8_t type = pair.b.Receive(&connectionId, &channel, buffer, sizeof(buffer), &size, &error);
        if (type == kTransportEventNothing)
            break;
        types.push_back(type);
        if (type == kTransportEventData)
            messages.emplace_back(buffer, buffer + size);
    }
    EXPECT_EQ(types, (std::vector<uint8_t>{kTransportEventData, kTransportEventBroadcast, kTransportEventData}));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], first);
    EXPECT_EQ(messages[1], second);
    EXPECT_EQ(pair.b.GetRecordsInUse(), 0u);
}
