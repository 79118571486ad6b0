/*
 * Keeps a sorted map from lower-cased relative paths to records and answers the handler interface
 * from it. Path calls turn the entry's path into a key and look up its record under the mutex.
 * Open puts a stream source over the record's buffer on the entry; reads, writes and seeks then go
 * to that source until Close destroys it. Buffers are reference counted, so a record, its copies
 * and open sources can hold the same bytes. Folder work relies on the map's order: a folder's
 * contents form one run somewhere behind the folder's own key.
 */
#include "Runtime/FileSystem/MemoryFileSystemHandler.h"

#include <algorithm>
#include <cstring>

#include "Runtime/FileSystem/ContiguousStreamBuffer.h"
#include "Runtime/FileSystem/EntryStreamSource.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileErrors.h"
#include "Runtime/FileSystem/FileSystemObjects.h"
#include "Runtime/FileSystem/MemoryStreamSource.h"
#include "Runtime/FileSystem/PagedStreamBuffer.h"
#include "Runtime/FileSystem/PathInFolder.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Text/TextComparison.h"

namespace
{
// Page size of the buffers behind files made here empty, by CreateFile or by opening a missing
// path for writing; AddFile uses one contiguous block instead.
constexpr uint64_t kMemoryHandlerPageSize = 8192;
} // namespace

// A null root counts as the empty one. "mem:/" is kept as "mem:", so both "mem:" and "mem:/a"
// begin with the root.
MemoryFileSystemHandler::MemoryFileSystemHandler(const char* root) : m_Root(root != nullptr ? root : "", kMemFile)
{
    if (!m_Root.empty() && m_Root.back() == '/')
        m_Root.pop_back();
    // GetOrCreateRecord expects the mutex held. The record made here has the empty key; Enumerate
    // steps past it and HasOnlyRoot counts it. Delete and Move refuse the empty key, so neither
    // can take it away.
    MutexAutoLock lock(m_Mutex);
    GetOrCreateRecord("", true);
}

MemoryFileSystemHandler::~MemoryFileSystemHandler()
{
    for (auto& item : m_Records)
        ReleaseRecord(item.second);
}

// Drops the record's own reference to its bytes, then the record. The map slot still points at it
// afterwards, so a caller that goes on using the map must erase the slot too.
void MemoryFileSystemHandler::ReleaseRecord(MemoryFileRecord* record)
{
    if (record->m_Content != nullptr)
        record->m_Content->Release();
    DeleteFileSystemObject(record, kMemFile);
}

// Cuts a path down to the part below the root, keeping its case: with root "mem:",
// "mem:/Dir/A.txt/" gives "Dir/A.txt". A path without the root passes through, so "Dir/A.txt"
// names the same record. Null, "mem:" and "/" all give the empty text, the root folder.
core::string MemoryFileSystemHandler::RelativePath(const char* path) const
{
    // The root counts only at the start: "x/mem:/y" is no memory path.
    const char* rest = path != nullptr ? path : "";
    if (!m_Root.empty() && BeginsWith(rest, m_Root.c_str()))
        rest += m_Root.size();
    while (*rest == '/')
        ++rest;
    core::string relative(rest, kMemFile);
    // Every trailing "/" goes: "a//" keyed as "a/" would list as "mem:/a/", which opens nothing.
    while (!relative.empty() && relative.back() == '/')
        relative.pop_back();
    return relative;
}

core::string MemoryFileSystemHandler::MakeKey(const char* path) const
{
    core::string key = RelativePath(path);
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = FoldCaseASCII(key[i]);
    return key;
}

// Folds the case itself instead of calling MakeKey, because it needs both spellings: the folded
// one as key, the given one as name. An existing record comes back unchanged, whatever asFolder
// says.
MemoryFileRecord* MemoryFileSystemHandler::GetOrCreateRecord(const char* path, bool asFolder)
{
    const core::string relative = RelativePath(path);
    core::string key(relative, kMemFile);
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = FoldCaseASCII(key[i]);
    // The lookup inserts a null pointer for a missing key, which is how a new record is told from
    // an old one.
    MemoryFileRecord*& slot = m_Records[key];
    if (slot == nullptr)
    {
        slot = NewFileSystemObject<MemoryFileRecord>(kMemFile);
        if (!asFolder)
            slot->m_Content = CreateRefCounted<PagedStreamBuffer>(kMemFile, kMemoryHandlerPageSize);
        // Folding replaces byte for byte, so name and key have the same length; Move relies on
        // this when it cuts the source's length off a name.
        if (relative != key)
            slot->m_Name = relative;
    }
    return slot;
}

