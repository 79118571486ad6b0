#pragma once
// The preload operation that reads a list of objects on the preload thread and hands them to the
// main thread in time slices. Resource requests (LoadResourceAsync), asset-bundle asset requests
// and scene loads build on it.
//
// Perform reads the listed objects through the stored-object manager with progress rising towards
// 0.9. Objects that can be integrated early (animation clips, textures, audio clips, meshes) are
// queued as they finish, so the main thread integrates them while loading goes on; a texture whose
// upload is still in flight goes to the upload queue instead; everything else read is queued when
// the reading ends, and the progress becomes 1. UpdateIntegration drains the queues within the
// frame's budget and never waits: a busy integration lock or an upload in flight ends the step.
//
// Threads: Perform and the per-object hook on the preload thread (the queues' producer); every
// other call on the main thread (their consumer). Set the list and switches before queueing.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Player/Loading/PreloadManagerOperation.h"
#include "Runtime/Player/Loading/SingleProducerBlockQueue.h"
#include "Runtime/Player/Loading/TextureUploadServices.h"

class Object;
class StoredObjectManager;
struct LoadedObjectCallback;
struct StoredObjectLoadProgress;

class LoadObjectsOperation : public PreloadManagerOperation
{
public:
    /// An empty list, not sorted by file, no name; allocated under `label`.
    explicit LoadObjectsOperation(MemLabelIdentifier label);
    ~LoadObjectsOperation() override;

    /// Reads the list on this thread and queues what it read. Preload thread.
    void Perform() override;
    /// Integrates queued objects while the budget lasts; true once both queues are empty (and no
    /// procedural-material work is pending). Main thread.
    bool UpdateIntegration(int32_t timeBudgetMs) override;
    /// Frees the queues' remaining blocks. Main thread.
    void IntegrateMainThread() override;
    /// The asset name, when a request set one.
    core::string GetDebugName() override;

    /// The instance IDs Perform loads, in order. Before queueing.
    dynamic_array<int32_t>& GetInstanceIDs() { return m_InstanceIDs; }
    /// False makes Perform read the objects in file order. Before queueing.
    void SetDontSortByFile(bool dontSort) { m_DontSortByFile = dontSort; }
    bool GetDontSortByFile() const { return m_DontSortByFile; }
    /// The name of the asset a derived request loads; empty by default.
    void SetAssetName(const char* name) { m_AssetName = name != nullptr ? name : ""; }
    const core::string& GetAssetName() const { return m_AssetName; }

    /// The stored-object manager's per-object hook; `userData` is the operation. Preload thread.
    static void QueueLoadedObject(Object& object, void* userData, const LoadedObjectCallback& callback);

protected:
    /// Prepares the progress record of a bulk load of `total` objects for a derived Perform: the
    /// progress rises towards 0.9 and every object read goes through QueueLoadedObject. Preload
    /// thread.
    void InitReadProgress(StoredObjectLoadProgress& progress, float total);
    /// Appends the ID of every object the manager has finished to the integration queue. Preload
    /// thread.
    void QueueFinishedObjects(StoredObjectManager& manager);

private:
    // One object whose texture upload was still in flight when it finished reading.
    struct PendingUpload
    {
        TextureUploadTicket ticket;
        int32_t instanceID;
    };

    // Integrates the queue's front items while the budget lasts; false when one must wait.
    template<typename Item, typename Ready>
    bool DrainQueue(SingleProducerBlockQueue<Item>& queue, int64_t startNs, int32_t timeBudgetMs, Ready ready);

    dynamic_array<int32_t> m_InstanceIDs;
    bool m_DontSortByFile = true;
    SingleProducerBlockQueue<int32_t> m_IntegrateQueue{kMemSerialization};
    SingleProducerBlockQueue<PendingUpload> m_UploadQueue{kMemSerialization};
    core::string m_AssetName{kMemString};
    // The bulk loads' progress value, which only the preload thread touches (the per-object hook
    // publishes it to the operation).
    float m_ReadProgress = 0.0f;
};
