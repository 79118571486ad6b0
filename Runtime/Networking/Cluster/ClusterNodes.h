#pragma once
// The two kinds of cluster node and their transport endpoints. Each node owns a private
// TransportManager (not published, no player-loop slot of its own) on one host of the cluster
// topology: channel 0 reliable (start), 1 reliable (acknowledgement), 2 reliable fragmented
// (frame state). Every wait polls the host and pauses 0.1 ms between unsuccessful polls (a 1 ms
// pause cost the master about 0.8 ms a frame). Main thread.
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Networking/Cluster/ClusterFrameState.h"

class TransportManager;

struct ClusterNodeSettings
{
    int32_t expectedClients = 0;
    const char* ownAddress = "";
    const char* masterAddress = "";
    int32_t nodeIndex = -1;
    int32_t timeoutMilliseconds = 1000;
    uint16_t packetSize = 3500;
    uint16_t fragmentSize = 3000;
};

class ClusterNode
{
public:
    virtual ~ClusterNode();
    ClusterNode(const ClusterNode&) = delete;
    ClusterNode& operator=(const ClusterNode&) = delete;

    virtual void Sync() = 0;
    virtual bool IsDisconnected() const = 0;
    bool IsMaster() const { return m_IsMaster; }
    int32_t GetNodeIndex() const { return m_NodeIndex; }
    void SetNodeIndex(int32_t index) { m_NodeIndex = index; }
    int32_t GetHostId() const { return m_HostId; }
    TransportManager& GetTransport() { return *m_Transport; }

protected:
    ClusterNode(bool isMaster, int32_t nodeIndex, uint16_t packetSize);
    // Logs "%s ZNET Error code: %d" for a non-zero error byte.
    static void LogTransportError(const char* step, uint8_t error);
    static void PauseBetweenPolls();

    bool m_IsMaster;
    int32_t m_NodeIndex;
    int32_t m_HostId = -1;
    std::unique_ptr<TransportManager> m_Transport;
};

class ClusterMasterNode final : public ClusterNode
{
public:
    explicit ClusterMasterNode(const ClusterNodeSettings& settings);
    void Sync() override;
    bool IsDisconnected() const override { return false; }
    bool IsStarted() const { return m_Started; }
    const dynamic_array<uint16_t>& GetClients() const { return m_Clients; }

private:
    void WaitForSubscribers();
    void SendStart();
    void Publish();
    void WaitForAcknowledgements();
    bool IsClient(uint16_t connection) const;
    // A connect event outside the subscriber wait, or past the expected count, is not a
    // subscriber of this cluster: its connection is closed and never counted.
    void RefuseConnection(uint16_t connection);

    bool m_Started = false;
    int32_t m_ExpectedClients;
    int32_t m_AckTimeout;
    dynamic_array<uint16_t> m_Clients;
    dynamic_array<uint16_t> m_Acknowledged;
    dynamic_array<uint8_t> m_FrameState;
};

class ClusterSlaveNode final : public ClusterNode
{
public:
    static constexpr uint32_t kInitialFrameStateSize = 64;

    explicit ClusterSlaveNode(const ClusterNodeSettings& settings);
    ~ClusterSlaveNode() override;
    void Sync() override;
    bool IsDisconnected() const override { return m_Disconnected; }
    bool IsSubscribed() const { return m_Subscribed; }
    uint32_t GetExpectedFrameStateSize() const { return m_ExpectedSize; }

private:
    void Subscribe();
    bool WaitForStart();
    bool GetFrameState(uint32_t* receivedSize);
    void SendAcknowledgement();

    char m_MasterAddress[128] = {};
    int32_t m_ReceiveTimeout;
    bool m_Disconnected = false;
    bool m_Subscribed = false;
    bool m_Connected = false;
    uint16_t m_Connection = 0;
    uint32_t m_ExpectedSize = kInitialFrameStateSize;
    // The frame count of the last state applied: every later state must carry the next one. The
    // first state sets it, whatever frame the master is on when the slave joins.
    bool m_HasAppliedFrame = false;
    int32_t m_AppliedFrame = 0;
    dynamic_array<uint8_t> m_FrameState;
    ClusterFrameStateScratch m_Scratch;
};

/// A node under the label ClusterRenderer, with the service's other allocations; freed only by
/// DeleteClusterNode.
template<class Node>
Node* NewClusterNode(const ClusterNodeSettings& settings)
{
    void* memory = AllocateMemory(sizeof(Node), alignof(Node) > kDefaultMemoryAlignment ? alignof(Node) : kDefaultMemoryAlignment, kMemClusterRenderer);
    return new (memory) Node(settings);
}

void DeleteClusterNode(ClusterNode* node);
