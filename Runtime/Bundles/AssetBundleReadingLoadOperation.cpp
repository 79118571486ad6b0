/*
 * Two entry points run the same sequence of opening the source and, if needed, converting it:
 * StartAsync as a chain of background jobs, RunSynchronously on the calling thread. Both call
 * PrepareSource first and read the source into the converter only when OpenSourceInPlace answers
 * kAssetBundleOpenNeedsConversion. The asynchronous paths each end in one QueueForIntegration, the
 * synchronous one in CompleteSynchronously.
 */
#include "Runtime/Bundles/AssetBundleReadingLoadOperation.h"

#include <algorithm>

#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/Loading/PreloadManager.h"

bool AssetBundleReadingLoadOperation::FeedSource(FileAccessor& source, uint64_t offset)
{
    // Seek takes a signed offset, so a value above INT64_MAX is refused before the cast could turn
    // it negative.
    if (offset > uint64_t(INT64_MAX) || !source.Seek(static_cast<int64_t>(offset), kFileSeekBegin))
        return false;
    // A small source gets a buffer of its own size. With offset 0 and full reads, 300000 bytes are
    // fed as 131072, 131072 and 37856.
    const uint64_t chunk = std::min(kAssetBundleReadChunkSize, source.Size());
    uint8_t* buffer = chunk != 0 ? static_cast<uint8_t*>(AllocateMemory(static_cast<size_t>(chunk), 16, kMemTempAlloc,
                                       kAllocateOptionNone, __FILE__, __LINE__))
                                 : nullptr;
    // The source is read on this thread; the converter keeps up inside each feed.
    m_ConvertOnOwnThread = false;
    bool result;
    for (;;)
    {
        uint64_t read = 0;
        // An empty source has no buffer and goes straight to FinishData; otherwise a read of 0
        // bytes marks the end.
        if (buffer == nullptr || !source.Read(chunk, buffer, read) || read == 0)
        {
            result = FinishData();
            break;
        }
        if (!FeedData(buffer, read))
        {
            result = false;
            break;
        }
    }
    FreeMemory(buffer, kMemTempAlloc);
    return result;
}

void AssetBundleReadingLoadOperation::StartAsync()
{
    PrepareSource();
    // The background jobs queue through the manager, which only the main thread may create.
    GetPreloadManager();
    BackgroundWorker* worker = GetBackgroundWorker();
    if (worker == nullptr)
    {
        SetError(kAssetBundleLoadInternalError);
        QueueForIntegration();
        return;
    }
    worker->ScheduleJobDepends(&AssetBundleReadingLoadOperation::OpenJob, this, JobFence());
}

void AssetBundleReadingLoadOperation::OpenJob(void* data)
{
    AssetBundleReadingLoadOperation* operation = static_cast<AssetBundleReadingLoadOperation*>(data);
    // Cancellation is tested first, so a cancelled load does not open its source, yet it is still
    // queued.
    if (operation->GetResult() == kAssetBundleLoadCancelled || operation->OpenSourceInPlace() != kAssetBundleOpenNeedsConversion)
    {
        operation->QueueForIntegration();
        return;
    }
    GetBackgroundWorker()->ScheduleJobDepends(&AssetBundleReadingLoadOperation::ConvertJob, operation, JobFence());
}

void AssetBundleReadingLoadOperation::ConvertJob(void* data)
{
    AssetBundleReadingLoadOperation* operation = static_cast<AssetBundleReadingLoadOperation*>(data);
    // Checked again because the load may have been cancelled between the two jobs.
    if (operation->GetResult() != kAssetBundleLoadCancelled)
        operation->ReadAndConvertSource();
    operation->QueueForIntegration();
}

void AssetBundleReadingLoadOperation::RunSynchronously()
{
    PrepareSource();
    if (OpenSourceInPlace() == kAssetBundleOpenNeedsConversion)
        ReadAndConvertSource();
    CompleteSynchronously();
}
