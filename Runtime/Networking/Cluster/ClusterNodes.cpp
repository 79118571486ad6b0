/*
 * Keeps a group of processes in step, frame by frame: the master sends its frame state to its
 * slaves, then holds its own frame until they acknowledge it or the time limit passes. Sync drives
 * both kinds of node. Its first call sets up the group: the master gathers slaves and sends them a
 * start byte, which a slave waits for after subscribing. Each call then makes one round of state
 * out, state applied, acknowledgement back. The master drops a slave that answers too late, and a
 * slave that times out stays disconnected for the rest of its life.
 */
#include "Runtime/Networking/Cluster/ClusterNodes.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Networking/Cluster/ClusterAddress.h"
#include "Runtime/Networking/Cluster/ClusterFrameState.h"
#include "Runtime/Networking/Transport/Config/GlobalConfig.h"
#include "Runtime/Networking/Transport/Host/ConnectionState.h"
#include "Runtime/Networking/Transport/Host/NetworkHost.h"
#include "Runtime/Networking/Transport/Host/TransportErrors.h"
#include "Runtime/Networking/Transport/Manager/TransportManager.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
constexpr uint8_t kStartChannel = 0;
constexpr uint8_t kAcknowledgementChannel = 1;
constexpr uint8_t kFrameStateChannel = 2;
constexpr uint8_t kStartMessage = 0x53;
constexpr uint8_t kAcknowledgementMessage = 0x01;

// The packet size set here is the one each node also hands to OpenClusterHost, so the transport's
// global limit and the host's own agree.
std::unique_ptr<TransportManager> MakeTransport(uint16_t packetSize)
{
    GlobalConfig global;
    global.m_ThreadAwakeTimeout = 1;
    global.m_MaxPacketSize = packetSize;
    return std::make_unique<TransportManager>(&global);
}

// Keeps the order of the rest: the client list is in the order the slaves connected.
void RemoveClusterConnection(dynamic_array<uint16_t>& list, uint16_t connection)
{
    // Compacts in place: kept never passes i, so no unread entry is overwritten. Removing 7 from
    // {5, 7, 9} writes 9 over 7 and cuts the list to two.
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] != connection)
            list[kept++] = list[i];
    list.resize_uninitialized(kept);
}

// Both numbers are always passed. A format with a single %d leaves the second unused, which printf
// allows.
void ReportFormatted(const char* format, int32_t first, int32_t second = 0)
{
    char text[256];
    std::snprintf(text, sizeof(text), format, first, second);
    ReportError(text);
}
} // namespace

ClusterNode::ClusterNode(bool isMaster, int32_t nodeIndex, uint16_t packetSize)
    : m_IsMaster(isMaster), m_NodeIndex(nodeIndex), m_Transport(MakeTransport(packetSize))
{
}

// Defined here because the header only forward-declares TransportManager, and destroying the
// unique_ptr needs the full type.
ClusterNode::~ClusterNode() = default;

// Does nothing on kTransportOk, so the polling loops can call it after every receive without
// checking first.
void ClusterNode::LogTransportError(const char* step, uint8_t error)
{
    if (error == kTransportOk)
        return;
    char text[128];
    std::snprintf(text, sizeof(text), "%s ZNET Error code: %d", step, int(error));
    ReportError(text);
}

void ClusterNode::PauseBetweenPolls()
{
    // The argument is in seconds.
    Thread::Sleep(0.0001);
}

ClusterMasterNode::ClusterMasterNode(const ClusterNodeSettings& settings)
    : ClusterNode(true, -1, settings.packetSize), m_ExpectedClients(settings.expectedClients), m_AckTimeout(settings.timeoutMilliseconds),
      m_Clients(kMemClusterRenderer), m_Acknowledged(kMemClusterRenderer), m_FrameState(kMemClusterRenderer)
{
    m_HostId = OpenClusterHost(*m_Transport, settings.ownAddress, settings.expectedClients, settings.packetSize, settings.fragmentSize);
    if (m_HostId == -1)
        ReportError("Master : Failed to open socket.");
    // A count below zero must not reach size_t, where it would become a huge reservation.
    m_Clients.reserve(settings.expectedClients > 0 ? size_t(settings.expectedClients) : 0);
    m_Acknowledged.reserve(m_Clients.capacity());
}