MemoryFileRecord* MemoryFileSystemHandler::FindRecord(const char* path)
{
    const RecordMap::iterator found = m_Records.find(MakeKey(path));
    return found != m_Records.end() ? found->second : nullptr;
}

bool MemoryFileSystemHandler::AddFile(const char* path, void* data, uint64_t size, bool takeOwnership)
{
    MutexAutoLock lock(m_Mutex);
    // Asked for as a folder so that no paged buffer is made just to be replaced below. Setting the
    // content is what turns the record into a file.
    MemoryFileRecord* record = GetOrCreateRecord(path, true);
    if (record->m_Content != nullptr)
        record->m_Content->Release();
    record->m_Content = CreateRefCounted<ContiguousStreamBuffer>(kMemFile, data, size, takeOwnership);
    return record->m_Content != nullptr;
}

// The mutex is held only during the call, while the buffer's own lock lasts until UnlockFileData.
// That call finds the buffer through the path again, so the path must still lead to the same
// buffer by then.
bool MemoryFileSystemHandler::LockFileData(const char* path, void*& data, uint64_t& size)
{
    MutexAutoLock lock(m_Mutex);
    MemoryFileRecord* record = FindRecord(path);
    if (record == nullptr || record->m_Content == nullptr)
        return false;
    size = record->m_Content->GetSize();
    return record->m_Content->LockData(data);
}

bool MemoryFileSystemHandler::UnlockFileData(const char* path, void* data)
{
    MutexAutoLock lock(m_Mutex);
    MemoryFileRecord* record = FindRecord(path);
    if (record == nullptr || record->m_Content == nullptr)
        return false;
    record->m_Content->UnlockData(data);
    return true;
}

// The record itself counts as one; sources open on the buffer and records sharing it after
// CopyFile add to that.
int32_t MemoryFileSystemHandler::GetFileReferenceCount(const char* path)
{
    MutexAutoLock lock(m_Mutex);
    MemoryFileRecord* record = FindRecord(path);
    return record != nullptr && record->m_Content != nullptr ? record->m_Content->GetRefCount() : 0;
}

bool MemoryFileSystemHandler::HasOnlyRoot()
{
    MutexAutoLock lock(m_Mutex);
    return m_Records.size() == 1;
}

// Finds or makes the record and builds the source under the mutex, then fills in the entry after
// the mutex is let go. A mode other than read creates a missing file; read does not.
bool MemoryFileSystemHandler::Open(FileEntry& entry, int32_t accessMode, uint32_t)
{
    if (accessMode < kFileAccessRead || accessMode > kFileAccessAppend)
        return false;
    MemoryStreamSource* source = nullptr;
    {
        MutexAutoLock lock(m_Mutex);
        if (accessMode != kFileAccessRead)
        {
            MemoryFileRecord* record = GetOrCreateRecord(entry.GetPath(), false);
            // A folder has no content and is refused here, as is a file that already has a writer.
            if (record->m_Content != nullptr && record->m_LockState != kMemoryFileOpenForWriting)
            {
                if (record->m_CopyOnWrite)
                {
                    // The bytes are shared with another record, so the writer gets its own copy
                    // before anything can change. If cloning fails, the flag stays set and the
                    // file is not opened, which keeps the other record's bytes untouched. Readers
                    // already open stay on the old buffer through their own references.
                    StreamBuffer* copy = record->m_Content->Clone();
                    if (copy != nullptr)
                    {
                        record->m_Content->Release();
                        record->m_Content = copy;
                        record->m_CopyOnWrite = false;
                    }
                }
                if (!record->m_CopyOnWrite)
                {
                    record->m_LockState = kMemoryFileOpenForWriting;
                    source = NewFileSystemObject<MemoryStreamSource>(kMemFile, kMemFile, record->m_Content, accessMode);
                    // Write mode empties the file and append mode moves to its end. A failure only
                    // closes the source here; the IsOpen test after the locked block then destroys
                    // it and reports the error.
                    if (source != nullptr && accessMode == kFileAccessWrite && !source->SetLength(0))
                        source->Close();
                    if (source != nullptr && accessMode == kFileAccessAppend && !source->Seek(0, kFileSeekEnd))
                        source->Close();
                }
            }
        }
        else
        {
            MemoryFileRecord* record = FindRecord(entry.GetPath());
            // A folder passes this test too, with null content; whether the open then stands is
            // decided by IsOpen below.
            if (record != nullptr && (record->m_Content == nullptr || record->m_LockState != kMemoryFileOpenForWriting))
            {
                record->m_LockState = kMemoryFileOpenForReading;
                source = NewFileSystemObject<MemoryStreamSource>(kMemFile, kMemFile, record->m_Content, kFileAccessRead);
            }
        }
    }
    if (source == nullptr)
        return false;
    if (!source->IsOpen())
    {
        DeleteFileSystemObject(source, kMemFile);
        entry.SetErrorCode(kFileErrorOther);
        return false;
    }
    entry.SetHandlers(this, this);
    entry.SetOpenFile(source);
    return true;
}

