/*
 * Answers the script's questions about one connection or the whole host from counters the
 * connections keep. Queries about one connection take its guard, check through
 * StatisticsConnection that it is connected, and only then copy figures out. The host totals add
 * the live connections to m_Retired, where RetireCounters collects the figures of connections that
 * are gone, so the totals do not fall when one ends.
 */
#include "Runtime/Networking/Transport/Host/TransportStatistics.h"

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Networking/Sockets/SocketAddress.h"
#include "Runtime/Networking/Transport/Host/Connection.h"
#include "Runtime/Networking/Transport/Host/ConnectionState.h"
#include "Runtime/Networking/Transport/Host/NetworkHost.h"

namespace
{
// A connection's statistics are read only while it is connected: a slot that connects, fails or
// waits for its disconnect event to be taken has no session figures worth reading.
const Connection* StatisticsConnection(const NetworkHost& host, uint16_t connectionId)
{
    const Connection* connection = host.GetConnection(connectionId);
    // An empty slot and a connection in another state look the same to the callers: both become
    // kTransportWrongConnection.
    if (connection == nullptr || connection->GetState() != kConnectionConnected)
        return nullptr;
    return connection;
}
}

uint8_t NetworkHost::GetConnectionStatistics(uint16_t connectionId, ConnectionStatistics* statistics) const
{
    *statistics = ConnectionStatistics();
    // Taken before the state is checked and held until return, so the check and all the reads
    // below happen under one guard.
    ConnectionGuard guard(*this, GetConnection(connectionId));
    const Connection* connection = StatisticsConnection(*this, connectionId);
    if (connection == nullptr)
        return kTransportWrongConnection;
    const ConnectionCounters& counters = connection->GetCounters();
    statistics->roundTripTime = connection->GetRoundTripTime();
    statistics->lostPackets = counters.lostPackets;
    // There is no separate counter for this: 980 received and 20 lost make 1000 expected.
    statistics->expectedPackets = counters.packetsReceived + counters.lostPackets;
    // This and the overflow figure below are the peer's, while lostPackets above comes from this
    // side's own counters.
    statistics->networkLossPercent = connection->GetPeerNetworkLossPercent();
    statistics->overflowLossPercent = connection->GetPeerOverflowLossPercent();
    statistics->allowedBandwidth = connection->GetBandwidth().GetAllowedRate();
    statistics->packets = counters.packetsSent;
    statistics->messages = counters.messagesSent;
    statistics->userBytes = counters.userBytes;
    statistics->systemBytes = counters.packetBytes;
    statistics->fullBytes = counters.fullBytes;
    return kTransportOk;
}

// Unlike the queries for one connection, this counts a connection in any state, since its traffic
// has been sent either way.
HostStatistics NetworkHost::GetHostStatistics() const
{
    AllConnectionsGuard guard(*this);
    HostStatistics totals;
    {
        // m_Retired has its own lock, held just for the copy; RetireCounters takes the same one.
        MutexAutoLock lock(m_CountersLock);
        totals = m_Retired;
    }
    // Ids start at 1, so a m_ConnectionCount of 11 covers connections 1 to 10.
    for (uint16_t id = 1; id < m_Topology.m_ConnectionCount; ++id)
    {
        const Connection* connection = GetConnection(id);
        if (connection == nullptr)
            continue;
        const ConnectionCounters& counters = connection->GetCounters();
        totals.packets += counters.packetsSent;
        totals.messages += counters.messagesSent;
        totals.userBytes += counters.userBytes;
        totals.systemBytes += counters.packetBytes;
        totals.fullBytes += counters.fullBytes;
    }
    return totals;
}

// Call it once for each connection that goes away. If its counters also stayed in a slot,
// GetHostStatistics would add them twice.
void NetworkHost::RetireCounters(const ConnectionCounters& counters)
{
    MutexAutoLock lock(m_CountersLock);
    m_Retired.packets += counters.packetsSent;
    m_Retired.messages += counters.messagesSent;
    m_Retired.userBytes += counters.userBytes;
    m_Retired.systemBytes += counters.packetBytes;
    m_Retired.fullBytes += counters.fullBytes;
}

uint32_t NetworkHost::GetAckBufferCount(uint16_t connectionId, uint8_t* error) const
{
    *error = kTransportOk;
    ConnectionGuard guard(*this, GetConnection(connectionId));
    const Connection* connection = StatisticsConnection(*this, connectionId);
    if (connection == nullptr)
    {
        *error = kTransportWrongConnection;
        // A count of 0 is also a valid answer, so the caller must look at `error` to tell the two
        // apart.
        return 0;
    }
    uint32_t count = 0;
    // False means the connection has no reliable channel, and so nothing that waits for
    // acknowledgement; that is reported as a wrong operation, not as 0 waiting.
    if (!connection->GetUnacknowledgedCount(&count))
    {
        ReportError("This connection has not got reliable channels");
        *error = kTransportWrongOperation;
        return 0;
    }
    return count;
}

uint32_t NetworkHost::GetRemoteDelayTime(uint16_t connectionId, uint32_t remoteTimestamp, uint8_t* error) const
{
    *error = kTransportOk;
    ConnectionGuard guard(*this, GetConnection(connectionId));
    const Connection* connection = StatisticsConnection(*this, connectionId);
    if (connection == nullptr)
    {
        *error = kTransportWrongConnection;
        return 0;
    }
    // The clock offset is used below only after a round trip has been measured; until then the
    // call is refused.
    if (!connection->HasMeasuredRoundTrip())
    {
        *error = kTransportWrongOperation;
        return 0;
    }
    // Both clocks wrap: a timestamp the peer has not reached yet on our view of its clock counts 0.
    const uint32_t delay = Now() - remoteTimestamp - connection->GetClockOffset();
    // At time 10000 with an offset of 2950, a timestamp of 7000 gives 50 ms. A timestamp of 7100
    // gives -50, which is a huge number when unsigned, so the sign is tested and 0 returned.
    return static_cast<int32_t>(delay) > 0 ? delay : 0;
}

uint8_t NetworkHost::GetConnectionInfo(uint16_t connectionId, char* address, size_t addressSize, uint16_t* port, uint64_t* networkId, uint16_t* nodeId) const
{
    // All outputs are cleared first, so a failed call leaves an empty address and zeros. With a
    // size of 0 there is not even room for the terminator.
    if (addressSize != 0)
        address[0] = '\0';
    *port = 0;
    *networkId = 0;
    *nodeId = 0;
    ConnectionGuard guard(*this, GetConnection(connectionId));
    const Connection* connection = StatisticsConnection(*this, connectionId);
    if (connection == nullptr)
        return kTransportWrongConnection;
    int peerPort = 0;
    // The port comes back as an int and is narrowed to the caller's 16 bits afterwards.
    SocketAddressToHostAndPort(connection->GetPeerAddress(), connection->GetPeerAddressLength(), address, addressSize, &peerPort);
    *port = uint16_t(peerPort);
    *networkId = connection->GetRelayNetworkId();
    *nodeId = connection->GetRelayNodeId();
    return kTransportOk;
}
