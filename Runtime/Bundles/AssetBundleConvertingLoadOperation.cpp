/*
 * Turns archive bytes that arrive in pieces into a "__data" file and opens it in place. FeedData
 * creates the converter and passes it the bytes; the converter calls back through OnHeaderRead,
 * which prepares the output folder, and OnDirectoryRead, which checks the contents. FinishData
 * then closes the converter, verifies the CRC, moves a cache version into place and opens the
 * result. m_DataPath names the folder in use at each stage, and m_CacheRelativePath decides
 * whether the move happens. The converter pointer is shared with other threads, so it is published
 * and withdrawn under m_ConverterMutex.
 */
#include "Runtime/Bundles/AssetBundleConvertingLoadOperation.h"

#include <new>

#include "Runtime/Bundles/AssetBundleOutputCompression.h"
#include "Runtime/Bundles/Cache.h"
#include "Runtime/Bundles/CacheInfoFile.h"
#include "Runtime/Bundles/CachePaths.h"
#include "Runtime/Bundles/CachingFolders.h"
#include "Runtime/Bundles/CachingManager.h"
#include "Runtime/Core/Files/FileAccess.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/FileSystem/Archive/ArchiveConverter.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/TemporaryPaths.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Compression/CompressionType.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
// Every temporary folder starts with this and continues with a new GUID's text. Node paths come
// from the bundle and may hold "/" or "..": they never become part of the folder's name.
constexpr const char kAssetBundleTemporaryFolderPrefix[] = "mem:/QueltAssetBundle";
constexpr uint64_t kAssetBundleTemporaryFolderAttempts = 100;

core::string AssetBundleOutputFile(const core::string& folder, const char* name)
{
    return AppendPathName(folder, core::string(name));
}
} // namespace

AssetBundleConvertingLoadOperation::AssetBundleConvertingLoadOperation(MemLabelIdentifier label)
    : AssetBundleLoadOperation(label)
{
}

AssetBundleConvertingLoadOperation::~AssetBundleConvertingLoadOperation()
{
    // The converter goes first because it holds this object as its listener. A cache reference is
    // left here only if the version did not reach its place.
    DestroyConverter();
    m_LockFile.Close();
    if (m_Cache != nullptr)
        m_Cache->Release();
}

void AssetBundleConvertingLoadOperation::DestroyConverter()
{
    ArchiveConverter* converter = nullptr;
    {
        // Taken out under the mutex: SetPriority on the main thread must never reach one being freed.
        MutexAutoLock lock(m_ConverterMutex);
        converter = m_Converter;
        m_Converter = nullptr;
    }
    // Nothing was created, or an earlier call already took the converter, so calling this twice is
    // harmless.
    if (converter == nullptr)
        return;
    converter->Cleanup();
    // The converter was built with placement new in memory from AllocateMemory, so it needs an
    // explicit destructor call and a free under the same label, kMemFile.
    converter->~ArchiveConverter();
    FreeMemory(converter, kMemFile);
}

bool AssetBundleConvertingLoadOperation::FeedData(const void* bytes, uint64_t size)
{
    if (GetResult() != kAssetBundleLoadSuccess || m_ArchiveReader != nullptr)
        return false;
    // The first call creates the converter even when it carries no bytes.
    if (m_Converter == nullptr)
    {
        void* memory = AllocateMemory(sizeof(ArchiveConverter), alignof(ArchiveConverter), kMemFile, kAllocateOptionNone,
            __FILE__, __LINE__);
        auto* converter = new (memory) ArchiveConverter();
        converter->Init(this, m_ConvertOnOwnThread);
        // The priority is read under the mutex too, so one set meanwhile is not lost.
        MutexAutoLock lock(m_ConverterMutex);
        converter->SetThreadPriority(static_cast<ThreadPriority>(GetPriority()));
        // Published only once it is initialised, so other threads see either null or a usable
        // converter. It must also be set before the first Feed, because the listener calls read
        // m_Converter.
        m_Converter = converter;
    }
    // Feed reports failure with a negative value. An empty piece is skipped and counts as success.
    if (size != 0 && bytes != nullptr && m_Converter->Feed(bytes, size) < 0)
    {
        SetError(kAssetBundleLoadDecompressFailed);
        return false;
    }
    m_ConversionProgress.store(m_Converter->GetProgress(), std::memory_order_relaxed);
    return true;
}

