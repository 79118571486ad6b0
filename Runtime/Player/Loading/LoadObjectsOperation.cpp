/*
 * Loads a list of objects by instance ID and integrates them in steps that keep to a time budget.
 * Perform does the reading; as objects arrive, QueueLoadedObject puts those that can go ahead into
 * one of two queues, and QueueFinishedObjects adds what the stored-object manager still holds at
 * the end. UpdateIntegration empties these queues call by call while the reading may still go on,
 * and returns true when nothing is left to do. The queues carry instance IDs, not object pointers.
 */
#include "Runtime/Player/Loading/LoadObjectsOperation.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <type_traits>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Player/Loading/ProceduralMaterialServices.h"
#include "Runtime/Serialization/StoredObjects/InstanceIDQueueWriter.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectLoadProgress.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

namespace
{
// While the load goes on, progress rises towards this; 1 once everything is read.
constexpr float kLoadObjectsReadProgress = 0.9f;

// Classes whose objects need nothing else of the load to be integrated: AnimationClip, Texture,
// AudioClip, Mesh.
constexpr PersistentTypeID kEarlyIntegratedClassIDs[] = {74, 27, 83, 43};

// Derived classes count too. A class without a catalogue record or a runtime index is passed over,
// since there is nothing to compare with.
bool IsIntegratedEarly(const Object& object)
{
    for (const PersistentTypeID id : kEarlyIntegratedClassIDs)
    {
        const TypeRecord* type = GetClassCatalogueRecord(id);
        if (type != nullptr && type->HasRuntimeIndex() && object.IsDerivedFrom(*type))
            return true;
    }
    return false;
}

int64_t LoadObjectsNowNs()
{
    // The steady clock never runs backwards, so a change of the system time can't upset the budget
    // in DrainQueue.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Appends what the stored-object manager hands over at the end of the reading.
class IntegrateQueueWriter : public InstanceIDQueueWriter
{
public:
    // Only refers to the queue, which must outlive the writer; QueueFinishedObjects keeps the
    // writer on its stack for a single call.
    explicit IntegrateQueueWriter(SingleProducerBlockQueue<int32_t>& queue) : m_Queue(queue) {}
    void Append(int32_t instanceID) override { m_Queue.Push(instanceID); }

private:
    SingleProducerBlockQueue<int32_t>& m_Queue;
};

} // namespace

LoadObjectsOperation::LoadObjectsOperation(MemLabelIdentifier label)
    : PreloadManagerOperation(label)
    , m_InstanceIDs(label)
{
}

LoadObjectsOperation::~LoadObjectsOperation() = default;

core::string LoadObjectsOperation::GetDebugName()
{
    return m_AssetName;
}

void LoadObjectsOperation::Perform()
{
    if (const ProceduralMaterialServices* procedural = GetProceduralMaterialServices();
        procedural != nullptr && procedural->m_CountLoad != nullptr)
        procedural->m_CountLoad();

    StoredObjectManager* manager = GetStoredObjectManager();
    if (manager != nullptr && !m_InstanceIDs.empty())
    {
        StoredObjectLoadProgress progress;
        InitReadProgress(progress, static_cast<float>(m_InstanceIDs.size()));

        // The manager counts in 32 bits; a longer list is read in runs, each sorted on its own.
        constexpr size_t kLargestRun = static_cast<size_t>(std::numeric_limits<int32_t>::max());
        // A list of 3,000,000,000 IDs is read as 2,147,483,647 and then 852,516,353. All runs
        // share one progress record, whose total is the whole list.
        for (size_t first = 0; first < m_InstanceIDs.size(); first += kLargestRun)
        {
            const size_t run = std::min(m_InstanceIDs.size() - first, kLargestRun);
            manager->LoadObjectsByInstanceID(m_InstanceIDs.data() + first, static_cast<int32_t>(run), progress,
                !m_DontSortByFile);
        }
        // Comes after the last run, so the hand-over happens once for the whole list.
        QueueFinishedObjects(*manager);
    }
    m_InstanceIDs.clear();
    // clear() alone would keep the memory; the IDs are of no use once the reading is over, as
    // integration works from the queues.
    m_InstanceIDs.shrink_to_fit();
    // Also reached with no manager or an empty list, so such an operation doesn't stay below 1. It
    // tells that the reading is over, not the integration.
    SetProgress(1.0f);
}

void LoadObjectsOperation::InitReadProgress(StoredObjectLoadProgress& progress, float total)
{
    m_ReadProgress = 0.0f;
    // The record points into this operation, and the callback below gets `this` as its user data,
    // so the operation must outlive the reading.
    progress.progress = &m_ReadProgress;
    progress.scale = kLoadObjectsReadProgress;
    progress.total = total;
    progress.callbacks.push_back(LoadedObjectCallback{&LoadObjectsOperation::QueueLoadedObject, this});
}

void LoadObjectsOperation::QueueFinishedObjects(StoredObjectManager& manager)
{
    IntegrateQueueWriter writer(m_IntegrateQueue);
    manager.QueuePendingInstanceIDs(writer);
}

void LoadObjectsOperation::QueueLoadedObject(Object& object, void* userData, const LoadedObjectCallback&)
{
    LoadObjectsOperation& operation = *static_cast<LoadObjectsOperation*>(userData);
    // Passes on the fraction that the load keeps in m_ReadProgress, so the visible progress moves
    // with each object reported.
    operation.SetProgress(operation.m_ReadProgress);

    const TextureUploadServices* uploads = GetTextureUploadServices();
    TextureUploadTicket ticket;
    if (uploads != nullptr && uploads->m_GetPendingUpload != nullptr && uploads->m_GetPendingUpload(object, ticket))
    {
        operation.m_UploadQueue.Push(PendingUpload{ticket, object.GetInstanceID()});
        // An object with a pending upload goes into the upload queue alone. Without this return, a
        // texture would also pass the early check below and be queued twice.
        return;
    }
    // Anything else waits for the hand-over at the end of the reading.
    if (IsIntegratedEarly(object))
        operation.m_IntegrateQueue.Push(object.GetInstanceID());
}

// Integrates items from the front while `ready` accepts them. False means that the front item
// isn't ready or the lock was busy; true means that the queue is empty or the time is up, so the
// caller has to check for leftovers. Order is kept, so one unfinished upload holds back those
// behind it.
template<typename Item, typename Ready>
bool LoadObjectsOperation::DrainQueue(SingleProducerBlockQueue<Item>& queue, int64_t startNs, int32_t timeBudgetMs,
    Ready ready)
{
    StoredObjectManager* manager = GetStoredObjectManager();
    while (const Item* front = queue.Front())
    {
        // Whole milliseconds: with a budget of 2, an item may still start at 1.9 ms, which counts
        // as 1. A budget of 0 integrates nothing.
        const int64_t elapsedMs = (LoadObjectsNowNs() - startNs) / 1000000;
        if (elapsedMs >= timeBudgetMs)
            return true;
        if (!ready(*front))
            return false;
        int32_t instanceID;
        if constexpr (std::is_same_v<Item, int32_t>)
            instanceID = *front;
        else
            instanceID = front->instanceID;
        if (manager != nullptr)
        {
            // Never wait for the preload thread's hand-over: a busy lock ends this frame's step.
            if (!manager->GetPendingMutex().TryLock())
                return false;
            manager->IntegratePendingObject(instanceID);
        }
        // Popped only now, because `front` points into the queue and because an item given up on
        // above must stay for the next call.
        queue.Pop();
    }
    return true;
}

bool LoadObjectsOperation::UpdateIntegration(int32_t timeBudgetMs)
{
    if (!m_UploadQueue.IsEmpty() || !m_IntegrateQueue.IsEmpty())
    {
        // One start time serves both queues: if uploads use 3 ms of a budget of 4, about 1 ms is
        // left for the other queue.
        const int64_t startNs = LoadObjectsNowNs();
        const TextureUploadServices* uploads = GetTextureUploadServices();
        const bool uploadsDrained = DrainQueue(m_UploadQueue, startNs, timeBudgetMs, [uploads](const PendingUpload& upload) {
            // With no way to ask, an upload counts as finished; otherwise the queue would never
            // empty.
            return uploads == nullptr || uploads->m_IsUploadFinished == nullptr ||
                uploads->m_IsUploadFinished(upload.ticket);
        });
        if (!uploadsDrained)
            return false;
        if (!DrainQueue(m_IntegrateQueue, startNs, timeBudgetMs, [](int32_t) { return true; }))
            return false;
        // DrainQueue also returns true when the time runs out, so only empty queues prove that the
        // work is done.
        if (!m_UploadQueue.IsEmpty() || !m_IntegrateQueue.IsEmpty())
            return false;
    }
    const ProceduralMaterialServices* procedural = GetProceduralMaterialServices();
    // Even with both queues empty, the operation waits while procedural materials are busy.
    if (procedural != nullptr && procedural->m_IsBusy != nullptr)
        return !procedural->m_IsBusy();
    return true;
}

void LoadObjectsOperation::IntegrateMainThread()
{
    // Integrates nothing itself, so it belongs after UpdateIntegration has returned true and both
    // queues were seen empty.
    m_IntegrateQueue.FreeAll();
    m_UploadQueue.FreeAll();
}
