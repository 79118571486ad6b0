/*
 * Builds the operation's whole ID list on the calling thread and queues it last, because the
 * preload thread may start performing it as soon as it is in the queue.
 */
#include "Runtime/Player/Loading/LoadResourceAsync.h"

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Player/Loading/LoadObjectsOperation.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/Resources/ResourceManager.h"

LoadObjectsOperation* LoadResourceAsync(const core::string& path)
{
    LoadObjectsOperation* operation = CreateAsyncOperation<LoadObjectsOperation>(kMemFile);
    if (operation == nullptr)
        return nullptr;
    operation->SetDontSortByFile(false);

    if (const ResourceManager* resources = GetResourceManagerForReading())
    {
        // The conversion edits the string in place, so it works on a copy: "UI\Icon" is looked up
        // as "UI/Icon".
        core::string key(path, kMemString);
        ConvertSeparatorsToForwardSlashes(key);
        const ResourceManager::Range range = key.empty() ? resources->GetAllResources() : resources->GetResourcesByPath(key);
        for (auto entry = range.first; entry != range.second; ++entry)
            resources->CollectDependencies(entry->second.m_InstanceID, operation->GetInstanceIDs());
    }
    GetPreloadManager().AddToQueue(operation);
    // AddToQueue took its own reference, so the creation reference is still the caller's.
    return operation;
}
