// Opening, closing and forgetting: how a file index becomes an open serialized file and stops
// being one.
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

#include <algorithm>
#include <new>

#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Text/TextComparison.h"
#include "Runtime/Objects/Object/InstanceIDMap.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Serialization/CacheIO/FileCacheReader.h"
#include "Runtime/Serialization/CacheIO/ResourceImage.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/SerializedFile/BuiltinResourcePaths.h"
#include "Runtime/Serialization/StoredObjects/InstanceIDRemapper.h"

namespace
{
SerializedFile* NewStoredSerializedFile()
{
    void* memory = AllocateMemory(sizeof(SerializedFile), alignof(SerializedFile), kMemSerialization,
        kAllocateOptionNone, __FILE__, __LINE__);
    return new (memory) SerializedFile(kMemSerialization);
}

ResourceImage* NewCompanionResourceImage(const core::string& path)
{
    void* memory = AllocateMemory(sizeof(ResourceImage), alignof(ResourceImage), kMemFile, kAllocateOptionNone,
        __FILE__, __LINE__);
    return new (memory) ResourceImage(path);
}

bool PathRedirectLess(const std::pair<core::string, core::string>& redirect, const core::string& path)
{
    return StrICmp(redirect.first.c_str(), path.c_str()) < 0;
}
} // namespace

bool StoredObjectManager::IsDestroyedLocalID(const StreamEntry& entry, int64_t localID)
{
    if (entry.destroyedLocalIDs == nullptr)
        return false;
    const dynamic_array<int64_t>& destroyed = *entry.destroyedLocalIDs;
    return std::find(destroyed.begin(), destroyed.end(), localID) != destroyed.end();
}

void StoredObjectManager::CloseStreamEntry(int32_t fileIndex)
{
    StreamEntry& entry = m_Streams[fileIndex];
    if (entry.file != nullptr)
    {
        entry.file->Release();
        entry.file = nullptr;
    }
    m_GlobalToLocalFileID[fileIndex].Clear();
    m_LocalFileIDToGlobal[fileIndex].Clear();
}

// Opening.

StreamEntry& StoredObjectManager::GetOrOpenStream(int32_t fileIndex)
{
    QUELT_ASSERT(fileIndex >= 0 && size_t(fileIndex) < m_Streams.size(), "GetOrOpenStream needs a file index");
    if (m_Streams[fileIndex].file != nullptr)
        return m_Streams[fileIndex];
    const core::string path = IndexToPath(fileIndex);
    if (path.empty())
        return m_Streams[fileIndex];
    const core::string target = RedirectPath(path);
    if (!IsFileCreated(target))
        return m_Streams[fileIndex];

    const uint32_t options = IsBuiltinResourcesPath(path) ? SerializedFile::kBuiltinResourcesOption : 0;
    ResourceImageGroup images;
    const core::string gpuImagePath = AppendPathNameExtension(target, core::string("resG"));
    if (IsFileCreated(gpuImagePath))
        images.images[kResourceImageGPU] = NewCompanionResourceImage(gpuImagePath);
    const core::string imagePath = AppendPathNameExtension(target, core::string("res"));
    if (IsFileCreated(imagePath))
        images.images[kResourceImageDefault] = NewCompanionResourceImage(imagePath);

    // A failed open leaves the entry closed: the next call tries again.
    OpenStreamFile(fileIndex, target, images, options, 0, -1, false);
    // Registering the externals can add file indices and so move the stream array.
    return m_Streams[fileIndex];
}

bool StoredObjectManager::OpenStreamFile(int32_t fileIndex, const core::string& filePath,
    const ResourceImageGroup& images, uint32_t options, uint32_t start, int64_t endLimit, bool keepLoaded)
{
    SerializedFile* file = NewStoredSerializedFile();
    m_Streams[fileIndex].file = file;
    const int32_t result = file->Open(filePath, images, FileCacheReader::kSerializedFileBlockSize, false, options, start, endLimit);
    m_Streams[fileIndex].openResult = result;
    if (result != kSerializedFileOpened)
    {
        m_LastOpenFailure = file->GetOpenFailure();
        file->Release();
        m_Streams[fileIndex].file = nullptr;
        return false;
    }
    if (keepLoaded)
        file->SetKeepLoaded(true);
    RegisterFileExternals(m_Streams[fileIndex], fileIndex);
    return true;
}

