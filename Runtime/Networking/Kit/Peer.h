#pragma once
// A peer of the networking kit: it starts on a port, connects to other peers (with a password),
// accepts their connections up to a maximum, sends them messages with a priority, a reliability and
// an ordering channel, hands out what arrives as packets whose first byte is a kit identifier
// (MessageIdentifiers.h), carries remote procedure calls by name and answers unconnected pings.
//
// This class keeps what every peer shares (the connection hand-shake, the connection list, packets,
// RPCs, pings); a subclass carries the bytes: EnetPeer over UDP, LoopbackPeer in memory. Receive
// moves the subclass's traffic along, so call it every frame. Main thread only (one thread at a
// time).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Networking/Kit/SystemAddress.h"

namespace NetKit
{
class BitStream;

enum PacketPriority : int32_t
{
    SYSTEM_PRIORITY,
    HIGH_PRIORITY,
    MEDIUM_PRIORITY,
    LOW_PRIORITY,
};

enum PacketReliability : int32_t
{
    UNRELIABLE,
    UNRELIABLE_SEQUENCED,
    RELIABLE,
    RELIABLE_ORDERED,
    RELIABLE_SEQUENCED,
};

/// A received message: the sender, its identity and the bytes (the first one the identifier).
struct Packet
{
    SystemAddress systemAddress;
    KitGuid guid;
    uint32_t length = 0;
    uint32_t bitSize = 0;
    uint8_t* data = nullptr;
};

/// What a registered RPC function is handed.
struct RPCParameters
{
    const char* functionName = nullptr;
    const uint8_t* input = nullptr;
    uint32_t numberOfBitsOfData = 0;
    SystemAddress sender;
    /// Milliseconds of the kit's clock when the call was sent.
    uint64_t remoteTimestamp = 0;
    void* userData = nullptr;
};

using RPCFunction = void (*)(RPCParameters* parameters);

/// The kit's clock: milliseconds since an arbitrary start, never going back. Any thread.
uint64_t GetTime();

class Peer
{
public:
    /// The ordering channels a peer carries (0 to kOrderingChannelCount - 1).
    static constexpr uint8_t kOrderingChannelCount = 32;

    virtual ~Peer();

    /// Starts on `port` (0: the system picks one) at `localAddress` (null: every interface), for at
    /// most `maximumConnections` connections either way. False when already started or the port
    /// cannot be had.
    bool Startup(uint16_t maximumConnections, uint16_t port, const char* localAddress);
    /// Closes every connection (the remote peers are told), waits up to `blockMilliseconds` for
    /// them to hear it, then stops. The packets not taken are dropped.
    void Shutdown(uint32_t blockMilliseconds);
    bool IsActive() const { return m_Active; }

    /// Starts a connection attempt; the answer comes as a packet (ID_CONNECTION_REQUEST_ACCEPTED or
    /// a failure identifier). The attempt gives up after `attempts` × `intervalMilliseconds`. False
    /// when the peer is not started or the host has no IPv4 address.
    bool Connect(const char* host, uint16_t port, const char* password, int passwordLength, uint32_t attempts = 12,
        uint32_t intervalMilliseconds = 500);
    /// Ends a connection: with the notification the remote hears ID_DISCONNECTION_NOTIFICATION
    /// (after what was sent before), without it the remote finds the connection lost.
    void CloseConnection(const SystemAddress& target, bool sendNotification);
    /// Sends to `target`, or with `broadcast` to every connected peer but `target`.
    bool Send(const BitStream& stream, PacketPriority priority, PacketReliability reliability, uint8_t orderingChannel,
        const SystemAddress& target, bool broadcast);
    bool Send(const uint8_t* data, uint32_t length, PacketPriority priority, PacketReliability reliability,
        uint8_t orderingChannel, const SystemAddress& target, bool broadcast);

    /// The next packet, or null. RPC packets come out too (ID_RPC, or ID_TIMESTAMP then ID_RPC):
    /// run them with HandleRPCPacket. Hand every packet back with DeallocatePacket.
    Packet* Receive();
    void DeallocatePacket(Packet* packet);

    void SetIncomingPassword(const char* password, int length);
    /// The password, as bytes; its length is 0 when none is set.
    const core::string& GetIncomingPassword() const { return m_IncomingPassword; }
    void SetMaximumIncomingConnections(uint16_t count) { m_MaximumIncoming = count; }
    uint16_t GetMaximumIncomingConnections() const { return m_MaximumIncoming; }
    /// The connected peers, in the order they connected.
    void GetConnectionList(dynamic_array<SystemAddress>& list) const;
    uint16_t NumberOfConnections() const;
    /// Connected (or, when asked, still connecting or disconnecting) to `target`.
    bool IsConnected(const SystemAddress& target, bool includeInProgress = false, bool includeDisconnecting = false) const;
    /// The last and the mean round-trip time to a connected peer in milliseconds, -1 when none.
    int GetLastPing(const SystemAddress& target) const;
    int GetAveragePing(const SystemAddress& target) const;
    /// This peer's own address (its port once started), and the address `target` sees it at.
    SystemAddress GetInternalID() const { return m_InternalAddress; }
    SystemAddress GetExternalID(const SystemAddress& target) const;
    KitGuid GetGuid() const { return m_Guid; }
    KitGuid GetGuidFromSystemAddress(const SystemAddress& target) const;

