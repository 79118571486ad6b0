// A server and a client that meet through the project's proxy in this process, over UDP on
// 127.0.0.1: the relay service's answer, the relayed join, calls relayed both ways with the
// client's own address restored on the server, relays the server refuses, and a proxy that wants
// a password.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/Peer.h"
#include "Runtime/Networking/Kit/SystemAddressTransfer.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Objects/Messages/MessageDescriptor.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Tools/NetworkServers/ProxyRole.h"

namespace
{
struct ProxyHeard
{
    std::string message;
    int32_t argument = 0;
};

// The user data is the heard list of one Side, as MakeSide passed it to the sink.
void RecordProxyNotification(const MessageDescriptor& message, int32_t argument, void* userData)
{
    static_cast<std::vector<ProxyHeard>*>(userData)->push_back(ProxyHeard{message.m_Name, argument});
}

// What a call's function saw: who sent it and its one int.
struct ReceivedCall
{
    NetKit::SystemAddress sender;
    int32_t value = 0;
};

// Reads one int from the call's bits and stores it with the sender. The user data is the calls
// list given to RegisterRPCName, so server and client record separately even though they share
// this function.
void ReceiveProbe(NetKit::RPCParameters* parameters)
{
    NetKit::BitStream stream;
    stream.ReadBitsInPlace(parameters->input, parameters->numberOfBitsOfData);
    ReceivedCall call;
    call.sender = parameters->sender;
    stream.Read(call.value);
    static_cast<std::vector<ReceivedCall>*>(parameters->userData)->push_back(call);
}

// Holds one proxy and any number of servers and clients, which the test's thread drives in turn
// through UpdateUntil. Between those passes no side handles what has arrived, so a check on a
// remote effect has to wait inside UpdateUntil.
class ProxySession : public ::testing::Test
{
protected:
    // Kept on the heap because the manager holds pointers to both lists. m_Sides may grow and move
    // its pointers, but a Side itself must stay where it is.
    struct Side
    {
        NetworkManager* manager = nullptr;
        std::vector<ProxyHeard> heard;
        std::vector<ReceivedCall> calls;
    };

    void SetUp() override { EnsureAllClassesRegistered(); }

    void TearDown() override
    {
        for (Side* side : m_Sides)
        {
            // The manager goes first, as its sink and its RPC registration still point into the
            // Side deleted next.
            DestroyObjectInstance(side->manager);
            delete side;
        }
    }

    // Makes a manager that is set to use the proxy but is neither server nor client yet. The proxy
    // must have been started before, because its port is read here once; a side made earlier would
    // keep an outdated port.
    Side& MakeSide()
    {
        Side* side = new Side;
        side->manager = static_cast<NetworkManager*>(CreateObjectOfType(NetworkManager::GetClassTypeRecord()));
        side->manager->SetBindAddress("127.0.0.1");
        side->manager->SetNotificationSink(&RecordProxyNotification, &side->heard);
        NetKit::SystemAddress proxy;
        proxy.SetFromText("127.0.0.1", m_Proxy.GetPort());
        side->manager->SetProxyAddress(proxy);
        side->manager->SetUseProxy(true);
        side->manager->RegisterRPCName("Probe", &ReceiveProbe, &side->calls);
        m_Sides.push_back(side);
        return *side;
    }

    // One pass lets the proxy handle its traffic, then updates the sides in the order they were
    // made, then asks the condition. Sides of earlier cases stay in the list and are updated too.
    bool UpdateUntil(const std::function<bool()>& done)
    {
        return PollUntil([&] {
            m_Proxy.Update();
            for (Side* side : m_Sides)
                side->manager->NetworkUpdate();
            return done();
        });
    }

    // Searches the whole history and removes nothing, so an old notification goes on matching.
    // Cases that wait for the same message therefore need a new Side.
    static bool Heard(const Side& side, const char* message, int32_t argument)
    {
        for (const ProxyHeard& heard : side.heard)
            if (heard.message == message && heard.argument == argument)
                return true;
        return false;
    }

    // Returns once the relay service has answered with a port, which is what the argument -2
    // reports. The server listens on port 0, a port the system picks, so clients have to ask its
    // peer for the real one.
    Side& StartRelayedServer()
    {
        Side& server = MakeSide();
        EXPECT_EQ(server.manager->InitializeServer(4, 0, false), 0);
        EXPECT_TRUE(UpdateUntil([&] { return Heard(server, "OnServerInitialized", -2); }));
        return server;
    }