bool MemoryFileSystemHandler::ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    return ReadAtEntrySource(entry, offset, size, buffer, bytesRead);
}

bool MemoryFileSystemHandler::Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    return ReadEntrySource(entry, size, buffer, bytesRead);
}

bool MemoryFileSystemHandler::WriteAt(FileEntry& entry, uint64_t offset, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    return WriteAtEntrySource(entry, offset, size, data, bytesWritten);
}

bool MemoryFileSystemHandler::Write(FileEntry& entry, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    return WriteEntrySource(entry, size, data, bytesWritten);
}

bool MemoryFileSystemHandler::Close(FileEntry& entry)
{
    MemoryStreamSource* source = static_cast<MemoryStreamSource*>(GetEntryStreamSource(entry));
    if (source == nullptr)
        return true;
    // The source must go before the reference count is read below, since it holds a reference of
    // its own.
    DeleteFileSystemObject(source, kMemFile);
    entry.SetOpenFile(nullptr);
    entry.SetErrorCode(kFileErrorNone);
    MutexAutoLock lock(m_Mutex);
    MemoryFileRecord* record = FindRecord(entry.GetPath());
    // A count of 1 means that only the record still holds the buffer. With a second reader open
    // the count is higher and the state stays as it is. The record may be null, because a file can
    // be deleted while open.
    if (record != nullptr && (record->m_Content == nullptr || record->m_Content->GetRefCount() == 1))
        record->m_LockState = kMemoryFileNotOpen;
    return true;
}

bool MemoryFileSystemHandler::Seek(FileEntry& entry, int64_t offset, int32_t origin)
{
    return SeekEntrySource(entry, offset, origin);
}

uint64_t MemoryFileSystemHandler::Position(FileEntry& entry)
{
    return GetEntrySourcePosition(entry);
}

bool MemoryFileSystemHandler::SetLength(FileEntry& entry, uint64_t length)
{
    return SetEntrySourceLength(entry, length);
}

uint64_t MemoryFileSystemHandler::Size(FileEntry& entry)
{
    // An open file is measured through its source, which works even after its record was deleted
    // or moved. Otherwise the record answers, with 0 for a folder or a missing path.
    if (MemoryStreamSource* source = static_cast<MemoryStreamSource*>(GetEntryStreamSource(entry)))
        return source->Size();
    MutexAutoLock lock(m_Mutex);
    MemoryFileRecord* record = FindRecord(entry.GetPath());
    return record != nullptr && record->m_Content != nullptr ? record->m_Content->GetSize() : 0;
}

// The empty root accepts everything, even a null path; any other root refuses null.
bool MemoryFileSystemHandler::CanHandle(const char* path)
{
    return m_Root.empty() || (path != nullptr && BeginsWith(path, m_Root.c_str()));
}

core::string MemoryFileSystemHandler::ToNativePath(const char* path)
{
    return AppendPathName(m_Root, core::string(path != nullptr ? path : ""));
}

bool MemoryFileSystemHandler::IsAbsolutePath(const char* path)
{
    return CanHandle(path);
}