    /// Calls with this name run `function`, handed `userData`; a name registered again keeps the
    /// first function.
    void RegisterRPC(const char* name, RPCFunction function, void* userData = nullptr);
    void UnregisterRPC(const char* name);
    /// Sends a call of `name` with the parameter bits; `timestamp` (null: now) travels with it.
    bool RPC(const char* name, const uint8_t* bits, uint32_t bitCount, PacketPriority priority,
        PacketReliability reliability, uint8_t orderingChannel, const SystemAddress& target, bool broadcast,
        const uint64_t* timestamp = nullptr);
    /// Appends the message an RPC send carries (for a relay that sends it inside its own message).
    static void WriteRPCMessage(BitStream& stream, const char* name, const uint8_t* bits, uint32_t bitCount,
        uint64_t timestamp);
    /// Runs a received RPC packet from `sender` through its registered function; false, with the
    /// reason in `error`, for a malformed packet or a name nobody registered.
    bool HandleRPCPacket(const uint8_t* data, uint32_t length, const SystemAddress& sender, core::string& error);

    /// An unconnected ping: a started peer at host:port answers with ID_PONG (then the 64-bit
    /// time of the ping) whether or not it accepts connections.
    bool Ping(const char* host, uint16_t port);

protected:
    Peer();

    // What a subclass carries. Connections are named by the remote's address.
    virtual bool TransportStart(uint16_t maximumConnections, uint16_t port, const char* localAddress,
        SystemAddress& bound) = 0;
    /// Closes every connection (told), waits at most the time, then stops.
    virtual void TransportStop(uint32_t blockMilliseconds) = 0;
    /// Answers later with OnTransportConnected or OnTransportConnectFailed.
    virtual bool TransportConnect(const SystemAddress& target, uint32_t timeoutMilliseconds) = 0;
    virtual bool TransportSend(const SystemAddress& target, const uint8_t* data, size_t length,
        PacketReliability reliability, uint8_t orderingChannel) = 0;
    /// `notify`: the remote hears a disconnection after what was sent before; else it is cut.
    virtual void TransportDisconnect(const SystemAddress& target, bool notify) = 0;
    virtual bool TransportSendUnconnected(const SystemAddress& target, const uint8_t* data, size_t length) = 0;
    /// Moves traffic along, calling the On* functions below.
    virtual void TransportPoll() = 0;
    virtual int TransportLastRoundTrip(const SystemAddress& target) const = 0;
    virtual int TransportMeanRoundTrip(const SystemAddress& target) const = 0;

    void OnTransportConnected(const SystemAddress& remote, bool outgoing);
    void OnTransportConnectFailed(const SystemAddress& remote);
    void OnTransportData(const SystemAddress& remote, const uint8_t* data, size_t length);
    void OnTransportDisconnected(const SystemAddress& remote, bool notified);
    void OnUnconnectedData(const SystemAddress& remote, const uint8_t* data, size_t length);
    /// Whether the bytes are an unconnected ping or pong (the subclass sets them apart).
    static bool IsUnconnectedMessage(const uint8_t* data, size_t length);

private:
    enum ConnectionState
    {
        kTransportConnecting,
        kAwaitingRequest,
        kAwaitingAnswer,
        kConnected,
        kRefused,
        kDisconnecting,
    };

    struct Connection
    {
        SystemAddress address;
        KitGuid guid;
        ConnectionState state = kTransportConnecting;
        bool outgoing = false;
        std::string password;
        SystemAddress externalAddress;
    };

    struct RegisteredRPC
    {
        std::string name;
        RPCFunction function = nullptr;
        void* userData = nullptr;
    };

    Connection* FindConnection(const SystemAddress& address);
    const Connection* FindConnection(const SystemAddress& address) const;
    void RemoveConnection(const SystemAddress& address);
    void QueuePacket(const SystemAddress& sender, const KitGuid& guid, const uint8_t* data, size_t length);
    void QueueIdentifier(const SystemAddress& sender, const KitGuid& guid, uint8_t identifier);
    void HandleHandshake(Connection& connection, const uint8_t* data, size_t length);
    uint16_t CountConnected() const;
    void Stop();

    bool m_Active = false;
    SystemAddress m_InternalAddress;
    KitGuid m_Guid;
    uint16_t m_MaximumConnections = 0;
    uint16_t m_MaximumIncoming = 0;
    core::string m_IncomingPassword;
    std::vector<Connection> m_Connections;
    std::deque<Packet*> m_Packets;
    std::vector<RegisteredRPC> m_RPCs;
    /// Reused by every RPC send, so that a call allocates nothing once warm.
    std::unique_ptr<BitStream> m_RPCStream;
};
}