SerializedFile* StoredObjectManager::GetSerializedFileOfPath(const core::string& path)
{
    const int32_t fileIndex = PathToIndex(path, true);
    if (fileIndex == -1)
        return nullptr;
    return GetOrOpenStream(fileIndex).file;
}

SerializedFile* StoredObjectManager::GetSerializedFileOfIndex(int32_t fileIndex)
{
    if (fileIndex < 0 || size_t(fileIndex) >= m_Streams.size())
        return nullptr;
    return GetOrOpenStream(fileIndex).file;
}

StreamEntry* StoredObjectManager::OpenStreamOfPath(const core::string& path)
{
    const int32_t fileIndex = PathToIndex(path, true);
    if (fileIndex == -1)
        return nullptr;
    return &GetOrOpenStream(fileIndex);
}

bool StoredObjectManager::LoadStream(const core::string& path, const core::string& filePath, uint32_t options,
    int64_t start, int64_t size)
{
    MutexAutoLock lock(m_MainMutex);
    const int32_t fileIndex = PathToIndex(path, true);
    if (fileIndex == -1)
        return false;
    if (m_Streams[fileIndex].file != nullptr)
    {
        ReportError("Tryng to load a stream which is already loaded.");
        return false;
    }
    // The open reads from `start` up to an end position, not a length; a range that does not fit
    // the reader's offsets is the caller's mistake.
    if (start < 0 || start > int64_t(UINT32_MAX) || size < -1 || (size > 0 && size > INT64_MAX - start))
    {
        const core::string message = FormatString(
            "LoadStream: the range (start %lld, size %lld) of '%s' is not a valid range of a file.",
            static_cast<long long>(start), static_cast<long long>(size), filePath.c_str());
        ReportError(message.c_str());
        return false;
    }
    if (!IsFileCreated(filePath))
        return false;

    const int64_t endLimit = size == -1 ? -1 : start + size;
    if (!OpenStreamFile(fileIndex, filePath, ResourceImageGroup{}, options, uint32_t(start), endLimit, true))
        return false;
    MutexAutoLock namesLock(m_StreamNamesMutex);
    m_LoadedStreamNames.insert(path);
    return true;
}

core::string StoredObjectManager::RedirectPath(const core::string& path) const
{
    const PathRedirects::const_iterator found =
        std::lower_bound(m_PathRedirects.begin(), m_PathRedirects.end(), path, PathRedirectLess);
    if (found != m_PathRedirects.end() && StrICmp(found->first.c_str(), path.c_str()) == 0)
        return core::string(found->second.c_str(), found->second.size(), found->second.GetMemoryLabel());
    return PathToAbsolutePath(path);
}

void StoredObjectManager::SetPathRedirect(const core::string& path, const core::string& target)
{
    const PathRedirects::iterator found =
        std::lower_bound(m_PathRedirects.begin(), m_PathRedirects.end(), path, PathRedirectLess);
    const bool present = found != m_PathRedirects.end() && StrICmp(found->first.c_str(), path.c_str()) == 0;
    if (target.empty())
    {
        if (present)
            m_PathRedirects.erase(found);
        return;
    }
    if (!present)
        m_PathRedirects.insert(found, std::make_pair(path, target));
}

core::string StoredObjectManager::ReportSerializedFileLoadError(const core::string& path)
{
    MutexAutoLock lock(m_MainMutex);
    const int32_t fileIndex = PathToIndex(path, true);
    if (fileIndex == -1)
        return FormatString("Unknown error occurred while loading '%s'.", path.c_str());
    // A closed entry is opened again here, so the failure noted is this file's.
    m_LastOpenFailure.clear();
    const StreamEntry& entry = GetOrOpenStream(fileIndex);
    // A file that is not there has a reason too: without it a game whose level or shared assets
    // are missing would start blank without a word.
    if (entry.file == nullptr && !IsFileCreated(RedirectPath(path)))
        return FormatString("Failed to load '%s' because the file does not exist.", path.c_str());
    if (entry.openResult == kSerializedFileInvalid)
    {
        if (entry.file != nullptr || m_LastOpenFailure.empty())
            return FormatString("Unknown error occurred while loading '%s'.", path.c_str());
        return FormatString("Unknown error occurred while loading '%s'. The file is damaged: %s.", path.c_str(),
            m_LastOpenFailure.c_str());
    }
    if (entry.openResult == kSerializedFileVersionTooNew)
        return FormatString(
            "Failed to load '%s' because its serialized file version is higher than what this version of Quelt "
            "supports.",
            path.c_str());
    return core::string(kMemString);
}

