/*
 * Registers this machine's game with a master server and fetches the list of games registered
 * there. Registration travels over the network manager's peer, host list queries over m_QueryPeer,
 * which starts on demand and closes after idling. Both work alike: without a connection they start
 * one, set a pending flag and return, and ProcessPacket repeats the request once the connection is
 * accepted. Update receives from the query peer only, so packets arriving at the manager's peer
 * must be passed to ProcessPacket by their receiver. Outcomes leave through Notify, and m_GameType
 * is shared by registration and queries.
 */
#include "Runtime/Networking/Legacy/MasterServerInterface.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Networking/Kit/EnetPeer.h"
#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/MessageIdentifiers.h"
#include "Runtime/Networking/Kit/Peer.h"
#include "Runtime/Networking/Kit/SystemAddressTransfer.h"
#include "Runtime/Networking/Legacy/LocalAddresses.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageDescriptor.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(MasterServerInterface, 155)

namespace
{
// These share one switch with the kit's identifiers in ProcessPacket, so they must differ from the
// ones handled there.
enum MasterServerMessage : uint8_t
{
    kMsgMasterServerRowIdentifier = 200,
    kMsgMasterServerRedirect = 201,
    kMsgMasterServerText = 202,
};

// The registration row's cells, by index.
enum RegistrationCell
{
    // The order must match kRegistrationColumns, and ReadHostList applies the same indexes,
    // shifted by four, to the rows it receives.
    kCellNat,
    kCellGameName,
    kCellConnectedPlayers,
    kCellPlayerLimit,
    kCellPasswordProtected,
    kCellIPAddress,
    kCellPort,
    kCellComment,
};

struct RegistrationColumn
{
    const char* name;
    NetKit::TableColumnType type;
};

const RegistrationColumn kRegistrationColumns[MasterServerInterface::kRegistrationCellCount] = {
    {"NAT", NetKit::kTableNumericColumn},
    {"Game name", NetKit::kTableTextColumn},
    {"Connected players", NetKit::kTableNumericColumn},
    {"Player limit", NetKit::kTableNumericColumn},
    {"Password protected", NetKit::kTableNumericColumn},
    {"IP address", NetKit::kTableBinaryColumn},
    {"Port", NetKit::kTableNumericColumn},
    {"Comment", NetKit::kTableTextColumn},
};

// An answer row's cells: the registered ones follow the directory's four, the GUID last.
constexpr size_t kAnswerFirstRegisteredCell = 4;
// The eight registered cells take 4 to 11, so the port, cell 6 of a registration, is cell 10 of an
// answer, and the GUID comes right after the last of them.
constexpr size_t kAnswerGuidCell = 12;

// Measured from the last QueryHostList call, not from the last packet received.
constexpr double kQueryPeerIdleSeconds = 20.0;

const char* const kMalformedHostListText = "Received malformed data in the host list from the master server\n";

void MasterServerReport(const std::string& message, uint32_t mode)
{
    ReportLogEntry(message.c_str(), 0, "", 0, mode);
}

double SystemWallClock(void*)
{
    // Whole seconds only, so intervals measured with this clock can be off by nearly one second.
    return static_cast<double>(time(nullptr));
}

// Cells compare and read as integers; a number from the network outside their range (or not a
// number at all) reads as 0 rather than as whatever the conversion makes of it.
int32_t CellInteger(const NetKit::TableCell& cell)
{
    const double number = cell.number;
    // The negated form also catches NaN, for which both comparisons are false. The bounds lie one
    // beyond the integer range because the cast drops the fraction: 2147483647.5 passes and
    // becomes 2147483647, while 2147483648 reads as 0.
    if (!(number > -2147483649.0 && number < 2147483648.0))
        return 0;
    return static_cast<int32_t>(number);
}

// A cell does not know its own type, so the column's must be passed along; a filled cell in a
// numeric column does not count as text.
bool HoldsText(const NetKit::TableCell& cell, NetKit::TableColumnType type)
{
    return !cell.isEmpty && type == NetKit::kTableTextColumn;
}
}

MasterServerInterface* GetMasterServerInterfacePtr()
{
    return static_cast<MasterServerInterface*>(GetGlobalManagerByIndex(kGlobalManagerMasterServerInterface));
}