bool AssetBundleConvertingLoadOperation::FinishData()
{
    if (GetResult() != kAssetBundleLoadSuccess || m_ArchiveReader != nullptr)
        return false;
    if (!FinishConversion())
    {
        SetError(kAssetBundleLoadDecompressFailed);
        return false;
    }
    m_ConversionProgress.store(1.0f, std::memory_order_relaxed);
    return true;
}

// The order matters: the converter is closed so that the file is complete, the CRC is checked, the
// folder is moved, and only then is the data opened for the bundle.
bool AssetBundleConvertingLoadOperation::FinishConversion()
{
    uint32_t crc = 0;
    // Without a converter this succeeds only if the source wrote "__data" itself; finishing a load
    // that was fed nothing therefore fails.
    bool closed = m_WrittenWithoutConverter;
    if (m_Converter != nullptr)
    {
        {
            // Closing joins the converter's thread, which a priority change must not touch then;
            // waiting for the close in SetPriority instead would stall the main thread.
            MutexAutoLock lock(m_ConverterMutex);
            m_ConverterClosing = true;
        }
        // Closed outside the mutex: the listener calls made meanwhile still use the converter.
        closed = m_Converter->Close(&crc);
        DestroyConverter();
    }
    m_LockFile.Close();
    // The output folder is prepared when the header is read, so input that ends before that has no
    // data path.
    if (!closed || m_DataPath.empty())
        return false;

    // An expected CRC of 0 means that no check was asked for.
    if (m_ExpectedCrc != 0)
    {
        if (crc == 0)
        {
            // Copied unchanged: the CRC comes from reading the copy once.
            if (OpenArchiveInPlace(GetOutputDataPath(), 0) != kAssetBundleOpenedInPlace)
                return false;
            // This reader served the check alone. The folder may be moved next, and the data is
            // opened again at its final path.
            ReleaseArchiveReader();
        }
        else if (crc != m_ExpectedCrc)
        {
            SetError(kAssetBundleLoadCrcMismatch,
                FormatString("CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'",
                    m_ExpectedCrc, crc, m_DisplayName.c_str())
                    .c_str());
            return false;
        }
        // Cleared once verified, so the final open has no expected value left to compare.
        m_ExpectedCrc = 0;
    }
    // Only checked data becomes a cache version; the bundle then reads it where it now lies.
    if (!MoveOutputIntoCache())
        return false;
    // The path is built afresh here because MoveOutputIntoCache may have changed m_DataPath.
    return OpenArchiveInPlace(GetOutputDataPath(), 0) == kAssetBundleOpenedInPlace;
}

uint64_t AssetBundleConvertingLoadOperation::GetArchiveFileSize() const
{
    // Holding the mutex keeps the converter from being freed during the call. The answer is 0
    // again once the converter is gone.
    MutexAutoLock lock(m_ConverterMutex);
    return m_Converter != nullptr ? m_Converter->GetSourceTotalSize() : 0;
}

float AssetBundleConvertingLoadOperation::GetProgress() const
{
    if (GetAssetBundleInstanceID() != 0)
        return 1.0f;
    // With the conversion at 0.5 and the base operation at 0.2, this gives 0.45 + 0.02 = 0.47.
    return 0.9f * m_ConversionProgress.load(std::memory_order_relaxed) + 0.1f * AssetBundleLoadOperation::GetProgress();
}

void AssetBundleConvertingLoadOperation::SetPriority(int32_t priority)
{
    MutexAutoLock lock(m_ConverterMutex);
    AssetBundleLoadOperation::SetPriority(priority);
    // While the converter is closing, the new priority is stored but not passed on.
    if (m_Converter != nullptr && !m_ConverterClosing)
        m_Converter->SetThreadPriority(static_cast<ThreadPriority>(priority));
}

bool AssetBundleConvertingLoadOperation::OnHeaderRead(ArchiveConverter& converter, ArchiveReader& reader)
{
    (void)reader;
    // The download handlers ask for the size while the bytes still arrive.
    SetBundleSize(converter.GetSourceTotalSize());
    return PrepareOutputFolder();
}

