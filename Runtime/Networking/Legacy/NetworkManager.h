#pragma once
// The legacy networking's global manager (class 149, global manager slot 13): the game runs as a
// server that accepts clients or as a client of one server, over one kit peer. It keeps the player
// table, takes the peer's packets every frame from the player loop and answers them (the join
// hand-shake, connection results, disconnections), and tells the game through object messages sent
// to every GameObject.
//
// Log classes by "m_DebugLevel": errors always, informational above 0, full above 1; "plain"
// errors and log entries whatever the level. Main thread only.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Memory/Values/GUID.h"
#include "Runtime/Networking/Kit/NatPunchthrough.h"
#include "Runtime/Networking/Kit/SystemAddress.h"
#include "Runtime/Networking/Legacy/NetworkPlayer.h"
#include "Runtime/Networking/Legacy/NetworkViewID.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"

namespace NetKit
{
class BitStream;
class Peer;
struct Packet;
struct RPCParameters;
using RPCFunction = void (*)(RPCParameters* parameters);
}
struct MessageDescriptor;
struct Quaternionf;
struct Vector3f;
class GameObject;
class Object;
class NetworkView;
class MasterServerInterface;
class ConnectionTester;
class Ping;

/// One connected remote peer: on a server each client, on a client the server.
struct NetworkPlayerRecord
{
    NetworkPlayer playerID = kUndefinedPlayerIndex;
    /// The lowest slot free when the player joined; freed when it leaves.
    int32_t playerSlot = 0;
    NetKit::SystemAddress address;
    uint32_t receivingGroups = 0xFFFFFFFFu;
    uint32_t sendingGroups = 0xFFFFFFFFu;
    bool leaving = false;
    /// Reached through the proxy: messages to it go there, wrapped with its address.
    bool proxied = false;
    std::string guidText;
};

/// A call the server keeps for players that join later.
struct BufferedRPC
{
    std::string name;
    NetworkViewID viewID;
    NetworkPlayer playerID = kUndefinedPlayerIndex;
    int32_t group = 0;
    std::vector<uint8_t> parameters;
    uint32_t bitCount = 0;
};

/// RPC modes: the low two bits pick the receivers, bit 2 asks the server to buffer the call.
enum RPCMode : int32_t
{
    kRPCModeServer = 0,
    kRPCModeOthers = 1,
    kRPCModeAll = 2,
    kRPCModeBuffered = 4,
};

/// Connection results and "OnFailedToConnect" arguments.
enum NetworkConnectionError : int32_t
{
    kNetworkNoError = 0,
    kNetworkCannotStartPeer = -2,
    kNetworkConnectRefusedByKit = -3,
    kNetworkEmptyHostList = -4,
    kNetworkNoHostAnswered = -5,
    kNetworkConnectionFailed = 15,
    kNetworkAlreadyConnected = 16,
    kNetworkTooManyConnections = 18,
    kNetworkRSAPublicKeyMismatch = 21,
    kNetworkConnectionBanned = 22,
    kNetworkInvalidPassword = 23,
};

/// "OnDisconnectedFromServer" arguments.
enum NetworkDisconnection : int32_t
{
    kNetworkDisconnected = 19,
    kNetworkLostConnection = 20,
};

/// Stands in for the scripts of a view's GameObject (tests without the scripting runtime): runs a
/// received call, reading its arguments from the stream (positioned after the header); false when
/// nothing could take it.
using RPCInvoker = bool (*)(GameObject& gameObject, const char* name, NetKit::BitStream& stream,
    const NetKit::SystemAddress& sender, const NetworkViewID& viewID, uint64_t timestamp, NetworkView* view, void* userData);

/// Asset GUIDs in their stored order: word by word, the first word first.
struct GUIDWordOrder
{
    bool operator()(const GUID& a, const GUID& b) const
    {
        for (int i = 0; i < 4; ++i)
            if (a.data[i] != b.data[i])
                return a.data[i] < b.data[i];
        return false;
    }
};

