/*
 * Turns an opened archive reader into a registered AssetBundle and records the first failure on
 * the way. A source opens or converts its data, then hands over through QueueForIntegration or
 * CompleteSynchronously; both routes end in LoadAndReport, which runs LoadArchive and, through it,
 * CreateAssetBundleObject. The atomic result code steers the flow, and success there means only
 * that nothing has failed yet. The reader and the data folder belong to the operation until
 * CreateAssetBundleObject moves both into the bundle and clears the operation's own copies.
 */
#include "Runtime/Bundles/AssetBundleLoadOperation.h"

#include "Runtime/Bundles/ArchiveMountPaths.h"
#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Bundles/AssetBundleManager.h"
#include "Runtime/Bundles/AssetBundleUnloading.h"
#include "Runtime/Bundles/BundleCompatibility.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/FileSystem/Archive/ArchiveReader.h"
#include "Runtime/FileSystem/ArchiveHandlers/ArchiveRedirectFileSystemHandler.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

namespace
{
// Indexed by AssetBundleLoadResult, so the order must follow the enum; the assertion below proves
// only the count. Each text after the empty first one holds a single %s for the display name.
const char* const kAssetBundleLoadMessages[] = {
    "",
    "Cancelled loading AssetBundle '%s'.",
    "AssetBundle '%s' has invalid crc!",
    "Failed to initialize cache for the AssetBundle '%s'.",
    "The '%s' file is not a valid AssetBundle.",
    "The AssetBundle '%s' can't be loaded because it doesn't have serialized data.",
    "The AssetBundle '%s' can't be loaded because it was not built with the right version or build target.",
    "The AssetBundle '%s' can't be loaded because another AssetBundle with the same files is already loaded.",
    "Failed to read data for the AssetBundle '%s'.",
    "Failed to decompress data for the AssetBundle '%s'.",
    "The AssetBundle '%s' can't be loaded because of internal error.",
};
static_assert(sizeof(kAssetBundleLoadMessages) / sizeof(kAssetBundleLoadMessages[0]) == kAssetBundleLoadInternalError + 1,
    "one message per result code");

// Options the bundle's serialized files are opened with: kept loaded until the bundle unloads.
constexpr uint32_t kAssetBundleStreamOptions = 256;

// The local IDs at which a bundle's first serialized file may hold its AssetBundle object.
constexpr int64_t kAssetBundleObjectLocalIDs[] = {1, 2};
} // namespace

core::string FormatAssetBundleLoadMessage(int32_t code, const char* displayName)
{
    if (code == kAssetBundleLoadSuccess)
        return core::string();
    // Codes outside the table fall to its last entry: 3 picks index 3, while -1 and 42 both pick
    // 10.
    const int32_t index = code > 0 && code < kAssetBundleLoadInternalError ? code : kAssetBundleLoadInternalError;
    return FormatString(kAssetBundleLoadMessages[index], displayName);
}

bool ArchiveHasSerializedFile(const ArchiveNodeList& nodes)
{
    for (const ArchiveNode& node : nodes)
    {
        if ((node.flags & kArchiveNodeSerializedFile) != 0)
            return true;
    }
    return false;
}

AssetBundleLoadOperation::AssetBundleLoadOperation(MemLabelIdentifier label)
    : BundleLoadOperationBase(label), m_DisplayName("<no name>")
{
    // The pipeline's reference beside the starter's.
    AddReference();
}

AssetBundleLoadOperation::~AssetBundleLoadOperation()
{
    ReleaseArchiveReader();
    // No bundle took the data over.
    ReleaseAssetBundleDataFolder(m_DataPath, m_DataInCache);
}

bool AssetBundleLoadOperation::IsDone() const
{
    // A recorded failure ends the wait at once, even if the operation is still queued and its
    // main-thread step has yet to run.
    return GetResult() != kAssetBundleLoadSuccess || BundleLoadOperationBase::IsDone();
}

void AssetBundleLoadOperation::SetError(int32_t code, const char* text)
{
    int32_t expected = kAssetBundleLoadSuccess;
    // seq_cst: the fence that keeps a later failure from overwriting the first.
    if (!m_Result.compare_exchange_strong(expected, code, std::memory_order_seq_cst))
        return;
    if (code != kAssetBundleLoadSuccess)
        SetErrorMessage(code, text);
}