bool AssetBundleConvertingLoadOperation::OnDirectoryRead(ArchiveConverter& converter, ArchiveReader& reader)
{
    (void)converter;
    (void)reader;
    return ValidateArchiveDirectory();
}

// A failure here records no error, since the caller can still fall back to an in-memory folder.
// m_DataPath and m_DataInCache change only after every step has succeeded.
bool AssetBundleConvertingLoadOperation::PrepareCacheOutputFolder()
{
    Cache* cache = m_Cache;
    CachingManager* manager = FindCachingManager();
    if (m_CacheRelativePath.empty() || cache == nullptr || cache->IsReadOnly() || manager == nullptr)
        return false;
    const core::string destination = cache->GetPathFor(m_CacheRelativePath, false);
    // Only a version folder (one whose "__info" reads as a version info) inside the cache is ever
    // replaced.
    if (IsFileOrDirectoryCreated(destination) && !DeleteCacheVersionFolder(destination, cache->GetPath()))
    {
        ReportWarning(FormatString("Couldn't remove existing cached file '%s'.", destination.c_str()).c_str());
        return false;
    }
    // The converted file's size is not known yet, so the source's size serves as the estimate.
    const uint64_t needed = m_Converter != nullptr ? m_Converter->GetSourceTotalSize() : GetBundleSize();
    // Eviction is tried only when free space falls short: 100 bytes free for 150 needed asks for
    // room, while exactly 150 free does not.
    if (cache->GetSpaceFree() < needed && !cache->MakeSpaceOnDisk(needed))
    {
        ReportWarning(FormatString("Not enough space in cache to write file '%s'.", destination.c_str()).c_str());
        return false;
    }
    // The data is first written to a temporary folder, so an unfinished or unchecked version does
    // not appear at the destination.
    const core::string folder = GetCachingTempDirectory(manager->GetUserCacheFolder());
    if (folder.empty() || !CreateDirectory(folder))
    {
        ReportWarning(FormatString("Couldn't create temporary cache directory '%s'!", folder.c_str()).c_str());
        return false;
    }
    m_DataPath = folder;
    m_DataInCache = true;
    return true;
}

void AssetBundleConvertingLoadOperation::HoldCacheForWriting(Cache* cache)
{
    // Retained before the old reference is released, so passing the cache already held is
    // harmless: a count of 1 goes to 2 and back to 1, without touching 0.
    if (cache != nullptr)
        cache->Retain();
    if (m_Cache != nullptr)
        m_Cache->Release();
    m_Cache = cache;
}

bool AssetBundleConvertingLoadOperation::MoveOutputIntoCache()
{
    // An in-memory load ends here with success, because PrepareTemporaryOutputFolder clears the
    // path.
    if (m_CacheRelativePath.empty())
        return true;
    if (m_Cache == nullptr)
        return false;
    // The last moment the write folder needs its lock: it is deleted with it, not moved along.
    m_CacheWriteLock.Release();
    if (m_Cache->GetPathFor(core::string(), true).empty())
    {
        SetError(kAssetBundleLoadCacheInitFailed,
            FormatString("Couldn't create cache folder '%s' when caching AssetBundle '%s'.", m_DataPath.c_str(),
                m_DisplayName.c_str())
                .c_str());
        return false;
    }
    const core::string destination = m_Cache->GetPathFor(m_CacheRelativePath, false);
    // The move creates the version folder itself, so only its parent has to exist beforehand.
    const core::string parent = DeleteLastPathNameComponent(destination);
    if (!IsDirectoryCreated(parent) && !CreateDirectoryRecursive(parent))
        return false;
    if (!MoveCacheFile(m_DataPath, destination))
    {
        SetError(kAssetBundleLoadCacheInitFailed,
            FormatString("Couldn't move cache data '%s' into place '%s' when caching AssetBundle '%s'.", m_DataPath.c_str(),
                destination.c_str(), m_DisplayName.c_str())
                .c_str());
        return false;
    }
    CacheFileNameList names;
    names.emplace_back("__data");
    // Written after the move, straight into the final folder. A size of 0 signals that writing
    // failed.
    const uint64_t infoSize = WriteCacheInfoFileNow(destination, names);
    if (infoSize == 0)
    {
        SetError(kAssetBundleLoadCacheInitFailed,
            FormatString("Couldn't write cache header file when caching AssetBundle '%s'.", m_DisplayName.c_str()).c_str());
        return false;
    }
    const uint64_t dataSize = GetFileLength(AssetBundleOutputFile(destination, "__data"));
    // Locked before it is indexed, so the entry does not name a version this operation has yet to
    // hold.
    m_Cache->LockVersion(destination);
    // The indexed size covers both files: 1000 bytes of data and 40 of info are entered as 1040.
    m_Cache->AddIndexEntry(destination, dataSize + infoSize);
    // From here on the bundle reads from the cache folder, and FinishConversion takes its path
    // from this.
    m_DataPath = destination;
    m_DataInCache = true;
    m_Cache->Release();
    // Cleared so that the destructor does not release the same reference again.
    m_Cache = nullptr;
    return true;
}

