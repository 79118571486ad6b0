#pragma once
// The lightweight database client: asks a directory peer to update a row of a named table, to send
// the whole table (the answer is ID_DATABASE_QUERY_REPLY with the table) or to remove a row. It
// sends through a peer it is attached to; the directory reads the same requests with
// ReadDatabaseRequest, so both ends share one form. Main thread only, as the peer.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Networking/Kit/DataTable.h"
#include "Runtime/Networking/Kit/SystemAddress.h"

namespace NetKit
{
class Peer;

/// The version bytes a request leads with (update-row and query-table).
struct DatabaseRequestVersion
{
    uint8_t bytes[3] = {0, 0, 0};
};

/// A request as the directory reads it.
struct DatabaseRequest
{
    uint8_t identifier = 0;
    DatabaseRequestVersion version;
    std::string tableName;
    std::string password;
    uint8_t rowUpdateMode = 0;
    bool hasRowID = false;
    uint32_t rowID = 0;
    std::vector<NamedTableCell> cells;
};

class DatabaseClient
{
public:
    /// Texts of requests (table names, passwords) travel cut to this many bytes.
    static constexpr size_t kMaximumTextLength = 256;
    /// Cells one update may carry.
    static constexpr uint32_t kMaximumCells = 64;

    /// Attaching the peer already attached changes nothing.
    void Attach(Peer& peer) { m_Peer = &peer; }
    void Detach() { m_Peer = nullptr; }
    bool IsAttachedTo(const Peer& peer) const { return m_Peer == &peer; }
    Peer* GetPeer() const { return m_Peer; }

    /// False when detached or the peer refuses to send.
    bool UpdateRow(const DatabaseRequestVersion& version, const char* tableName, const char* updatePassword,
        uint8_t rowUpdateMode, bool hasRowID, uint32_t rowID, const NamedTableCell* cells, uint32_t cellCount,
        const SystemAddress& target, bool broadcast);
    bool QueryTable(const DatabaseRequestVersion& version, const char* tableName, const char* queryPassword,
        const SystemAddress& target, bool broadcast);
    bool RemoveRow(const char* tableName, const char* removePassword, uint32_t rowID, const SystemAddress& target,
        bool broadcast);

private:
    bool SendRequest(const BitStream& stream, const SystemAddress& target, bool broadcast);

    Peer* m_Peer = nullptr;
};

/// Reads a request packet (its first byte one of the three request identifiers); false for any
/// other identifier or bytes that end before the request does.
bool ReadDatabaseRequest(const uint8_t* data, uint32_t length, DatabaseRequest& request);
}