// Column names and types are written into the registration row once, here; later refreshes change
// only the cell contents.
MasterServerInterface::MasterServerInterface(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_QueryPeer(std::make_unique<NetKit::EnetPeer>()),
      m_RegistrationClient(std::make_unique<NetKit::DatabaseClient>())
{
    // Binary address 0 means not yet resolved. The default host is looked up on first use, not
    // during construction.
    m_MasterServerAddress.binaryAddress = 0;
    m_MasterServerAddress.port = kDefaultPort;
    m_RequestVersion.bytes[0] = 2;
    for (size_t i = 0; i < kRegistrationCellCount; ++i)
    {
        m_RegistrationRow[i].columnName = kRegistrationColumns[i].name;
        m_RegistrationRow[i].columnType = kRegistrationColumns[i].type;
    }
    // Makes the idle time of the query peer count from construction until the first query.
    m_LastHostListRequest = Now();
}

MasterServerInterface::~MasterServerInterface() = default;

// The query client is detached while its peer still exists, and only then is the peer destroyed.
// Afterwards m_QueryPeer is null, which is why Update, Disconnect and ResetOnQuit test for it.
void MasterServerInterface::ReleaseBeforeDestroy()
{
    if (m_QueryPeer != nullptr)
        m_QueryPeer->Shutdown(0);
    m_QueryClient.Detach();
    m_QueryPeer.reset();
    // The registration client uses a peer owned by the manager, so it is released only if it is
    // attached to that very peer.
    if (NetworkManager* manager = GetNetworkManager())
        if (m_RegistrationClient->IsAttachedTo(manager->GetPeer()))
            m_RegistrationClient->Detach();
    Super::ReleaseBeforeDestroy();
}

template<class TransferFunction>
void MasterServerInterface::Transfer(TransferFunction& transfer)
{
    // Only the base class's data is transferred; the addresses, names and flags of this class are
    // runtime state.
    Super::Transfer(transfer);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(MasterServerInterface)

NetworkManager* MasterServerInterface::GetNetworkManager() const
{
    // A manager set on this object takes precedence over the global one. The result can be null,
    // so callers that may run without a manager have to test it.
    return m_NetworkManager != nullptr ? m_NetworkManager : GetNetworkManagerPtr();
}

// Takes ownership of the new peer. The client is detached first, because the assignment destroys
// the peer it was attached to; the next query attaches it again.
void MasterServerInterface::ReplaceQueryPeer(std::unique_ptr<NetKit::Peer> peer)
{
    if (m_QueryPeer != nullptr)
        m_QueryPeer->Shutdown(0);
    m_QueryClient.Detach();
    m_QueryPeer = std::move(peer);
}

void MasterServerInterface::SetClock(Clock clock, void* userData)
{
    m_Clock = clock;
    m_ClockUserData = userData;
}

double MasterServerInterface::Now() const
{
    return m_Clock != nullptr ? m_Clock(m_ClockUserData) : SystemWallClock(nullptr);
}

void MasterServerInterface::SetNotificationSink(NotificationSink sink, void* userData)
{
    m_NotificationSink = sink;
    m_NotificationUserData = userData;
}

// An installed sink replaces the broadcast to the game objects; it is not called in addition to
// it.
void MasterServerInterface::Notify(const MessageDescriptor& message, int32_t argument)
{
    if (m_NotificationSink != nullptr)
    {
        m_NotificationSink(message, argument, m_NotificationUserData);
        return;
    }
    MessageData data;
    // The argument travels only with messages that declare a parameter type; for the others the
    // data stays empty.
    if (message.m_ParameterType != nullptr)
        data = MessageData::Make(message.m_ParameterType, argument);
    SendMessageToAllGameObjects(message, data);
}

// The manager's log classes; without a manager only errors are shown.
bool MasterServerInterface::LogsInformational() const
{
    const NetworkManager* manager = GetNetworkManager();
    return manager != nullptr && manager->LogsInformational();
}

bool MasterServerInterface::LogsFull() const
{
    const NetworkManager* manager = GetNetworkManager();
    return manager != nullptr && manager->LogsFull();
}

bool MasterServerInterface::LogsErrors() const
{
    const NetworkManager* manager = GetNetworkManager();
    return manager == nullptr || manager->GetDebugLevel() >= 0;
}

void MasterServerInterface::ResolveMasterServerAddress()
{
    // Does nothing once the address is set, so an address received by a redirect is not
    // overwritten by the default host.
    ResolveServerAddress(m_MasterServerAddress, m_DefaultHost.c_str(),
        "Cannot resolve master server address, you must be connected to the internet before using it or set the address "
        "to something accessible to you.");
}

// Compares the manager's present state with the row as last filled and rewrites the row only if
// something differs. SendHostUpdate uses the result to skip needless traffic; RegisterHost ignores
// it and sends in any case. The manager must not be null, which both callers check beforehand.
bool MasterServerInterface::RefreshRegistrationRow(const std::string& gameName, const std::string& comment)
{
    NetworkManager* manager = GetNetworkManager();
    NetKit::Peer& peer = manager->GetPeer();
    const int32_t nat = manager->GetUseNat() ? 1 : 0;
    // Unless the server is dedicated, the hosting player counts too, in the players and in the
    // limit: 3 connected players with 8 allowed connections are registered as 4 of 9, on a
    // dedicated server as 3 of 8.
    const int32_t ownCount = m_DedicatedServer ? 0 : 1;
    const int32_t players = static_cast<int32_t>(manager->GetPlayers().size()) + ownCount;
    const int32_t limit = manager->GetMaxConnections() + ownCount;
    const int32_t passwordProtected = peer.GetIncomingPassword().size() != 0 ? 1 : 0;
    const int32_t port = peer.IsActive() ? peer.GetInternalID().port : 0;
    LocalIPList addresses;
    const int addressCount = GetLocalIPs(addresses);
    if (addressCount == 0)
        MasterServerReport("Could not retrieve internal IP address. Host registration failed.", kLogModeError);
    // The addresses go out as fixed slots of 16 bytes, so two of them make 32 bytes. ReadHostList
    // relies on that size to split them again.
    const size_t addressBytes = static_cast<size_t>(addressCount) * kLocalIPLength;

    NetKit::NamedTableCell* row = m_RegistrationRow;
    // Starts as changed, so a row never filled before, or one whose NAT flag differs, counts as
    // different without a look at the name.
    bool nameChanged = true;
    if (HoldsText(row[kCellGameName].cell, row[kCellGameName].columnType) &&
        CellInteger(row[kCellNat].cell) == nat)
    {
        nameChanged = false;
        if (row[kCellGameName].cell.bytes != gameName)
        {
            row[kCellGameName].cell.SetText(gameName.c_str());
            nameChanged = true;
        }
    }
    // The same rule for the rest: with no address bytes stored yet there is nothing to compare
    // against, and the row is filled.
    bool different = true;
    const NetKit::TableCell& addressCell = row[kCellIPAddress].cell;
    if (!addressCell.isEmpty && !addressCell.bytes.empty())
    {
        different = CellInteger(row[kCellPasswordProtected].cell) != passwordProtected ||
            CellInteger(row[kCellPlayerLimit].cell) != limit || CellInteger(row[kCellConnectedPlayers].cell) != players ||
            nameChanged;
        // The sizes are compared first, so memcmp does not read beyond the stored bytes when the
        // number of interfaces has changed.
        if (!different)
            different = addressCell.bytes.size() != addressBytes ||
                memcmp(addressCell.bytes.data(), addresses, addressBytes) != 0;
    }
    // The port and comment are checked last. Only when they and everything above match is the row
    // left as it is.
    if (HoldsText(row[kCellComment].cell, row[kCellComment].columnType) && CellInteger(row[kCellPort].cell) == port &&
        !different && row[kCellComment].cell.bytes == comment)
        return false;

    // All eight cells are written even if just one differs, so the row describes a single moment.
    row[kCellNat].cell.SetNumber(nat);
    row[kCellGameName].cell.SetText(gameName.c_str());
    row[kCellConnectedPlayers].cell.SetNumber(players);
    row[kCellPlayerLimit].cell.SetNumber(limit);
    row[kCellPasswordProtected].cell.SetNumber(passwordProtected);
    row[kCellIPAddress].cell.SetBytes(addresses, addressBytes);
    row[kCellPort].cell.SetNumber(port);
    row[kCellComment].cell.SetText(comment.c_str());
    return true;
}

// Returns true when the caller must stop because a connection was only now asked for, and false
// when the peer is already connected and the row can be sent. After a true result the sending is
// left to ProcessPacket, which calls RegisterHost on acceptance.
bool MasterServerInterface::ConnectForRegistration()
{
    ResolveMasterServerAddress();
    NetworkManager* manager = GetNetworkManager();
    NetKit::Peer& peer = manager->GetPeer();
    if (peer.IsConnected(m_MasterServerAddress) && peer.IsActive())
        return false;
    const std::string host = m_MasterServerAddress.ToString(false).c_str();
    if (!peer.Connect(host.c_str(), m_MasterServerAddress.port, nullptr, 0, 12, 500))
    {
        MasterServerReport("Internal error while attempting to connect to master server\n", kLogModeError);
        Notify(g_OnFailedToConnectToMasterServerMessage, -5);
    }
    if (LogsInformational())
        MasterServerReport(FormatString("Attempting to connect to master server at %s:%d", host.c_str(),
            m_MasterServerAddress.port).c_str(), kLogModeLog);
    // While this is set, RegisterHost returns at once and Update sends no periodic updates, so no
    // second connection attempt is made in the meantime.
    m_PendingRegistrationConnect = true;
    return true;
}

// Checks the arguments, remembers them and sends the row, or starts the connection over which it
// will be sent. The pending and rate tests return silently; the refusals after them log an error
// and notify.
void MasterServerInterface::RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment)
{
    if (m_PendingRegistrationConnect)
        return;
    const double now = Now();
    // Limits how often a row is sent, in whole seconds. After one sent at 50.9, a call at 51.9 is
    // dropped because 50 is not above 50, and a call at 52.0 passes because 51 is.
    if (std::floor(now) - 1.0 <= std::floor(m_LastUpdateSent))
        return;
    NetworkManager* manager = GetNetworkManager();
    if (gameType.empty())
    {
        MasterServerReport("Empty game type given during host registration, aborting", kLogModeError);
        Notify(g_OnMasterServerEventMessage, kMasterServerRegistrationFailedGameType);
        return;
    }
    if (gameName.empty())
    {
        MasterServerReport("Empty game name given during host registration, aborting", kLogModeError);
        Notify(g_OnMasterServerEventMessage, kMasterServerRegistrationFailedGameName);
        return;
    }
    // The row carries the port that players connect to, so a running peer with a bound port is
    // required.
    if (manager == nullptr || !manager->GetPeer().IsActive() || manager->GetPeer().GetInternalID().port == 0)
    {
        MasterServerReport("It's not possible to register a host until it is running.", kLogModeError);
        Notify(g_OnMasterServerEventMessage, kMasterServerRegistrationFailedNoServer);
        return;
    }
    // Stored before the connection is attempted, because ProcessPacket repeats this call from
    // these members.
    m_GameType = gameType;
    m_GameName = gameName;
    m_Comment = comment;
    m_RegistrationClient->Attach(manager->GetPeer());
    if (ConnectForRegistration())
        return;
    // The result is not needed, as an explicit registration is sent even when the row has not
    // changed.
    RefreshRegistrationRow(m_GameName, m_Comment);
    m_LastUpdateSent = now;
    // Sent without a row identifier, as for a new row. The server's answer brings the identifier
    // that SendHostUpdate then uses.
    m_RegistrationClient->UpdateRow(m_RequestVersion, m_GameType.c_str(), nullptr, 1, false, 0, m_RegistrationRow,
        kRegistrationCellCount, m_MasterServerAddress, false);
    if (LogsFull())
    {
        const bool nat = manager->GetUseNat();
        MasterServerReport(FormatString("Sent host registration to master server, registering a %sNAT assisted game as\n"
            " \"%s\", %d, %d, %s, \"%s\"", nat ? "" : "non-", m_GameName.c_str(),
            CellInteger(m_RegistrationRow[kCellConnectedPlayers].cell), CellInteger(m_RegistrationRow[kCellPlayerLimit].cell),
            CellInteger(m_RegistrationRow[kCellPasswordProtected].cell) != 0 ? "password protected" : "not password protected",
            m_Comment.c_str()).c_str(), kLogModeLog);
    }
    m_Registered = true;
}

// Sends the current state under the names stored by RegisterHost. Used for the periodic updates,
// and after a lost connection or a redirect, where it usually ends in a new connection attempt
// first.
void MasterServerInterface::SendHostUpdate()
{
    NetworkManager* manager = GetNetworkManager();
    if (manager == nullptr)
        return;
    m_RegistrationClient->Attach(manager->GetPeer());
    if (ConnectForRegistration())
        return;
    // An unchanged row sends nothing and also leaves m_LastUpdateSent alone. Once the interval has
    // passed, Update therefore compares on each call, and the next change goes out as soon as it
    // is seen.
    if (!RefreshRegistrationRow(m_GameName, m_Comment))
        return;
    m_LastUpdateSent = Now();
    // -1 means that no identifier has arrived yet, so the row is sent as a new one; otherwise the
    // existing row is named and updated.
    if (m_RowIdentifier == -1)
    {
        m_RegistrationClient->UpdateRow(m_RequestVersion, m_GameType.c_str(), nullptr, 1, false, 0, m_RegistrationRow,
            kRegistrationCellCount, m_MasterServerAddress, false);
        if (LogsInformational())
            MasterServerReport("Sent new host update to master server", kLogModeLog);
    }
    else
    {
        m_RegistrationClient->UpdateRow(m_RequestVersion, m_GameType.c_str(), nullptr, 1, true,
            static_cast<uint32_t>(m_RowIdentifier), m_RegistrationRow, kRegistrationCellCount, m_MasterServerAddress, false);
        if (LogsInformational())
            MasterServerReport(FormatString("Sent host update to master server with identifier %d", m_RowIdentifier).c_str(),
                kLogModeLog);
    }
    m_Registered = true;
}

// The server is told only if the manager's peer is connected to it, but the local state is cleared
// in any case, which stops the periodic updates.
void MasterServerInterface::UnregisterHost()
{
    if (NetworkManager* manager = GetNetworkManager())
    {
        NetKit::Peer& peer = manager->GetPeer();
        if (peer.IsConnected(m_MasterServerAddress))
        {
            m_RegistrationClient->Attach(peer);
            m_RegistrationClient->RemoveRow(m_GameType.c_str(), nullptr, static_cast<uint32_t>(m_RowIdentifier),
                m_MasterServerAddress, false);
        }
        if (manager->IsServer())
            m_RegistrationClient->Detach();
    }
    // Without this a later registration would update the row that was just given up.
    m_RowIdentifier = -1;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_Registered = false;
}

void MasterServerInterface::ConnectQueryPeer()
{
    ResolveMasterServerAddress();
    const NetworkManager* manager = GetNetworkManager();
    const char* bindAddress = manager != nullptr && !manager->GetBindAddress().empty() ? manager->GetBindAddress().c_str() : nullptr;
    // An active peer is kept as it is; it is started only when idle time, a redirect or Disconnect
    // has shut it down, or on first use. The empty bind address is passed as null.
    if (!m_QueryPeer->IsActive() && !m_QueryPeer->Startup(1, 0, bindAddress))
        Notify(g_OnFailedToConnectToMasterServerMessage, -2);
    m_QueryClient.Attach(*m_QueryPeer);
    const std::string host = m_MasterServerAddress.ToString(false).c_str();
    if (!m_QueryPeer->Connect(host.c_str(), m_MasterServerAddress.port, nullptr, 0, 12, 500))
    {
        // If the peer already holds a connection, the failure is only logged; listeners are
        // notified just for the other failures.
        if (m_QueryPeer->IsActive() && m_QueryPeer->NumberOfConnections() >= 1)
            MasterServerReport("Internal error while connecting to master server. Too many connected peers.", kLogModeError);
        else
        {
            MasterServerReport("Internal error while attempting to connect to master server.", kLogModeError);
            Notify(g_OnFailedToConnectToMasterServerMessage, -3);
        }
    }
}

// Sends the query at once over an existing connection; otherwise it connects and leaves the query
// to ProcessPacket. The answer arrives later through ReadHostList.
void MasterServerInterface::QueryHostList(const std::string& gameType)
{
    // Stamped before any early return, so even a call that is ignored or refused keeps the query
    // peer from being closed as idle.
    m_LastHostListRequest = Now();
    if (m_PendingHostListQuery)
        return;
    if (gameType.empty())
    {
        MasterServerReport("Empty game type given in QueryHostList(), aborting query.", kLogModeError);
        return;
    }
    // The answer is labelled with this type as well: ReadHostList copies m_GameType into each
    // entry.
    m_GameType = gameType;
    ResolveMasterServerAddress();
    if (m_QueryPeer->IsActive() && m_QueryPeer->IsConnected(m_MasterServerAddress))
    {
        m_QueryClient.Attach(*m_QueryPeer);
        m_QueryClient.QueryTable(m_RequestVersion, m_GameType.c_str(), nullptr, m_MasterServerAddress, false);
        return;
    }
    ConnectQueryPeer();
    // Until the connection is accepted or fails, further calls return at the test above instead of
    // connecting again.
    m_PendingHostListQuery = true;
}

// Ends the query side only; a registration runs over the manager's peer and is not affected.
void MasterServerInterface::Disconnect()
{
    if (m_QueryPeer != nullptr)
        m_QueryPeer->Shutdown(200);
    m_QueryClient.Detach();
}

// Handles the packets of both connections, telling them apart by the pending flags and by whether
// this peer is a server rather than by where they came from.
void MasterServerInterface::ProcessPacket(const NetKit::Packet& packet)
{
    // Besides protecting the identifier read below, this keeps the length minus one in the Read
    // methods from wrapping around.
    if (packet.length == 0)
        return;
    const std::string sender = packet.systemAddress.ToString().c_str();
    NetworkManager* manager = GetNetworkManager();
    switch (packet.data[0])
    {
        case NetKit::ID_CONNECTION_REQUEST_ACCEPTED:
            if (LogsInformational())
                MasterServerReport(FormatString("Connected to master server at %s", sender.c_str()).c_str(), kLogModeLog);
            if (m_PendingRegistrationConnect)
            {
                // Must be cleared before the call, because RegisterHost returns at once while the
                // flag is set.
                m_PendingRegistrationConnect = false;
                // Copied because RegisterHost takes references and assigns to these same members.
                const std::string gameType = m_GameType, gameName = m_GameName, comment = m_Comment;
                RegisterHost(gameType, gameName, comment);
            }
            if (m_PendingHostListQuery)
            {
                // Cleared first for the same reason as above: QueryHostList does nothing while a
                // query is pending.
                m_PendingHostListQuery = false;
                const std::string gameType = m_GameType;
                QueryHostList(gameType);
            }
            return;
        case NetKit::ID_CONNECTION_ATTEMPT_FAILED:
            MasterServerReport(FormatString("Failed to connect to master server at %s", sender.c_str()).c_str(), kLogModeError);
            Notify(g_OnFailedToConnectToMasterServerMessage, NetKit::ID_CONNECTION_ATTEMPT_FAILED);
            // Both kinds of request are given up, and clearing m_Registered stops the periodic
            // updates until the host is registered again.
            m_PendingRegistrationConnect = false;
            m_PendingHostListQuery = false;
            m_Registered = false;
            return;
        case NetKit::ID_ALREADY_CONNECTED:
            if (LogsErrors())
                MasterServerReport("Already connected to the master server, the server probably hasn't cleaned up because of "
                    "an abrupt disconnection.", kLogModeError);
            Notify(g_OnFailedToConnectToMasterServerMessage, NetKit::ID_ALREADY_CONNECTED);
            m_PendingHostListQuery = false;
            return;
        case NetKit::ID_DISCONNECTION_NOTIFICATION:
            if (LogsInformational())
                MasterServerReport("Disconnected from master server", kLogModeLog);
            Notify(g_OnDisconnectedFromMasterServerMessage, NetKit::ID_DISCONNECTION_NOTIFICATION);
            m_PendingHostListQuery = false;
            return;
        case NetKit::ID_CONNECTION_LOST:
            // A server tries to restore its registration without telling the listeners; any other
            // peer only reports the loss.
            if (manager != nullptr && manager->IsServer())
            {
                if (LogsInformational())
                    MasterServerReport("Lost connection to master server, reconnecting and resending host info", kLogModeLog);
                // Reset so that the reconnection starts from a clean state. If the peer no longer
                // holds the connection, SendHostUpdate opens a new one and sets the flag again,
                // and the row follows on acceptance.
                m_PendingRegistrationConnect = false;
                m_Registered = false;
                SendHostUpdate();
            }
            else
            {
                MasterServerReport("Connection with master server lost", kLogModeError);
                Notify(g_OnDisconnectedFromMasterServerMessage, NetKit::ID_CONNECTION_LOST);
                m_PendingHostListQuery = false;
            }
            return;
        case NetKit::ID_CONNECTION_BANNED:
            MasterServerReport("Temporarily banned from the master server", kLogModeError);
            Notify(g_OnFailedToConnectToMasterServerMessage, NetKit::ID_CONNECTION_BANNED);
            return;
        case NetKit::ID_DATABASE_QUERY_REPLY:
            ReadHostList(packet);
            return;
        case NetKit::ID_DATABASE_UNKNOWN_TABLE:
            MasterServerReport("Unkown game type", kLogModeError);
            return;
        case NetKit::ID_DATABASE_INCORRECT_PASSWORD:
            MasterServerReport("Incorrect master server password", kLogModeError);
            return;
        case kMsgMasterServerRowIdentifier:
            ReadRowIdentifier(packet);
            return;
        case kMsgMasterServerRedirect:
            ReadRedirect(packet);
            return;
        case kMsgMasterServerText:
            ReadText(packet);
            return;
        default:
            if (LogsErrors())
                MasterServerReport(FormatString("Unknown message from master server (%s) %d", sender.c_str(), packet.data[0]).c_str(),
                    kLogModeError);
            return;
    }
}

void MasterServerInterface::ReadHostList(const NetKit::Packet& packet)
{
    if (LogsInformational())
        MasterServerReport("Incoming host list query response from master server.", kLogModeLog);
    // The old list goes before the new one is parsed, so an answer that cannot be read leaves the
    // list empty.
    m_HostList.clear();
    NetKit::BitStream stream;
    // Skips the identifier byte, which ProcessPacket has already used.
    stream.ReadInPlace(packet.data + 1, packet.length - 1);
    NetKit::DataTable table;
    if (table.Deserialize(stream))
    {
        const std::vector<NetKit::TableColumn>& columns = table.GetColumns();
        for (const NetKit::TableRow& row : table.GetRows())
        {
            // Rows shorter than the directory's form have no cell to read by index.
            const bool longEnough = row.cells.size() >= kAnswerRowCellCount && columns.size() >= kAnswerRowCellCount;
            // Taken before the length is tested, but read only behind it: the condition below
            // stops at longEnough for short rows.
            const NetKit::TableCell* cells = row.cells.data();
            const size_t first = kAnswerFirstRegisteredCell;
            // A usable entry needs a game name, address bytes, a port other than 0 and a GUID,
            // each in a column of the right type. A row that lacks one is reported and skipped
            // while the others are kept; a missing comment is accepted.
            if (!longEnough || !HoldsText(cells[first + kCellGameName], columns[first + kCellGameName].type) ||
                cells[first + kCellIPAddress].isEmpty || cells[first + kCellIPAddress].bytes.empty() ||
                columns[first + kCellIPAddress].type != NetKit::kTableBinaryColumn || CellInteger(cells[first + kCellPort]) == 0 ||
                !HoldsText(cells[kAnswerGuidCell], columns[kAnswerGuidCell].type))
            {
                MasterServerReport(kMalformedHostListText, kLogModeError);
                continue;
            }
            HostData host;
            host.useNat = CellInteger(cells[first + kCellNat]);
            host.gameType = m_GameType;
            host.gameName = cells[first + kCellGameName].bytes;
            host.connectedPlayers = CellInteger(cells[first + kCellConnectedPlayers]);
            host.playerLimit = CellInteger(cells[first + kCellPlayerLimit]);
            const std::string& addresses = cells[first + kCellIPAddress].bytes;
            // A size that is not a multiple of 16 cannot be split into slots. The host is still
            // listed, only without addresses.
            if (addresses.size() % kLocalIPLength != 0)
            {
                MasterServerReport(FormatString("Malformed data inside IP information packet. Size was %f",
                    static_cast<double>(addresses.size())).c_str(), kLogModeError);
            }
            else
            {
                const size_t count = addresses.size() / kLocalIPLength;
                // Stops at the first empty slot: 48 bytes with the first two slots filled give two
                // addresses.
                for (size_t i = 0; i < count && addresses[i * kLocalIPLength] != '\0'; ++i)
                {
                    const char* entry = addresses.data() + i * kLocalIPLength;
                    // A slot may be filled to its last byte without a NUL, so the length search is
                    // bounded by the slot.
                    host.ip.emplace_back(entry, strnlen(entry, kLocalIPLength));
                }
            }
            host.port = CellInteger(cells[first + kCellPort]);
            host.passwordProtected = CellInteger(cells[first + kCellPasswordProtected]) != 0;
            if (HoldsText(cells[first + kCellComment], columns[first + kCellComment].type))
                host.comment = cells[first + kCellComment].bytes;
            host.guid = cells[kAnswerGuidCell].bytes;
            m_HostList.push_back(std::move(host));
        }
    }
    // Sent for an unreadable answer as well, so a listener waiting for the list is not left
    // waiting and may find it empty.
    Notify(g_OnMasterServerEventMessage, kMasterServerHostListReceived);
}

// The server's confirmation of a registration: it carries the number under which later updates and
// the removal name the row.
void MasterServerInterface::ReadRowIdentifier(const NetKit::Packet& packet)
{
    NetKit::BitStream stream;
    stream.ReadInPlace(packet.data + 1, packet.length - 1);
    uint32_t rowIdentifier = 0;
    if (!stream.Read(rowIdentifier))
    {
        MasterServerReport(kMalformedHostListText, kLogModeError);
        return;
    }
    if (LogsInformational())
        MasterServerReport(FormatString("Received identifier %u from master server", rowIdentifier).c_str(), kLogModeLog);
    Notify(g_OnMasterServerEventMessage, kMasterServerRegistrationSucceeded);
    // Kept signed so that -1 can mean none. The cast back when sending restores the number:
    // 3000000000 is stored as -1294967296 and sent as 3000000000 again.
    m_RowIdentifier = static_cast<int32_t>(rowIdentifier);
}

void MasterServerInterface::ReadRedirect(const NetKit::Packet& packet)
{
    NetKit::BitStream stream;
    stream.ReadInPlace(packet.data + 1, packet.length - 1);
    NetKit::SystemAddress masterServer;
    NetKit::SystemAddress facilitator;
    // Both addresses must be read before anything is changed, so a short packet leaves the present
    // servers in use.
    if (!NetKit::ReadSystemAddress(stream, masterServer) || !NetKit::ReadSystemAddress(stream, facilitator))
    {
        MasterServerReport(kMalformedHostListText, kLogModeError);
        return;
    }
    NetworkManager* manager = GetNetworkManager();
    // Kept because the old connection is still to be closed after the member has been overwritten.
    const NetKit::SystemAddress previous = m_MasterServerAddress;
    if (manager != nullptr)
    {
        manager->ChangeFacilitator(facilitator);
        manager->SetMasterServerAddress(previous);
    }
    // Has to come before SendHostUpdate and QueryHostList, which connect to whatever this member
    // holds.
    m_MasterServerAddress = masterServer;
    m_PendingRegistrationConnect = false;
    m_Registered = false;
    // A server moves its registration to the new address; any other peer repeats its host list
    // query there.
    if (manager != nullptr && manager->IsServer())
    {
        manager->GetPeer().CloseConnection(previous, true);
        if (LogsInformational())
        {
            MasterServerReport(FormatString("Redirecting master server host updates to %s", masterServer.ToString().c_str()).c_str(), kLogModeLog);
            MasterServerReport(FormatString("Changing facilitator location to %s", facilitator.ToString().c_str()).c_str(), kLogModeLog);
        }
        SendHostUpdate();
        return;
    }
    if (LogsInformational())
    {
        MasterServerReport(FormatString("Redirecting master server host list queries to %s", masterServer.ToString().c_str()).c_str(), kLogModeLog);
        MasterServerReport(FormatString("Changing facilitator location to %s", facilitator.ToString().c_str()).c_str(), kLogModeLog);
    }
    // The query peer is started for a single connection, so the one to the previous server has to
    // go before another is made.
    m_QueryPeer->Shutdown(200);
    m_QueryClient.Detach();
    // A copy, since QueryHostList assigns its argument to this member.
    const std::string gameType = m_GameType;
    QueryHostList(gameType);
}

void MasterServerInterface::ReadText(const NetKit::Packet& packet)
{
    // The length comes from the network: it must name text that the packet holds.
    NetKit::BitStream stream;
    stream.ReadInPlace(packet.data + 1, packet.length - 1);
    int32_t length = 0;
    // The order matters: the sign is ruled out before the cast to unsigned. With 96 unread bits,
    // 12 bytes remain, so a length of 12 is accepted and 13 is refused.
    if (!stream.Read(length) || length <= 0 || static_cast<uint32_t>(length) > stream.GetNumberOfUnreadBits() / 8)
    {
        MasterServerReport(kMalformedHostListText, kLogModeError);
        return;
    }
    std::string text(static_cast<size_t>(length), '\0');
    stream.ReadBytes(text.data(), text.size());
    // An embedded NUL ends the text, as a terminated copy of the bytes reads.
    text.resize(strnlen(text.c_str(), text.size()));
    MasterServerReport(FormatString("Message from master server: %s", text.c_str()).c_str(), kLogModeLog);
}

// The regular step: first the periodic host update, which needs no query peer connection, then the
// query peer's idle check and its packets.
void MasterServerInterface::Update()
{
    if (m_QueryPeer == nullptr)
        return;
    const double now = Now();
    // A rate of 0 or less turns periodic updates off. With a rate of 60 and the last row sent at
    // 100, the next is due once the clock is past 160.
    if (m_UpdateRate > 0 && m_Registered && now - m_LastUpdateSent > m_UpdateRate && m_GameName.size() > 1 &&
        !m_PendingRegistrationConnect)
        SendHostUpdate();
    if (!m_QueryPeer->IsActive())
        return;
    // Closes a query connection that nobody has used lately: after a request at 100, the first
    // call past 120 does it. A registered host, or one waiting to register, keeps the peer.
    if (!m_Registered && !m_PendingRegistrationConnect && now > m_LastHostListRequest + kQueryPeerIdleSeconds)
        m_QueryPeer->Shutdown(50);
    while (NetKit::Packet* packet = m_QueryPeer->Receive())
    {
        ProcessPacket(*packet);
        m_QueryPeer->DeallocatePacket(packet);
    }
}

// Puts the address, names, flags and host list back to their starting values. It sends no removal
// of the row, so a host that should disappear at once must call UnregisterHost before. The clock,
// the notification sink and the time stamps are kept.
void MasterServerInterface::ResetOnQuit()
{
    if (m_QueryPeer != nullptr)
        m_QueryPeer->Shutdown(100);
    m_HostList.clear();
    // Back to unresolved, so an address set by a redirect does not outlive the session and the
    // default host is looked up again.
    m_MasterServerAddress.binaryAddress = 0;
    m_MasterServerAddress.port = kDefaultPort;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_PendingRegistrationConnect = false;
    m_PendingHostListQuery = false;
    m_RowIdentifier = -1;
    m_Registered = false;
    m_UpdateRate = kDefaultUpdateRate;
    m_DedicatedServer = false;
}
