#include "Runtime/Bundles/AssetBundleLoadFromMemoryOperation.h"

#include <cstring>

#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/FileSystem/Archive/ArchiveConverter.h"
#include "Runtime/FileSystem/Archive/ArchiveHeader.h"
#include "Runtime/FileSystem/Archive/ArchiveReader.h"
#include "Runtime/FileSystem/FileContents.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/MemoryFileEntry.h"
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
    if (!TakeBytes(bytes, size) || worker == nullptr)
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
    if (TakeBytes(bytes, size))
        FinishData();
    CompleteSynchronously();
}

bool AssetBundleLoadFromMemoryOperation::TakeBytes(const void* bytes, uint64_t size)
{
    if (WriteArchiveAsItIs(bytes, size))
        return GetResult() == kAssetBundleLoadSuccess;
    return FeedData(bytes, size);
}

// The converter copies such an archive byte for byte into "__data" through its input buffer and
// its worker; writing the caller's bytes there directly gives the same file with one copy. The
// archive is read over the caller's bytes only to decide, on the calling thread.
bool AssetBundleLoadFromMemoryOperation::WriteArchiveAsItIs(const void* bytes, uint64_t size)
{
    // Only the current form can be read in place; anything else (and text that is no archive at
    // all) goes to the converter, which reports it.
    if (bytes == nullptr || size < sizeof(kArchiveSignatureFS) ||
        std::memcmp(bytes, kArchiveSignatureFS, sizeof(kArchiveSignatureFS)) != 0)
        return false;
    FileEntry entry;
    CreateMemoryFileEntry(entry, kMemFile, kFileAccessRead, const_cast<void*>(bytes), size, false);
    ArchiveReader* reader = NewArchiveReader(kMemFile);
    if (reader == nullptr)
        return false;
    const bool asItIs = reader->ReadHeader(entry, 0, false) == kArchiveReadSuccess && reader->IsDirectoryRead() &&
        reader->GetHeader().totalSize == size && !ArchiveNeedsConversion(*reader, GetOutputCompression());
    if (asItIs)
    {
        SetBundleSize(size);
        if (ValidateNodes(&reader->GetNodes()) && PrepareLockedOutputFolder())
        {
            m_WrittenWithoutConverter = WriteBytesToFile(bytes, size, GetOutputDataPath());
            if (!m_WrittenWithoutConverter)
                SetError(kAssetBundleLoadDecompressFailed);
        }
    }
    reader->Release();
    return asItIs;
}
