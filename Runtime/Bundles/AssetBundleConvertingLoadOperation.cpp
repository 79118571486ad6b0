#include "Runtime/Bundles/AssetBundleConvertingLoadOperation.h"

#include <new>

#include "Runtime/FileSystem/Archive/ArchiveConverter.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/TemporaryPaths.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Compression/CompressionType.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
std::atomic<bool> g_AssetBundleOutputCompression{true};

// Every temporary folder starts with this and continues with a new GUID's text. Node paths come
// from the bundle and may hold "/" or "..": they never become part of the folder's name.
constexpr const char kAssetBundleTemporaryFolderPrefix[] = "mem:/QueltAssetBundle";
constexpr uint64_t kAssetBundleTemporaryFolderAttempts = 100;

core::string AssetBundleOutputFile(const core::string& folder, const char* name)
{
    return AppendPathName(folder, core::string(name));
}
} // namespace

bool IsAssetBundleOutputCompressionEnabled()
{
    return g_AssetBundleOutputCompression.load(std::memory_order_relaxed);
}

void SetAssetBundleOutputCompressionEnabled(bool enabled)
{
    g_AssetBundleOutputCompression.store(enabled, std::memory_order_relaxed);
}

AssetBundleConvertingLoadOperation::AssetBundleConvertingLoadOperation(MemLabelIdentifier label)
    : AssetBundleLoadOperation(label)
{
}

AssetBundleConvertingLoadOperation::~AssetBundleConvertingLoadOperation()
{
    DestroyConverter();
    m_LockFile.Close();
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
    if (converter == nullptr)
        return;
    converter->Cleanup();
    converter->~ArchiveConverter();
    FreeMemory(converter, kMemFile);
}

bool AssetBundleConvertingLoadOperation::FeedData(const void* bytes, uint64_t size)
{
    if (GetResult() != kAssetBundleLoadSuccess || m_ArchiveReader != nullptr)
        return false;
    if (m_Converter == nullptr)
    {
        void* memory = AllocateMemory(sizeof(ArchiveConverter), alignof(ArchiveConverter), kMemFile, kAllocateOptionNone,
            __FILE__, __LINE__);
        auto* converter = new (memory) ArchiveConverter();
        converter->Init(this, m_ConvertOnOwnThread);
        // The priority is read under the mutex too, so one set meanwhile is not lost.
        MutexAutoLock lock(m_ConverterMutex);
        converter->SetThreadPriority(static_cast<ThreadPriority>(GetPriority()));
        m_Converter = converter;
    }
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

bool AssetBundleConvertingLoadOperation::FinishConversion()
{
    uint32_t crc = 0;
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
    if (!closed || m_DataPath.empty())
        return false;

    const core::string dataFile = GetOutputDataPath();
    if (m_ExpectedCrc != 0)
    {
        if (crc == 0)
        {
            // Copied unchanged: the CRC comes from reading the copy once.
            if (OpenArchiveInPlace(dataFile, 0) != kAssetBundleOpenedInPlace)
                return false;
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
        m_ExpectedCrc = 0;
    }
    return OpenArchiveInPlace(dataFile, 0) == kAssetBundleOpenedInPlace;
}

uint64_t AssetBundleConvertingLoadOperation::GetArchiveFileSize() const
{
    MutexAutoLock lock(m_ConverterMutex);
    return m_Converter != nullptr ? m_Converter->GetSourceTotalSize() : 0;
}

float AssetBundleConvertingLoadOperation::GetProgress() const
{
    if (GetAssetBundleInstanceID() != 0)
        return 1.0f;
    return 0.9f * m_ConversionProgress.load(std::memory_order_relaxed) + 0.1f * AssetBundleLoadOperation::GetProgress();
}

void AssetBundleConvertingLoadOperation::SetPriority(int32_t priority)
{
    MutexAutoLock lock(m_ConverterMutex);
    AssetBundleLoadOperation::SetPriority(priority);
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

bool AssetBundleConvertingLoadOperation::PrepareTemporaryOutputFolder()
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return false;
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
    if (!PrepareTemporaryOutputFolder())
    {
        SetError(kAssetBundleLoadCacheInitFailed);
        return false;
    }
    FileEntry folder(m_DataPath.c_str());
    folder.SetFileFlags(3, 3);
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
    return ValidateNodes(m_Converter != nullptr ? m_Converter->GetNodes() : nullptr);
}

bool AssetBundleConvertingLoadOperation::ValidateNodes(const ArchiveNodeList* nodes)
{
    if (nodes != nullptr && ArchiveHasSerializedFile(*nodes))
        return true;
    SetError(kAssetBundleLoadNotAnAssetBundle);
    return false;
}