bool ClusterMasterNode::IsClient(uint16_t connection) const
{
    for (uint16_t client : m_Clients)
        if (client == connection)
            return true;
    return false;
}

void ClusterMasterNode::RefuseConnection(uint16_t connection)
{
    uint8_t error = 0;
    m_Transport->Disconnect(m_HostId, connection, &error);
}

void ClusterMasterNode::WaitForSubscribers()
{
    uint8_t buffer[3];
    // The size is cast to signed so that an expected count of zero or less ends the wait at once.
    // Compared as unsigned, -1 would be a count that is never reached.
    while (static_cast<int32_t>(m_Clients.size()) < m_ExpectedClients)
    {
        uint16_t connection = 0;
        uint8_t channel = 0;
        uint32_t size = 0;
        uint8_t error = 0;
        const uint8_t event = m_Transport->ReceiveFromHost(m_HostId, &connection, &channel, buffer, sizeof(buffer), &size, &error);
        LogTransportError("Failed to wait for subscriber.", error);
        if (event == kTransportEventConnect)
        {
            if (!IsClient(connection))
                m_Clients.push_back(connection);
            // Polls again without the pause, so slaves that connect together are taken in one go.
            continue;
        }
        if (event == kTransportEventDisconnect)
            return;
        PauseBetweenPolls();
    }
}

void ClusterMasterNode::SendStart()
{
    // A failed send is logged and the loop goes on, so one bad connection does not keep the start
    // from the other slaves.
    for (uint16_t client : m_Clients)
    {
        uint8_t error = 0;
        m_Transport->Send(m_HostId, client, kStartChannel, &kStartMessage, 1, &error);
        if (error != kTransportOk)
            LogTransportError("Failed to send start message.", error);
    }
}

void ClusterMasterNode::Publish()
{
    // The state is written once, and the same bytes go to every client.
    WriteClusterFrameState(m_FrameState);
    for (uint16_t client : m_Clients)
    {
        uint8_t error = 0;
        m_Transport->Send(m_HostId, client, kFrameStateChannel, m_FrameState.data(), static_cast<uint32_t>(m_FrameState.size()), &error);
        if (error != kTransportOk)
            LogTransportError("Failed to publish.", error);
    }
    // The connection would hold the state for its send delay (10 ms by default) before it goes:
    // every slave waits for it, so it goes now.
    if (NetworkHost* host = m_Transport->GetHost(m_HostId))
        for (uint16_t client : m_Clients)
            host->SendQueuedMessages(client);
}

// Returns when every remaining client has acknowledged. A slave that disconnects or runs out of
// time leaves the client list, so the wait ends without it.
void ClusterMasterNode::WaitForAcknowledgements()
{
    if (m_Clients.empty())
        return;
    const uint32_t start = m_Transport->GetNetworkTimestamp();
    // Last frame's acknowledgements must go first, or they would count for this frame.
    m_Acknowledged.clear();
    for (;;)
    {
        // Up to two polls per client run before a pause: with three slaves, six events can be read
        // in a row.
        const size_t attempts = m_Clients.size() * 2;
        for (size_t attempt = 0; attempt < attempts; ++attempt)
        {
            uint16_t connection = 0;
            uint8_t channel = 0;
            uint32_t size = 0;
            uint8_t error = 0;
            uint8_t byte = 0;
            const uint8_t event = m_Transport->ReceiveFromHost(m_HostId, &connection, &channel, &byte, 1, &size, &error);
            LogTransportError("Failed to read ack.", error);
            if (event == kTransportEventDisconnect && IsClient(connection))
            {
                ReportFormatted("Server gets a disconnection signal from client %d.", connection);
                RemoveClusterConnection(m_Clients, connection);
                // It must leave both lists. With clients {1, 2} and 1 acknowledged, removing 1
                // from the clients alone would leave one entry in each list, and the wait would
                // end without slave 2.
                RemoveClusterConnection(m_Acknowledged, connection);
            }
            else if (event == kTransportEventConnect)
            {
                RefuseConnection(connection);
            }
            else if (event == kTransportEventData && channel == kAcknowledgementChannel && size == 1 && byte == kAcknowledgementMessage)
            {
                // Only a subscribed slave counts, and each once a frame: a second acknowledgement
                // from one slave must not stand in for another slave's.
                bool counted = false;
                for (uint16_t acknowledged : m_Acknowledged)
                    counted = counted || acknowledged == connection;
                if (IsClient(connection) && !counted)
                    m_Acknowledged.push_back(connection);
            }
            // Unsigned subtraction stays right when the timestamp wraps: from 4294967290 to 4 is
            // 10 milliseconds. The limit itself still passes; with 1000, the wait expires at 1001.
            const uint32_t elapsed = m_Transport->GetNetworkTimestamp() - start;
            if (elapsed > static_cast<uint32_t>(m_AckTimeout))
            {
                ReportFormatted("Server timed out waiting for client's acknowledgement. Waited : %d milliseconds and left : %d clients",
                    static_cast<int32_t>(elapsed), static_cast<int32_t>(m_Acknowledged.size()));
                // The slaves that answered become the client list. With clients {1, 2, 3} and
                // answers from 3 and 1, the list becomes {3, 1}: slave 2 gets no more states, and
                // a late acknowledgement from it fails IsClient. The sizes now match, so the check
                // below returns.
                m_Clients.clear();
                for (uint16_t acknowledged : m_Acknowledged)
                    m_Clients.push_back(acknowledged);
            }
            // Comparing sizes is enough because m_Acknowledged holds only current clients, each
            // once. If the last client disconnects, both are empty and this returns too.
            if (m_Clients.size() == m_Acknowledged.size())
                return;
        }
        PauseBetweenPolls();
    }
}