/// The prefabs scripts may instantiate over the network, by asset GUID.
using NetworkPrefabMap = std::map<GUID, StoredReference<GameObjectReferenceNames>, GUIDWordOrder>;

/// Hears each notification instead of the GameObjects: (message, argument; 0 when it has none).
using NetworkNotificationSink = void (*)(const MessageDescriptor& message, int32_t argument, void* userData);

class NetworkManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(NetworkManager, GlobalGameManager)

public:
    enum PeerType : int32_t
    {
        kPeerDisconnected = 0,
        kPeerServer = 1,
        kPeerClient = 2,
    };

    /// The view-ID batch size the server hands out.
    static constexpr int32_t kViewIDBatchSize = 50;

    NetworkManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NetworkManager() override;

    void Reset() override;
    void ReleaseBeforeDestroy() override;
    /// Rebuilds the prefab reverse map.
    void ApplyLoadedState(int32_t mode) override;
    void NetworkUpdate() override;
    /// The application quits: when the input manager asked for it, the connections close and
    /// every connection setting returns to its default.
    void OnQuit() override;
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Starts a server for `connections` clients on the listen port. 0, or -2 when the port cannot
    /// be had.
    int32_t InitializeServer(int32_t connections, int32_t listenPort, bool useNat);
    /// Starts the peer on the client port and connects: 0, -2 or -3.
    int32_t ConnectToSingleIP(const char* host, int32_t port, int32_t clientPort, const char* password);
    /// One host: as ConnectToSingleIP; none: -4; several: an unconnected ping to each, and the
    /// first that answers within 5 s is connected to ("OnFailedToConnect" with -5 when none does).
    int32_t ConnectToIPs(const std::vector<std::string>& hosts, int32_t port, int32_t clientPort, const char* password);
    bool IsWaitingForMultiAddressAnswer() const { return m_MultiAddressWait; }
    /// Connects the started peer: 0, or -3 when the kit refuses to start the attempt.
    int32_t Connect(const char* host, int32_t port, const char* password);
    /// Closes every connection (waiting at most `blockMilliseconds` for them to hear it) and forgets
    /// the players; `reset` also empties the incoming password.
    void Disconnect(int32_t blockMilliseconds, bool reset = true);
    void CloseConnection(NetworkPlayer player, bool sendNotification);

    PeerType GetPeerType() const { return m_PeerType; }
    bool IsServer() const { return m_PeerType == kPeerServer; }
    bool IsClient() const { return m_PeerType == kPeerClient; }
    NetworkPlayer GetPlayerID() const { return m_PlayerID; }
    const std::vector<NetworkPlayerRecord>& GetPlayers() const { return m_Players; }
    const NetworkPlayerRecord* FindPlayer(NetworkPlayer player) const;
    const NetworkPlayerRecord* FindPlayer(const NetKit::SystemAddress& address) const;
    NetworkPlayerRecord* FindPlayerRecord(NetworkPlayer player);
    // View IDs, instantiation and destruction over the network.

    /// The next view ID this peer may hand out (unassigned, with an error, when none is left),
    /// asking the server for further batches first when fewer than the minimum remain.
    NetworkViewID AllocateViewID();
    /// How many batches to ask for so that the minimum is available again.
    int32_t GetBatchesToRequest() const;
    /// View IDs this peer may still hand out.
    int32_t GetAvailableViewIDs() const;
    int32_t GetOutstandingBatchRequests() const { return m_OutstandingBatchRequests; }
    /// Makes `prefab` (a GameObject or a component of one that "m_AssetToPrefab" holds) on every
    /// peer with the same view IDs; the local copy, or null after an error.
    Object* NetworkInstantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation, int32_t group);
    /// Destroys the view's GameObject here and on every peer.
    void NetworkDestroy(const NetworkViewID& viewID);
    /// Destroys the objects of every view the player owns (a client: only its own).
    void DestroyPlayerObjects(NetworkPlayer player);

    /// The view-ID batches this peer holds (a client: those of its welcome).
    const std::vector<int32_t>& GetViewIDBatches() const { return m_ViewIDBatches; }
    NetKit::SystemAddress GetServerAddress() const { return m_ServerAddress; }

    void SetIncomingPassword(const char* password);
    std::string GetIncomingPassword() const;
    /// -1: as many as there are players now.
    void SetMaxConnections(int32_t connections);
    int32_t GetMaxConnections() const { return m_MaxConnections; }
    int32_t GetLastPing(NetworkPlayer player) const;
    int32_t GetAveragePing(NetworkPlayer player) const;

    /// The global sending mask: views of a group whose bit is clear send nothing.
    void SetSendingEnabled(int32_t group, bool enabled);
    bool GetSendingEnabled(int32_t group) const;
    /// A player's masks: what is sent to it, and what is accepted from it, by group.
    void SetSendingEnabled(NetworkPlayer player, int32_t group, bool enabled);
    void SetReceivingEnabled(NetworkPlayer player, int32_t group, bool enabled);
    bool GetSendingEnabled(const NetKit::SystemAddress& address, int32_t group) const;
    bool GetReceivingEnabled(const NetKit::SystemAddress& address, int32_t group) const;

    int32_t GetDebugLevel() const { return m_DebugLevel; }
    void SetDebugLevel(int32_t level) { m_DebugLevel = level; }
    const NetworkPrefabMap& GetAssetToPrefab() const { return m_AssetToPrefab; }
    void SetAssetToPrefab(const NetworkPrefabMap& prefabs);
    /// The asset GUID of a prefab (by instance ID); false for a prefab the map does not hold.
    bool FindPrefabGUID(int32_t prefabInstanceID, GUID& guid) const;
    float GetSendRate() const { return m_SendRate; }
    void SetSendRate(float rate) { m_SendRate = rate; }
    int32_t GetMinimumAllocatableViewIDs() const { return m_MinimumAllocatableViewIDs; }
    void SetMinimumAllocatableViewIDs(int32_t count) { m_MinimumAllocatableViewIDs = count; }
    bool GetMessageQueueRunning() const { return m_MessageQueueRunning; }
    void SetMessageQueueRunning(bool running) { m_MessageQueueRunning = running; }

    /// The address the peer binds (null: every interface), a setting of the program.
    void SetBindAddress(const char* address) { m_BindAddress = address != nullptr ? address : ""; }
    const std::string& GetBindAddress() const { return m_BindAddress; }

    /// Whether the server was started with NAT punch-through (the master server's row says so).
    bool GetUseNat() const { return m_UseNat; }
    /// Switches NAT punch-through (its kit client on the manager's peer) on or off.
    void SetUseNat(bool useNat);
    /// A client's connection to a server known by its kit GUID, through the facilitator: 0, or -2
    /// when the peer cannot start or the facilitator cannot be connected to.
    int32_t ConnectToGuid(const NetKit::KitGuid& guid, int32_t clientPort, const char* password);
    static constexpr uint16_t kDefaultFacilitatorPort = 50005;
    static constexpr uint16_t kDefaultProxyPort = 10746;
    const NetKit::SystemAddress& GetFacilitatorAddress() const { return m_FacilitatorAddress; }
    void SetFacilitatorAddress(const NetKit::SystemAddress& address) { m_FacilitatorAddress = address; }
    /// The facilitator's address, resolving the default facilitator host first while its binary
    /// address is 0.
    const NetKit::SystemAddress& ResolveFacilitatorAddress();
    /// The host the facilitator address resolves from while unset (a setting; empty: none).
    void SetDefaultFacilitatorHost(const char* host) { m_DefaultFacilitatorHost = host != nullptr ? host : ""; }
    const NetKit::SystemAddress& GetProxyAddress() const { return m_ProxyAddress; }
    void SetProxyAddress(const NetKit::SystemAddress& address) { m_ProxyAddress = address; }
    bool GetUseProxy() const { return m_UseProxy; }
    void SetUseProxy(bool useProxy) { m_UseProxy = useProxy; }
    const std::string& GetProxyPassword() const { return m_ProxyPassword; }
    void SetProxyPassword(const std::string& password) { m_ProxyPassword = password; }
    /// The port the proxy relays for this server (0: none).
    uint16_t GetRelayedPort() const { return m_RelayedPort; }
    /// The directory moved the facilitator: the connection to the current one is closed and, when
    /// it was still connected, the peer connects to the new one.
    void ChangeFacilitator(const NetKit::SystemAddress& address);
    // The connection test (see ConnectionTester.h for its statuses).
    static constexpr uint16_t kDefaultConnectionTesterPort = 10737;
    /// The cached status unless forced or unknown; else the tester's test (created on first use).
    int32_t TestConnection(bool forceNatTest, bool forceTest);
    const NetKit::SystemAddress& GetConnectionTesterAddress() const { return m_ConnectionTesterAddress; }
    /// Another tester: any running test ends and the status is unknown again.
    void SetConnectionTesterAddress(const NetKit::SystemAddress& address);
    void SetDefaultConnectionTesterHost(const char* host) { m_DefaultConnectionTesterHost = host != nullptr ? host : ""; }
    ConnectionTester* GetConnectionTester() const { return m_ConnectionTester.get(); }
    /// Whether this machine has a public address (a test may answer in the system's place).
    using PublicAddressTest = bool (*)();
    void SetPublicAddressTest(PublicAddressTest test) { m_PublicAddressTest = test; }
    bool HasPublicAddress() const;
    /// Wall-clock seconds of the outside services' time limits (default: the system's).
    using ServiceClock = double (*)(void* userData);
    void SetServiceClock(ServiceClock clock, void* userData);
    double GetServiceTime() const;

    /// The master-server client this manager hands the master server's packets to (null: that of
    /// global manager slot 14).
    void SetMasterServerInterface(MasterServerInterface* masterServer) { m_MasterServer = masterServer; }
    MasterServerInterface* GetMasterServerInterface() const;
    /// A master server this peer left: its disconnection is not a player's on a server.
    void SetMasterServerAddress(const NetKit::SystemAddress& address) { m_PreviousMasterServerAddress = address; }
    /// Puts another peer in place of the one made at construction (an in-memory one for tests);
    /// the manager disconnects first.
    void ReplacePeer(std::unique_ptr<NetKit::Peer> peer);
    NetKit::Peer& GetPeer() { return *m_Peer; }
    /// Tests: the notifications go to `sink` instead of every GameObject (null: back to them).
    void SetNotificationSink(NetworkNotificationSink sink, void* userData);

    /// Script RPCs: calls of `name` arriving from an accepted sender run `function`.
    void RegisterRPCName(const char* name, NetKit::RPCFunction function, void* userData = nullptr);
    /// A call made on a view: a client sends it to the server, a server to every player whose
    /// sending bit of the group is set (whatever the receivers of the mode), keeping it when the
    /// mode asks to buffer.
    void SendRPC(const char* name, int32_t mode, const uint8_t* bits, uint32_t bitCount, const NetworkViewID& viewID,
        int32_t group);
    /// To every player but `excluded` whose sending bit of the group is set; `timestamp` null: now.
    void BroadcastRPC(const char* name, const uint8_t* bits, uint32_t bitCount, const NetKit::SystemAddress& excluded,
        const uint64_t* timestamp, int32_t group);
    /// The server's part of a call received from `sender`: passed on to the other players when the
    /// mode reaches them, and buffered when it asks to be.
    void RelayRPC(const char* name, int32_t mode, const NetworkViewID& viewID, int32_t group,
        const NetKit::SystemAddress& sender, const uint8_t* bits, uint32_t bitCount, uint64_t timestamp);
    void AddRPCToBuffer(const char* name, NetworkPlayer player, const NetworkViewID& viewID, int32_t group,
        const uint8_t* bits, uint32_t bitCount);
    /// Removes the buffered calls of the player (-1: any), the view (unassigned: any) and a group of
    /// the mask; a client asks the server to.
    void RemoveRPCs(NetworkPlayer player, const NetworkViewID& viewID, uint32_t groupMask);
    const std::vector<BufferedRPC>& GetRPCBuffer() const { return m_RPCBuffer; }
    /// A call to one player (looked up by its address); nothing when its sending bit of the group
    /// is clear.
    void SendRPCToPlayer(const char* name, const NetworkPlayerRecord& target, const uint8_t* bits, uint32_t bitCount,
        int32_t group);
    /// The server passes a client's call on to the player with the ID, whatever its groups.
    void RelayRPCToPlayer(const char* name, const uint8_t* bits, uint32_t bitCount, NetworkPlayer target);
    /// Runs a call on the GameObject's scripts (through the installed invoker, when there is one).
    bool InvokeRPC(GameObject& gameObject, const char* name, NetKit::BitStream& stream, const NetKit::SystemAddress& sender,
        const NetworkViewID& viewID, uint64_t timestamp, NetworkView* view);
    void SetRPCInvoker(RPCInvoker invoker, void* userData);

    // The network views: every loaded one in the all-views list; an enabled one in the
    // synchronising list (state synchronisation on when it was enabled) or the other-views list.
    void LinkToAllViews(NetworkView& view);
    void LinkToViewList(NetworkView& view, bool synchronising);
    void UnlinkFromViewList(NetworkView& view);
    /// Out of every list.
    void UnlinkView(NetworkView& view);
    const std::vector<NetworkView*>& GetSynchronisingViews() const { return m_SynchronisingViews; }
    const std::vector<NetworkView*>& GetOtherViews() const { return m_OtherViews; }
    const std::vector<NetworkView*>& GetAllViews() const { return m_AllViews; }
    /// The enabled view with the ID (synchronising views first), or null with an error.
    NetworkView* ViewIDToNetworkView(const NetworkViewID& viewID) const;
    /// One more than the largest scene number among all views.
    NetworkViewID NextSceneViewID() const;
    /// `viewID` when it is a non-zero scene ID no other enabled view has; else NextSceneViewID.
    NetworkViewID ValidateSceneViewID(const NetworkView& view, const NetworkViewID& viewID) const;
    /// The player that allocated the ID: scene IDs are the server's; -1 for a batch nobody owns.
    NetworkPlayer GetViewIDOwner(const NetworkViewID& viewID) const;
    bool IsViewIDMine(const NetworkViewID& viewID) const { return GetViewIDOwner(viewID) == m_PlayerID; }
    int32_t GetLevelPrefix() const { return m_LevelPrefix; }
    void SetLevelPrefix(int32_t prefix) { m_LevelPrefix = prefix; }
    /// How many player slots there are (used or freed).
    int32_t GetPlayerSlotCount() const { return static_cast<int32_t>(m_PlayerSlots.size()); }

    /// The clock of the state sends, in seconds (default: the real time since start-up).
    using StateClock = double (*)(void* userData);
    /// Tests drive the sends by hand; null goes back to the default clock.
    void SetStateClock(StateClock clock, void* userData);
    /// Sends a packed state message to a player (through the proxy when it is proxied, or when
    /// this client reaches its server through one).
    bool SendStateMessage(const NetKit::BitStream& stream, int32_t reliability, const NetKit::SystemAddress& recipient);
    /// The stream every state message is packed in, kept for its storage.
    NetKit::BitStream& GetStateStream() { return *m_StateStream; }

    /// A stream to pack one call in, kept for its storage; a call made while another is packed or
    /// run here gets the next one. Pair with PopCallStream.
    NetKit::BitStream& PushCallStream();
    void PopCallStream() { --m_CallStreamDepth; }

    // The manager's log classes, for the views. Callers test the class before formatting a text
    // the level would drop, so that the hot paths make no text.
    bool LogsInformational() const { return m_DebugLevel > 0; }
    bool LogsFull() const { return m_DebugLevel > 1; }
    void LogErrorText(const char* message) const { LogError(message); }
    void LogInformationalText(const char* message) const { LogInformational(message); }
    void LogFullText(const char* message) const { LogFull(message); }

    /// Measures `ping` on the ping thread: at once when the thread is idle, else after the pings
    /// registered before it, one at a time. Holds a reference until the measurement ends.
    void RegisterPing(Ping* ping);
    /// Pings registered and not started yet.
    size_t GetQueuedPingCount() const { return m_PingQueue.size(); }

    /// Answers one received packet as the per-frame update does.
    void HandlePacket(const NetKit::Packet& packet);