void MemoryFileSystemHandler::AttachEntry(FileEntry& entry)
{
    entry.SetHandlers(this, this);
}

void MemoryFileSystemHandler::DetachEntry(FileEntry&)
{
}

const char* MemoryFileSystemHandler::GetName()
{
    return "Memory";
}

// The parent text is filled in either way; the result only tells whether that parent has a record.
bool MemoryFileSystemHandler::GetParentFolderPath(const char* path, core::string& parent)
{
    parent = DeleteLastPathNameComponent(core::string(path != nullptr ? path : ""));
    MutexAutoLock lock(m_Mutex);
    return FindRecord(parent.c_str()) != nullptr;
}

const char* MemoryFileSystemHandler::GetFileName(const char* path)
{
    return FindFileNameOfPath(path);
}

bool MemoryFileSystemHandler::IsDirectory(FileEntry& entry)
{
    MutexAutoLock lock(m_Mutex);
    MemoryFileRecord* record = FindRecord(entry.GetPath());
    return record != nullptr && record->m_Content == nullptr;
}

bool MemoryFileSystemHandler::TestFileFlag(FileEntry& entry)
{
    MutexAutoLock lock(m_Mutex);
    MemoryFileRecord* record = FindRecord(entry.GetPath());
    return record != nullptr && (record->m_FileFlags & 4) != 0;
}

bool MemoryFileSystemHandler::IsSymLink(FileEntry&)
{
    return false;
}

DateTime MemoryFileSystemHandler::LastModified(FileEntry& entry)
{
    MutexAutoLock lock(m_Mutex);
    MemoryFileRecord* record = FindRecord(entry.GetPath());
    return record != nullptr ? record->m_ModificationTime : DateTime();
}

// Only a writer counts as a lock; a file open for reading reports false.
bool MemoryFileSystemHandler::IsLocked(FileEntry& entry)
{
    MutexAutoLock lock(m_Mutex);
    MemoryFileRecord* record = FindRecord(entry.GetPath());
    return record != nullptr && record->m_Content != nullptr && record->m_LockState == kMemoryFileOpenForWriting;
}

bool MemoryFileSystemHandler::SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t value)
{
    MutexAutoLock lock(m_Mutex);
    MemoryFileRecord* record = FindRecord(entry.GetPath());
    if (record == nullptr)
        return false;
    // Clears the masked bits, then sets those of the value: flags 6 with mask 3 and value 1 become
    // 4, then 5.
    record->m_FileFlags = (record->m_FileFlags & ~mask) | value;
    return true;
}

bool MemoryFileSystemHandler::CreateFile(FileEntry& entry)
{
    MutexAutoLock lock(m_Mutex);
    // Any record under the key blocks creation, be it file or folder, and case does not matter:
    // "A.txt" is refused when "a.txt" exists.
    if (FindRecord(entry.GetPath()) != nullptr)
        return false;
    GetOrCreateRecord(entry.GetPath(), false);
    return true;
}

bool MemoryFileSystemHandler::CreateDirectory(FileEntry& entry)
{
    MutexAutoLock lock(m_Mutex);
    if (FindRecord(entry.GetPath()) != nullptr)
        return false;
    GetOrCreateRecord(entry.GetPath(), true);
    return true;
}

bool MemoryFileSystemHandler::Delete(FileEntry& entry, bool recursive)
{
    // Needs no mutex, as the key depends only on the path and the root, which stays fixed after
    // construction. The empty key is the root folder, which cannot be deleted.
    const core::string key = MakeKey(entry.GetPath());
    if (key.empty())
        return false;
    MutexAutoLock lock(m_Mutex);
    const RecordMap::iterator found = m_Records.find(key);
    if (found == m_Records.end())
        return false;
    if (found->second->m_Content == nullptr)
    {
        // Walks the keys that start with the folder's text. For "a" these may be "a.txt", "a/b"
        // and "ab", in that order, since "." sorts before "/" and letters after it; only "a/b"
        // lies inside.
        RecordMap::iterator next = std::next(found);
        while (next != m_Records.end() && next->first.size() > key.size()
            && std::memcmp(next->first.c_str(), key.c_str(), key.size()) == 0)
        {
            if (next->first[key.size()] != '/')
            {
                // Only shares the folder's text as a prefix ("a.txt" beside "a").
                ++next;
                continue;
            }
            // Without recursion the first item found inside ends the call, before anything was
            // released.
            if (!recursive)
                return false;
            ReleaseRecord(next->second);
            // Erasing gives the next iterator; the one for the folder itself stays valid in a
            // std::map and is used after the loop.
            next = m_Records.erase(next);
        }
    }
    ReleaseRecord(found->second);
    m_Records.erase(found);
    return true;
}