    ProxyRole m_Proxy;
    std::vector<Side*> m_Sides;
};

// Gives the four bytes of the int as BitStream writes them. Callers pass 32 as the length because
// the RPC functions count bits.
std::vector<uint8_t> IntBits(int32_t value)
{
    NetKit::BitStream stream;
    stream.Write(value);
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}
}

TEST_F(ProxySession, TheRelayServiceAnswerGivesTheRelayedPortOrNone)
{
    struct Case
    {
        int32_t relayedPort;
        int32_t initialized;
    };
    // A relayed port is announced as -2 and a missing one, port 0, as -1.
    for (const Case& c : {Case{4321, -2}, Case{0, -1}})
    {
        ASSERT_TRUE(m_Proxy.Start(0, 8));
        m_Proxy.SetRelayedPort(static_cast<uint16_t>(c.relayedPort));
        // Made after Start, since each round's proxy picks a new port, and with an empty heard
        // list, so the first round's answer cannot satisfy the second.
        Side& server = MakeSide();
        ASSERT_EQ(server.manager->InitializeServer(4, 0, false), 0);
        EXPECT_TRUE(UpdateUntil([&] { return Heard(server, "OnServerInitialized", c.initialized); })) << c.relayedPort;
        EXPECT_EQ(server.manager->GetRelayedPort(), c.relayedPort);
        // The server runs on, with or without a relay.
        EXPECT_TRUE(server.manager->IsServer());
        server.manager->Disconnect(0);
        m_Proxy.Stop();
    }
}

TEST_F(ProxySession, AClientJoinsThroughTheProxyAndCallsTravelRelayedBothWays)
{
    ASSERT_TRUE(m_Proxy.Start(0, 8));
    Side& server = StartRelayedServer();
    Side& client = MakeSide();
    // The client names the server's real port; its proxy settings make the connection go to the
    // proxy instead.
    ASSERT_EQ(client.manager->ConnectToSingleIP("127.0.0.1", server.manager->GetPeer().GetInternalID().port, 0, ""), 0);
    // The two ends learn of the join at different moments, and the next line needs the server's
    // player list to have its entry.
    ASSERT_TRUE(UpdateUntil([&] { return client.manager->IsClient() && server.manager->GetPlayers().size() == 1; }));
    const NetworkPlayerRecord& player = server.manager->GetPlayers()[0];
    EXPECT_TRUE(player.proxied);
    // The server knows the client by its own address, not the proxy's.
    EXPECT_EQ(player.address, client.manager->GetPeer().GetInternalID());
    // The server has no direct connection to that address; it reaches the client through the
    // proxy.
    EXPECT_FALSE(server.manager->GetPeer().IsConnected(client.manager->GetPeer().GetInternalID()));
    // Seen from the client, the proxy stands in for the server, so calls from the server also
    // carry the proxy's port as their sender.
    EXPECT_EQ(client.manager->GetServerAddress().port, m_Proxy.GetPort());

    const std::vector<uint8_t> toServer = IntBits(77);
    client.manager->SendRPC("Probe", kRPCModeServer, toServer.data(), 32, NetworkViewID::Unassigned(), 0);
    // Waiting for exactly one call also makes the index 0 below valid.
    ASSERT_TRUE(UpdateUntil([&] { return server.calls.size() == 1; }));
    EXPECT_EQ(server.calls[0].value, 77);
    EXPECT_EQ(server.calls[0].sender, client.manager->GetPeer().GetInternalID());

    const std::vector<uint8_t> toClient = IntBits(-5);
    server.manager->BroadcastRPC("Probe", toClient.data(), 32, NetKit::kUnassignedSystemAddress, nullptr, 0);
    ASSERT_TRUE(UpdateUntil([&] { return client.calls.size() == 1; }));
    EXPECT_EQ(client.calls[0].value, -5);
    EXPECT_EQ(client.calls[0].sender.port, m_Proxy.GetPort());
    EXPECT_GE(m_Proxy.GetRelayedCount(), 4u);

    // The client leaves the proxy: it leaves the server too.
    client.manager->Disconnect(100);
    EXPECT_TRUE(UpdateUntil([&] { return server.manager->GetPlayers().empty(); }));
}

