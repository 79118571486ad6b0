#pragma once
// The master server: a directory of running game servers, one table per game type. A server's
// update-row request adds its row (the directory's four leading cells, the cells it registered and
// its GUID as the last cell) or updates the row it owns, and is answered with 200 and the row's
// identifier (a registration without an identifier replaces the sender's row); a query is answered with 78 and the table (79 for a table nobody registered); a
// remove-row request drops the sender's row, and a lost or closed connection drops every row the
// sender owns. Tests also have it send redirects (201) and texts (202). Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Runtime/Networking/Kit/DataTable.h"
#include "Runtime/Networking/Kit/SystemAddress.h"

namespace NetKit
{
class Peer;
struct Packet;
struct DatabaseRequest;
}

class MasterServerRole
{
public:
    /// The engine-defined messages the directory sends besides the table answers.
    static constexpr uint8_t kMsgRowIdentifier = 200;
    static constexpr uint8_t kMsgRedirect = 201;
    static constexpr uint8_t kMsgText = 202;
    /// Cells of an answer row before the registered ones.
    static constexpr size_t kDirectoryCellCount = 4;

    /// Over UDP on 127.0.0.1 unless another peer is given.
    MasterServerRole();
    explicit MasterServerRole(std::unique_ptr<NetKit::Peer> peer);
    ~MasterServerRole();

    /// Binds 127.0.0.1 on `port` (0: the system picks one); false when it cannot be had.
    bool Start(uint16_t port, uint16_t maximumConnections);
    void Stop();
    /// Answers every waiting request.
    void Update();
    uint16_t GetPort() const;
    NetKit::Peer& GetPeer() { return *m_Peer; }

    /// The table of a game type, or null when none was registered.
    const NetKit::DataTable* FindTable(const char* gameType) const;
    bool SendRedirect(const NetKit::SystemAddress& target, const NetKit::SystemAddress& masterServer,
        const NetKit::SystemAddress& facilitator);
    bool SendText(const NetKit::SystemAddress& target, const char* text);
    /// Update-row requests answered so far.
    uint32_t GetUpdateCount() const { return m_UpdateCount; }
    /// Any bytes (tests of malformed answers).
    bool SendBytes(const NetKit::SystemAddress& target, const uint8_t* data, uint32_t length);
    /// Hears one line per peer event (a connection, a registration, a query, a departure), naming
    /// the peer's address, so that a log shows whom the directory served.
    void SetPeerLog(std::function<void(const std::string& line)> log) { m_PeerLog = std::move(log); }

private:
    struct OwnedRow
    {
        std::string gameType;
        uint32_t rowID = 0;
    };

    void HandlePacket(const NetKit::Packet& packet);
    void UpdateRow(const NetKit::DatabaseRequest& request, const NetKit::Packet& packet);
    void AnswerQuery(const NetKit::DatabaseRequest& request, const NetKit::Packet& packet);
    void RemoveRow(const NetKit::DatabaseRequest& request, const NetKit::Packet& packet);
    void DropRowsOf(const NetKit::SystemAddress& owner);
    bool Owns(const NetKit::SystemAddress& owner, const std::string& gameType, uint32_t rowID) const;
    void LogPeer(const NetKit::SystemAddress& peer, const std::string& what) const;

    std::unique_ptr<NetKit::Peer> m_Peer;
    std::map<std::string, NetKit::DataTable> m_Tables;
    std::multimap<uint64_t, OwnedRow> m_Owners;
    uint32_t m_NextRowID = 1;
    uint32_t m_UpdateCount = 0;
    double m_StartTime = 0.0;
    std::function<void(const std::string& line)> m_PeerLog;
};
