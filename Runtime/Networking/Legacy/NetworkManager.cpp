/*
 * Runs one peer's networking session, either as a server with a table of players or as a client
 * whose table holds its server. NetworkUpdate drives it: it pulls packets from the kit peer,
 * HandlePacket first offers each to the service side (tester, facilitator, master server), and
 * Dispatch then picks a handler by identifier while m_CurrentPacket points at the packet. A
 * connection becomes a session only through the join request and the welcome, which hand out
 * player IDs and view-ID batches. Outgoing calls and view states pass through a few send helpers
 * that wrap them when a proxy stands between. Disconnect returns the session state to idle.
 */
#include "Runtime/Networking/Legacy/NetworkManager.h"

#include <chrono>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Networking/Kit/EnetPeer.h"
#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/MessageIdentifiers.h"
#include "Runtime/Networking/Kit/Peer.h"
#include "Runtime/Networking/Kit/SystemAddressTransfer.h"
#include "Runtime/Networking/Legacy/ConnectionTester.h"
#include "Runtime/Networking/Legacy/LocalAddresses.h"
#include "Runtime/Networking/Legacy/MasterServerInterface.h"
#include "Runtime/Networking/Legacy/NetworkMessageInfo.h"
#include "Runtime/Networking/Legacy/NetworkView.h"
#include "Runtime/Networking/Legacy/NetworkViewID.h"
#include "Runtime/Networking/Legacy/Ping.h"
#include "Runtime/Networking/Legacy/RPCMarshalling.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageDescriptor.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Serialization/FieldTypes/GUIDTransfer.h"
#include "Runtime/Serialization/FieldTypes/MapTransfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(NetworkManager, 149)

namespace
{
// What the join request and the welcome carry as their format.
constexpr int32_t kNetworkProtocolVersion = 1;

// These share one number space with the kit's identifiers: Dispatch handles both in a single
// switch, so a value here must not equal a kit identifier that has a case there. They travel as a
// message's first byte, so both ends need the same numbers.
enum EngineMessage : uint8_t
{
    // This and the full state may follow a timestamp header; OnViewState reads both forms.
    kMsgViewState = 127,
    kMsgViewFullState = 128,
    // Server to client: protocol version, the server's player ID, the new player's ID, batch size,
    // batch count, then that many batch numbers, each an int32. JoinPlayer writes this order and
    // OnWelcome reads it, so the two must change together.
    kMsgPlayerWelcome = 129,
    // Client to server: player ID, view ID and group mask, in the order RemoveRPCs writes and
    // OnPurgeRPCs reads.
    kMsgPurgeRPCs = 130,
    kMsgJoinRequest = 131,
    // Sent by a client to the proxy in place of the join request; it carries the real server's
    // address and password.
    kMsgProxyJoin = 132,
    // One header byte, then the client's message unchanged; no address is needed because the proxy
    // already learned the server from the proxy join.
    kMsgRelayToServer = 133,
    // The header byte is followed by the player's address, then the message meant for that player.
    kMsgRelayToClient = 134,
    // Proxy to server: the address of the client that spoke, then its message.
    kMsgRelayed = 135,
    // Used both ways: the server asks for the relay service with it, and the proxy answers with
    // its version and a port.
    kMsgRelayServiceInit = 136,
};

// A kit packet's identifier: its first byte, or the one after a timestamp.
uint8_t PacketIdentifier(const NetKit::Packet& packet)
{
    // An empty packet has no first byte to read, so it must be caught before the accesses below.
    if (packet.length == 0)
        return 0;
    // A timestamp header is one identifier byte and eight bytes of time, so the real identifier
    // sits at index 9 and needs a packet of at least 10 bytes. One of exactly 9 bytes falls
    // through and reports the timestamp identifier itself.
    if (packet.data[0] == NetKit::ID_TIMESTAMP && packet.length > 9)
        return packet.data[9];
    return packet.data[0];
}

void Report(const std::string& message, uint32_t mode)
{
    ReportLogEntry(message.c_str(), 0, "", 0, mode);
}

// Reports whatever m_DebugLevel is, unlike the member LogError, which a negative level silences.
void PlainError(const std::string& message)
{
    Report(message, kLogModeError);
}

// Like PlainError, this ignores m_DebugLevel; LogInformational is the variant that honours it.
void PlainLog(const std::string& message)
{
    Report(message, kLogModeLog);
}

// A group's bit in a 32-bit mask; none for a group outside 0-31.
uint32_t GroupBit(int32_t group)
{
    // The range is tested before the shift because shifting a 32-bit value by a negative count or
    // by 32 and more is undefined. Group 3 gives 0x8; group 40 gives 0, which sets nothing in a
    // mask and fails each test against one.
    return group >= 0 && group < 32 ? 1u << group : 0u;
}

// How long a connect to several hosts waits for the first answer.
constexpr double kMultiAddressWaitSeconds = 5.0;

// The steady clock never jumps when the system time is changed, but its zero point is arbitrary:
// use only differences between two readings.
double WallClockSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}

// The cast is unchecked: it relies on that slot of the global table holding a NetworkManager or
// null, and null stays null.
NetworkManager* GetNetworkManagerPtr()
{
    return static_cast<NetworkManager*>(GetGlobalManagerByIndex(kGlobalManagerNetworkManager));
}

NetworkManager::NetworkManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Peer(std::make_unique<NetKit::EnetPeer>()),
      m_StateStream(std::make_unique<NetKit::BitStream>())
{
    // The initializers have run by now, so m_Peer exists. Registrations belong to a peer, which is
    // why ReplacePeer repeats this call.
    RegisterInternalRPCs();
}

// Defined where the kit and tester headers are included, since deleting what the unique_ptr
// members own needs the complete types.
NetworkManager::~NetworkManager() = default;

void NetworkManager::Reset()
{
    Super::Reset();
    // At level 0 errors are reported, while informational and full messages are not.
    m_DebugLevel = 0;
    // In sends per second: SendViewStates lets about 0.067 seconds pass between two rounds at 15.
    m_SendRate = 15.0f;
    // Going through the setter empties the reverse map too; clearing m_AssetToPrefab alone would
    // leave FindPrefabGUID answering from old entries.
    SetAssetToPrefab(NetworkPrefabMap());
}

void NetworkManager::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    // Loading fills only the forward map; handing a copy of it to the setter rebuilds the reverse
    // one.
    SetAssetToPrefab(NetworkPrefabMap(m_AssetToPrefab));
}

// Keeps the two maps each other's inverse, so m_AssetToPrefab should change only through here or
// be followed by this call. If two GUIDs name the same prefab, the later one in iteration order
// wins in the reverse map.
void NetworkManager::SetAssetToPrefab(const NetworkPrefabMap& prefabs)
{
    m_AssetToPrefab = prefabs;
    m_PrefabToAsset.clear();
    for (const auto& [guid, prefab] : m_AssetToPrefab)
        m_PrefabToAsset[prefab.m_InstanceID] = guid;
}

// On a miss the caller's guid is left untouched, so the return value has to be checked before it
// is used.
bool NetworkManager::FindPrefabGUID(int32_t prefabInstanceID, GUID& guid) const
{
    const auto found = m_PrefabToAsset.find(prefabInstanceID);
    if (found == m_PrefabToAsset.end())
        return false;
    guid = found->second;
    return true;
}

void NetworkManager::OnQuit()
{
    // A quit that no quit request started (the engine shutting down under a test, say) keeps the
    // settings.
    const InputManager* input = GetInputManagerPtr();
    // Without an input manager there is no way to tell that a quit was requested, so that case
    // keeps the settings as well.
    if (input == nullptr || !(input->quitRequested || input->quitRequestedSecondary))
        return;
    // Passing true also clears the incoming password, which a plain disconnect before a new server
    // would keep.
    Disconnect(100, true);
    m_MinimumAllocatableViewIDs = 100;
    // The setter is used rather than the flag because the NAT client has to be detached along with
    // it.
    SetUseNat(false);
    m_FacilitatorAddress = NetKit::SystemAddress{0, kDefaultFacilitatorPort, 0xFFFF};
    m_ConnectionTesterAddress = NetKit::SystemAddress{0, kDefaultConnectionTesterPort, 0xFFFF};
    m_ConnectionTester.reset();
    m_ConnectionTestStatus = -1;
    m_MaxConnections = 0;
    // The queued measurements never start; the running one ends within its time-out.
    for (Ping* ping : m_PingQueue)
        ping->Release();
    // The queue held the references RegisterPing took, so its entries may be dropped only after
    // the releases above.
    m_PingQueue.clear();
    m_PingThread.WaitForExit(true);
    m_ProxyAddress = NetKit::SystemAddress{0, kDefaultProxyPort, 0xFFFF};
    m_UseProxy = false;
    m_ProxyPassword.clear();
}

// The order matters: the ping thread is waited for, then the tester goes, which was built on this
// manager, then the peer is shut down and freed, and last the views are cut loose before the base
// class finishes.
void NetworkManager::ReleaseBeforeDestroy()
{
    // A running measurement ends on its own (within the ping's time-out); the queued ones never
    // start.
    for (Ping* ping : m_PingQueue)
        ping->Release();
    m_PingQueue.clear();
    m_PingThread.WaitForExit(false);
    m_ConnectionTester.reset();
    if (m_Peer != nullptr)
        m_Peer->Shutdown(0);
    // From here m_Peer is null, a state that Disconnect and NetworkUpdate test for.
    m_Peer.reset();
    // Views outlive the manager only at shut-down: they must not reach back into it.
    for (std::vector<NetworkView*>* list : {&m_SynchronisingViews, &m_OtherViews, &m_AllViews})
    {
        // A view can stand in m_AllViews and in one of the other lists at once, so
        // DetachFromManager has to bear a second call. It must not unlink the view from the
        // manager either, as that would change the list being walked.
        for (NetworkView* view : *list)
            view->DetachFromManager();
        list->clear();
    }
    Super::ReleaseBeforeDestroy();
}

template<class TransferFunction>
void NetworkManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DebugLevel, "m_DebugLevel");
    // The string is the stored name and is spelled differently from the member; changing it would
    // stop existing data from finding the field.
    transfer.Transfer(m_SendRate, "m_Sendrate");
    transfer.Transfer(m_AssetToPrefab, "m_AssetToPrefab");
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(NetworkManager)

void NetworkManager::ReplacePeer(std::unique_ptr<NetKit::Peer> peer)
{
    // Done while the old peer is still held, so that it is shut down properly and the session
    // built on it is closed and announced.
    Disconnect(0);
    // The old peer is destroyed here, so addresses, packets or handlers tied to it are of no use
    // afterwards.
    m_Peer = std::move(peer);
    // The NAT client was attached to the old peer and has to follow to the new one.
    if (m_UseNat)
        m_NatClient.Attach(*m_Peer);
    // The handlers went with the old peer; without this the new one would know none of the
    // internal calls.
    RegisterInternalRPCs();
}

// A sink replaces delivery to the game objects altogether; passing null brings that delivery back.
// The user data is handed to the sink unchanged.
void NetworkManager::SetNotificationSink(NetworkNotificationSink sink, void* userData)
{
    m_NotificationSink = sink;
    m_NotificationUserData = userData;
}

// The sink is called directly, so session state may differ when this returns. PlayerLeaves, for
// one, looks its record up again afterwards. Callers should not hold pointers into m_Players
// across it.
void NetworkManager::Notify(const MessageDescriptor& message, int32_t argument)
{
    if (m_NotificationSink != nullptr)
    {
        m_NotificationSink(message, argument, m_NotificationUserData);
        return;
    }
    // A message that declares no parameter type is sent with empty data, and the argument is
    // dropped.
    MessageData data;
    if (message.m_ParameterType != nullptr)
        data = MessageData::Make(message.m_ParameterType, argument);
    SendMessageToAllGameObjects(message, data);
}

