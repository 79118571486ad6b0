#include "Runtime/Bundles/AssetBundleLoadFromMemoryOperation.h"

#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/Player/Loading/PreloadManager.h"

AssetBundleLoadFromMemoryOperation::AssetBundleLoadFromMemoryOperation(MemLabelIdentifier label)
    : AssetBundleConvertingLoadOperation(label)
{
    m_DisplayName = "Memory";
    m_ConvertOnOwnThread = true;
}

void AssetBundleLoadFromMemoryOperation::StartAsync(const void* bytes, uint64_t size)
{
    // The background job queues through the manager, which only the main thread may create.
    GetPreloadManager();
    BackgroundWorker* worker = GetBackgroundWorker();
    if (!FeedData(bytes, size) || worker == nullptr)
    {
        if (worker == nullptr)
            SetError(kAssetBundleLoadInternalError);
        QueueForIntegration();
        return;
    }
    // The pipeline's reference keeps the operation alive until the job has queued it.
    worker->ScheduleJobDepends(&AssetBundleLoadFromMemoryOperation::FinishJob, this, JobFence());
}

void AssetBundleLoadFromMemoryOperation::FinishJob(void* data)
{
    AssetBundleLoadFromMemoryOperation* operation = static_cast<AssetBundleLoadFromMemoryOperation*>(data);
    if (operation->GetResult() != kAssetBundleLoadCancelled)
        operation->FinishData();
    operation->QueueForIntegration();
}

void AssetBundleLoadFromMemoryOperation::RunSynchronously(const void* bytes, uint64_t size)
{
    if (FeedData(bytes, size))
        FinishData();
    CompleteSynchronously();
}
