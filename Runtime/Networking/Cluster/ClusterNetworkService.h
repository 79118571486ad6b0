#pragma once
// The cluster node service: made at the end of engine initialisation and published in the
// process's cluster slot (SetClusterInputInterface). With "-server COUNT ADDRESS X [ACK_MS
// [PACKET [FRAGMENT]]]" this process is the master, with "-client INDEX MASTER ADDRESS
// [RECEIVE_MS [PACKET [FRAGMENT]]]" a slave; with neither the service holds no node.
//
// The slot's two questions: IsNodeReady is the device-reading check (the node is the master, or
// there is no node: this process reads its devices and runs its own clock); Synchronize answers
// whether a node that is not ready may still run its own clock (a slave that was disconnected).
// So the time update skips only on a connected slave, whose clock moves by the master's state.
// Main thread only.
#include <cstdint>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"

class ClusterNode;

class ClusterNetworkService final : public ClusterInputInterface
{
public:
    ClusterNetworkService() = default;
    ~ClusterNetworkService() override;

    bool IsModulePresent() const override { return true; }
    bool IsNodeReady() override { return IsMasterOfCluster(); }
    bool Synchronize() override { return IsDisconnected(); }

    /// Reads the command line and makes the node, if any.
    void Initialise();
    void SyncFrame();
    bool IsMasterOfCluster() const;
    bool IsDisconnected() const;
    void ShutdownNode();
    int32_t GetNodeIndex() const;
    void SetNodeIndex(int32_t index);
    ClusterNode* GetNode() { return m_Node; }
    /// Takes `node`, made by NewClusterNode, as this service's node (tests make nodes by hand).
    void AdoptNode(ClusterNode* node);

private:
    ClusterNode* m_Node = nullptr;
};

/// The published service, or null.
ClusterNetworkService* GetClusterNetworkService();

/// The module registration (slot kModuleSlotClusterInput1), and the cluster renderer's empty one
/// (kModuleSlotClusterInput3). A second call adds nothing.
void RegisterClusterNetworkModule();
/// The player-loop entry 2 body.
void PlayerLoopClusterSync();
/// The end-of-engine-initialisation start-up: entry 2 installed, the service made and published.
void StartClusterNetwork();
/// The engine clean-up: the service destroyed and the slot cleared.
void CleanupClusterNetwork();
