/*
 * Runs this machine's part in a rendering cluster: the command line decides whether it becomes a
 * master, a slave or neither. Module registration leads to StartClusterNetwork, which creates the
 * single service, publishes it as the cluster input interface and lets it build its node. The
 * player loop then syncs that node each frame. Quitting shuts down the node alone, and clean-up
 * later removes the service. Without a node the service still answers, as a master that is
 * disconnected and has index -1.
 */
#include "Runtime/Networking/Cluster/ClusterNetworkService.h"

#include <cstdlib>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Networking/Cluster/Bindings/ClusterNetworkBindings.h"
#include "Runtime/Networking/Cluster/ClusterNodes.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Startup/PlayerLifecycle.h"

namespace
{
constexpr int32_t kPlayerLoopEntryClusterSync = 2;

ClusterNetworkService* g_Service = nullptr;

// The fallback covers only a missing value. Text that is present but holds no number gives 0, and
// "12ab" gives 12.
int32_t NumberAt(const dynamic_array<core::string>& values, size_t index, int32_t fallback)
{
    return index < values.size() ? static_cast<int32_t>(std::strtol(values[index].c_str(), nullptr, 10)) : fallback;
}

// The pointer belongs to the array's string, so it is good only while `values` lives.
const char* TextAt(const dynamic_array<core::string>& values, size_t index)
{
    return index < values.size() ? values[index].c_str() : "";
}

uint16_t SizeAt(const dynamic_array<core::string>& values, size_t index, int32_t fallback)
{
    const int32_t value = NumberAt(values, index, fallback);
    // Limits the value to what 16 bits hold: "70000" becomes 65535, while "0" or "abc" gives the
    // fallback, since both read as less than 1.
    return static_cast<uint16_t>(value < 1 ? fallback : (value > 65535 ? 65535 : value));
}

// The service itself stays, so frames that still run after this find no node and do nothing.
void ShutdownServiceNode()
{
    if (g_Service != nullptr)
        g_Service->ShutdownNode();
}

void RegisterClusterNetworkHookOnce(CallbackArray<>& list, CallbackArray<>::Function function)
{
    if (!list.Contains(function))
        list.Register(function);
}

// Runs as the module's initialize callback and only adds later hooks: the service starts when the
// engine is initialised.
void InitializeClusterNetworkModule()
{
    CallbackRegistry& registry = GetCallbackRegistry();
    RegisterClusterNetworkHookOnce(registry.engineInitialized, &StartClusterNetwork);
    RegisterClusterNetworkHookOnce(registry.quitting, &ShutdownServiceNode);
}

void NothingForTheRenderer() {}

// Fills the renderer slot's three lists with one empty function, so that module takes part in
// registration without doing anything.
void RegisterClusterRendererModule()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    RegisterClusterNetworkHookOnce(callbacks.registerScriptBindings, &NothingForTheRenderer);
    RegisterClusterNetworkHookOnce(callbacks.initialize, &NothingForTheRenderer);
    RegisterClusterNetworkHookOnce(callbacks.cleanup, &NothingForTheRenderer);
}

struct ClusterNetworkInstallation
{
    ClusterNetworkInstallation()
    {
        SetModuleRegistrationHook(kModuleSlotClusterInput1, &RegisterClusterNetworkModule);
        SetModuleRegistrationHook(kModuleSlotClusterInput3, &RegisterClusterRendererModule);
    }
};
ClusterNetworkInstallation s_ClusterNetworkInstallation;
} // namespace

ClusterNetworkService::~ClusterNetworkService()
{
    ShutdownNode();
}