// Only the first call waits for subscribers. Publish must come before the wait, since slaves
// acknowledge only a state they have applied.
void ClusterMasterNode::Sync()
{
    if (!m_Started)
    {
        WaitForSubscribers();
        SendStart();
        m_Started = true;
    }
    Publish();
    WaitForAcknowledgements();
}

ClusterSlaveNode::ClusterSlaveNode(const ClusterNodeSettings& settings)
    : ClusterNode(false, settings.nodeIndex, settings.packetSize), m_ReceiveTimeout(settings.timeoutMilliseconds),
      m_FrameState(kMemClusterRenderer)
{
    m_HostId = OpenClusterHost(*m_Transport, settings.ownAddress, 1, settings.packetSize, settings.fragmentSize);
    if (m_HostId == -1)
        ReportError("Slave : Failed to open socket.");
    // Copied because the address is first used in Subscribe, on the first Sync, when the caller's
    // settings may be gone. Null is stored as an empty text.
    std::snprintf(m_MasterAddress, sizeof(m_MasterAddress), "%s", settings.masterAddress != nullptr ? settings.masterAddress : "");
}

// Runs before the base class destroys m_Transport, so the disconnect still has a transport to go
// through.
ClusterSlaveNode::~ClusterSlaveNode()
{
    if (!m_Connected)
        return;
    uint8_t error = 0;
    m_Transport->Disconnect(m_HostId, m_Connection, &error);
    if (error != kTransportOk)
        LogTransportError("Failed to unsubscibe.", error);
}

void ClusterSlaveNode::Subscribe()
{
    char host[24];
    uint16_t port = 0;
    if (!ParseClusterAddress(m_MasterAddress, host, port))
        return;
    uint8_t error = 0;
    m_Connection = m_Transport->Connect(m_HostId, host, port, 0, &error);
    // Records only that Connect reported no error, which is what the destructor needs to know. The
    // master's answer is the start byte WaitForStart looks for.
    m_Connected = error == kTransportOk;
    LogTransportError("Failed to subscribe.", error);
}

bool ClusterSlaveNode::WaitForStart()
{
    for (;;)
    {
        uint16_t connection = 0;
        uint8_t channel = 0;
        uint32_t size = 0;
        uint8_t error = 0;
        uint8_t byte = 0;
        const uint8_t event = m_Transport->ReceiveFromHost(m_HostId, &connection, &channel, &byte, 1, &size, &error);
        LogTransportError("Failed to listen to start.", error);
        // Channel, size and value must all match; other events are dropped and polling goes on.
        if (event == kTransportEventData && channel == kStartChannel && size == 1 && byte == kStartMessage)
            return true;
        PauseBetweenPolls();
    }
}