// The three log members form a ladder on m_DebugLevel: errors from 0, informational messages from
// 1, full ones from 2. A negative level silences all three.
void NetworkManager::LogError(const std::string& message) const
{
    if (m_DebugLevel >= 0)
        Report(message, kLogModeError);
}

void NetworkManager::LogInformational(const std::string& message) const
{
    if (m_DebugLevel > 0)
        Report(message, kLogModeLog);
}

void NetworkManager::LogFull(const std::string& message) const
{
    if (m_DebugLevel > 1)
        Report(message, kLogModeLog);
}

void NetworkManager::ReportUnhandled(uint8_t identifier) const
{
    // The sender is known only while a packet is being handled; outside of that the text is empty.
    // The text is copied within the expression because the temporary that ToString returns ends
    // with it.
    const std::string sender = m_CurrentPacket != nullptr ? m_CurrentPacket->systemAddress.ToString().c_str() : "";
    LogError(FormatString("Unhandled message %d from %s", identifier, sender.c_str()).c_str());
}

// Ends any running session, opens the listening peer and gives the server its own player ID and
// view-ID batch. The facilitator and the proxy are optional: failing to reach them is reported,
// yet the server runs and the call still returns kNetworkNoError.
int32_t NetworkManager::InitializeServer(int32_t connections, int32_t listenPort, bool useNat)
{
    // Passing false keeps the incoming password, so one set before this call still guards the new
    // server.
    Disconnect(200, false);
    if (useNat != m_UseNat)
        SetUseNat(useNat);
    m_MaxConnections = connections;
    // Two connections beyond the player limit leave room for links that are not players, such as
    // the facilitator and the proxy below. A limit of 32 opens 34; a negative limit counts as 0
    // and opens 2.
    const uint16_t peerConnections = static_cast<uint16_t>(connections < 0 ? 2 : connections + 2);
    // The port is checked before it is narrowed to 16 bits, where 70000 would silently become
    // 4464. A bad port stops the evaluation, so Startup is not called for it.
    if (listenPort < 0 || listenPort > 0xFFFF ||
        !m_Peer->Startup(peerConnections, static_cast<uint16_t>(listenPort), m_BindAddress.empty() ? nullptr : m_BindAddress.c_str()))
    {
        PlainError("Failed to initialize network interface. Is the listen port already in use?");
        return kNetworkCannotStartPeer;
    }
    // Only incoming connections are held to the player limit; the two spare ones are not offered
    // to clients.
    m_Peer->SetMaximumIncomingConnections(static_cast<uint16_t>(connections < 0 ? 0 : connections));
    // The server is player 0. JoinPlayer increments m_LastPlayerID before using it, so the first
    // client becomes player 1.
    m_PlayerID = 0;
    m_LastPlayerID = 0;
    // One bit per group, 0 to 31, all open at the start.
    m_SendingGroups = 0xFFFFFFFFu;
    // The server holds view-ID batch 0 itself.
    m_ViewIDBatches.assign(1, 0);
    // Indexed by batch number, with the owning player as the value: batch 0 belongs to player 0.
    // m_NextViewIDBatch starts at 1, the size of this table, and JoinPlayer advances both
    // together; if they drift apart, GetViewIDOwner names the wrong player.
    m_BatchOwners.assign(1, 0);
    m_NextViewIDBatch = 1;
    m_FreeViewIDs.clear();
    m_OutstandingBatchRequests = 0;
    AddServerViewIDBatch(0);
    // Set before the notification below, so that its handlers already find a running server.
    m_PeerType = kPeerServer;
    if (m_UseNat && !m_Peer->IsConnected(m_FacilitatorAddress))
    {
        const NetKit::SystemAddress& facilitator = ResolveFacilitatorAddress();
        // The server runs without the facilitator when it cannot be reached.
        if (!m_Peer->Connect(facilitator.ToString(false).c_str(), facilitator.port, nullptr, 0, 12, 500))
            PlainError("Failed to connect to NAT facilitator\n");
    }
    // Stays 0 until OnRelayServiceInit stores the port the proxy grants.
    m_RelayedPort = 0;
    // Only starts the connection. Once the proxy accepts, OnConnectionAccepted asks it for the
    // relay service, and its answer leads to a second server-initialized notification.
    if (m_UseProxy && !m_Peer->Connect(m_ProxyAddress.ToString(false).c_str(), m_ProxyAddress.port, m_ProxyPassword.c_str(),
                          static_cast<int>(m_ProxyPassword.size()), 12, 500))
        PlainError("Failed to connect to proxy server");
    LogInformational("Running as server. Player ID is 0.");
    Notify(g_OnServerInitializedMessage, m_PlayerID);
    return kNetworkNoError;
}

// Starts the peer afresh for one outgoing connection and then leaves the rest to Connect. A start
// that fails returns before any connect is tried.
int32_t NetworkManager::ConnectToSingleIP(const char* host, int32_t port, int32_t clientPort, const char* password)
{
    // A connect by address does not go through the facilitator, so punch-through is switched off
    // before the peer starts.
    if (m_UseNat)
        SetUseNat(false);
    // Both the old session and any incoming password are dropped before the peer is started again.
    Disconnect(200, true);
    if (clientPort < 0 || clientPort > 0xFFFF ||
        !m_Peer->Startup(2, static_cast<uint16_t>(clientPort), m_BindAddress.empty() ? nullptr : m_BindAddress.c_str()))
    {
        PlainError("Failed to initialize network connection before connecting.");
        return kNetworkCannotStartPeer;
    }
    return Connect(host, port, password);
}

