#include "Runtime/Bundles/AssetBundleLoadFromFileOperation.h"

#include <algorithm>

#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Player/Loading/PreloadManager.h"

AssetBundleLoadFromFileOperation::AssetBundleLoadFromFileOperation(MemLabelIdentifier label)
    : AssetBundleConvertingLoadOperation(label)
{
}

void AssetBundleLoadFromFileOperation::SetPath(const core::string& path)
{
    m_Path = path;
    m_DisplayName = GetLastPathNameComponent(path);
}

bool AssetBundleLoadFromFileOperation::ReadAndConvertFile()
{
    FileAccessor file;
    if (!file.OpenPath(m_Path.c_str(), kFileAccessRead, 0))
        return false;
    if (m_Offset > uint64_t(INT64_MAX) || !file.Seek(static_cast<int64_t>(m_Offset), kFileSeekBegin))
    {
        file.Close();
        return false;
    }
    const uint64_t chunk = std::min(kAssetBundleReadChunkSize, file.Size());
    uint8_t* buffer = chunk != 0 ? static_cast<uint8_t*>(AllocateMemory(static_cast<size_t>(chunk), 16, kMemTempAlloc,
                                       kAllocateOptionNone, __FILE__, __LINE__))
                                 : nullptr;
    // The file is read on this thread; the converter keeps up inside each feed.
    m_ConvertOnOwnThread = false;
    bool result;
    for (;;)
    {
        uint64_t read = 0;
        if (buffer == nullptr || !file.Read(chunk, buffer, read) || read == 0)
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
    file.Close();
    return result;
}

void AssetBundleLoadFromFileOperation::StartAsync()
{
    // The background jobs queue through the manager, which only the main thread may create.
    GetPreloadManager();
    BackgroundWorker* worker = GetBackgroundWorker();
    if (worker == nullptr)
    {
        SetError(kAssetBundleLoadInternalError);
        QueueForIntegration();
        return;
    }
    // The pipeline's reference keeps the operation alive until the last job has queued it.
    worker->ScheduleJobDepends(&AssetBundleLoadFromFileOperation::OpenFileJob, this, JobFence());
}

void AssetBundleLoadFromFileOperation::OpenFileJob(void* data)
{
    AssetBundleLoadFromFileOperation* operation = static_cast<AssetBundleLoadFromFileOperation*>(data);
    if (operation->GetResult() == kAssetBundleLoadCancelled ||
        operation->OpenArchiveInPlace(operation->m_Path, operation->m_Offset) != kAssetBundleOpenNeedsConversion)
    {
        operation->QueueForIntegration();
        return;
    }
    GetBackgroundWorker()->ScheduleJobDepends(&AssetBundleLoadFromFileOperation::ConvertFileJob, operation, JobFence());
}

void AssetBundleLoadFromFileOperation::ConvertFileJob(void* data)
{
    AssetBundleLoadFromFileOperation* operation = static_cast<AssetBundleLoadFromFileOperation*>(data);
    if (operation->GetResult() != kAssetBundleLoadCancelled)
        operation->ReadAndConvertFile();
    operation->QueueForIntegration();
}

void AssetBundleLoadFromFileOperation::RunSynchronously()
{
    if (OpenArchiveInPlace(m_Path, m_Offset) == kAssetBundleOpenNeedsConversion)
        ReadAndConvertFile();
    CompleteSynchronously();
}