bool AssetBundleConvertingLoadOperation::PrepareTemporaryOutputFolder()
{
    // With the path empty, MoveOutputIntoCache leaves the data where it is and the bundle stays
    // uncached.
    m_CacheRelativePath.clear();
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return false;
    // Retained before a "mem:/" folder is created and given back if that fails. On success the
    // reference is kept, as the folder must outlast this call.
    fileSystem->RetainMemoryHandler();
    const core::string folder = CreateTemporaryCacheDirectory(kAssetBundleTemporaryFolderPrefix, kAssetBundleTemporaryFolderAttempts);
    if (folder.empty())
    {
        fileSystem->ReleaseMemoryHandler();
        return false;
    }
    m_DataPath = folder;
    m_DataInCache = false;
    return true;
}

core::string AssetBundleConvertingLoadOperation::GetOutputDataPath() const
{
    return AssetBundleOutputFile(m_DataPath, "__data");
}

int32_t AssetBundleConvertingLoadOperation::GetOutputCompression()
{
    return IsAssetBundleOutputCompressionEnabled() ? kCompressionLz4 : kCompressionNone;
}

bool AssetBundleConvertingLoadOperation::PrepareLockedOutputFolder()
{
    // The in-memory folder is tried only if the cache folder could not be prepared; the load fails
    // when neither can be made.
    if (!PrepareCacheOutputFolder() && !PrepareTemporaryOutputFolder())
    {
        SetError(kAssetBundleLoadCacheInitFailed);
        return false;
    }
    FileEntry folder(m_DataPath.c_str());
    folder.SetFileFlags(3, 3);
    if (m_DataInCache)
    {
        // In a cache folder the lock is required, unlike the in-memory case below, because
        // start-up cleaning by another process could otherwise remove the folder.
        if (!m_CacheWriteLock.Acquire(AssetBundleOutputFile(m_DataPath, "__lock"), true))
        {
            SetError(kAssetBundleLoadCacheInitFailed);
            return false;
        }
        return true;
    }
    if (!m_LockFile.Open(AssetBundleOutputFile(m_DataPath, "__lock"), kFileAccessWrite, 0))
    {
        SetError(kAssetBundleLoadCacheInitFailed);
        return false;
    }
    // Another process holding the lock does not stop the load: the folder is this load's own.
    m_LockFile.Lock(kFileLockExclusive);
    return true;
}

bool AssetBundleConvertingLoadOperation::PrepareOutputFolder()
{
    if (!PrepareLockedOutputFolder())
        return false;
    // The folder must exist and be locked before "__data" is opened in it.
    if (m_Converter == nullptr ||
        !m_Converter->OpenArchiveFileForWriting(GetOutputDataPath().c_str(), GetOutputCompression(), kAssetBundleOutputBlockSize))
    {
        SetError(kAssetBundleLoadDecompressFailed);
        return false;
    }
    return true;
}

bool AssetBundleConvertingLoadOperation::ValidateArchiveDirectory()
{
    // Without a converter there are no nodes to inspect, and ValidateNodes rejects null just like
    // a list that holds no serialized file.
    return ValidateNodes(m_Converter != nullptr ? m_Converter->GetNodes() : nullptr);
}

bool AssetBundleConvertingLoadOperation::ValidateNodes(const ArchiveNodeList* nodes)
{
    if (nodes != nullptr && ArchiveHasSerializedFile(*nodes))
        return true;
    SetError(kAssetBundleLoadNotAnAssetBundle);
    return false;
}
