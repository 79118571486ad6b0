/*
 * Translates between three ways of naming a stored object: an instance ID, a location (file index
 * and local ID) and the file-relative pair used inside a serialized file. The remapper links the
 * first two; two maps per file index, filled when a file's externals are registered and extended
 * during writing, link the last two. References resolve against the active read file and are
 * written against the active write file, so the matching slot must be set first. The free
 * functions at the end create and destroy the global manager together with its converters and
 * seams.
 */
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

#include <new>
#include <string_view>

#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/SerializedFile/BuiltinResourcePaths.h"
#include "Runtime/Serialization/StoredObjects/InstanceIDRemapper.h"
#include "Runtime/Serialization/StoredObjects/PlayerStoredObjectManager.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectSeams.h"
#include "Runtime/Serialization/TypeChecked/BuiltinTypeConverters.h"
#include "Runtime/Serialization/TypeChecked/TypeConverterRegistry.h"

namespace
{
StoredObjectManager* g_StoredObjectManager = nullptr;

constexpr std::string_view kStoredExternalArchivePrefix = "archive:/";

// A file may name only files the player would find under its data folder, in a mounted archive,
// or the built-in resource files: an absolute path, another root, a ".." component or a hidden
// terminator would let a hostile file make the player open anything on the disk.
bool IsAllowedStoredExternalPath(const core::string& path)
{
    if (IsBuiltinResourcesPath(path))
        return true;
    // The view takes the string's full size, so a zero byte in the middle stays visible to the
    // search below.
    std::string_view rest(path.c_str(), path.size());
    if (rest.starts_with(kStoredExternalArchivePrefix))
        rest.remove_prefix(kStoredExternalArchivePrefix.size());
    if (rest.empty() || rest.front() == '/' || rest.front() == '\\')
        return false;
    // The explicit length 2 puts the zero byte into the searched set. The archive prefix must
    // already be gone, because it contains a colon itself.
    if (rest.find_first_of(std::string_view(":\0", 2)) != std::string_view::npos)
        return false;
    // Whole components are compared: "a/../b" is refused at its second one, while "a..b/c" passes.
    // For the last component the separator is npos, and substr takes all that remains.
    while (true)
    {
        const size_t separator = rest.find_first_of("/\\");
        if (rest.substr(0, separator) == "..")
            return false;
        if (separator == std::string_view::npos)
            return true;
        rest.remove_prefix(separator + 1);
    }
}
} // namespace

StoredObjectManager::StoredObjectManager()
    : m_Streams(kMemManager), m_GlobalToLocalFileID(kMemSerialization), m_LocalFileIDToGlobal(kMemSerialization)
{
    // Raw memory with placement new: the destructor has to end the remapper's lifetime by hand and
    // free the block under the same label.
    void* memory = AllocateMemory(sizeof(InstanceIDRemapper), alignof(InstanceIDRemapper), kMemSerialization,
        kAllocateOptionNone, __FILE__, __LINE__);
    m_Remapper = new (memory) InstanceIDRemapper();
}

StoredObjectManager::~StoredObjectManager()
{
    {
        // The lock ends with this inner block, before the members, the mutex among them, are
        // destroyed.
        MutexAutoLock lock(m_MainMutex);
        for (StreamEntry& entry : m_Streams)
        {
            FreeDestroyedLocalIDs(entry);
            if (entry.file != nullptr)
            {
                entry.file->Release();
                entry.file = nullptr;
            }
        }
        m_Remapper->~InstanceIDRemapper();
        FreeMemory(m_Remapper, kMemSerialization);
        m_Remapper = nullptr;
    }
    // The pending table, the mutexes, the name set, the redirects, the file-ID maps and the stream
    // array go with the members.
}

// The array sits in manually allocated memory, so its destructor runs before the block is freed.
// Clearing the pointer makes a repeated call do nothing.
void StoredObjectManager::FreeDestroyedLocalIDs(StreamEntry& entry)
{
    if (entry.destroyedLocalIDs == nullptr)
        return;
    entry.destroyedLocalIDs->~dynamic_array<int64_t>();
    FreeMemory(entry.destroyedLocalIDs, kMemSerialization);
    entry.destroyedLocalIDs = nullptr;
}

// Adds one slot to each of three arrays that share the file index; they must grow together,
// because slot i of each describes the same file. Growth may move the stream entries, so a
// StreamEntry reference held across this call must not be used afterwards.
void StoredObjectManager::AddFileIndexEntries()
{
    if (m_Streams.size() == m_Streams.capacity())
        m_Streams.reserve(m_Streams.empty() ? 1 : m_Streams.size() * 2);
    m_Streams.push_back(StreamEntry{});
    m_GlobalToLocalFileID.emplace_back();
    m_LocalFileIDToGlobal.emplace_back();
}