void AssetBundleLoadOperation::SetErrorMessage(int32_t code, const char* text)
{
    // Formatted before the mutex is taken, so the lock covers only the assignment.
    core::string message = text != nullptr ? core::string(text) : FormatAssetBundleLoadMessage(code, m_DisplayName.c_str());
    MutexAutoLock lock(m_ErrorMutex);
    m_ErrorMessage = message;
}

core::string AssetBundleLoadOperation::GetErrorMessage() const
{
    MutexAutoLock lock(m_ErrorMutex);
    return m_ErrorMessage;
}

void AssetBundleLoadOperation::Cancel()
{
    SetError(kAssetBundleLoadCancelled);
}

bool AssetBundleLoadOperation::VerifyCrc()
{
    if (m_ArchiveReader == nullptr)
        return false;
    if (m_ExpectedCrc == 0)
        return true;
    const uint64_t total = m_ArchiveReader->GetPayloadSize();
    uint8_t* buffer = static_cast<uint8_t*>(
        AllocateMemory(kAssetBundleCrcChunkSize, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    uint32_t crc = Crc32Begin();
    uint64_t position = 0;
    // The CRC runs over the reader's payload chunk by chunk: with full reads, 70000 bytes are
    // taken as 32768, 32768 and 4464.
    while (position < total)
    {
        const uint64_t size = std::min<uint64_t>(kAssetBundleCrcChunkSize, total - position);
        uint64_t read = 0;
        // There is no separate read error: a failed or empty read stops the loop, and the CRC of
        // the bytes so far goes to the comparison. Testing for an empty read also keeps the loop
        // from spinning without progress.
        if (!m_ArchiveReader->Read(position, size, buffer, read) || read == 0)
            break;
        crc = Crc32Update(crc, buffer, static_cast<size_t>(read));
        // Advances by the bytes actually read, so a short read continues where it stopped.
        position += read;
    }
    FreeMemory(buffer, kMemTempAlloc);
    crc = Crc32End(crc);
    if (crc == m_ExpectedCrc)
        return true;
    SetError(kAssetBundleLoadCrcMismatch,
        FormatString("CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'", m_ExpectedCrc,
            crc, m_DisplayName.c_str())
            .c_str());
    return false;
}

AssetBundleOpenResult AssetBundleLoadOperation::OpenArchiveInPlace(const core::string& path, uint64_t offset)
{
    // A reader left from an earlier open is dropped first, because the pointer is about to be
    // overwritten.
    ReleaseArchiveReader();
    m_ArchiveReader = NewArchiveReader(kMemFile);
    if (m_ArchiveReader == nullptr)
        return kAssetBundleOpenFailed;
    return FinishOpenInPlace(m_ArchiveReader->OpenAndReadHeader(path.c_str(), offset));
}

AssetBundleOpenResult AssetBundleLoadOperation::OpenArchiveInPlaceFromEntry(const FileEntry& entry, uint64_t offset)
{
    ReleaseArchiveReader();
    m_ArchiveReader = NewArchiveReader(kMemFile);
    if (m_ArchiveReader == nullptr)
        return kAssetBundleOpenFailed;
    return FinishOpenInPlace(m_ArchiveReader->ReadHeader(entry, offset, false));
}

AssetBundleOpenResult AssetBundleLoadOperation::FinishOpenInPlace(int32_t headerResult)
{
    if (headerResult != kArchiveReadSuccess)
    {
        // Only the answer reports this failure; no result code is recorded here, unlike a CRC
        // mismatch, for which VerifyCrc sets the code itself.
        ReleaseArchiveReader();
        return kAssetBundleOpenFailed;
    }
    // A streamed archive has no directory yet, and a streamed compressed block can only be decoded
    // from its start: both go through the converter.
    if (!m_ArchiveReader->IsDirectoryRead() || m_ArchiveReader->HasStreamedCompressedBlock())
    {
        m_ArchiveReader->CloseFile();
        ReleaseArchiveReader();
        // Not an error: a code recorded here could not be taken back, and the load would count as
        // failed even if the conversion succeeded.
        return kAssetBundleOpenNeedsConversion;
    }
    if (!VerifyCrc())
    {
        m_ArchiveReader->CloseFile();
        ReleaseArchiveReader();
        return kAssetBundleOpenFailed;
    }
    // Only the file is closed. The reader is kept, since LoadArchive still needs its node list and
    // mounts it.
    m_ArchiveReader->CloseFile();
    return kAssetBundleOpenedInPlace;
}

void AssetBundleLoadOperation::ReleaseArchiveReader()
{
    if (m_ArchiveReader != nullptr)
        m_ArchiveReader->Release();
    // Clearing the pointer makes repeated calls harmless, which the open methods and the
    // destructor rely on.
    m_ArchiveReader = nullptr;
}

bool AssetBundleLoadOperation::LoadArchive()
{
    const ArchiveNodeList& nodes = m_ArchiveReader->GetNodes();
    const core::string firstName = nodes.empty() ? core::string() : nodes[0].path;
    // The mount prefix and the serialized file paths are both derived from the first node's name,
    // so they agree with each other. The prefix is in place before the archive is mounted.
    m_ArchiveReader->GetMountPrefix() = GetArchiveMountFolder(firstName);
    const core::string mountPath = GetArchiveMountPath(firstName);

    dynamic_array<core::string> paths(kMemTempAlloc);
    // Node order is kept, so paths[0] is the first serialized file, the one
    // CreateAssetBundleObject searches for the bundle object.
    for (const ArchiveNode& node : nodes)
    {
        if ((node.flags & kArchiveNodeSerializedFile) != 0)
            paths.push_back(AppendPathName(mountPath, node.path));
    }
    if (paths.empty())
    {
        SetError(kAssetBundleLoadNoSerializedData);
        return false;
    }

    StoredObjectManager* manager = GetStoredObjectManager();
    ArchiveRedirectFileSystemHandler* redirect = GetArchiveRedirectHandler();
    // Held from the already-loaded test to the end of the checks, so two loads of one bundle
    // cannot both open its files.
    manager->Lock();
    // Every path is tested before anything is mounted or opened, so this failure has nothing to
    // undo.
    for (const core::string& path : paths)
    {
        if (manager->IsStreamLoaded(path) || manager->FindPathInStreamMap(path))
        {
            manager->Unlock();
            SetError(kAssetBundleLoadAlreadyLoaded);
            return false;
        }
    }
    redirect->MountArchive(m_ArchiveReader);
    for (const core::string& path : paths)
    {
        if (!manager->LoadStream(path, path, kAssetBundleStreamOptions, 0, -1))
        {
            manager->Unlock();
            SetError(kAssetBundleLoadIncompatibleBuild);
            // The full list is passed, including files after the failing one that were never
            // opened, so the unloading has to cope with such paths.
            UndoArchiveLoad(paths);
            return false;
        }
    }
    if (m_CompatibilityChecks)
    {
        for (const core::string& path : paths)
        {
            core::string error;
            if (!CheckSerializedFileCompatibility(path, m_DisplayName.c_str(), error))
            {
                manager->Unlock();
                // The check's own text is used in place of the table's message for this code.
                SetError(kAssetBundleLoadIncompatibleBuild, error.c_str());
                UndoArchiveLoad(paths);
                return false;
            }
        }
    }
    // The files are now open in the manager, so a second load of the same bundle is turned away by
    // the already-loaded test even without the lock.
    manager->Unlock();
    return CreateAssetBundleObject(paths);
}

void AssetBundleLoadOperation::UndoArchiveLoad(const dynamic_array<core::string>& paths)
{
    // The reader stays with the operation, which releases it; a later load of the same files
    // must not find them open.
    UnloadSerializedFiles(paths);
    // The unmount follows the closing of the files, because their paths lead through the mounted
    // archive.
    if (ArchiveRedirectFileSystemHandler* redirect = GetArchiveRedirectHandler())
        redirect->UnmountArchive(m_ArchiveReader);
}

bool AssetBundleLoadOperation::CreateAssetBundleObject(const dynamic_array<core::string>& paths)
{
    StoredObjectManager* manager = GetStoredObjectManager();
    const TypeRecord* bundleType = AssetBundle::GetClassTypeRecord();
    AssetBundle* bundle = nullptr;
    // Local ID 1 is tried before 2. The first slot whose stored type is AssetBundle decides, and
    // the search ends there even when its object cannot be resolved.
    for (int64_t localID : kAssetBundleObjectLocalIDs)
    {
        // Comparing the stored type first avoids resolving an object of some other type.
        if (manager->GetStoredTypeAt(paths[0], localID) != bundleType)
            continue;
        const int32_t instanceID = manager->GetInstanceIDForPathAndLocalID(paths[0], localID);
        Object* object = ResolveInstanceID(instanceID);
        if (object != nullptr && object->IsDerivedFrom(*bundleType))
            bundle = static_cast<AssetBundle*>(object);
        break;
    }
    // Also reached when a slot had the right type but gave no usable object.
    if (bundle == nullptr)
    {
        // The file holds no bundle object: an empty one, whose compatibility is unconfirmed.
        bundle = static_cast<AssetBundle*>(CreateObjectOfType(bundleType));
        if (bundle == nullptr)
        {
            SetError(kAssetBundleLoadInternalError);
            UndoArchiveLoad(paths);
            return false;
        }
        bundle->Reset();
        bundle->ApplyLoadedState(4);
        bundle->m_RuntimeCompatibility = 0;
    }

    // Ownership moves here. The operation's reader and path are cleared so that its destructor
    // does not release what the bundle now holds. From this point a failure has to unload the
    // bundle; UndoArchiveLoad would no longer have a reader to unmount.
    bundle->m_ArchiveReader = m_ArchiveReader;
    m_ArchiveReader = nullptr;
    bundle->m_DataPath = m_DataPath;
    bundle->m_DataInCache = m_DataInCache;
    m_DataPath.clear();

    if (m_CompatibilityChecks)
    {
        core::string error;
        // Checked before registration, so an incompatible bundle never enters the manager's tables
        // and the instance ID stays 0.
        if (!CheckRuntimeCompatibility(*bundle, m_DisplayName.c_str(), error))
        {
            SetError(kAssetBundleLoadIncompatibleBuild, error.c_str());
            UnloadAssetBundle(*bundle, true);
            return false;
        }
    }
    GetAssetBundleManager().RegisterAssetBundle(*bundle);
    // Stored last: GetAssetBundle returns null while the ID is 0, so nobody obtains a bundle
    // through it that is still being checked.
    m_AssetBundleInstanceID.store(bundle->GetInstanceID(), std::memory_order_seq_cst);
    return true;
}

void AssetBundleLoadOperation::LoadAndReport()
{
    bool complete = false;
    // A failure or cancellation recorded earlier skips the load. This is the only test for it: a
    // Cancel that arrives while LoadArchive runs does not stop it.
    if (GetResult() != kAssetBundleLoadSuccess)
        ReleaseArchiveReader();
    else if (m_ArchiveReader != nullptr)
        complete = LoadArchive();
    // Read again because LoadArchive may have recorded a failure. A completed load is not logged
    // even if a code was set meanwhile, and a cancelled one stays silent.
    const int32_t result = GetResult();
    if (!complete && result != kAssetBundleLoadSuccess && result != kAssetBundleLoadCancelled)
        ReportError(GetErrorMessage().c_str());
}

void AssetBundleLoadOperation::IntegrateMainThread()
{
    LoadAndReport();
}

void AssetBundleLoadOperation::CompleteSynchronously()
{
    LoadAndReport();
    // Drops the pipeline's reference; the starter's own keeps the operation alive for
    // GetAssetBundle.
    Release();
}

void AssetBundleLoadOperation::QueueForIntegration()
{
    // Queued before the release: the manager then holds its reference, so the operation survives
    // even if the starter has already let go. Nothing may touch the operation after Release.
    GetPreloadManager().AddToQueue(this);
    Release();
}

AssetBundle* AssetBundleLoadOperation::GetAssetBundle() const
{
    const int32_t instanceID = GetAssetBundleInstanceID();
    if (instanceID == 0)
        return nullptr;
    // Looked up by ID on every call instead of keeping a pointer, so a bundle destroyed since the
    // load gives null.
    Object* object = FindRegisteredObject(instanceID);
    return object != nullptr && object->IsDerivedFrom(*AssetBundle::GetClassTypeRecord()) ? static_cast<AssetBundle*>(object)
                                                                                          : nullptr;
}