private:
    void Dispatch(uint8_t identifier);
    void Notify(const MessageDescriptor& message, int32_t argument = 0);
    void LogError(const std::string& message) const;
    void LogInformational(const std::string& message) const;
    void LogFull(const std::string& message) const;
    void ReportUnhandled(uint8_t identifier) const;

    void OnConnectionAccepted();
    void JoinPlayer(const NetKit::SystemAddress& address, const std::string& guidText, int32_t version, bool proxied);
    void OnRelayServiceInit();
    void OnRelayed();
    /// Sends `message` to a proxied player through the proxy, after the relay header and its address.
    bool SendThroughProxy(const uint8_t* message, uint32_t length, const NetKit::SystemAddress& player);
    /// Whether the accepted connection is the facilitator's (and answered here).
    bool OnFacilitatorAccepted();
    void OnNatPunchthrough(uint8_t identifier);
    void OnJoinRequest();
    void OnWelcome();
    void OnDisconnection(uint8_t identifier);
    void OnViewState();
    void SendViewStates();
    void RegisterInternalRPCs();
    static void ReceiveViewIDBatchRequest(NetKit::RPCParameters* parameters);
    static void ReceiveViewIDBatch(NetKit::RPCParameters* parameters);
    static void ReceiveInstantiate(NetKit::RPCParameters* parameters);
    static void ReceiveDestroy(NetKit::RPCParameters* parameters);
    /// Makes the payload's prefab here; the copy or null. `refused` (when given) is set for a
    /// payload that cannot be read or whose view IDs are not the sender's.
    Object* InstantiateFromPayload(NetKit::BitStream& payload, const NetKit::SystemAddress& sender, uint64_t timestamp, bool* refused);
    void AddOwnViewIDBatch(int32_t batch);
    void AddServerViewIDBatch(int32_t batch);
    void PlayerLeaves(const NetKit::SystemAddress& address);
    void ServerLost(int32_t reason);
    int32_t AllocatePlayerSlot();
    bool SendToAddress(const uint8_t* data, uint32_t length, const NetKit::SystemAddress& target);
    void StartPing(Ping* ping);
    void OnRPC();
    void OnPurgeRPCs();
    void SendRPCBuffer(const NetworkPlayerRecord& player);
    bool SendKitRPC(const char* name, const uint8_t* bits, uint32_t bitCount, const NetKit::SystemAddress& target,
        const uint64_t* timestamp);
    void OnPong();
    void CheckMultiAddressTimeOut();

    /// Whether the packet comes from the master server, which answers it instead.
    bool PassToMasterServer(const NetKit::Packet& packet);

    // Serialized.
    int32_t m_DebugLevel = 0;
    float m_SendRate = 15.0f;
    NetworkPrefabMap m_AssetToPrefab;
    std::map<int32_t, GUID> m_PrefabToAsset;

    std::unique_ptr<NetKit::Peer> m_Peer;
    std::string m_BindAddress;
    bool m_UseNat = false;
    MasterServerInterface* m_MasterServer = nullptr;
    NetKit::SystemAddress m_FacilitatorAddress{0, kDefaultFacilitatorPort, 0xFFFF};
    NetKit::SystemAddress m_PreviousFacilitatorAddress;
    std::string m_DefaultFacilitatorHost;
    NetKit::NatPunchthroughClient m_NatClient;
    NetKit::KitGuid m_NatTarget;
    bool m_DispatchingPunchResult = false;
    std::unique_ptr<ConnectionTester> m_ConnectionTester;
    NetKit::SystemAddress m_ConnectionTesterAddress{0, kDefaultConnectionTesterPort, 0xFFFF};
    std::string m_DefaultConnectionTesterHost;
    int32_t m_ConnectionTestStatus = -1;
    PublicAddressTest m_PublicAddressTest = nullptr;
    ServiceClock m_ServiceClock = nullptr;
    void* m_ServiceClockUserData = nullptr;
    NetKit::SystemAddress m_ProxyAddress{0, kDefaultProxyPort, 0xFFFF};
    bool m_UseProxy = false;
    uint16_t m_RelayedPort = 0;
    /// A proxied client's server, which the proxy passes its join on to.
    NetKit::SystemAddress m_ProxiedServerAddress;
    std::string m_ProxyPassword;
    NetKit::SystemAddress m_PreviousMasterServerAddress;
    const NetKit::Packet* m_CurrentPacket = nullptr;
    bool m_MessageQueueRunning = true;
    PeerType m_PeerType = kPeerDisconnected;
    NetworkPlayer m_PlayerID = kUndefinedPlayerIndex;
    NetworkPlayer m_LastPlayerID = 0;
    int32_t m_MinimumAllocatableViewIDs = 100;
    int32_t m_MaxConnections = 0;
    uint32_t m_SendingGroups = 0;
    NetKit::SystemAddress m_ServerAddress;
    std::vector<NetworkPlayerRecord> m_Players;
    std::vector<bool> m_PlayerSlots;
    std::vector<int32_t> m_ViewIDBatches;
    int32_t m_NextViewIDBatch = 0;
    /// Server: the player that owns each view-ID batch.
    std::vector<NetworkPlayer> m_BatchOwners;
    /// Numbers this peer may still hand out: (first, count), oldest first.
    std::vector<std::pair<uint32_t, uint32_t>> m_FreeViewIDs;
    int32_t m_OutstandingBatchRequests = 0;
    std::vector<BufferedRPC> m_RPCBuffer;
    std::vector<NetworkView*> m_SynchronisingViews;
    std::vector<NetworkView*> m_OtherViews;
    std::vector<NetworkView*> m_AllViews;
    int32_t m_LevelPrefix = 0;
    RPCInvoker m_RPCInvoker = nullptr;
    void* m_RPCInvokerUserData = nullptr;
    bool m_MultiAddressWait = false;
    double m_MultiAddressWaitStart = 0.0;
    uint16_t m_MultiAddressPort = 0;
    std::string m_ConnectPassword;
    std::deque<Ping*> m_PingQueue;
    Thread m_PingThread;
    std::unique_ptr<NetKit::BitStream> m_StateStream;
    std::vector<std::unique_ptr<NetKit::BitStream>> m_CallStreams;
    size_t m_CallStreamDepth = 0;
    /// -1 after a disconnection, so that the next update sends.
    double m_LastStateSendTime = -1.0;
    StateClock m_StateClock = nullptr;
    void* m_StateClockUserData = nullptr;
    NetworkNotificationSink m_NotificationSink = nullptr;
    void* m_NotificationUserData = nullptr;
};

/// The manager of global manager slot 13, or null.
NetworkManager* GetNetworkManagerPtr();