// Instance IDs.

int32_t StoredObjectManager::GetInstanceIDForPathAndLocalID(const core::string& path, int64_t localID)
{
    MutexAutoLock lock(m_MainMutex);
    const int32_t fileIndex = PathToIndex(path, true);
    return m_Remapper->GetOrCreateInstanceID(StoredObjectLocation{fileIndex, localID});
}

// True means that the path has a file index, not that an ID was removed; the list of freed IDs is
// dropped.
bool StoredObjectManager::RemoveInstanceIDsOfPath(const core::string& path)
{
    MutexAutoLock lock(m_MainMutex);
    const int32_t fileIndex = PathToIndex(path, false);
    if (fileIndex == -1)
        return false;
    dynamic_array<int32_t> freed(kMemTempAlloc);
    m_Remapper->RemoveFile(fileIndex, freed);
    return true;
}

void StoredObjectManager::GetInstanceIDsOfPath(const core::string& path, InstanceIDSet& ids)
{
    MutexAutoLock lock(m_MainMutex);
    const int32_t fileIndex = PathToIndex(path, false);
    if (fileIndex != -1)
        m_Remapper->CollectLoadedInstanceIDsOfFile(fileIndex, ids);
}

void StoredObjectManager::GetInstanceIDsOfFileIndex(int32_t fileIndex, InstanceIDSet& ids)
{
    MutexAutoLock lock(m_MainMutex);
    m_Remapper->CollectLoadedInstanceIDsOfFile(fileIndex, ids);
}

bool StoredObjectManager::IsInstanceIDMapped(int32_t instanceID)
{
    MutexAutoLock lock(m_MainMutex);
    StoredObjectLocation location;
    return m_Remapper->Lookup(instanceID, location);
}

int64_t StoredObjectManager::GetLocalIDOfInstanceID(int32_t instanceID)
{
    MutexAutoLock lock(m_MainMutex);
    StoredObjectLocation location;
    // The result is not tested: for an unmapped ID the answer is whatever Lookup leaves in the
    // location, which starts with local ID 0.
    m_Remapper->Lookup(instanceID, location);
    return location.localID;
}

core::string StoredObjectManager::GetPathOfInstanceID(int32_t instanceID)
{
    MutexAutoLock lock(m_MainMutex);
    StoredObjectLocation location;
    if (!m_Remapper->Lookup(instanceID, location))
        return core::string(kMemString);
    return IndexToPath(location.serializedFileIndex);
}

bool StoredObjectManager::GetLocationOfInstanceID(int32_t instanceID, StoredObjectLocation& location)
{
    MutexAutoLock lock(m_MainMutex);
    return m_Remapper->Lookup(instanceID, location);
}

int32_t StoredObjectManager::GetOrCreateInstanceID(const StoredObjectLocation& location)
{
    MutexAutoLock lock(m_MainMutex);
    return m_Remapper->GetOrCreateInstanceID(location);
}

int32_t StoredObjectManager::GetInstanceIDOfExternalReference(const ExternalReference& reference, int64_t localID)
{
    const int32_t fileIndex = ExternalReferenceToIndex(reference, true);
    return m_Remapper->GetOrCreateInstanceID(StoredObjectLocation{fileIndex, localID});
}

// References.

int32_t StoredObjectManager::ResolvePPtrInFile(int32_t fileIndex, const FileRelativeReference& reference,
    int32_t* result)
{
    // Stays 0 for a path ID of 0, a file index out of range, or a file ID without an entry in this
    // file's map, such as an external that registration skipped.
    int32_t instanceID = 0;
    if (reference.pathID != 0 && fileIndex >= 0 && size_t(fileIndex) < m_LocalFileIDToGlobal.size())
    {
        int32_t globalIndex = fileIndex;
        // File ID 0 means the referring file itself. If file 4 lists file 9 as its second
        // external, file ID 2 with path ID 17 becomes location (9, 17).
        if (reference.fileID == 0 || m_LocalFileIDToGlobal[fileIndex].Find(reference.fileID, globalIndex))
            instanceID = m_Remapper->GetOrCreateInstanceID(StoredObjectLocation{globalIndex, reference.pathID});
    }
    if (result != nullptr)
        *result = instanceID;
    return instanceID;
}

int32_t StoredObjectManager::ResolvePPtr(const FileRelativeReference& reference)
{
    QUELT_ASSERT(m_ReadFileIndex != -1, "ResolvePPtr needs the file being read");
    return ResolvePPtrInFile(m_ReadFileIndex, reference);
}