// A return of kNetworkNoError means only that the request is under way. The outcome arrives later
// as a packet, and this peer counts as a client only after the server's welcome.
int32_t NetworkManager::Connect(const char* host, int32_t port, const char* password)
{
    const int passwordLength = password != nullptr ? static_cast<int>(strlen(password)) : 0;
    // With a port out of range the proxy branch is skipped, and the check further down refuses the
    // call without contacting anyone.
    if (m_UseProxy && port >= 0 && port <= 0xFFFF)
    {
        // The proxy stands between: it is connected to, and told the server's address on acceptance.
        m_ProxiedServerAddress = NetKit::kUnassignedSystemAddress;
        // The server's address is parsed first; if that fails, the proxy is not contacted at all.
        if (!m_ProxiedServerAddress.SetFromText(host, static_cast<uint16_t>(port)) ||
            !m_Peer->Connect(m_ProxyAddress.ToString(false).c_str(), m_ProxyAddress.port, m_ProxyPassword.c_str(),
                static_cast<int>(m_ProxyPassword.size())))
        {
            PlainError("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
            return kNetworkConnectRefusedByKit;
        }
        // Two passwords are in play: the proxy's own was used for the connection above, while the
        // server's is kept here until OnConnectionAccepted puts it into the proxy join.
        m_ConnectPassword = password != nullptr ? password : "";
        LogInformational("Running as client. No player ID set yet.");
        return kNetworkNoError;
    }
    if (port < 0 || port > 0xFFFF || !m_Peer->Connect(host, static_cast<uint16_t>(port), password, passwordLength))
    {
        PlainError("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        return kNetworkConnectRefusedByKit;
    }
    LogInformational("Running as client. No player ID set yet.");
    return kNetworkNoError;
}

// Returns the session fields to their idle values and is called before a new session as well as at
// the end of one. With reset true the incoming password is cleared too.
void NetworkManager::Disconnect(int32_t blockMilliseconds, bool reset)
{
    // The row is removed while the peer can still reach the master server.
    if (MasterServerInterface* masterServer = GetMasterServerInterface();
        masterServer != nullptr && masterServer->GetNetworkManager() == this && m_Peer != nullptr)
    {
        masterServer->UnregisterHost();
        masterServer->Disconnect();
    }
    // A negative wait becomes 0; cast directly, -1 would turn into 4294967295 milliseconds.
    if (m_Peer != nullptr)
        m_Peer->Shutdown(static_cast<uint32_t>(blockMilliseconds < 0 ? 0 : blockMilliseconds));
    // Only an established session is announced; an attempt still waiting for its welcome ends
    // silently. Handlers run after the peer is shut down but before the fields below are cleared,
    // so they still see the old players and peer type.
    if (m_PeerType == kPeerServer || m_PeerType == kPeerClient)
        Notify(g_OnDisconnectedFromServerMessage, kNetworkDisconnected);
    if (reset && m_Peer != nullptr)
        m_Peer->SetIncomingPassword(nullptr, 0);
    m_Players.clear();
    m_PeerType = kPeerDisconnected;
    // A queue paused in the old session would otherwise keep NetworkUpdate from reading the next
    // one's packets.
    m_MessageQueueRunning = true;
    m_SendingGroups = 0;
    m_ServerAddress = NetKit::kUnassignedSystemAddress;
    m_LastPlayerID = 0;
    m_PlayerID = kUndefinedPlayerIndex;
    m_PlayerSlots.clear();
    m_ViewIDBatches.clear();
    m_NextViewIDBatch = 0;
    m_BatchOwners.clear();
    m_FreeViewIDs.clear();
    m_OutstandingBatchRequests = 0;
    m_RPCBuffer.clear();
    m_LevelPrefix = 0;
    m_MultiAddressWait = false;
    // Callers that disconnect first must store their password after this call, as ConnectToGuid
    // does.
    m_ConnectPassword.clear();
    // Makes the next round of view states due at once: at 15 sends per second the threshold
    // becomes 0.067 - 1, below any clock reading from 0 up.
    m_LastStateSendTime = -1.0;
    // The next session hands out player slots from 0 again, so what the views noted about initial
    // states must not carry over to new holders.
    for (NetworkView* view : m_AllViews)
        view->ClearInitialState();
}

// Only asks the kit to close. The record stays in the table here; PlayerLeaves takes it out when a
// disconnection packet is handled.
void NetworkManager::CloseConnection(NetworkPlayer player, bool sendNotification)
{
    const NetworkPlayerRecord* record = FindPlayer(player);
    if (record == nullptr)
    {
        PlainError("Couldn't close connection because the player is not connected.");
        return;
    }
    m_Peer->CloseConnection(record->address, sendNotification);
}

// The result points into m_Players, so adding or erasing a player makes it invalid. Null means
// that no such player is connected.
const NetworkPlayerRecord* NetworkManager::FindPlayer(NetworkPlayer player) const
{
    for (const NetworkPlayerRecord& record : m_Players)
        if (record.playerID == player)
            return &record;
    return nullptr;
}

// For a proxied player the address is the one the proxy reported, not the proxy's own, so players
// behind one proxy stay distinct.
const NetworkPlayerRecord* NetworkManager::FindPlayer(const NetKit::SystemAddress& address) const
{
    for (const NetworkPlayerRecord& record : m_Players)
        if (record.address == address)
            return &record;
    return nullptr;
}

// A null password is passed on with length 0; otherwise the length ends at the first zero byte.
void NetworkManager::SetIncomingPassword(const char* password)
{
    m_Peer->SetIncomingPassword(password, password != nullptr ? static_cast<int>(strlen(password)) : 0);
}

std::string NetworkManager::GetIncomingPassword() const
{
    const core::string& password = m_Peer->GetIncomingPassword();
    // Copied by size, so the text is not cut at a zero byte.
    return std::string(password.c_str(), password.size());
}

void NetworkManager::SetMaxConnections(int32_t connections)
{
    // -1 freezes the limit at the present number of players: with 5 connected it becomes 5.
    if (connections == -1)
        connections = static_cast<int32_t>(m_Players.size());
    m_Peer->SetMaximumIncomingConnections(static_cast<uint16_t>(connections));
    m_MaxConnections = connections;
}

// Answers -1 for a player who is not in the table, without asking the peer.
int32_t NetworkManager::GetLastPing(NetworkPlayer player) const
{
    const NetworkPlayerRecord* record = FindPlayer(player);
    return record != nullptr ? m_Peer->GetLastPing(record->address) : -1;
}

int32_t NetworkManager::GetAveragePing(NetworkPlayer player) const
{
    // The last measured time, as the last ping answers: both name the same measurement.
    return GetLastPing(player);
}

namespace
{
// Adapts RunPing to the thread's signature; userData is the Ping that StartPing passed to Run, so
// the cast must match that call.
void* RunPingOnThread(void* userData)
{
    RunPing(*static_cast<Ping*>(userData));
    return nullptr;
}
}

// Runs one measurement at a time on a single thread and queues the rest. The reference taken here
// keeps a ping alive while it waits, even if its caller lets go of it.
void NetworkManager::RegisterPing(Ping* ping)
{
    if (ping == nullptr)
        return;
    ping->Retain();
    // The queue is tested as well as the thread: if the last run has just ended while others wait,
    // a newcomer must not overtake them.
    if (m_PingThread.IsRunning() || !m_PingQueue.empty())
        m_PingQueue.push_back(ping);
    else
        StartPing(ping);
}

void NetworkManager::StartPing(Ping* ping)
{
    // The previous run has ended: join it before the thread runs again.
    m_PingThread.WaitForExit(false);
    m_PingThread.SetName("QueltPing");
    // Without a thread nobody else would give back the reference that RegisterPing took, so it is
    // released here and the ping is not tried again.
    if (!m_PingThread.Run(&RunPingOnThread, ping))
    {
        ReportError("Failed to start the ping thread");
        ping->Release();
    }
}

// Has to be called regularly, since time-outs, connection tests, queued pings, received packets
// and view states all advance only here. Packets come before the states, so what is sent reflects
// what has just arrived.
void NetworkManager::NetworkUpdate()
{
    // No packet is being handled at this point, so a report made by the steps below names no
    // sender.
    m_CurrentPacket = nullptr;
    CheckMultiAddressTimeOut();
    if (m_ConnectionTester != nullptr)
        m_ConnectionTestStatus = m_ConnectionTester->Update();
    // At most one waiting ping starts per update, and only when the thread has ended; the queue
    // thus drains in the order of registration.
    if (!m_PingQueue.empty() && !m_PingThread.IsRunning())
    {
        Ping* next = m_PingQueue.front();
        m_PingQueue.pop_front();
        StartPing(next);
    }
    // Both conditions are tested again for each packet because a handler may pause the queue. The
    // packets not yet received then stay in the peer until it runs again.
    while (m_MessageQueueRunning && m_Peer != nullptr)
    {
        NetKit::Packet* packet = m_Peer->Receive();
        if (packet == nullptr)
            break;
        HandlePacket(*packet);
        // The packet's memory is gone after this, so a handler has to copy what it wants to keep.
        m_Peer->DeallocatePacket(packet);
    }
    // Tested anew because the handlers above may have shut the peer down.
    if (m_Peer != nullptr && m_Peer->IsActive())
        SendViewStates();
}

// Hands out scratch streams as a stack, so that a call started while another is being written gets
// a stream of its own. Each push needs one PopCallStream after the stream was sent; a missed pop
// leaves the depth too high for good.
NetKit::BitStream& NetworkManager::PushCallStream()
{
    // The pool grows only when calls nest deeper than before. The streams are held by pointer, so
    // a reference given out earlier stays valid when the vector moves its elements.
    if (m_CallStreamDepth == m_CallStreams.size())
        m_CallStreams.push_back(std::make_unique<NetKit::BitStream>());
    NetKit::BitStream& stream = *m_CallStreams[m_CallStreamDepth++];
    // A reused stream still holds the last message and must be emptied first.
    stream.Reset();
    return stream;
}

// Replaces the time source of SendViewStates; null goes back to the engine's time, or to the
// steady clock when there is no time manager.
void NetworkManager::SetStateClock(StateClock clock, void* userData)
{
    m_StateClock = clock;
    m_StateClockUserData = userData;
}

// Sends one round of states when enough time has passed. A server sends views to everybody but
// their owner; a client sends only the views it owns, and only to its server.
void NetworkManager::SendViewStates()
{
    double now = 0.0;
    if (m_StateClock != nullptr)
        now = m_StateClock(m_StateClockUserData);
    else if (const TimeManager* time = GetTimeManagerForReading())
        now = time->GetRealtimeSinceStartup();
    else
        now = WallClockSeconds();
    // At 15 sends per second and a last round at 2.0, the next goes out after about 2.067. With no
    // players the method leaves before touching the last send time, so the first to join need not
    // wait out an interval.
    if (!(now > 1.0 / m_SendRate + m_LastStateSendTime) || m_Players.empty())
        return;
    // A script serializing its state may enable or destroy views: the list is walked by index, so
    // that a view that left it is never reached.
    const NetKit::SystemAddress own = m_Peer->GetInternalID();
    for (size_t i = 0; i < m_SynchronisingViews.size(); ++i)
    {
        NetworkView* view = m_SynchronisingViews[i];
        // This is the manager's own group mask; the masks kept for each player are separate from
        // it.
        if (!GetSendingEnabled(view->GetGroup()))
            continue;
        if (m_PeerType == kPeerServer)
            view->SendToAllButOwner();
        else if (m_PeerType == kPeerClient && view->GetOwnerAddress() == own)
            view->SendState(m_ServerAddress, false);
    }
    // Stores the time read at the top, not the time after sending, so slow serialization does not
    // stretch the interval.
    m_LastStateSendTime = now;
}

// Takes out packets that belong to the services around a game and returns true when one is used
// up. Left to Dispatch, the loss of such a link would reach OnDisconnection and be treated as that
// of a player.
bool NetworkManager::PassToMasterServer(const NetKit::Packet& packet)
{
    if (packet.length == 0)
        return false;
    // Looks at the first byte only, so a message behind a timestamp header is not recognised as a
    // disconnection here.
    const uint8_t identifier = packet.data[0];
    const bool disconnection = identifier == NetKit::ID_DISCONNECTION_NOTIFICATION || identifier == NetKit::ID_CONNECTION_LOST;
    // Only these two kinds of packet from the tester are used up; the others continue through the
    // checks below.
    if (m_ConnectionTester != nullptr && packet.systemAddress == m_ConnectionTester->GetAddress())
    {
        // The tester's probe reached this server from outside: nobody joins, the test has its result.
        if (identifier == NetKit::ID_NEW_INCOMING_CONNECTION)
        {
            m_ConnectionTester->ReportReachedFromOutside();
            m_ConnectionTestStatus = ConnectionTester::kStatusPublicReachable;
            return true;
        }
        if (disconnection)
            return true;
    }
    // A server keeps its link to the facilitator alive by connecting again. The packet is used up
    // whether or not that attempt starts.
    if (disconnection && m_PeerType == kPeerServer && packet.systemAddress == m_FacilitatorAddress)
    {
        const NetKit::SystemAddress& facilitator = m_FacilitatorAddress;
        if (m_Peer->Connect(facilitator.ToString(false).c_str(), facilitator.port, nullptr, 0, 12, 500))
            PlainLog("Connection lost to NAT facilitator, reconnecting.\n");
        else
            PlainError(FormatString("Failed to reconnect to NAT facilitator at %s\n", facilitator.ToString().c_str()).c_str());
        return true;
    }
    // A master server this server was redirected from closes its connection: no player left.
    if (m_PeerType == kPeerServer && packet.systemAddress == m_PreviousMasterServerAddress &&
        (identifier == NetKit::ID_DISCONNECTION_NOTIFICATION || identifier == NetKit::ID_CONNECTION_LOST))
        return true;
    if (packet.systemAddress == m_PreviousFacilitatorAddress && m_PeerType == kPeerServer &&
        (identifier == NetKit::ID_DISCONNECTION_NOTIFICATION || identifier == NetKit::ID_CONNECTION_LOST))
        return true;
    MasterServerInterface* masterServer = GetMasterServerInterface();
    // One interface serves one manager, so another manager's packets are left alone even if they
    // come from the same address.
    if (masterServer == nullptr || masterServer->GetNetworkManager() != this ||
        packet.systemAddress != masterServer->GetMasterServerAddress())
        return false;
    masterServer->ProcessPacket(packet);
    return true;
}

// An interface set on this manager takes precedence over the global one.
MasterServerInterface* NetworkManager::GetMasterServerInterface() const
{
    return m_MasterServer != nullptr ? m_MasterServer : GetMasterServerInterfacePtr();
}

// A test function set on the manager replaces the regular check and decides alone.
bool NetworkManager::HasPublicAddress() const
{
    return m_PublicAddressTest != nullptr ? m_PublicAddressTest() : HavePublicAddress();
}

void NetworkManager::SetServiceClock(ServiceClock clock, void* userData)
{
    m_ServiceClock = clock;
    m_ServiceClockUserData = userData;
}

// Kept apart from the clock of SendViewStates, so the two can be replaced independently.
double NetworkManager::GetServiceTime() const
{
    return m_ServiceClock != nullptr ? m_ServiceClock(m_ServiceClockUserData) : WallClockSeconds();
}

// Meant to be called repeatedly: the first call starts a test, NetworkUpdate advances it, and
// later calls return the stored status once it is no longer undetermined. With forceTest a
// finished result is ignored and RunTest is called again.
int32_t NetworkManager::TestConnection(bool forceNatTest, bool forceTest)
{
    if (m_ConnectionTestStatus != ConnectionTester::kStatusUndetermined && !forceTest)
        return m_ConnectionTestStatus;
    if (m_ConnectionTester == nullptr)
    {
        // The address is resolved before the tester is built, because the constructor receives it.
        ResolveServerAddress(m_ConnectionTesterAddress, m_DefaultConnectionTesterHost.c_str(),
            "Cannot resolve connection tester address, you must be connected to the internet before performing this or "
            "set the address to something accessible to you.");
        m_ConnectionTester = std::make_unique<ConnectionTester>(*this, m_ConnectionTesterAddress);
    }
    m_ConnectionTestStatus = m_ConnectionTester->RunTest(forceNatTest);
    return m_ConnectionTestStatus;
}

// The address is stored in the manager as well as given to the tester, so the two agree whether or
// not a tester existed before.
void NetworkManager::SetConnectionTesterAddress(const NetKit::SystemAddress& address)
{
    m_ConnectionTesterAddress = address;
    if (m_ConnectionTester == nullptr)
        m_ConnectionTester = std::make_unique<ConnectionTester>(*this, m_ConnectionTesterAddress);
    m_ConnectionTester->SetAddress(address);
    // The old result was about another address; marking it undetermined makes the next
    // TestConnection run a test.
    m_ConnectionTestStatus = ConnectionTester::kStatusUndetermined;
}

// The flag and the NAT client's attachment change together. HandlePacket translates punch packets
// only while the flag is set, so setting one without the other would leave the client idle or its
// packets unread.
void NetworkManager::SetUseNat(bool useNat)
{
    m_UseNat = useNat;
    if (useNat)
        m_NatClient.Attach(*m_Peer);
    else
        m_NatClient.Detach();
}

// Connects in stages: to the facilitator first, then OnFacilitatorAccepted asks it to open the way
// to the target, HandlePacket turns its answer into a success, and OnNatPunchthrough finally
// connects to the target itself. Success here means only that the first stage has begun.
int32_t NetworkManager::ConnectToGuid(const NetKit::KitGuid& guid, int32_t clientPort, const char* password)
{
    if (!m_UseNat)
        SetUseNat(true);
    Disconnect(200, true);
    if (clientPort < 0 || clientPort > 0xFFFF ||
        !m_Peer->Startup(2, static_cast<uint16_t>(clientPort), m_BindAddress.empty() ? nullptr : m_BindAddress.c_str()))
    {
        PlainError("Failed to initialize network connection before connecting.");
        return kNetworkCannotStartPeer;
    }
    const NetKit::SystemAddress& facilitator = ResolveFacilitatorAddress();
    const std::string facilitatorText = facilitator.ToString().c_str();
    if (!m_Peer->Connect(facilitator.ToString(false).c_str(), facilitator.port, nullptr, 0, 12, 500))
    {
        PlainError(FormatString("Failed to connect to NAT facilitator at %s\n", facilitatorText.c_str()).c_str());
        return kNetworkCannotStartPeer;
    }
    LogInformational(FormatString("Sent connect request to facilitator at %s\n", facilitatorText.c_str()).c_str());
    // Has to come after the Disconnect above, which clears the stored password. It is used much
    // later, when the punch-through has succeeded.
    if (password != nullptr && password[0] != '\0')
        m_ConnectPassword = password;
    // Early enough, because the facilitator's acceptance is handled only in a later NetworkUpdate.
    m_NatTarget = guid;
    return kNetworkNoError;
}

// Returns true when the acceptance came from the facilitator, which tells Dispatch not to run
// OnConnectionAccepted and send it a join request.
bool NetworkManager::OnFacilitatorAccepted()
{
    const NetKit::SystemAddress sender = m_CurrentPacket->systemAddress;
    // A client that does not use NAT treats this address like any other server and lets the
    // acceptance through.
    if (sender != m_FacilitatorAddress || (!m_UseNat && m_PeerType != kPeerServer))
        return false;
    LogInformational(FormatString("Connected to facilitator at %s\n", sender.ToString().c_str()).c_str());
    // A server only keeps the connection open so that clients can be led to it; a client goes on
    // to ask for its target.
    if (m_UseNat && m_PeerType != kPeerServer)
    {
        LogInformational(FormatString("Doing NAT punch through to %s using %s\n", m_NatTarget.ToString().c_str(),
            sender.ToString().c_str()).c_str());
        m_NatClient.OpenNAT(m_NatTarget, sender);
    }
    return true;
}

void NetworkManager::OnNatPunchthrough(uint8_t identifier)
{
    const NetKit::Packet& packet = *m_CurrentPacket;
    NetKit::BitStream stream;
    stream.ReadInPlace(packet.data, packet.length);
    uint8_t id = 0;
    // Steps past the identifier so that the reads below begin at the payload.
    stream.Read(id);
    const std::string sender = packet.systemAddress.ToString().c_str();
    if (identifier == NetKit::ID_NAT_TARGET_NOT_CONNECTED || identifier == NetKit::ID_NAT_CONNECTION_TO_TARGET_LOST)
    {
        NetKit::KitGuid target;
        // A payload cut short names no target rather than bytes beyond the packet.
        const std::string targetText = NetKit::ReadKitGuid(stream, target) ? target.ToString().c_str() : "";
        if (identifier == NetKit::ID_NAT_TARGET_NOT_CONNECTED)
            PlainError(FormatString("NAT target %s not connected to NAT facilitator %s\n", targetText.c_str(), sender.c_str()).c_str());
        else
            PlainError(FormatString("Connection to target %s lost\n", targetText.c_str()).c_str());
        // The argument is the kit's identifier itself, not one of the engine's own codes.
        Notify(g_OnFailedToConnectMessage, identifier);
        return;
    }
    if (identifier == NetKit::ID_NAT_PUNCHTHROUGH_FAILED)
    {
        bool asked = false;
        stream.ReadBit(asked);
        // Only the end that asked was trying to connect, so only there does a failure count as a
        // failed connect. The other end merely logs it.
        if (asked)
        {
            PlainError(FormatString("Initiating NAT punchthrough attempt to target %s failed\n", packet.guid.ToString().c_str()).c_str());
            Notify(g_OnFailedToConnectMessage, identifier);
        }
        else
            PlainError(FormatString("Receiving NAT punchthrough attempt from target %s failed\n", packet.guid.ToString().c_str()).c_str());
        return;
    }
    // Succeeded: the end that asked connects to the other.
    if (packet.length >= 2 && packet.data[1] != 0)
    {
        LogInformational(FormatString("Successfully performed NAT punchthrough to %s\n", sender.c_str()).c_str());
        // From now on a disconnection from this address counts as the loss of the server in
        // OnDisconnection.
        m_ServerAddress = packet.systemAddress;
        // This is the password ConnectToGuid stored; when none was given it is empty, with length
        // 0.
        const int passwordLength = static_cast<int>(m_ConnectPassword.size());
        if (!m_Peer->Connect(packet.systemAddress.ToString(false).c_str(), packet.systemAddress.port,
                m_ConnectPassword.c_str(), passwordLength, 12, 500))
            PlainError("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
    }
    else
        LogInformational(FormatString("Successfully accepted NAT punchthrough connection from %s\n", sender.c_str()).c_str());
}

// Resolves the member in place and returns a reference to it, so a caller holding the result sees
// a later ChangeFacilitator.
const NetKit::SystemAddress& NetworkManager::ResolveFacilitatorAddress()
{
    ResolveServerAddress(m_FacilitatorAddress, m_DefaultFacilitatorHost.c_str(),
        "Cannot resolve facilitator address, make sure you are connected to the internet before connecting to a server "
        "with NAT punchthrough enabled");
    return m_FacilitatorAddress;
}

void NetworkManager::ChangeFacilitator(const NetKit::SystemAddress& address)
{
    // Asked before the close, since afterwards the answer could no longer be relied on. If there
    // was no connection, only the address changes and no new connection is made.
    const bool wasConnected = m_Peer->IsConnected(m_FacilitatorAddress);
    m_Peer->CloseConnection(m_FacilitatorAddress, true);
    // Remembered so that PassToMasterServer can use up the old facilitator's late disconnection
    // instead of letting it count as a player's.
    m_PreviousFacilitatorAddress = m_FacilitatorAddress;
    m_FacilitatorAddress = address;
    // The kit completes the close later: the previous facilitator still counts as connected.
    if (wasConnected && !m_Peer->Connect(address.ToString(false).c_str(), address.port, nullptr, 0, 12, 500))
        PlainError("Internal problem connecting to new facilitator address");
}

// Sets m_CurrentPacket around the dispatch and clears it afterwards. Handlers take no packet
// argument, so they work only when called from within here.
void NetworkManager::HandlePacket(const NetKit::Packet& packet)
{
    if (PassToMasterServer(packet))
        return;
    if (m_UseNat && packet.length > 0 && packet.data[0] == NetKit::ID_NAT_PUNCH_PEER)
    {
        // The facilitator's word on the other end becomes the punch-through's result from it.
        std::vector<uint8_t> bytes;
        NetKit::Packet result;
        // The sender is checked first, so a punch message from anyone but the facilitator is never
        // translated.
        if (packet.systemAddress != m_FacilitatorAddress ||
            !m_NatClient.TranslatePacket(packet, bytes, result.systemAddress, result.guid))
        {
            m_CurrentPacket = &packet;
            ReportUnhandled(NetKit::ID_NAT_PUNCH_PEER);
            m_CurrentPacket = nullptr;
            return;
        }
        // The result packet borrows the local buffer, so both must live until Dispatch returns.
        // Two bytes give a length of 2 and a bit size of 16.
        result.data = bytes.data();
        result.length = static_cast<uint32_t>(bytes.size());
        result.bitSize = result.length * 8;
        m_CurrentPacket = &result;
        // Set only for the length of this call; Dispatch takes a punch-through success only while
        // it is true, so one that arrives from the network is refused.
        m_DispatchingPunchResult = true;
        Dispatch(NetKit::ID_NAT_PUNCHTHROUGH_SUCCEEDED);
        m_DispatchingPunchResult = false;
        m_CurrentPacket = nullptr;
        return;
    }
    m_CurrentPacket = &packet;
    Dispatch(PacketIdentifier(packet));
    // The packet is freed soon after this, so a later report must not find a pointer to it.
    m_CurrentPacket = nullptr;
}

// Sends a complete message reliably and in order. On a server a proxied player has no connection
// of its own, so its message goes through the proxy instead.
bool NetworkManager::SendToAddress(const uint8_t* data, uint32_t length, const NetKit::SystemAddress& target)
{
    if (const NetworkPlayerRecord* record = FindPlayer(target); record != nullptr && record->proxied && m_PeerType == kPeerServer)
        return SendThroughProxy(data, length, target);
    return m_Peer->Send(data, length, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, target, false);
}

// Picks the handler by identifier; the handlers read the packet themselves through
// m_CurrentPacket. Identifiers without a case are reported, not passed on.
void NetworkManager::Dispatch(uint8_t identifier)
{
    const NetKit::SystemAddress sender = m_CurrentPacket->systemAddress;
    const std::string senderText = sender.ToString().c_str();
    switch (identifier)
    {
        // Pings need no answer from this class and are dropped without a report.
        case NetKit::ID_PING:
            return;
        case NetKit::ID_RPC:
            OnRPC();
            return;
        case NetKit::ID_CONNECTION_REQUEST_ACCEPTED:
            // The facilitator's acceptance has the same identifier as a server's, so it has to be
            // asked about first.
            if (!OnFacilitatorAccepted())
                OnConnectionAccepted();
            return;
        case NetKit::ID_NAT_TARGET_NOT_CONNECTED:
        case NetKit::ID_NAT_CONNECTION_TO_TARGET_LOST:
        case NetKit::ID_NAT_PUNCHTHROUGH_FAILED:
        case NetKit::ID_NAT_PUNCHTHROUGH_SUCCEEDED:
            // Only the facilitator speaks of punch-through, and a success is this peer's own word:
            // from anyone else they would send the peer to an address of their choosing.
            if (identifier == NetKit::ID_NAT_PUNCHTHROUGH_SUCCEEDED ? !m_DispatchingPunchResult : sender != m_FacilitatorAddress)
                ReportUnhandled(identifier);
            else
                OnNatPunchthrough(identifier);
            return;
        case NetKit::ID_CONNECTION_ATTEMPT_FAILED:
            PlainError(FormatString("The connection request to %s failed. Are you sure the server can be connected to?", senderText.c_str()).c_str());
            Notify(g_OnFailedToConnectMessage, kNetworkConnectionFailed);
            return;
        case NetKit::ID_ALREADY_CONNECTED:
            LogError(FormatString("Failed to connect to %s because this system is already connected. This can occur when the "
                "network connection is disconnected too quickly for the remote system to receive the disconnect notification, "
                "for example when using Network.Disconnect(0).", senderText.c_str()).c_str());
            Notify(g_OnFailedToConnectMessage, kNetworkAlreadyConnected);
            return;
        // A kit connection is not yet a player: the record is made only when the join request
        // arrives.
        case NetKit::ID_NEW_INCOMING_CONNECTION:
            if (m_PeerType == kPeerServer)
                LogInformational(FormatString("New connection established (%s)", senderText.c_str()).c_str());
            else
            {
                // A peer that is not a server takes nobody in, so the connection is closed at
                // once.
                m_Peer->CloseConnection(sender, true);
                LogError("New incoming connection but not a server.");
            }
            return;
        case NetKit::ID_NO_FREE_INCOMING_CONNECTIONS:
            PlainError("The system we attempted to connect to is not accepting new connections.");
            Notify(g_OnFailedToConnectMessage, kNetworkTooManyConnections);
            return;
        case NetKit::ID_DISCONNECTION_NOTIFICATION:
        case NetKit::ID_CONNECTION_LOST:
            OnDisconnection(identifier);
            return;
        case NetKit::ID_RSA_PUBLIC_KEY_MISMATCH:
            PlainError("We preset an RSA public key which does not match what the system we connected to is using.");
            Notify(g_OnFailedToConnectMessage, kNetworkRSAPublicKeyMismatch);
            return;
        case NetKit::ID_CONNECTION_BANNED:
            PlainError("We are banned from the system we attempted to connect to.");
            Notify(g_OnFailedToConnectMessage, kNetworkConnectionBanned);
            return;
        case NetKit::ID_INVALID_PASSWORD:
            // The two messages tell apart which of the two passwords was wrong, the proxy's or the
            // server's.
            if (m_UseProxy && sender == m_ProxyAddress)
                PlainError("The proxy server is using a password and has refused our connection because we did not set it correctly.");
            else
                PlainError("The remote system is using a password and has refused our connection because we did not set the correct password.");
            Notify(g_OnFailedToConnectMessage, kNetworkInvalidPassword);
            return;
        case NetKit::ID_MODIFIED_PACKET:
            PlainError("A packet has been tampered with in transit.");
            return;
        case NetKit::ID_PONG:
            PlainLog(FormatString("Received pong from %s", senderText.c_str()).c_str());
            OnPong();
            return;
        case kMsgViewState:
        case kMsgViewFullState:
            OnViewState();
            return;
        case kMsgPlayerWelcome:
            OnWelcome();
            return;
        case kMsgPurgeRPCs:
            OnPurgeRPCs();
            return;
        case kMsgJoinRequest:
            OnJoinRequest();
            return;
        case kMsgRelayed:
            OnRelayed();
            return;
        case kMsgRelayServiceInit:
            OnRelayServiceInit();
            return;
        // This includes the proxy join and both relay-to messages, which this class sends to the
        // proxy but does not take.
        default:
            ReportUnhandled(identifier);
            return;
    }
}

// Covers three cases: a server accepted by its proxy, which asks for the relay service; a client
// accepted by the proxy, which names the server it wants; and a client accepted by the server,
// which asks to join.
void NetworkManager::OnConnectionAccepted()
{
    const NetKit::SystemAddress sender = m_CurrentPacket->systemAddress;
    if (sender == m_ProxyAddress && m_PeerType == kPeerServer)
    {
        if (!m_UseProxy)
        {
            PlainError("Connected to proxy server but proxy support not enabled.");
            return;
        }
        NetKit::BitStream init;
        init.Write(static_cast<uint8_t>(kMsgRelayServiceInit));
        init.Write(static_cast<int32_t>(1));
        if (SendToAddress(init.GetData(), init.GetNumberOfBytesUsed(), sender))
            LogInformational(FormatString("Sending init req. to proxy server at %s", sender.ToString().c_str()).c_str());
        else
            PlainError("Failed to send server init to proxy server.");
        return;
    }
    // For a proxied client this is the proxy's address. The sender checks in OnWelcome, OnRPC and
    // OnViewState therefore accept what the proxy passes on, and the send helpers recognise the
    // target as the proxy.
    m_ServerAddress = sender;
    if (m_UseProxy && sender == m_ProxyAddress)
    {
        NetKit::BitStream join;
        join.Write(static_cast<uint8_t>(kMsgProxyJoin));
        join.Write(static_cast<int32_t>(1));
        NetKit::WriteSystemAddress(join, m_ProxiedServerAddress);
        // One bit says whether a password follows. For the password abc it is 1, followed by a 0,
        // the length 3 and the three bytes; without a password the next field follows directly.
        join.WriteBit(!m_ConnectPassword.empty());
        if (!m_ConnectPassword.empty())
        {
            join.Write(static_cast<uint32_t>(0));
            join.Write(static_cast<uint32_t>(m_ConnectPassword.size()));
            join.WriteBytes(m_ConnectPassword.data(), m_ConnectPassword.size());
        }
        join.WriteBit(m_UseNat);
        join.Write(static_cast<int32_t>(1));
        if (!SendToAddress(join.GetData(), join.GetNumberOfBytesUsed(), sender))
            PlainError("Failed to send client init to server.");
        LogInformational(FormatString("Sending init req. to %s, relayed through proxy", m_ProxiedServerAddress.ToString().c_str()).c_str());
        LogInformational(FormatString("Connected to %s\n", sender.ToString().c_str()).c_str());
        return;
    }
    // The connection is up, but this peer stays disconnected in m_PeerType until OnWelcome; calls
    // arriving before that are refused by OnRPC.
    NetKit::BitStream request;
    request.Write(static_cast<uint8_t>(kMsgJoinRequest));
    request.Write(kNetworkProtocolVersion);
    if (!SendToAddress(request.GetData(), request.GetNumberOfBytesUsed(), sender))
        PlainError("Failed to send client init to server.");
    LogInformational(FormatString("Connected to %s\n", sender.ToString().c_str()).c_str());
}

// Returns the lowest free slot and marks it taken. With slots taken, free, taken it returns 1;
// with all three taken it adds a fourth and returns 3. Views keep flags by slot, so reuse keeps
// the numbers small, whereas player IDs keep growing.
int32_t NetworkManager::AllocatePlayerSlot()
{
    for (size_t slot = 0; slot < m_PlayerSlots.size(); ++slot)
    {
        if (!m_PlayerSlots[slot])
        {
            m_PlayerSlots[slot] = true;
            return static_cast<int32_t>(slot);
        }
    }
    m_PlayerSlots.push_back(true);
    return static_cast<int32_t>(m_PlayerSlots.size() - 1);
}

// A repeated request is refused because a second record with the same address would never be
// found: FindPlayer stops at the first.
void NetworkManager::OnJoinRequest()
{
    const NetKit::Packet& packet = *m_CurrentPacket;
    NetKit::BitStream stream(packet.data, packet.length);
    uint8_t identifier = 0;
    int32_t version = 0;
    stream.Read(identifier);
    // Only a server takes joins, once per connection, from a peer the kit has connected.
    if (m_PeerType != kPeerServer || identifier != kMsgJoinRequest || !stream.Read(version) ||
        FindPlayer(packet.systemAddress) != nullptr || !m_Peer->IsConnected(packet.systemAddress))
    {
        ReportUnhandled(kMsgJoinRequest);
        return;
    }
    JoinPlayer(packet.systemAddress, packet.guid.ToString().c_str(), version, false);
}

// Admits a player, whether it came directly or through the proxy. The steps depend on each other:
// slot and flags first, then the table entry, the welcome, the buffered calls and last the
// notification.
void NetworkManager::JoinPlayer(const NetKit::SystemAddress& address, const std::string& guidText, int32_t version, bool proxied)
{
    LogFull(FormatString("Network protocol version %d connected", version).c_str());
    if (version != kNetworkProtocolVersion)
    {
        LogError(FormatString("Refused a client of network protocol version %d from %s", version,
            address.ToString().c_str()).c_str());
        // A proxied client has no connection of its own here; closing the proxy's would cut off
        // the others behind it.
        if (!proxied)
            m_Peer->CloseConnection(address, true);
        return;
    }

    NetworkPlayerRecord record;
    // IDs are not reused within a session, so an old ID never comes to mean a newcomer.
    record.playerID = ++m_LastPlayerID;
    record.playerSlot = AllocatePlayerSlot();
    // A reused slot still carries the last holder's flags: without clearing them a player that
    // joins after another left would never be sent the views' full states.
    for (NetworkView* view : m_AllViews)
    {
        view->SetInitialStateSent(record.playerSlot, false);
        view->SetScopeBySlot(record.playerSlot, true);
    }
    record.address = address;
    record.proxied = proxied;
    record.guidText = guidText;
    if (proxied)
        LogInformational(FormatString("Registering new proxied client %s", address.ToString().c_str()).c_str());
    // Must come before the welcome: SendToAddress looks the player up in the table to learn that
    // it is proxied.
    m_Players.push_back(record);

    // Division rounded up, with at least one batch. If a batch held 50 IDs, a minimum of 100 would
    // give 99 / 50 + 1 = 2 batches and 101 would give 3.
    const int32_t batchCount = (m_MinimumAllocatableViewIDs - 1) / kViewIDBatchSize + 1;
    NetKit::BitStream welcome;
    welcome.Write(static_cast<uint8_t>(kMsgPlayerWelcome));
    welcome.Write(kNetworkProtocolVersion);
    welcome.Write(m_PlayerID);
    welcome.Write(record.playerID);
    welcome.Write(kViewIDBatchSize);
    welcome.Write(batchCount);
    for (int32_t i = 0; i < batchCount; ++i)
    {
        // The owner lands at the index that equals the batch number written next. If the first
        // player to join gets two batches, these are 1 and 2, and the table reads 0, 1, 1.
        m_BatchOwners.push_back(record.playerID);
        welcome.Write(m_NextViewIDBatch++);
    }
    LogFull(FormatString("Allocated %d batches of size %d for player %d", batchCount, kViewIDBatchSize, record.playerID).c_str());
    if (SendToAddress(welcome.GetData(), welcome.GetNumberOfBytesUsed(), address))
        LogInformational(FormatString("Sent initalization to player %d", record.playerID).c_str());
    else
        PlainError("Failed to send initialization message to new client");
    // Follows the welcome because a client refuses calls until it has been welcomed.
    SendRPCBuffer(record);
    // The ID is read from the local copy, which stays valid whatever the calls before it did to
    // the table.
    Notify(g_OnPlayerConnectedMessage, record.playerID);
}

// Puts the relay header and the player's address before the message and sends it to the proxy,
// always reliably and in order.
bool NetworkManager::SendThroughProxy(const uint8_t* message, uint32_t length, const NetKit::SystemAddress& player)
{
    NetKit::BitStream wrapped;
    wrapped.Write(static_cast<uint8_t>(kMsgRelayToClient));
    NetKit::WriteSystemAddress(wrapped, player);
    wrapped.WriteBytes(message, length);
    return m_Peer->Send(wrapped, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, m_ProxyAddress, false);
}

// Sends a view's state directly, to a proxied player, or from a proxied client to its server. The
// requested reliability applies only to the direct route; the two relayed ones are always reliable
// and ordered.
bool NetworkManager::SendStateMessage(const NetKit::BitStream& stream, int32_t reliability, const NetKit::SystemAddress& recipient)
{
    // Only a server has proxied players, so the lookup is spared elsewhere.
    const NetworkPlayerRecord* record = m_PeerType == kPeerServer ? FindPlayer(recipient) : nullptr;
    if (record != nullptr && record->proxied)
        return SendThroughProxy(stream.GetData(), stream.GetNumberOfBytesUsed(), recipient);
    if (m_PeerType == kPeerClient && m_UseProxy && recipient == m_ProxyAddress)
    {
        NetKit::BitStream& wrapped = PushCallStream();
        wrapped.Write(static_cast<uint8_t>(kMsgRelayToServer));
        wrapped.WriteBytes(stream.GetData(), stream.GetNumberOfBytesUsed());
        const bool sent = m_Peer->Send(wrapped, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, m_ProxyAddress, false);
        // The stream may be reused once Send has returned; the result is kept first so that the
        // pop happens on failure too.
        PopCallStream();
        return sent;
    }
    return m_Peer->Send(stream, NetKit::HIGH_PRIORITY, static_cast<NetKit::PacketReliability>(reliability), 0, recipient, false);
}

void NetworkManager::OnRelayServiceInit()
{
    const NetKit::Packet& packet = *m_CurrentPacket;
    NetKit::BitStream stream(packet.data, packet.length);
    uint8_t identifier = 0;
    int32_t version = 0;
    uint16_t port = 0;
    stream.Read(identifier);
    // The reads stand last, so a message from anyone but the proxy is refused before its content
    // matters.
    if (m_PeerType != kPeerServer || packet.systemAddress != m_ProxyAddress || !stream.Read(version) || !stream.Read(port))
    {
        ReportUnhandled(kMsgRelayServiceInit);
        return;
    }
    LogFull(FormatString("Proxy version %d", version).c_str());
    // Port 0 means that the proxy had none to give. The notification's argument tells the cases
    // apart: 0 came from InitializeServer, -2 says the relay works and -1 that it does not.
    if (port != 0)
    {
        m_RelayedPort = port;
        LogFull(FormatString("Successfully initialized relay service from proxy server. Using port %u.", port).c_str());
        Notify(g_OnServerInitializedMessage, -2);
    }
    else
    {
        LogFull("Failed to initialize relay service from proxy server. No available ports reported.");
        Notify(g_OnServerInitializedMessage, -1);
    }
}

// Unwraps a client's message that came through the proxy and handles it as if that client had sent
// it. The proxy's address identifies the packet, and the source address inside identifies the
// player.
void NetworkManager::OnRelayed()
{
    const NetKit::Packet& packet = *m_CurrentPacket;
    NetKit::BitStream stream(packet.data, packet.length);
    uint8_t identifier = 0;
    NetKit::SystemAddress source;
    stream.Read(identifier);
    // Only the proxy relays, and only a server takes what it relays.
    if (m_PeerType != kPeerServer || packet.systemAddress != m_ProxyAddress || !NetKit::ReadSystemAddress(stream, source) ||
        stream.GetNumberOfUnreadBits() < 8)
    {
        ReportUnhandled(kMsgRelayed);
        return;
    }
    // One identifier byte plus the address, which has to equal what the stream has just consumed.
    // The check above left at least one more byte, so inner[0] exists and innerLength is at least
    // 1.
    const uint32_t offset = 1 + NetKit::kSystemAddressWireBytes;
    const uint8_t* inner = packet.data + offset;
    const uint32_t innerLength = packet.length - offset;
    uint8_t innerIdentifier = inner[0];
    // The same layout as in PacketIdentifier, but a message cut off inside the timestamp header
    // gives 0 here.
    if (innerIdentifier == NetKit::ID_TIMESTAMP)
        innerIdentifier = innerLength > 9 ? inner[9] : 0;
    switch (innerIdentifier)
    {
        case NetKit::ID_RPC:
        {
            // Calls are taken only from clients that have joined, just as OnRPC demands of direct
            // ones.
            if (FindPlayer(source) == nullptr)
            {
                ReportUnhandled(kMsgRelayed);
                return;
            }
            core::string error;
            // The client's address is passed rather than the proxy's, so the called function sees
            // the right player.
            if (!m_Peer->HandleRPCPacket(inner, innerLength, source, error))
                LogError(FormatString("Error receiving proxy RPC: %s", error.c_str()).c_str());
            return;
        }
        case NetKit::ID_DISCONNECTION_NOTIFICATION:
        {
            const NetworkPlayerRecord* record = FindPlayer(source);
            LogInformational(FormatString("A proxied client has disconnected from this server. Player ID %d, IP %s",
                record != nullptr ? record->playerID : kUndefinedPlayerIndex, source.ToString().c_str()).c_str());
            // PlayerLeaves reports an error for an unknown address, so it is called only when
            // there is a record.
            if (record != nullptr)
                PlayerLeaves(source);
            return;
        }
        case kMsgViewState:
        case kMsgViewFullState:
        {
            LogFull(FormatString("State update from client %s, through proxy", source.ToString().c_str()).c_str());
            // A shallow copy whose data points into the original packet. OnViewState reads its
            // input from m_CurrentPacket, so that pointer is moved to the copy for the call and
            // put back afterwards.
            NetKit::Packet relayed = packet;
            relayed.systemAddress = source;
            relayed.data = const_cast<uint8_t*>(inner);
            relayed.length = innerLength;
            relayed.bitSize = innerLength * 8;
            m_CurrentPacket = &relayed;
            OnViewState();
            m_CurrentPacket = &packet;
            return;
        }
        case kMsgJoinRequest:
        {
            NetKit::BitStream join(inner, innerLength);
            uint8_t joinIdentifier = 0;
            int32_t proxyVersion = 0;
            int32_t version = 0;
            // A relayed join has one field more than a direct one: the proxy's version stands
            // before the protocol version.
            if (!join.Read(joinIdentifier) || !join.Read(proxyVersion) || !join.Read(version) || FindPlayer(source) != nullptr)
            {
                ReportUnhandled(kMsgRelayed);
                return;
            }
            LogFull(FormatString("Proxy version %d", proxyVersion).c_str());
            // The GUID is that of the packet, and so of the proxy's connection, while the address
            // is the client's own.
            JoinPlayer(source, packet.guid.ToString().c_str(), version, true);
            return;
        }
        default:
            LogError(FormatString("Unhandled relayed message %d from %s", innerIdentifier, packet.systemAddress.ToString().c_str()).c_str());
            return;
    }
}

void NetworkManager::OnWelcome()
{
    const NetKit::Packet& packet = *m_CurrentPacket;
    NetKit::BitStream stream(packet.data, packet.length);
    uint8_t identifier = 0;
    int32_t version = 0;
    int32_t serverPlayer = 0;
    int32_t ownPlayer = 0;
    int32_t batchSize = 0;
    int32_t batchCount = 0;
    stream.Read(identifier);
    // A welcome comes once, from the server this client connected to, with every batch it counts.
    const bool fromServer = m_PeerType == kPeerDisconnected && !m_ServerAddress.IsUnassigned() && packet.systemAddress == m_ServerAddress;
    // The count is held against what the message really contains: 64 unread bits allow at most 2
    // batches of 32 bits each. The test for a negative count has to precede the cast, which would
    // turn it into a huge number.
    if (!fromServer || identifier != kMsgPlayerWelcome || !stream.Read(version) || !stream.Read(serverPlayer) ||
        !stream.Read(ownPlayer) || !stream.Read(batchSize) || !stream.Read(batchCount) || batchCount < 0 ||
        static_cast<uint32_t>(batchCount) > stream.GetNumberOfUnreadBits() / 32)
    {
        ReportUnhandled(kMsgPlayerWelcome);
        return;
    }
    // The batches of the message replace any held before, so nothing is left over from an earlier
    // attempt.
    m_ViewIDBatches.clear();
    m_FreeViewIDs.clear();
    m_OutstandingBatchRequests = 0;
    for (int32_t i = 0; i < batchCount; ++i)
    {
        int32_t batch = 0;
        stream.Read(batch);
        AddOwnViewIDBatch(batch);
    }
    m_PlayerID = ownPlayer;
    // A client's table holds a single record, its server, which takes slot 0.
    NetworkPlayerRecord server;
    server.playerID = serverPlayer;
    server.playerSlot = 0;
    server.address = packet.systemAddress;
    server.guidText = packet.guid.ToString().c_str();
    m_Players.push_back(server);
    // From here on a second welcome is refused, because OnWelcome demands a disconnected peer.
    m_PeerType = kPeerClient;
    m_SendingGroups = 0xFFFFFFFFu;
    // Comes after the ID, the table and the peer type are set, so that handlers can already send
    // calls.
    Notify(g_OnConnectedToServerMessage);
    LogInformational(FormatString("Set player ID to %d\n", ownPlayer).c_str());
}

// On a server it removes one player; on a client it ends the session, but only if the server's own
// connection was lost.
void NetworkManager::OnDisconnection(uint8_t identifier)
{
    const NetKit::SystemAddress sender = m_CurrentPacket->systemAddress;
    if (m_PeerType == kPeerServer)
    {
        const NetworkPlayerRecord* record = FindPlayer(sender);
        LogInformational(FormatString("A client has disconnected from this server. Player ID %d, IP %s",
            record != nullptr ? record->playerID : kUndefinedPlayerIndex, sender.ToString().c_str()).c_str());
        PlayerLeaves(sender);
        return;
    }
    if (m_ServerAddress.IsUnassigned() || sender != m_ServerAddress)
    {
        // Only the server's connection ends a client's session.
        ReportUnhandled(identifier);
        return;
    }
    PlainLog("The server has disconnected from the client. Most likely the server has shut down.");
    ServerLost(identifier);
}

// Takes a player out in two steps, so that the disconnect handlers can still look it up while they
// run.
void NetworkManager::PlayerLeaves(const NetKit::SystemAddress& address)
{
    for (size_t i = 0; i < m_Players.size(); ++i)
    {
        if (m_Players[i].address != address)
            continue;
        // Keeps BroadcastRPC from sending to the lost connection while the handlers below run.
        m_Players[i].leaving = true;
        // ID and slot are copied because the reference into the table may not survive the
        // notification.
        const NetworkPlayer player = m_Players[i].playerID;
        const int32_t slot = m_Players[i].playerSlot;
        Notify(g_OnPlayerDisconnectedMessage, player);
        // The handler may have changed the table: find the record again.
        for (size_t j = 0; j < m_Players.size(); ++j)
        {
            if (m_Players[j].playerID == player)
            {
                m_Players.erase(m_Players.begin() + static_cast<std::ptrdiff_t>(j));
                break;
            }
        }
        // The size is checked again because a handler may have called Disconnect, which empties
        // the slot table.
        if (slot >= 0 && static_cast<size_t>(slot) < m_PlayerSlots.size())
            m_PlayerSlots[static_cast<size_t>(slot)] = false;
        return;
    }
    PlainError("A client which was not in the connected player list disconnected. ???");
}

void NetworkManager::ServerLost(int32_t reason)
{
    // Handlers run first and so still see the client state and the server's record.
    Notify(g_OnDisconnectedFromServerMessage, reason);
    m_PeerType = kPeerDisconnected;
    m_Players.clear();
}

// Checks a state update step by step (view ID, existing view, known sender, open group, permitted
// direction) and only then gives the rest of the stream to the view.
void NetworkManager::OnViewState()
{
    const NetKit::Packet& packet = *m_CurrentPacket;
    const NetKit::SystemAddress sender = packet.systemAddress;
    NetKit::BitStream stream(packet.data, packet.length);
    uint8_t identifier = 0;
    stream.Read(identifier);
    NetworkMessageInfo info;
    // The time comes as two 32-bit halves, high first, in milliseconds. A high of 0 and a low of
    // 2500 give 2.5 seconds; each unit in the high half adds 4294967.296 seconds. Without this
    // header the info keeps its default time.
    if (identifier == NetKit::ID_TIMESTAMP)
    {
        uint32_t high = 0;
        uint32_t low = 0;
        stream.Read(high);
        stream.Read(low);
        // The real identifier stands behind the header and replaces the timestamp's, since
        // ReceiveState needs to know which kind of state this is.
        stream.Read(identifier);
        info.timestamp = static_cast<double>((static_cast<uint64_t>(high) << 32) | low) / 1000.0;
    }
    NetworkViewID viewID;
    if (!viewID.Read(stream))
    {
        ReportUnhandled(identifier);
        return;
    }
    const NetworkPlayerRecord* record = FindPlayer(sender);
    info.sender = record != nullptr ? record->playerID : kUndefinedPlayerIndex;
    info.viewID = viewID;
    const std::string text = viewID.ToString().c_str();
    NetworkView* view = ViewIDToNetworkView(viewID);
    // The lookup has already logged an error that ignores the debug level; this one adds that a
    // state update was the cause.
    if (view == nullptr)
    {
        LogError(FormatString("Received state update for view id' %s' but the NetworkView doesn't exist", text.c_str()).c_str());
        return;
    }
    if (record == nullptr || !GetReceivingEnabled(sender, view->GetGroup()))
    {
        LogInformational(FormatString("Received state update for view '%s' and ignored it because the channel %d is disabled.\n",
            text.c_str(), view->GetGroup()).c_str());
        return;
    }
    // On a client, the owner's copy is the one that counts, so updates for its own views are
    // ignored, and other updates are taken only from the server.
    if (m_PeerType == kPeerClient)
    {
        if (view->GetOwnerAddress() == m_Peer->GetInternalID())
        {
            LogError("State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        if (sender != m_ServerAddress)
        {
            LogError(FormatString("State update was received from someone else than the server. Packet was ignored. Sender was %s",
                sender.ToString().c_str()).c_str());
            return;
        }
    }
    // The stream now stands just behind the view ID, at the start of the state data.
    view->ReceiveState(stream, info, identifier);
}

// Changes the manager's own mask, which SendViewStates consults. A group outside 0-31 has no bit,
// so nothing changes, and GetSendingEnabled answers false for it.
void NetworkManager::SetSendingEnabled(int32_t group, bool enabled)
{
    const uint32_t bit = GroupBit(group);
    m_SendingGroups = enabled ? (m_SendingGroups | bit) : (m_SendingGroups & ~bit);
}

bool NetworkManager::GetSendingEnabled(int32_t group) const
{
    return (m_SendingGroups & GroupBit(group)) != 0;
}

// A writable twin of FindPlayer for the setters below; its result is just as short-lived.
NetworkPlayerRecord* NetworkManager::FindPlayerRecord(NetworkPlayer player)
{
    for (NetworkPlayerRecord& record : m_Players)
        if (record.playerID == player)
            return &record;
    return nullptr;
}

// Changes what one player is sent, independently of the manager's mask. BroadcastRPC and
// SendRPCToPlayer read this one.
void NetworkManager::SetSendingEnabled(NetworkPlayer player, int32_t group, bool enabled)
{
    NetworkPlayerRecord* record = FindPlayerRecord(player);
    if (record == nullptr)
    {
        PlainError("SetSendingEnabled failed because the player is not connected.");
        return;
    }
    const uint32_t bit = GroupBit(group);
    record->sendingGroups = enabled ? (record->sendingGroups | bit) : (record->sendingGroups & ~bit);
    LogInformational(FormatString(enabled ? "Enabling sending group %d for player %d" : "Disabling sending group %d for player %d",
        group, player).c_str());
}

// Closes a group for what arrives from one player; OnViewState then ignores that player's updates
// for views of the group.
void NetworkManager::SetReceivingEnabled(NetworkPlayer player, int32_t group, bool enabled)
{
    NetworkPlayerRecord* record = FindPlayerRecord(player);
    if (record == nullptr)
    {
        PlainError("SetReceivingEnabled failed because the player is not connected.");
        return;
    }
    const uint32_t bit = GroupBit(group);
    record->receivingGroups = enabled ? (record->receivingGroups | bit) : (record->receivingGroups & ~bit);
}

// An unknown address counts as disabled, so callers need not check for a connection first.
bool NetworkManager::GetSendingEnabled(const NetKit::SystemAddress& address, int32_t group) const
{
    const NetworkPlayerRecord* record = FindPlayer(address);
    if (record == nullptr)
    {
        LogInformational(FormatString("NetworkPlayer instance not found for address %s, probably not connected",
            address.ToString().c_str()).c_str());
        return false;
    }
    return (record->sendingGroups & GroupBit(group)) != 0;
}

bool NetworkManager::GetReceivingEnabled(const NetKit::SystemAddress& address, int32_t group) const
{
    const NetworkPlayerRecord* record = FindPlayer(address);
    return record != nullptr && (record->receivingGroups & GroupBit(group)) != 0;
}

// The registration belongs to the present peer. ReplacePeer repeats only the internal ones, so
// others have to be made again after it.
void NetworkManager::RegisterRPCName(const char* name, NetKit::RPCFunction function, void* userData)
{
    m_Peer->RegisterRPC(name, function, userData);
}

// The single route by which calls leave, direct or relayed. Returns whether the peer took the
// message, not whether it arrived.
bool NetworkManager::SendKitRPC(const char* name, const uint8_t* bits, uint32_t bitCount, const NetKit::SystemAddress& target,
    const uint64_t* timestamp)
{
    // Through the proxy a call travels inside the relay message: a server's to a proxied player
    // after that player's address, a proxied client's to its server after the relay header.
    const NetworkPlayerRecord* record = m_PeerType == kPeerServer ? FindPlayer(target) : nullptr;
    const bool toProxiedPlayer = record != nullptr && record->proxied;
    const bool toServerThroughProxy = m_PeerType == kPeerClient && m_UseProxy && target == m_ProxyAddress;
    if (!toProxiedPlayer && !toServerThroughProxy)
        return m_Peer->RPC(name, bits, bitCount, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, target, false, timestamp);
    // The relayed path builds the message itself, so it first makes sure there is a name, and data
    // whenever bits are announced. No bits with a null pointer is allowed.
    if (name == nullptr || (bits == nullptr && bitCount != 0))
        return false;
    NetKit::BitStream& stream = PushCallStream();
    if (toProxiedPlayer)
    {
        stream.Write(static_cast<uint8_t>(kMsgRelayToClient));
        NetKit::WriteSystemAddress(stream, target);
    }
    else
        stream.Write(static_cast<uint8_t>(kMsgRelayToServer));
    // Without a timestamp from the caller the present time is used, so a relayed call always
    // carries one.
    NetKit::Peer::WriteRPCMessage(stream, name, bits, bitCount, timestamp != nullptr ? *timestamp : NetKit::GetTime());
    const bool sent = m_Peer->Send(stream, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, m_ProxyAddress, false);
    PopCallStream();
    return sent;
}

// A client sends the call to its server alone. A server sends it to its players and, if the mode
// asks for it, keeps it for those who join later.
void NetworkManager::SendRPC(const char* name, int32_t mode, const uint8_t* bits, uint32_t bitCount, const NetworkViewID& viewID,
    int32_t group)
{
    if (m_PeerType == kPeerClient)
    {
        if (!SendKitRPC(name, bits, bitCount, m_ServerAddress, nullptr))
            LogError(FormatString("Couldn't send RPC function '%s' to server\n", name).c_str());
        return;
    }
    if (m_PeerType != kPeerServer)
        return;
    // No player has the unassigned address, so nobody is left out.
    BroadcastRPC(name, bits, bitCount, NetKit::kUnassignedSystemAddress, nullptr, group);
    // Tested first so that the text is not formatted when it would not be shown.
    if (LogsInformational())
        LogInformational(FormatString("Sent RPC call '%s' to all connected clients\n", name).c_str());
    if ((mode & kRPCModeBuffered) != 0)
        AddRPCToBuffer(name, m_PlayerID, viewID, group, bits, bitCount);
}

// Sends to players whose mask has the group open, leaving out one address and anybody who is just
// leaving. A group outside 0-31 has bit 0 and so reaches nobody. A failed send is reported and the
// others still get theirs.
void NetworkManager::BroadcastRPC(const char* name, const uint8_t* bits, uint32_t bitCount, const NetKit::SystemAddress& excluded,
    const uint64_t* timestamp, int32_t group)
{
    const uint32_t bit = GroupBit(group);
    for (const NetworkPlayerRecord& record : m_Players)
    {
        if (record.address == excluded || (record.sendingGroups & bit) == 0 || record.leaving)
            continue;
        if (!SendKitRPC(name, bits, bitCount, record.address, timestamp))
            LogError(FormatString("Couldn't send RPC function '%s'\n", name).c_str());
    }
}

// Passes a client's call on from the server. The low two bits of the mode say who should get it,
// and the buffered flag is tested separately, so a call can be both sent on and kept. The sender
// is left out and its timestamp is kept.
void NetworkManager::RelayRPC(const char* name, int32_t mode, const NetworkViewID& viewID, int32_t group,
    const NetKit::SystemAddress& sender, const uint8_t* bits, uint32_t bitCount, uint64_t timestamp)
{
    if (m_PeerType != kPeerServer)
        return;
    if (LogsFull())
        LogFull(FormatString("Relay RPC - name: %s - mode %d - sender %s", name, mode & 3, sender.ToString().c_str()).c_str());
    if ((mode & 3) == kRPCModeOthers || (mode & 3) == kRPCModeAll)
        BroadcastRPC(name, bits, bitCount, sender, &timestamp, group);
    if ((mode & kRPCModeBuffered) != 0)
    {
        const NetworkPlayerRecord* record = FindPlayer(sender);
        // Stored under the caller's ID, not the server's, so that RemoveRPCs can find the calls of
        // one player.
        AddRPCToBuffer(name, record != nullptr ? record->playerID : kUndefinedPlayerIndex, viewID, group, bits, bitCount);
    }
}

// Copies everything it is given, so the caller may reuse its buffer at once.
void NetworkManager::AddRPCToBuffer(const char* name, NetworkPlayer player, const NetworkViewID& viewID, int32_t group,
    const uint8_t* bits, uint32_t bitCount)
{
    BufferedRPC entry;
    entry.name = name;
    entry.viewID = viewID;
    entry.playerID = player;
    entry.group = group;
    entry.bitCount = bitCount;
    // Bits are rounded up to whole bytes: 13 bits take (13 + 7) / 8 = 2 bytes. The exact bit count
    // is stored beside them for the replay.
    if (bits != nullptr)
        entry.parameters.assign(bits, bits + (bitCount + 7) / 8);
    m_RPCBuffer.push_back(std::move(entry));
    LogInformational(FormatString("Added RPC '%s' to buffer.", name).c_str());
}

// The buffer lives on the server, so a client sends the request there; otherwise the matching
// entries are removed here.
void NetworkManager::RemoveRPCs(NetworkPlayer player, const NetworkViewID& viewID, uint32_t groupMask)
{
    if (m_PeerType == kPeerClient)
    {
        NetKit::BitStream purge;
        purge.Write(static_cast<uint8_t>(kMsgPurgeRPCs));
        purge.Write(player);
        viewID.Write(purge);
        purge.Write(groupMask);
        if (SendToAddress(purge.GetData(), purge.GetNumberOfBytesUsed(), m_ServerAddress))
            LogInformational("Sent remove RPCs player command to server");
        else
            LogError("Failed to send remove RPCs command to network");
        return;
    }
    int32_t removed = 0;
    for (size_t i = 0; i < m_RPCBuffer.size();)
    {
        const BufferedRPC& entry = m_RPCBuffer[i];
        // All three filters must agree. The unassigned view ID and the undefined player each stand
        // for any, whereas the mask has no such value: group 2 matches only if 0x4 is set in it.
        const bool matches = (groupMask & GroupBit(entry.group)) != 0 &&
            (viewID == NetworkViewID::Unassigned() || viewID == entry.viewID) &&
            (player == kUndefinedPlayerIndex || player == entry.playerID);
        if (!matches)
        {
            ++i;
            continue;
        }
        // Logged before the erase, because entry refers to the element about to go.
        LogInformational(FormatString("RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", entry.name.c_str(),
            entry.viewID.ToString().c_str(), entry.playerID, entry.group).c_str());
        // The index stays where it is: the next entry moves into this place and would be skipped
        // otherwise.
        m_RPCBuffer.erase(m_RPCBuffer.begin() + static_cast<std::ptrdiff_t>(i));
        ++removed;
    }
    LogInformational(FormatString("%d RPC function were removed with RemoveRPC", removed).c_str());
}

void NetworkManager::SendRPCBuffer(const NetworkPlayerRecord& player)
{
    // One time, the join's, for every replayed call.
    const uint64_t now = NetKit::GetTime();
    // Goes from oldest to newest, so a newcomer receives the calls in the order they were made.
    for (const BufferedRPC& entry : m_RPCBuffer)
    {
        if (!SendKitRPC(entry.name.c_str(), entry.parameters.data(), entry.bitCount, player.address, &now))
            PlainError("Couldn't send buffered RPCs to client");
    }
}

void NetworkManager::OnRPC()
{
    const NetKit::Packet& packet = *m_CurrentPacket;
    // A server runs calls of its players, a client those of its server; anybody else's are refused
    // before their function runs.
    const bool accepted = (m_PeerType == kPeerServer && FindPlayer(packet.systemAddress) != nullptr) ||
        (m_PeerType == kPeerClient && packet.systemAddress == m_ServerAddress);
    if (!accepted)
    {
        ReportUnhandled(NetKit::ID_RPC);
        return;
    }
    core::string error;
    if (!m_Peer->HandleRPCPacket(packet.data, packet.length, packet.systemAddress, error))
        LogError(error.c_str());
}

void NetworkManager::OnPurgeRPCs()
{
    const NetKit::Packet& packet = *m_CurrentPacket;
    NetKit::BitStream stream(packet.data, packet.length);
    uint8_t identifier = 0;
    int32_t player = 0;
    NetworkViewID viewID;
    uint32_t groupMask = 0;
    stream.Read(identifier);
    // All fields are read before anything is removed, so a message that is cut short changes
    // nothing.
    if (m_PeerType != kPeerServer || FindPlayer(packet.systemAddress) == nullptr || !stream.Read(player) ||
        !viewID.Read(stream) || !stream.Read(groupMask))
    {
        ReportUnhandled(kMsgPurgeRPCs);
        return;
    }
    // This peer is a server here, so the call works on the buffer and does not send the request
    // on.
    RemoveRPCs(player, viewID, groupMask);
}

// Pings several addresses of one host and leaves the choice to OnPong, which connects to the first
// that answers. A single address needs no such race and takes the ordinary path.
int32_t NetworkManager::ConnectToIPs(const std::vector<std::string>& hosts, int32_t port, int32_t clientPort, const char* password)
{
    if (hosts.empty())
    {
        PlainError("Empty host IP list given in Connect\n");
        return kNetworkEmptyHostList;
    }
    if (hosts.size() == 1)
        return ConnectToSingleIP(hosts[0].c_str(), port, clientPort, password);
    if (port < 0 || port > 0xFFFF)
    {
        PlainError("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        return kNetworkConnectRefusedByKit;
    }
    if (password != nullptr && password[0] != '\0')
        m_ConnectPassword = password;
    for (const std::string& host : hosts)
    {
        if (host.empty())
            continue;
        // The peer is started for the first usable host only; for the rest it is already active.
        if (!m_Peer->IsActive() && (clientPort < 0 || clientPort > 0xFFFF ||
            !m_Peer->Startup(2, static_cast<uint16_t>(clientPort), m_BindAddress.empty() ? nullptr : m_BindAddress.c_str())))
        {
            PlainError("Failed to initialize network connection before connecting.");
            return kNetworkCannotStartPeer;
        }
        m_Peer->Ping(host.c_str(), static_cast<uint16_t>(port));
        // The start time is renewed with each ping, so the wait counts from the last address
        // tried.
        m_MultiAddressWait = true;
        m_MultiAddressWaitStart = WallClockSeconds();
        m_MultiAddressPort = static_cast<uint16_t>(port);
    }
    return kNetworkNoError;
}

void NetworkManager::OnPong()
{
    if (!m_MultiAddressWait)
        return;
    // Cleared before connecting, so pongs from the other addresses no longer have any effect.
    m_MultiAddressWait = false;
    const NetKit::SystemAddress answer = m_CurrentPacket->systemAddress;
    const std::string host = answer.ToString(false).c_str();
    // Uses the address and port the answer came from, with the password ConnectToIPs stored.
    Connect(host.c_str(), answer.port, m_ConnectPassword.c_str());
}

void NetworkManager::CheckMultiAddressTimeOut()
{
    // An answer is still awaited at exactly 5 seconds; the attempt is given up once more than that
    // has passed.
    if (!m_MultiAddressWait || WallClockSeconds() - m_MultiAddressWaitStart <= kMultiAddressWaitSeconds)
        return;
    // Cleared before the notification, so a handler may start a new attempt without this one
    // ending it.
    m_MultiAddressWait = false;
    PlainError("Unable to connect internally to NAT target(s), no response.");
    Notify(g_OnFailedToConnectMessage, kNetworkNoHostAnswered);
}

void NetworkManager::SendRPCToPlayer(const char* name, const NetworkPlayerRecord& target, const uint8_t* bits, uint32_t bitCount,
    int32_t group)
{
    // Looked up again by address, so that the mask comes from the live record and a target who has
    // left since is noticed.
    const NetworkPlayerRecord* record = FindPlayer(target.address);
    if (record == nullptr)
    {
        LogInformational(FormatString("NetworkPlayer instance not found for address %s, probably not connected",
            target.address.ToString().c_str()).c_str());
        return;
    }
    if ((record->sendingGroups & GroupBit(group)) == 0)
        return;
    if (!SendKitRPC(name, bits, bitCount, record->address, nullptr))
        LogError(FormatString("Couldn't send RPC function '%s'\n", name).c_str());
}

// Passes a call on to a single player named by ID; it does nothing unless this peer is a server,
// and an absent target is reported.
void NetworkManager::RelayRPCToPlayer(const char* name, const uint8_t* bits, uint32_t bitCount, NetworkPlayer target)
{
    if (m_PeerType != kPeerServer)
        return;
    const NetworkPlayerRecord* record = FindPlayer(target);
    if (record == nullptr)
    {
        LogError(FormatString("Couldn't relay RPC call '%s' because the player %d is not connected", name, target).c_str());
        return;
    }
    if (!SendKitRPC(name, bits, bitCount, record->address, nullptr))
        LogError(FormatString("Couldn't relay RPC call '%s'", name).c_str());
}

void NetworkManager::SetRPCInvoker(RPCInvoker invoker, void* userData)
{
    m_RPCInvoker = invoker;
    m_RPCInvokerUserData = userData;
}

bool NetworkManager::InvokeRPC(GameObject& gameObject, const char* name, NetKit::BitStream& stream,
    const NetKit::SystemAddress& sender, const NetworkViewID& viewID, uint64_t timestamp, NetworkView* view)
{
    // The :: is needed: this member hides the free function of the same name, and without it the
    // call would come back here without end.
    if (m_RPCInvoker == nullptr)
        return ::InvokeRPC(gameObject, name, stream, sender, viewID, timestamp, view);
    return m_RPCInvoker(gameObject, name, stream, sender, viewID, timestamp, view, m_RPCInvokerUserData);
}

namespace
{
// Removes the first match and keeps the order of the rest. One is enough, since the link methods
// do not enter a view twice.
void Remove(std::vector<NetworkView*>& list, const NetworkView* view)
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] == view)
        {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}
}

// The flag on the view makes a repeated call harmless without a search. The list holds plain
// pointers, so a view has to be unlinked before it is destroyed.
void NetworkManager::LinkToAllViews(NetworkView& view)
{
    if (view.IsInAllViews())
        return;
    m_AllViews.push_back(&view);
    view.SetInAllViews(true);
}

void NetworkManager::LinkToViewList(NetworkView& view, bool synchronising)
{
    // Taking the view out first keeps it in at most one of the two lists, so the same call also
    // moves it from one to the other.
    UnlinkFromViewList(view);
    (synchronising ? m_SynchronisingViews : m_OtherViews).push_back(&view);
    view.SetInViewList(true);
}

void NetworkManager::UnlinkFromViewList(NetworkView& view)
{
    if (!view.IsInViewList())
        return;
    // The view's flag does not say which list holds it, so both are searched; the one without it
    // is left as it is.
    Remove(m_SynchronisingViews, &view);
    Remove(m_OtherViews, &view);
    view.SetInViewList(false);
}

void NetworkManager::UnlinkView(NetworkView& view)
{
    UnlinkFromViewList(view);
    if (view.IsInAllViews())
    {
        Remove(m_AllViews, &view);
        view.SetInAllViews(false);
    }
}

// Searches the two working lists, not m_AllViews, so a view that is only in the latter is not
// found. A miss is always reported, even when the caller expects it.
NetworkView* NetworkManager::ViewIDToNetworkView(const NetworkViewID& viewID) const
{
    for (const std::vector<NetworkView*>* list : {&m_SynchronisingViews, &m_OtherViews})
        for (NetworkView* view : *list)
            if (view->GetViewID() == viewID)
                return view;
    PlainError(FormatString("View ID %s not found during lookup. Strange behaviour may occur", viewID.ToString().c_str()).c_str());
    return nullptr;
}

// One more than the largest scene ID among all views, listed for work or not: 1 and 4 give 5,
// leaving the gap alone. Without scene views the answer is 1, so 0 is not used.
NetworkViewID NetworkManager::NextSceneViewID() const
{
    uint32_t largest = 0;
    for (const NetworkView* view : m_AllViews)
        if (view->GetViewID().type == NetworkViewID::kScene && view->GetViewID().id > largest)
            largest = view->GetViewID().id;
    return NetworkViewID::MakeSceneID(largest + 1);
}

// Returns the given ID if it is a scene ID other than 0 that no other listed view has, and a fresh
// one otherwise. It changes no view, so the caller has to store the result.
NetworkViewID NetworkManager::ValidateSceneViewID(const NetworkView& view, const NetworkViewID& viewID) const
{
    bool valid = viewID.type == NetworkViewID::kScene && viewID.id != 0;
    // The view itself is passed over, or its own ID would count as a duplicate.
    for (const std::vector<NetworkView*>* list : {&m_SynchronisingViews, &m_OtherViews})
        for (const NetworkView* other : *list)
            valid = valid && (other == &view || other->GetViewID() != viewID);
    if (valid)
        return viewID;
    PlainLog(FormatString("Fixing invalid scene view ID %s", viewID.ToString().c_str()).c_str());
    return NextSceneViewID();
}

NetworkPlayer NetworkManager::GetViewIDOwner(const NetworkViewID& viewID) const
{
    if (viewID.type == NetworkViewID::kScene)
        return 0;
    // IDs are dealt out in blocks, so the division gives the batch. If a batch held 50 IDs, ID 120
    // would lie in batch 2.
    const uint32_t batch = viewID.id / static_cast<uint32_t>(kViewIDBatchSize);
    // The server knows the owner of each batch it has dealt out; a number beyond the table yields
    // the undefined player.
    if (m_PeerType == kPeerServer)
        return batch < m_BatchOwners.size() ? m_BatchOwners[batch] : kUndefinedPlayerIndex;
    for (int32_t own : m_ViewIDBatches)
        if (static_cast<uint32_t>(own) == batch)
            return m_PlayerID;
    // A client knows only its own batches, so an ID outside them is answered with the server's
    // player 0, even if another client holds it.
    return 0;
}