// Closing.

void StoredObjectManager::UnloadStream(const core::string& path, bool freeDestroyedIDs)
{
    MutexAutoLock lock(m_MainMutex);
    const int32_t fileIndex = PathToIndex(path, false);
    if (fileIndex == -1 || m_Streams[fileIndex].file == nullptr)
        return;
    if (freeDestroyedIDs)
        FreeDestroyedLocalIDs(m_Streams[fileIndex]);
    CloseStreamEntry(fileIndex);
    MutexAutoLock namesLock(m_StreamNamesMutex);
    m_LoadedStreamNames.erase(path);
}

void StoredObjectManager::UnloadUnusedStreams()
{
    MutexAutoLock lock(m_MainMutex);
    int32_t unloaded = 0;
    int32_t loaded = 0;
    for (size_t i = 0; i < m_Streams.size(); ++i)
    {
        StreamEntry& entry = m_Streams[i];
        if (entry.file == nullptr)
            continue;
        // A file with destroyed objects stays, so that they stay destroyed.
        if (entry.file->IsKeepLoaded() || (entry.destroyedLocalIDs != nullptr && !entry.destroyedLocalIDs->empty()))
        {
            ++loaded;
            continue;
        }
        FreeDestroyedLocalIDs(entry);
        CloseStreamEntry(int32_t(i));
        ++unloaded;
    }
    PrintConsole("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", unloaded, loaded);
}

void StoredObjectManager::CloseAllStreams()
{
    MutexAutoLock lock(m_MainMutex);
    for (size_t i = 0; i < m_Streams.size(); ++i)
        CloseStreamEntry(int32_t(i));
    // The loaded streams are closed too: a name left behind would make the scene manager take a
    // closed stream for a loaded one, and no UnloadStream could remove it any more.
    MutexAutoLock namesLock(m_StreamNamesMutex);
    m_LoadedStreamNames.clear();
}

void StoredObjectManager::ResetHighestLocalID(const core::string& path)
{
    MutexAutoLock lock(m_MainMutex);
    const int32_t fileIndex = PathToIndex(path, true);
    if (fileIndex != -1)
        m_Streams[fileIndex].highestLocalID = 0;
}

// Forgetting.

void StoredObjectManager::ForgetInstanceID(int32_t instanceID, int32_t mode)
{
    const InstanceIDMap* objects = GetInstanceIDMap();
    Object* object = objects != nullptr ? objects->FindValue(instanceID) : nullptr;
    // A live object that is not persistent was never a stored object.
    if (object != nullptr && !object->IsPersistent())
        return;

    MutexAutoLock lock(m_MainMutex);
    StoredObjectLocation location;
    if (mode == 1 && m_Remapper->Lookup(instanceID, location) && location.serializedFileIndex >= 0
        && size_t(location.serializedFileIndex) < m_Streams.size())
    {
        StreamEntry& entry = GetOrOpenStream(location.serializedFileIndex);
        if (entry.file != nullptr)
        {
            if (entry.destroyedLocalIDs == nullptr)
            {
                void* memory = AllocateMemory(sizeof(dynamic_array<int64_t>), alignof(dynamic_array<int64_t>),
                    kMemSerialization, kAllocateOptionNone, __FILE__, __LINE__);
                entry.destroyedLocalIDs = new (memory) dynamic_array<int64_t>(kMemSerialization);
            }
            entry.destroyedLocalIDs->push_back(location.localID);
        }
    }
    m_Remapper->RemoveInstanceID(instanceID);
    if (object != nullptr)
        object->SetIsPersistent(false);
}