bool MemoryFileSystemHandler::DeleteRecursive(FileEntry&)
{
    return false;
}

bool MemoryFileSystemHandler::Canonicalize(FileEntry&, FileEntry&)
{
    return false;
}

bool MemoryFileSystemHandler::Lock(FileEntry&, int32_t)
{
    MutexAutoLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystemHandler::CopyFile(FileEntry& source, FileEntry& destination)
{
    MutexAutoLock lock(m_Mutex);
    MemoryFileRecord* from = FindRecord(source.GetPath());
    if (from == nullptr || from->m_Content == nullptr || from->m_LockState == kMemoryFileOpenForWriting)
        return false;
    // No buffer is made for a new destination, as it takes over the source's below.
    MemoryFileRecord* to = GetOrCreateRecord(destination.GetPath(), true);
    // Both paths may name one record, for instance when they differ only in case. Going on would
    // release the buffer before it is retained, possibly as its last reference.
    if (to == from)
        return true;
    if (to->m_Content != nullptr)
        to->m_Content->Release();
    from->m_Content->Retain();
    to->m_Content = from->m_Content;
    // Either side may be written first, so both are marked. The first writer clones and clears
    // only its own flag; the other side still clones at its next open for writing.
    from->m_CopyOnWrite = true;
    to->m_CopyOnWrite = true;
    return true;
}

bool MemoryFileSystemHandler::Move(FileEntry& source, FileEntry& destination)
{
    const core::string sourceKey = MakeKey(source.GetPath());
    if (sourceKey.empty())
        return false;
    MutexAutoLock lock(m_Mutex);
    // IsDirectory takes the mutex again, which works because it is recursive. The root as
    // destination is refused here as well.
    if (IsDirectory(destination))
        return false;
    MemoryFileRecord* from = FindRecord(source.GetPath());
    if (from == nullptr)
        return false;
    MemoryFileRecord* to = FindRecord(destination.GetPath());
    if (to != nullptr && ((to->m_Content != nullptr && to->m_LockState == kMemoryFileOpenForWriting) || to == from))
        return false;
    const core::string destinationKey = MakeKey(destination.GetPath());
    // Refuses a destination below the source: "a" to "a/b" fails, while "a" to "ab" passes because
    // the byte after "a" is no "/".
    if (destinationKey.size() > sourceKey.size() && destinationKey[sourceKey.size()] == '/'
        && std::memcmp(destinationKey.c_str(), sourceKey.c_str(), sourceKey.size()) == 0)
        return false;

    // The keys to move: the source, then everything below a source folder in key order.
    dynamic_array<core::string> keys(kMemTempAlloc);
    // Keys are copied out first, because the loop that moves them inserts into and erases from the
    // map it would otherwise be walking.
    keys.push_back(sourceKey);
    if (from->m_Content == nullptr)
    {
        for (RecordMap::iterator it = std::next(m_Records.find(sourceKey)); it != m_Records.end(); ++it)
        {
            if (!IsPathInFolder(it->first.c_str(), sourceKey.c_str()))
            {
                // For source "a", the key "a.txt" is skipped, "a/b" is taken, "ab" is skipped and
                // "b" ends the walk.
                if (it->first.size() > sourceKey.size() && std::memcmp(it->first.c_str(), sourceKey.c_str(), sourceKey.size()) == 0)
                    continue;
                break;
            }
            // One open writer below the folder refuses the whole move, before any record has
            // changed.
            if (it->second->m_Content != nullptr && it->second->m_LockState == kMemoryFileOpenForWriting)
                return false;
            keys.push_back(it->first);
        }
    }
    const core::string sourceName = RelativePath(source.GetPath());
    for (const core::string& key : keys)
    {
        const RecordMap::iterator found = m_Records.find(key);
        MemoryFileRecord* moving = found->second;
        const core::string name = moving->m_Name.empty() ? key : moving->m_Name;
        // What follows the source's own path, in its original case. Moving "Dir" to "New" turns
        // the name "Dir/A.txt" into the rest "/A.txt", which is appended to "New"; for "Dir"
        // itself the rest is empty.
        const core::string rest(name.c_str() + std::min(sourceName.size(), name.size()));
        const core::string newPath = AppendPathName(core::string(destination.GetPath()), rest);
        MemoryFileRecord* target = FindRecord(newPath.c_str());
        if (target != nullptr)
        {
            if (target->m_Content != nullptr)
                target->m_Content->Release();
            target->m_CopyOnWrite = false;
        }
        else
            target = GetOrCreateRecord(newPath.c_str(), true);
        target->m_Content = moving->m_Content;
        target->m_ModificationTime = moving->m_ModificationTime;
        target->m_FileFlags = moving->m_FileFlags;
        target->m_CopyOnWrite = moving->m_CopyOnWrite;
        // The target took over this reference without retaining it, so it must be cleared here or
        // ReleaseRecord would drop it.
        moving->m_Content = nullptr;
        ReleaseRecord(moving);
        m_Records.erase(key);
    }
    return true;
}

bool MemoryFileSystemHandler::ExistsWithOption(FileEntry&, bool)
{
    return false;
}

// Lists the records below the entry's folder, found as one run of keys. A folder path without a
// record fails; a folder with nothing inside succeeds and adds nothing.
bool MemoryFileSystemHandler::Enumerate(FileEntry& entry, FileListing& listing, bool recursive, uint64_t*, uint32_t filterFlags)
{
    const bool absolute = IsAbsolutePath(entry.GetPath());
    const core::string key = MakeKey(entry.GetPath());
    core::string prefix(kMemTempAlloc);
    // Listed paths follow the form of the request: asked for "mem:/a", it lists "mem:/a/b"; asked
    // for "a" under the same root, it lists "a/b".
    if (absolute)
    {
        prefix = m_Root;
        prefix.push_back('/');
    }
    MutexAutoLock lock(m_Mutex);
    RecordMap::iterator it;
    size_t childStart = 0;
    // The empty key sorts first, so everything after the root's record lies below it.
    if (key.empty())
        it = std::next(m_Records.find(key));
    else
    {
        it = m_Records.find(key);
        if (it == m_Records.end())
            return false;
        ++it;
        while (it != m_Records.end() && !IsPathInFolder(it->first.c_str(), key.c_str()))
        {
            // Keys of the folder's contents follow it, after those that only share its text.
            if (it->first.size() < key.size() || std::memcmp(it->first.c_str(), key.c_str(), key.size()) != 0)
                return true;
            ++it;
        }
        // Position just behind the folder's "/". For "a" it is 2: "a/b" has no further "/" and is
        // a direct child, while "a/b/c" has one and is listed only when recursive.
        childStart = key.size() + 1;
    }
    for (; it != m_Records.end() && (key.empty() || IsPathInFolder(it->first.c_str(), key.c_str())); ++it)
    {
        if (!recursive && std::strchr(it->first.c_str() + childStart, '/') != nullptr)
            continue;
        const MemoryFileRecord& record = *it->second;
        const core::string& name = record.m_Name.empty() ? it->first : record.m_Name;
        FileListingEntry* listed = AppendListingEntry(listing, prefix.c_str(), name.c_str());
        if (listed == nullptr)
            continue;
        listed->m_ModificationTime = record.m_ModificationTime;
        listed->m_IsDirectory = record.m_Content == nullptr;
        listed->m_IsHidden = false;
        // The filter looks at the finished entry's file name, so the entry is appended first and
        // taken off again when dropped.
        if (filterFlags != 0 && IsDroppedByListingFilter(FindFileNameOfPath(listed->m_Path), listed->m_IsDirectory, false, filterFlags))
            listing.pop_back();
    }
    return true;
}

bool MemoryFileSystemHandler::Touch(FileEntry&)
{
    MutexAutoLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystemHandler::Exists(FileEntry& entry)
{
    MutexAutoLock lock(m_Mutex);
    return FindRecord(entry.GetPath()) != nullptr;
}
