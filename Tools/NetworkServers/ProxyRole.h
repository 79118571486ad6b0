#pragma once
// The proxy: relays every message between game servers and clients that cannot reach each other.
// A server asks for the relay service (136) and is answered with the proxy's version and the port
// it relays for the server. A client joins a server through it (132): the proxy passes the join on
// wrapped as relayed (135, the client's address first), and from then on wraps every message of the
// client (133) the same way; a server's message for a client (134, the client's address first) goes
// to the client as it is, so that the client hears the proxy as its server. A client that leaves
// the proxy leaves its server too. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Runtime/Networking/Kit/SystemAddress.h"

namespace NetKit
{
class Peer;
struct Packet;
}

class ProxyRole
{
public:
    static constexpr uint8_t kMsgProxyJoin = 132;
    static constexpr uint8_t kMsgRelayToServer = 133;
    static constexpr uint8_t kMsgRelayToClient = 134;
    static constexpr uint8_t kMsgRelayed = 135;
    static constexpr uint8_t kMsgRelayServiceInit = 136;
    static constexpr int32_t kProxyVersion = 1;

    /// Over UDP on 127.0.0.1 unless another peer is given.
    ProxyRole();
    explicit ProxyRole(std::unique_ptr<NetKit::Peer> peer);
    ~ProxyRole();

    /// Binds 127.0.0.1 on `port` (0: the system picks one); false when it cannot be had.
    bool Start(uint16_t port, uint16_t maximumConnections);
    void Stop();
    void Update();
    uint16_t GetPort() const;
    /// The port answered to servers that ask for the relay service (0: none available; by default
    /// the proxy's own).
    void SetRelayedPort(uint16_t port) { m_RelayedPort = port; }
    /// The password every server and client must connect with (empty: none).
    void SetPassword(const char* password);
    /// Messages relayed so far, either way.
    uint32_t GetRelayedCount() const { return m_Relayed; }

private:
    static uint64_t Key(const NetKit::SystemAddress& address);
    void HandlePacket(const NetKit::Packet& packet);
    void ServiceInit(const NetKit::Packet& packet);
    void Join(const NetKit::Packet& packet);
    void RelayToServer(const NetKit::Packet& packet, const uint8_t* message, uint32_t length);
    void RelayToClient(const NetKit::Packet& packet);
    void ClientLeft(const NetKit::SystemAddress& client);

    std::unique_ptr<NetKit::Peer> m_Peer;
    int32_t m_RelayedPort = -1;
    std::vector<NetKit::SystemAddress> m_Servers;
    /// Each joined client's server.
    std::map<uint64_t, NetKit::SystemAddress> m_ClientServers;
    uint32_t m_Relayed = 0;
};