void ClusterNetworkService::Initialise()
{
    ClusterNodeSettings settings;
    // "server" is tested first, so a command line with both arguments makes a master.
    if (HasARGV("server"))
    {
        const dynamic_array<core::string> values = GetValuesForARGV(core::string("server"));
        // The values are positional. Index 2 is not read for a master, which keeps the timeout and
        // both sizes at the same positions as for a client.
        settings.expectedClients = NumberAt(values, 0, 0);
        settings.ownAddress = TextAt(values, 1);
        settings.timeoutMilliseconds = NumberAt(values, 3, 1000);
        settings.packetSize = SizeAt(values, 4, 3500);
        settings.fragmentSize = SizeAt(values, 5, 3000);
        // `values` is still alive here, so the address texts taken from it are valid while the
        // node is constructed.
        AdoptNode(NewClusterNode<ClusterMasterNode>(settings));
    }
    else if (HasARGV("client"))
    {
        const dynamic_array<core::string> values = GetValuesForARGV(core::string("client"));
        settings.nodeIndex = NumberAt(values, 0, 0);
        settings.masterAddress = TextAt(values, 1);
        settings.ownAddress = TextAt(values, 2);
        settings.timeoutMilliseconds = NumberAt(values, 3, 1000);
        settings.packetSize = SizeAt(values, 4, 3500);
        settings.fragmentSize = SizeAt(values, 5, 3000);
        AdoptNode(NewClusterNode<ClusterSlaveNode>(settings));
    }
    else
    {
        // An ordinary run ends here with no node, and without the log output or the background
        // setting below.
        return;
    }
    PrintConsole("Cluster Renderer Log : ARG list\n");
    const dynamic_array<core::string> arguments = GetAllArguments();
    for (const core::string& argument : arguments)
        PrintConsole("%s\n", argument.c_str());
    ReportMessage("ClusterReady");
    SetRunInBackground(true);
}

// Takes ownership of the node and frees the one held before, so the node already held must not be
// passed in again.
void ClusterNetworkService::AdoptNode(ClusterNode* node)
{
    ShutdownNode();
    m_Node = node;
}

void ClusterNetworkService::SyncFrame()
{
    if (m_Node != nullptr)
        m_Node->Sync();
}

bool ClusterNetworkService::IsMasterOfCluster() const
{
    // A machine outside a cluster counts as its own master, so code that only a master runs also
    // works there.
    return m_Node == nullptr || m_Node->IsMaster();
}

bool ClusterNetworkService::IsDisconnected() const
{
    return m_Node == nullptr || m_Node->IsDisconnected();
}

void ClusterNetworkService::ShutdownNode()
{
    DeleteClusterNode(m_Node);
    // Clearing the pointer matters because shutdown can come more than once: on quitting and again
    // from the destructor.
    m_Node = nullptr;
}

int32_t ClusterNetworkService::GetNodeIndex() const
{
    return m_Node != nullptr ? m_Node->GetNodeIndex() : -1;
}

// Without a node the index is dropped, not remembered for a later one.
void ClusterNetworkService::SetNodeIndex(int32_t index)
{
    if (m_Node != nullptr)
        m_Node->SetNodeIndex(index);
}

ClusterNetworkService* GetClusterNetworkService()
{
    return g_Service;
}

void RegisterClusterNetworkModule()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    RegisterClusterNetworkHookOnce(callbacks.registerScriptBindings, &RegisterClusterNetworkBindings);
    RegisterClusterNetworkHookOnce(callbacks.initialize, &InitializeClusterNetworkModule);
    RegisterClusterNetworkHookOnce(callbacks.cleanup, &CleanupClusterNetwork);
}

void PlayerLoopClusterSync()
{
    if (g_Service != nullptr)
        g_Service->SyncFrame();
}

void StartClusterNetwork()
{
    // The loop entry is set even when the service already exists, so a repeated call restores the
    // entry but neither replaces the service nor reads the arguments again.
    SetPlayerLoopEntry(kPlayerLoopEntryClusterSync, &PlayerLoopClusterSync);
    if (g_Service != nullptr)
        return;
    void* memory = AllocateMemory(sizeof(ClusterNetworkService), kDefaultMemoryAlignment, kMemClusterRenderer);
    g_Service = new (memory) ClusterNetworkService();
    // The interface is published before Initialise, so it is already in place while the node is
    // being made.
    SetClusterInputInterface(g_Service);
    g_Service->Initialise();
}

void CleanupClusterNetwork()
{
    if (g_Service == nullptr)
        return;
    // The interface and the loop entry are withdrawn first, so neither can lead to the service
    // while it is being destroyed.
    SetClusterInputInterface(nullptr);
    SetPlayerLoopEntry(kPlayerLoopEntryClusterSync, nullptr);
    // The service was built by placement new in AllocateMemory's block, so it needs an explicit
    // destructor call, which also shuts down a remaining node, and then a free under the same
    // label.
    g_Service->~ClusterNetworkService();
    FreeMemory(g_Service, kMemClusterRenderer);
    g_Service = nullptr;
}