TEST_F(ProxySession, RelayedMessagesFromOthersThanTheProxyOrCutShortAreRefused)
{
    ASSERT_TRUE(m_Proxy.Start(0, 8));
    Side& server = StartRelayedServer();
    NetKit::SystemAddress client;
    client.SetFromText("127.0.0.1", 4000);
    NetKit::BitStream join;
    // The relayed message is a byte 135, the address of the client it speaks for, and then the
    // client's own message, here the join that begins with 131.
    join.Write(static_cast<uint8_t>(135));
    NetKit::WriteSystemAddress(join, client);
    join.Write(static_cast<uint8_t>(131));
    join.Write(static_cast<int32_t>(1));
    join.Write(static_cast<int32_t>(1));
    const std::vector<uint8_t> whole(join.GetData(), join.GetData() + join.GetNumberOfBytesUsed());
    NetKit::SystemAddress proxy;
    proxy.SetFromText("127.0.0.1", m_Proxy.GetPort());
    NetKit::SystemAddress stranger;
    stranger.SetFromText("127.0.0.1", 9);
    struct Case
    {
        const char* name;
        NetKit::SystemAddress sender;
        size_t length;
    };
    // Just one thing is wrong in each case. The stranger sends the whole message, so its address
    // is the sole reason to refuse; the others come from the proxy but are cut. Four bytes leave
    // three for the address, and seven leave a full six-byte address with nothing behind it.
    const Case cases[] = {
        {"a join relayed by a stranger", stranger, whole.size()},
        {"an address cut short", proxy, 4},
        {"an address without a message", proxy, 7},
        {"a join cut short", proxy, whole.size() - 1},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        // The copy has exactly the cut length, so a read beyond the end leaves the buffer instead
        // of finding the rest of the message. It has to outlive HandlePacket, because the packet
        // points into it.
        std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.length));
        NetKit::Packet packet;
        packet.systemAddress = c.sender;
        packet.data = bytes.data();
        packet.length = static_cast<uint32_t>(bytes.size());
        packet.bitSize = packet.length * 8;
        // Handing the packet over directly lets the case choose any sender, with no such peer on
        // the network.
        server.manager->HandlePacket(packet);
        EXPECT_TRUE(server.manager->GetPlayers().empty()) << c.name;
        bool refused = false;
        for (const CapturedLogEntry& entry : log.Entries())
            refused = refused || entry.message.find("Unhandled message 135") != std::string::npos;
        EXPECT_TRUE(refused) << c.name;
    }
}

TEST_F(ProxySession, AProxyWithAPasswordRefusesAClientWithoutItInItsOwnWords)
{
    ASSERT_TRUE(m_Proxy.Start(0, 8));
    // Set before any side is made, so every connection below meets the password.
    m_Proxy.SetPassword("relay");
    struct Case
    {
        const char* password;
        bool joins;
    };
    for (const Case& c : {Case{"", false}, Case{"wrong", false}, Case{"relay", true}})
    {
        Side& side = MakeSide();
        // Has to be set before InitializeServer, which begins the connection to the proxy.
        side.manager->SetProxyPassword(c.password);
        LogCapture log;
        // A server on the proxy: the relay service answers only once the proxy took its password.
        ASSERT_EQ(side.manager->InitializeServer(4, 0, false), 0) << c.password;
        if (c.joins)
        {
            EXPECT_TRUE(UpdateUntil([&] { return Heard(side, "OnServerInitialized", -2); })) << c.password;
            EXPECT_FALSE(Heard(side, "OnFailedToConnect", 23));
        }
        else
        {
            ASSERT_TRUE(UpdateUntil([&] { return Heard(side, "OnFailedToConnect", 23); })) << c.password;
            // The text is compared whole, so a general message about a wrong password would not
            // pass for the proxy's own.
            bool proxyWords = false;
            for (const CapturedLogEntry& entry : log.Entries())
                proxyWords = proxyWords || entry.message == "The proxy server is using a password and has refused our connection because we did not set it correctly.";
            EXPECT_TRUE(proxyWords) << c.password;
        }
        side.manager->Disconnect(0);
    }
}
