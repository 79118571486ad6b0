#include "Runtime/Player/Loading/UnloadUnusedAssetsOperation.h"

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

namespace
{
constinit SeamSlot<UnloadUnusedAssetsHook> g_UnloadUnusedAssetsHook;
}

void SetUnloadUnusedAssetsHook(UnloadUnusedAssetsHook hook)
{
    g_UnloadUnusedAssetsHook.Set(hook);
}

UnloadUnusedAssetsHook GetUnloadUnusedAssetsHook()
{
    return g_UnloadUnusedAssetsHook.Get();
}

UnloadUnusedAssetsOperation::UnloadUnusedAssetsOperation(MemLabelIdentifier label, bool includeManagedReferences)
    : PreloadManagerOperation(label)
    , m_IncludeManagedReferences(includeManagedReferences)
{
}

void UnloadUnusedAssetsOperation::Perform()
{
    if (StoredObjectManager* manager = GetStoredObjectManager())
        manager->UnloadUnusedStreams();
}

void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    if (const UnloadUnusedAssetsHook unload = g_UnloadUnusedAssetsHook.Get())
        unload(m_IncludeManagedReferences);
    SetProgress(1.0f);
}

UnloadUnusedAssetsOperation* QueueUnloadUnusedAssets(bool includeManagedReferences)
{
    UnloadUnusedAssetsOperation* operation =
        CreateAsyncOperation<UnloadUnusedAssetsOperation>(kMemDefault, includeManagedReferences);
    if (operation != nullptr)
        GetPreloadManager().AddToQueue(operation);
    return operation;
}