// The reverse of ResolvePPtr, for the file being written. It can change that file: a target in a
// file not yet referred to adds an external reference.
FileRelativeReference StoredObjectManager::InstanceIDToLocation(int32_t instanceID)
{
    QUELT_ASSERT(m_WriteFileIndex != -1, "InstanceIDToLocation needs the file being written");
    StoredObjectLocation location;
    if (instanceID == 0 || !m_Remapper->Lookup(instanceID, location))
        return FileRelativeReference{};
    const int32_t writeIndex = m_WriteFileIndex;
    if (writeIndex < 0 || size_t(writeIndex) >= m_Streams.size())
        return FileRelativeReference{};
    int32_t fileID = 0;
    if (!m_GlobalToLocalFileID[writeIndex].Find(location.serializedFileIndex, fileID))
    {
        SerializedFile* file = m_Streams[writeIndex].file;
        if (file == nullptr)
            return FileRelativeReference{};
        // The reference is added first, so the new count is its one-based file ID: with two
        // externals present, the next becomes 3. Both maps take the pair, so later references to
        // the same file reuse the number.
        file->AddExternalReference(IndexToExternalReference(location.serializedFileIndex));
        fileID = int32_t(file->GetExternalCount());
        m_GlobalToLocalFileID[writeIndex].Set(location.serializedFileIndex, fileID);
        m_LocalFileIDToGlobal[writeIndex].Set(fileID, location.serializedFileIndex);
    }
    return FileRelativeReference{fileID, location.localID};
}

void StoredObjectManager::RegisterFileExternals(StreamEntry& entry, int32_t fileIndex)
{
    SerializedFile& file = *entry.file;
    const int64_t highest = file.GetHighestPathID();
    if (highest > entry.highestLocalID)
        entry.highestLocalID = highest;

    // Creating indices for the externals may move the stream array, so `entry` is not used below.
    SerializedFile* const keptFile = entry.file;
    const size_t externalCount = keptFile->GetExternalCount();
    for (size_t k = 0; k < externalCount; ++k)
    {
        const ExternalReference reference = keptFile->GetExternal(k);
        if (!IsAllowedStoredExternalPath(reference.path))
        {
            const core::string message = FormatString(
                "The serialized file '%s' refers to the file '%s', which is not below the data folder, in an archive "
                "or a built-in resource file; references through it are ignored.",
                IndexToPath(fileIndex).c_str(), reference.path.c_str());
            ReportError(message.c_str());
            // The counter still advances, so later externals keep the numbers that the file's
            // references use: if the first of two is refused, the second is still 2.
            continue;
        }
        const int32_t globalIndex = ExternalReferenceToIndex(reference, true);
        if (globalIndex == -1)
            continue;
        const int32_t localFileID = int32_t(k + 1);
        m_GlobalToLocalFileID[fileIndex].Set(globalIndex, localFileID);
        m_LocalFileIDToGlobal[fileIndex].Set(localFileID, globalIndex);
    }
    // Local file ID 0 is the file itself, so InstanceIDToLocation finds 0 for a target in the file
    // being written and adds no external.
    m_GlobalToLocalFileID[fileIndex].Set(fileIndex, 0);
    m_LocalFileIDToGlobal[fileIndex].Set(0, fileIndex);
}

// Other slot values are ignored. LoadObject takes a set read index as the sign of a read in
// progress, so one left set makes later loads that reach that check fail.
void StoredObjectManager::SetActiveFile(int32_t slot, int32_t fileIndex)
{
    if (slot == kReadFileSlot)
        m_ReadFileIndex = fileIndex;
    else if (slot == kWriteFileSlot)
        m_WriteFileIndex = fileIndex;
}

void StoredObjectManager::ClearActiveFile(int32_t slot)
{
    SetActiveFile(slot, -1);
}

// The global instance.

void CreateStoredObjectManager()
{
    void* memory = AllocateMemory(sizeof(PlayerStoredObjectManager), alignof(PlayerStoredObjectManager), kMemManager,
        kAllocateOptionNone, __FILE__, __LINE__);
    // The pointer is set before the seams are installed, since that call dereferences it.
    g_StoredObjectManager = new (memory) PlayerStoredObjectManager();
    RegisterBuiltinTypeConverters();
    InstallStoredObjectSeams(*g_StoredObjectManager);
}

StoredObjectManager* GetStoredObjectManager()
{
    return g_StoredObjectManager;
}

void DestroyStoredObjectManager()
{
    StoredObjectManager* manager = g_StoredObjectManager;
    if (manager == nullptr)
        return;
    // Withdrawn while the manager still exists, since the seams were installed with a reference to
    // it.
    WithdrawStoredObjectSeams();
    // The object was built as a PlayerStoredObjectManager, so reaching its derived part through
    // this pointer depends on a virtual destructor.
    manager->~StoredObjectManager();
    FreeMemory(manager, kMemManager);
    g_StoredObjectManager = nullptr;
    // The converters came with the manager; a later manager registers its own.
    ClearTypeConverters();
}
