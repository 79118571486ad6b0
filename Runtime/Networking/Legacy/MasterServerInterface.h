#pragma once
// The master-server client (class 155, global manager slot 14). A running server registers a row
// of eight cells in the directory's table of its game type through the network manager's own peer
// (so that the directory sees its public address) and keeps it up to date every update-rate
// seconds; a client fetches a table as a host list through a peer of this client alone. Results
// reach the game as "OnMasterServerEvent", "OnFailedToConnectToMasterServer" and
// "OnDisconnectedFromMasterServer". Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Networking/Kit/DataTable.h"
#include "Runtime/Networking/Kit/DatabaseClient.h"
#include "Runtime/Networking/Kit/SystemAddress.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

namespace NetKit
{
class Peer;
struct Packet;
}
struct MessageDescriptor;
class NetworkManager;

/// One entry of the host list (the script class "HostData" has these fields in this order).
struct HostData
{
    int32_t useNat = 0;
    std::string gameType;
    std::string gameName;
    int32_t connectedPlayers = 0;
    int32_t playerLimit = 0;
    std::vector<std::string> ip;
    int32_t port = 0;
    bool passwordProtected = false;
    std::string comment;
    std::string guid;
};

/// "OnMasterServerEvent" arguments.
enum MasterServerEvent : int32_t
{
    kMasterServerRegistrationFailedGameType = 0,
    kMasterServerRegistrationFailedGameName = 1,
    kMasterServerRegistrationFailedNoServer = 2,
    kMasterServerRegistrationSucceeded = 3,
    kMasterServerHostListReceived = 4,
};

class MasterServerInterface : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(MasterServerInterface, GlobalGameManager)

public:
    static constexpr uint16_t kDefaultPort = 23466;
    static constexpr int32_t kDefaultUpdateRate = 10;
    /// Cells of the registration row.
    static constexpr size_t kRegistrationCellCount = 8;
    /// Cells an answer row must have: the directory's four, the eight registered, the GUID.
    static constexpr size_t kAnswerRowCellCount = 13;

    MasterServerInterface(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MasterServerInterface() override;

    void ReleaseBeforeDestroy() override;
    void NetworkUpdate() override { Update(); }
    void OnQuit() override { ResetOnQuit(); }
    QUELT_DECLARE_OBJECT_TRANSFERS

    void RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment);
    void SendHostUpdate();
    void UnregisterHost();
    void QueryHostList(const std::string& gameType);
    void ClearHostList() { m_HostList.clear(); }
    const std::vector<HostData>& GetHostList() const { return m_HostList; }
    /// Shuts the query peer down.
    void Disconnect();
    /// Answers one packet from the master server (of either peer).
    void ProcessPacket(const NetKit::Packet& packet);
    void Update();
    void ResetOnQuit();

    const NetKit::SystemAddress& GetMasterServerAddress() const { return m_MasterServerAddress; }
    void SetMasterServerAddress(const NetKit::SystemAddress& address) { m_MasterServerAddress = address; }
    uint16_t GetPort() const { return m_MasterServerAddress.port; }
    void SetPort(uint16_t port) { m_MasterServerAddress.port = port; }
    int32_t GetUpdateRate() const { return m_UpdateRate; }
    void SetUpdateRate(int32_t seconds) { m_UpdateRate = seconds; }
    bool GetDedicatedServer() const { return m_DedicatedServer; }
    void SetDedicatedServer(bool dedicated) { m_DedicatedServer = dedicated; }
    int32_t GetRowIdentifier() const { return m_RowIdentifier; }
    bool IsRegistered() const { return m_Registered; }

    /// The default directory host, resolved when the address is still 0 (a setting; null: none).
    void SetDefaultHost(const char* host) { m_DefaultHost = host != nullptr ? host : ""; }
    /// The network manager whose peer registers (default: global manager slot 13).
    void SetNetworkManager(NetworkManager* manager) { m_NetworkManager = manager; }
    NetworkManager* GetNetworkManager() const;
    NetKit::Peer& GetQueryPeer() { return *m_QueryPeer; }
    /// Puts another query peer in place of the one made at construction.
    void ReplaceQueryPeer(std::unique_ptr<NetKit::Peer> peer);
    /// The registration row as last written.
    const NetKit::NamedTableCell* GetRegistrationRow() const { return m_RegistrationRow; }

    /// Wall-clock seconds (default: the system's); tests drive it by hand.
    using Clock = double (*)(void* userData);
    void SetClock(Clock clock, void* userData);
    /// Tests: the notifications go to `sink` instead of every GameObject.
    using NotificationSink = void (*)(const MessageDescriptor& message, int32_t argument, void* userData);
    void SetNotificationSink(NotificationSink sink, void* userData);

private:
    double Now() const;
    void Notify(const MessageDescriptor& message, int32_t argument);
    void ResolveMasterServerAddress();
    /// Starts the connection when the manager's peer is not connected; true when it had to.
    bool ConnectForRegistration();
    void ConnectQueryPeer();
    bool RefreshRegistrationRow(const std::string& gameName, const std::string& comment);
    void ReadHostList(const NetKit::Packet& packet);
    void ReadRowIdentifier(const NetKit::Packet& packet);
    void ReadRedirect(const NetKit::Packet& packet);
    void ReadText(const NetKit::Packet& packet);
    bool LogsInformational() const;
    bool LogsFull() const;
    bool LogsErrors() const;

    std::unique_ptr<NetKit::Peer> m_QueryPeer;
    NetKit::DatabaseClient m_QueryClient;
    std::unique_ptr<NetKit::DatabaseClient> m_RegistrationClient;
    bool m_PendingRegistrationConnect = false;
    bool m_PendingHostListQuery = false;
    std::string m_GameType;
    std::string m_GameName;
    std::string m_Comment;
    std::vector<HostData> m_HostList;
    int32_t m_RowIdentifier = -1;
    bool m_Registered = false;
    double m_LastUpdateSent = 0.0;
    NetKit::SystemAddress m_MasterServerAddress;
    NetKit::DatabaseRequestVersion m_RequestVersion;
    int32_t m_UpdateRate = kDefaultUpdateRate;
    NetKit::NamedTableCell m_RegistrationRow[kRegistrationCellCount];
    bool m_DedicatedServer = false;
    double m_LastHostListRequest = 0.0;
    std::string m_DefaultHost;
    NetworkManager* m_NetworkManager = nullptr;
    Clock m_Clock = nullptr;
    void* m_ClockUserData = nullptr;
    NotificationSink m_NotificationSink = nullptr;
    void* m_NotificationUserData = nullptr;
};

/// The manager of global manager slot 14, or null.
MasterServerInterface* GetMasterServerInterfacePtr();
