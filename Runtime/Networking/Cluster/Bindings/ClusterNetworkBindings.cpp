// The internal calls of ClusterNetwork. Without the cluster service (cluster rendering off) they
// answer as a lone machine that is no master: false, disconnected, index -1.
#include "Runtime/Networking/Cluster/Bindings/ClusterNetworkBindings.h"

#include <cstdint>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Networking/Cluster/ClusterNetworkService.h"

namespace
{
bool ClusterNetwork_get_isMasterOfCluster()
{
    ClusterNetworkService* service = GetClusterNetworkService();
    return service != nullptr && service->IsMasterOfCluster();
}

bool ClusterNetwork_get_isDisconnected()
{
    ClusterNetworkService* service = GetClusterNetworkService();
    return service == nullptr || service->IsDisconnected();
}

int32_t ClusterNetwork_get_nodeIndex()
{
    ClusterNetworkService* service = GetClusterNetworkService();
    return service != nullptr ? service->GetNodeIndex() : -1;
}

void ClusterNetwork_set_nodeIndex(int32_t index)
{
    if (ClusterNetworkService* service = GetClusterNetworkService())
        service->SetNodeIndex(index);
}
} // namespace

#include "ClusterNetworkBindings.gen.h"