// Returns true once a state has been applied, false when the receive timeout passes. The timeout
// runs from the start of the call, so a refused state does not extend it.
bool ClusterSlaveNode::GetFrameState(uint32_t* receivedSize)
{
    m_FrameState.resize_uninitialized(m_ExpectedSize);
    const uint32_t start = m_Transport->GetNetworkTimestamp();
    bool refusalLogged = false;
    for (;;)
    {
        uint16_t connection = 0;
        uint8_t channel = 0;
        uint32_t size = 0;
        uint8_t error = 0;
        const uint8_t event = m_Transport->ReceiveFromHost(m_HostId, &connection, &channel, m_FrameState.data(),
            static_cast<uint32_t>(m_FrameState.size()), &size, &error);
        if (error == kTransportMessageTooLong)
        {
            // Makes room for a tenth more than the reported size: 1000 bytes give a buffer of
            // 1100. The size is kept for later frames, so a state that grows slowly does not force
            // a retry every time.
            m_ExpectedSize = static_cast<uint32_t>(static_cast<float>(size) * 1.1f);
            m_FrameState.resize_uninitialized(m_ExpectedSize);
            continue;
        }
        LogTransportError("Failed to get sync data.", error);
        if (event == kTransportEventData && channel == kFrameStateChannel)
        {
            // Frame counts wrap as the time manager's do.
            const int32_t nextFrame = static_cast<int32_t>(static_cast<uint32_t>(m_AppliedFrame) + 1u);
            bool ofAnotherFrame = false;
            // Until a state has been applied the frame pointer is null, so no frame number is
            // demanded.
            if (ReadClusterFrameState(m_FrameState.data(), size, m_Scratch, m_HasAppliedFrame ? &nextFrame : nullptr, &ofAnotherFrame))
            {
                if (const TimeManager* time = GetTimeManager())
                {
                    // Read back from the time manager after the state has been applied, so the
                    // next expected frame follows the clock this process now has.
                    m_AppliedFrame = time->GetFrameCount();
                    m_HasAppliedFrame = true;
                }
                *receivedSize = size;
                return true;
            }
            // A state that does not read, or that is not the next frame's, leaves this node as it
            // was; it waits for the next one.
            if (!refusalLogged)
            {
                if (ofAnotherFrame)
                    ReportFormatted("Cluster frame state refused: it is not of frame %d, which this node waits for.", nextFrame);
                else
                    ReportError("Cluster frame state refused: it does not hold the sections this node reads.");
            }
            // At most one refusal is logged per call, however many states are turned down.
            refusalLogged = true;
            continue;
        }
        const uint32_t elapsed = m_Transport->GetNetworkTimestamp() - start;
        if (elapsed > static_cast<uint32_t>(m_ReceiveTimeout))
        {
            ReportFormatted("Client timed out waiting for server's data. Waited : %d milliseconds.", static_cast<int32_t>(elapsed));
            return false;
        }
        PauseBetweenPolls();
    }
}

void ClusterSlaveNode::SendAcknowledgement()
{
    uint8_t error = 0;
    m_Transport->Send(m_HostId, m_Connection, kAcknowledgementChannel, &kAcknowledgementMessage, 1, &error);
    if (error != kTransportOk)
        LogTransportError("Failed to send ack.", error);
    // The master's frame waits for it: it does not wait out the connection's send delay.
    else if (NetworkHost* host = m_Transport->GetHost(m_HostId))
        host->SendQueuedMessages(m_Connection);
}

// The acknowledgement goes out only after the state was applied, so the master never counts a
// slave that refused it. Nothing in this class clears m_Disconnected: after one timeout every
// later call returns at once.
void ClusterSlaveNode::Sync()
{
    if (m_Disconnected)
        return;
    if (!m_Subscribed)
    {
        Subscribe();
        m_Subscribed = WaitForStart();
    }
    uint32_t size = 0;
    if (GetFrameState(&size))
        SendAcknowledgement();
    else
        m_Disconnected = true;
}

// Counterpart of NewClusterNode, which builds the node in memory from AllocateMemory, so plain
// delete must not be used. Null is accepted.
void DeleteClusterNode(ClusterNode* node)
{
    if (node == nullptr)
        return;
    // The allocation starts at the most derived object.
    void* memory = dynamic_cast<void*>(node);
    // The address has to be taken before this call, because dynamic_cast needs a living object.
    node->~ClusterNode();
    FreeMemory(memory, kMemClusterRenderer);
}
