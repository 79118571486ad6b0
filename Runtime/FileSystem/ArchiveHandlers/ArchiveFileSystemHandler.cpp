/*
 * Maps path texts to nodes of mounted archives and serves reads from them. The three ways of
 * mounting all end in AddReader, which fills the index, and path questions go through StripRoot
 * and FindNode to look it up. Open turns a found node into a stream source stored in the entry,
 * and later content calls use that source without the index. Readers mounted from files or memory
 * blocks hold a reference that unmounting or the destructor gives back. The mutex is recursive
 * because locked methods call each other, and it is let go before a file-mounted reader opens or
 * closes its file.
 */
#include "Runtime/FileSystem/ArchiveHandlers/ArchiveFileSystemHandler.h"

#include <cstring>

#include "Runtime/FileSystem/Archive/ArchiveNode.h"
#include "Runtime/FileSystem/Archive/ArchiveNodeSource.h"
#include "Runtime/FileSystem/Archive/ArchiveReader.h"
#include "Runtime/FileSystem/EntryStreamSource.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileErrors.h"
#include "Runtime/FileSystem/FileModes.h"
#include "Runtime/FileSystem/FileSystemObjects.h"
#include "Runtime/FileSystem/MemoryFileSystemHandler.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Values/DateTime.h"

namespace
{
// An empty prefix begins any path, since strncmp over zero characters reports equality. Callers
// for which that would be wrong must test for it first, as FolderBeginsPath does.
bool BeginsWith(const char* path, const core::string& prefix)
{
    return std::strncmp(path, prefix.c_str(), prefix.size()) == 0;
}

// No separator is put in between: prefix "bundle/" and node "level0" give "bundle/level0", while
// prefix "bundle" would give "bundlelevel0".
core::string IndexPath(const ArchiveReader& reader, const ArchiveNode& node)
{
    core::string path(reader.GetMountPrefix(), kMemFile);
    path += node.path;
    return path;
}
} // namespace

bool IsMountableArchiveNodePath(const core::string& path)
{
    // Such paths would name files outside the archive's folder, or several nodes one file.
    if (path.empty() || path[0] == '/')
        return false;
    size_t componentStart = 0;
    // Runs one step past the last character so that the final component is checked too. For "a/.."
    // the step at 4 sees a component of length 2 that began at 2 and refuses it; for "a/" the step
    // at 2 sees an empty component.
    for (size_t i = 0; i <= path.size(); ++i)
    {
        if (i < path.size() && path[i] == '\\')
            return false;
        if (i < path.size() && path[i] != '/')
            continue;
        const size_t length = i - componentStart;
        if (length == 0)
            return false;
        // Only a component of exactly two dots is refused; "..." or "..a" is an ordinary name.
        if (length == 2 && path[componentStart] == '.' && path[componentStart + 1] == '.')
            return false;
        componentStart = i + 1;
    }
    return true;
}

ArchiveFileSystemHandler::ArchiveFileSystemHandler(const char* root)
    : m_Root(root),
      m_Readers(kMemDynamicArray),
      m_MemoryHandler(nullptr),
      m_NextMemoryArchiveId(0)
{
    // Without the trailing "/", the root "archive:/" is kept as "archive:", and StripRoot can drop
    // the separator in one place for roots and archive folders alike.
    if (!m_Root.empty() && m_Root.back() == '/')
        m_Root.pop_back();
}

ArchiveFileSystemHandler::~ArchiveFileSystemHandler()
{
    // Only the readers in this table and in the memory map carry a reference of the handler.
    // m_Readers also lists the caller's readers, so it must not be used for releasing.
    m_ArchiveFiles.ForEach([](const core::string&, ArchiveReader*& reader) { reader->Release(); });
    for (auto& [block, archive] : m_MemoryArchives)
        archive.m_Reader->Release();
    m_MemoryArchives.clear();
    // Comes after the memory readers are released, because the files they read belong to this
    // handler.
    DeleteFileSystemObject(m_MemoryHandler, kMemFile);
}

bool ArchiveFileSystemHandler::FolderBeginsPath(const ArchiveReader& reader, const char* path)
{
    const core::string& folder = reader.GetArchiveFolder();
    return !folder.empty() && BeginsWith(path, folder);
}

// With the root "archive:", "archive:/bundle/level0" becomes "bundle/level0". A path that begins
// with neither the root nor an archive folder comes back whole apart from one leading "/", so an
// index key given as a path finds its own node.
core::string ArchiveFileSystemHandler::StripRoot(const char* path)
{
    MutexAutoLock lock(m_Mutex);
    const char* rest = path;
    if (BeginsWith(path, m_Root))
    {
        rest = path + m_Root.size();
    }
    else
    {
        // A reader without an archive folder (mounted from a reader or a memory block) is reached
        // only below the root: an empty folder would claim every path of the process.
        for (ArchiveReader* reader : m_Readers)
        {
            // Folders are tried in mount order and the first match ends the search.
            if (FolderBeginsPath(*reader, path))
            {
                rest = path + reader->GetArchiveFolder().size();
                break;
            }
        }
    }
    if (*rest == '/')
        ++rest;
    return core::string(rest, kMemTempAlloc);
}

// Leaves both outputs unset on false. The node points into the reader's node list, so it lives no
// longer than the reader; a caller that uses it after other threads may have unmounted the archive
// needs a reference taken under the same lock, as Open does.
bool ArchiveFileSystemHandler::FindNode(const char* path, ArchiveReader*& reader, const ArchiveNode*& node)
{
    MutexAutoLock lock(m_Mutex);
    const NodeIndex::const_iterator found = m_Index.find(StripRoot(path));
    if (found == m_Index.end() || found->second.m_Node == nullptr)
        return false;
    reader = found->second.m_Reader;
    node = found->second.m_Node;
    return true;
}

// Expects the mutex to be held and the reader's mount prefix to be final, since the keys are built
// from it. The index stores addresses of the reader's nodes, so its node list must not change or
// move while it is mounted.
void ArchiveFileSystemHandler::AddReader(ArchiveReader* reader)
{
    m_Readers.push_back(reader);
    for (const ArchiveNode& node : reader->GetNodes())
    {
        if (!IsMountableArchiveNodePath(node.path))
            continue;
        // Replaces an entry that is already there. If two archives both give "bundle/level0", the
        // key then leads to the node of the one mounted later.
        m_Index.insert_or_assign(IndexPath(*reader, node), IndexEntry{reader, &node});
    }
}

void ArchiveFileSystemHandler::RemoveReader(ArchiveReader* reader)
{
    size_t position = 0;
    while (position < m_Readers.size() && m_Readers[position] != reader)
        ++position;
    // An unknown reader changes nothing, which is why UnmountArchive can be called for a reader
    // that was never mounted.
    if (position == m_Readers.size())
        return;
    for (const ArchiveNode& node : reader->GetNodes())
        if (IsMountableArchiveNodePath(node.path))
            m_Index.erase(IndexPath(*reader, node));
    // Moves the later readers down by one instead of filling the gap with the last, so that the
    // mount order StripRoot searches in is kept.
    for (size_t i = position + 1; i < m_Readers.size(); ++i)
        m_Readers[i - 1] = m_Readers[i];
    m_Readers.pop_back();
}

bool ArchiveFileSystemHandler::MountArchive(ArchiveReader* reader)
{
    MutexAutoLock lock(m_Mutex);
    // Takes no reference: the caller must keep the reader alive until it has been unmounted.
    AddReader(reader);
    return true;
}

bool ArchiveFileSystemHandler::UnmountArchive(ArchiveReader* reader)
{
    MutexAutoLock lock(m_Mutex);
    RemoveReader(reader);
    return true;
}

bool ArchiveFileSystemHandler::MountArchiveFile(const char* path, const char* prefix)
{
    ArchiveReader* reader = NewArchiveReader(kMemFile);
    if (reader == nullptr)
        return false;
    // Reading happens before the lock is taken. The reader is still known to this thread alone, so
    // its prefix can be set below without the lock too.
    if (reader->OpenAndReadHeader(path, 0) != 0)
    {
        reader->Release();
        return false;
    }
    reader->GetMountPrefix() = prefix != nullptr ? prefix : "";
    bool mounted;
    {
        MutexAutoLock lock(m_Mutex);
        const core::string key(path, kMemTempAlloc);
        // Fails when the path text is already a key. The reader then enters neither the list nor
        // the index, and the Release at the end drops its only reference.
        mounted = m_ArchiveFiles.Insert(key, reader);
        if (mounted)
        {
            // For "Data/data.pack" the folder is "Data", so the nodes can also be reached by paths
            // such as "Data/level0". Set only for a reader that is really mounted.
            reader->GetArchiveFolder() = DeleteLastPathNameComponent(key);
            AddReader(reader);
            // Kept alive past the lock even if another thread unmounts it at once.
            reader->Retain();
        }
    }
    // The reader's file lock is taken outside this handler's lock, never inside it: a reader whose
    // file opens through this handler (the data archive's chain) takes the two the other way round.
    // The header read left the file open; it opens again with the first node.
    reader->CloseFile();
    // On success the count went from 1 to 2 under the lock, and this leaves the one that belongs
    // to m_ArchiveFiles.
    reader->Release();
    return mounted;
}

bool ArchiveFileSystemHandler::UnmountArchiveFile(const char* path)
{
    ArchiveReader* reader;
    {
        MutexAutoLock lock(m_Mutex);
        const core::string key(path, kMemTempAlloc);
        ArchiveReader** found = m_ArchiveFiles.Find(key);
        if (found == nullptr)
            return false;
        reader = *found;
        // The index entries must go while the reader is still referenced, because removing them
        // walks its node list.
        RemoveReader(reader);
        m_ArchiveFiles.Erase(key);
    }
    // An open node source keeps its own reference, so its reads go on until it closes.
    reader->Release();
    return true;
}

bool ArchiveFileSystemHandler::MountMemoryArchive(void* block, uint64_t size, bool takeOwnership)
{
    // The header is read under the mutex: a block's memory file owns the block, so a second
    // mount of the same block must be refused before it makes a second owner. The header read
    // goes to the own memory handler only, never through this handler or the front end.
    MutexAutoLock lock(m_Mutex);
    // Made on first use and kept until the destructor, so later memory archives share it.
    if (m_MemoryHandler == nullptr)
        m_MemoryHandler = NewFileSystemObject<MemoryFileSystemHandler>(kMemFile, "");
    // The number is used up even when the mount fails, so a later mount does not reuse the name of
    // an earlier one until the 32-bit counter wraps.
    const uint32_t id = m_NextMemoryArchiveId++;
    // At this point the block has not been handed to the memory handler, so a refusal here does
    // not free it, whatever takeOwnership says.
    if (m_MemoryHandler == nullptr || m_MemoryArchives.count(block) != 0)
        return false;
    const core::string name = FormatString("memarchive%u", id);
    m_MemoryHandler->AddFile(name.c_str(), block, size, takeOwnership);

    FileEntry entry;
    entry.SetPathWithHandler(name.c_str(), m_MemoryHandler);
    ArchiveReader* reader = NewArchiveReader(kMemFile);
    if (reader != nullptr && reader->ReadHeader(entry, 0, true) == 0)
    {
        // Keyed by the block's address, which is what UnmountMemoryArchive is given; the id is
        // kept to rebuild the file's name.
        m_MemoryArchives.emplace(block, MemoryArchive{id, reader});
        AddReader(reader);
        reader->CloseFile();
        return true;
    }
    if (reader != nullptr)
        reader->Release();
    // The failed mount leaves no file behind (an owned block is freed with it).
    m_MemoryHandler->Delete(entry, false);
    return false;
}

bool ArchiveFileSystemHandler::UnmountMemoryArchive(void* block)
{
    MutexAutoLock lock(m_Mutex);
    const MemoryArchiveMap::iterator found = m_MemoryArchives.find(block);
    if (found == m_MemoryArchives.end())
        return false;
    RemoveReader(found->second.m_Reader);
    // The reader goes before its file, which may own the block that the reader's bytes come from.
    found->second.m_Reader->Release();
    if (m_MemoryHandler != nullptr)
    {
        // Must use the same format as MountMemoryArchive: id 3 names "memarchive3" in both.
        const core::string name = FormatString("memarchive%u", found->second.m_Id);
        FileEntry entry;
        entry.SetPathWithHandler(name.c_str(), m_MemoryHandler);
        m_MemoryHandler->Delete(entry, false);
    }
    m_MemoryArchives.erase(found);
    return true;
}

bool ArchiveFileSystemHandler::HasMountedArchives()
{
    MutexAutoLock lock(m_Mutex);
    // Asks the reader list rather than the index, so an archive whose nodes were all left out
    // still counts as mounted.
    return !m_Readers.empty();
}

// Finds the node under the lock, binds it outside, and stores the resulting source in the entry. A
// false with no error code set means that this handler has nothing to open for the path or the
// mode.
bool ArchiveFileSystemHandler::Open(FileEntry& entry, int32_t accessMode, uint32_t)
{
    if (accessMode != kFileAccessRead)
        return false;
    ArchiveReader* reader;
    const ArchiveNode* node;
    {
        MutexAutoLock lock(m_Mutex);
        if (!FindNode(entry.GetPath(), reader, node))
            return false;
        // An archive that holds a node of its own file's path would be read from itself: the
        // reader opening its file must reach the disk, not this handler.
        if (std::strcmp(entry.GetPath(), reader->GetEntry().GetPath()) == 0)
            return false;
        // Keeps the reader and its node list alive after the lock is let go, even if another
        // thread unmounts the archive before the node is bound.
        reader->Retain();
    }
    // Binding opens the reader's file, which takes its file lock: outside this handler's lock.
    ArchiveNodeSource* source = NewFileSystemObject<ArchiveNodeSource>(kMemFile);
    if (source != nullptr)
        source->Open(reader, node);
    // Needed whether or not binding worked, as it only ends the hold taken above; a bound source
    // has a reference of its own.
    reader->Release();
    if (source == nullptr || !source->IsOpen())
    {
        DeleteFileSystemObject(source, kMemFile);
        // Unlike the earlier returns, the node exists here but could not be bound, and the error
        // code tells the caller so.
        entry.SetErrorCode(kFileErrorOther);
        return false;
    }
    entry.SetHandlers(this, this);
    entry.SetOpenFile(source);
    return true;
}

bool ArchiveFileSystemHandler::ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    return ReadAtEntrySource(entry, offset, size, buffer, bytesRead);
}

bool ArchiveFileSystemHandler::Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    return ReadEntrySource(entry, size, buffer, bytesRead);
}

bool ArchiveFileSystemHandler::WriteAt(FileEntry& entry, uint64_t offset, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    return WriteAtEntrySource(entry, offset, size, data, bytesWritten);
}

bool ArchiveFileSystemHandler::Write(FileEntry& entry, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    return WriteEntrySource(entry, size, data, bytesWritten);
}

// False when the entry has no open source.
bool ArchiveFileSystemHandler::Close(FileEntry& entry)
{
    StreamSource* source = GetEntryStreamSource(entry);
    if (source == nullptr)
        return false;
    DeleteFileSystemObject(source, kMemFile);
    // Cleared so that a later call on the entry cannot reach the deleted source.
    entry.SetOpenFile(nullptr);
    entry.SetErrorCode(kFileErrorNone);
    return true;
}

bool ArchiveFileSystemHandler::Seek(FileEntry& entry, int64_t offset, int32_t origin)
{
    return SeekEntrySource(entry, offset, origin);
}

uint64_t ArchiveFileSystemHandler::Position(FileEntry& entry)
{
    return GetEntrySourcePosition(entry);
}

bool ArchiveFileSystemHandler::SetLength(FileEntry&, uint64_t)
{
    return false;
}

uint64_t ArchiveFileSystemHandler::Size(FileEntry& entry)
{
    if (StreamSource* source = GetEntryStreamSource(entry))
        return source->Size();
    ArchiveReader* reader;
    const ArchiveNode* node;
    return FindNode(entry.GetPath(), reader, node) ? node->size : 0;
}

// Compares only the beginning of the path. True does not mean that a node exists, which is a
// question for Exists.
bool ArchiveFileSystemHandler::CanHandle(const char* path)
{
    MutexAutoLock lock(m_Mutex);
    if (BeginsWith(path, m_Root))
        return true;
    for (ArchiveReader* reader : m_Readers)
        if (FolderBeginsPath(*reader, path))
            return true;
    return false;
}

core::string ArchiveFileSystemHandler::ToNativePath(const char* path)
{
    // Needs no lock, because the root does not change after the constructor.
    return AppendPathName(m_Root, core::string(path, kMemTempAlloc));
}

bool ArchiveFileSystemHandler::IsAbsolutePath(const char* path)
{
    // A bare index path such as "bundle/level0" therefore counts as relative when no archive
    // folder begins it, even though FindNode would find it. Enumerate uses this to choose the form
    // of the paths it lists.
    return CanHandle(path);
}

void ArchiveFileSystemHandler::AttachEntry(FileEntry& entry)
{
    entry.SetHandlers(this, this);
}

void ArchiveFileSystemHandler::DetachEntry(FileEntry&)
{
}

const char* ArchiveFileSystemHandler::GetName()
{
    return "Archive";
}

bool ArchiveFileSystemHandler::GetParentFolderPath(const char* path, core::string& parent)
{
    // The parent is written even when the result is false. A file directly below the root has an
    // empty key as its parent, and the index has no such key, so the answer there is false.
    parent = DeleteLastPathNameComponent(core::string(path, kMemTempAlloc));
    ArchiveReader* reader;
    const ArchiveNode* node;
    return FindNode(parent.c_str(), reader, node);
}

const char* ArchiveFileSystemHandler::GetFileName(const char* path)
{
    return path;
}

// Needs a folder node of exactly this path. If an archive holds only "a/b", then "a" is not a
// directory here, although a file lies below it.
bool ArchiveFileSystemHandler::IsDirectory(FileEntry& entry)
{
    ArchiveReader* reader;
    const ArchiveNode* node;
    return FindNode(entry.GetPath(), reader, node) && (node->flags & kArchiveNodeFolder) != 0;
}

bool ArchiveFileSystemHandler::Exists(FileEntry& entry)
{
    ArchiveReader* reader;
    const ArchiveNode* node;
    return FindNode(entry.GetPath(), reader, node);
}

// Relies on the index being sorted: everything below a folder forms one unbroken run of keys, so
// the walk starts at its first key and stops at the first that no longer fits. True with an empty
// listing means a folder that has nothing below it.
bool ArchiveFileSystemHandler::Enumerate(FileEntry& entry, FileListing& listing, bool recursive, uint64_t*, uint32_t filterFlags)
{
    const bool absolute = IsAbsolutePath(entry.GetPath());
    core::string folder = StripRoot(entry.GetPath());
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();

    // Held for the whole walk, since a mount or unmount by another thread would change the map
    // under the iterator.
    MutexAutoLock lock(m_Mutex);
    NodeIndex::const_iterator it;
    // For the root the folder text stays empty, so each key matches and the walk runs to the end
    // of the index.
    if (folder.empty())
    {
        if (m_Index.empty())
            return false;
        it = m_Index.begin();
    }
    else
    {
        // The key alone is required; the node is not checked for being a folder. A mount prefix
        // makes no node either, so with the prefix "bundle/" the path "bundle" can be listed only
        // if some archive holds such a node.
        if (m_Index.find(folder) == m_Index.end())
            return false;
        // Siblings such as "a.txt" sort between "a" and "a/", so the walk starts at "a/" itself.
        folder.push_back('/');
        it = m_Index.lower_bound(folder);
    }
    for (; it != m_Index.end(); ++it)
    {
        const core::string& key = it->first;
        // The length is compared first so that memcmp does not read past a short key.
        if (key.size() < folder.size() || std::memcmp(key.c_str(), folder.c_str(), folder.size()) != 0)
            break;
        const char* below = key.c_str() + folder.size();
        // With keys "a/b", "a/c/d" and "a0", listing "a" without recursion takes "a/b", skips
        // "a/c/d" because "c/d" still holds a "/", and ends at "a0".
        if (!recursive && std::strchr(below, '/') != nullptr)
            continue;
        const bool isDirectory = (it->second.m_Node->flags & kArchiveNodeFolder) != 0;
        core::string prefix(kMemTempAlloc);
        if (absolute)
        {
            prefix = it->second.m_Reader->GetArchiveFolder();
            prefix.push_back('/');
        }
        FileListingEntry* record = AppendListingEntry(listing, prefix.c_str(), key.c_str());
        if (record == nullptr)
            continue;
        record->m_ModificationTime = DateTime();
        record->m_IsDirectory = isDirectory;
        record->m_IsSymbolicLink = false;
        record->m_IsHidden = false;
        // The filter works on the last component of the path stored in the record, so the record
        // is appended first and taken off the end again when it is dropped.
        if (filterFlags != 0)
        {
            const core::string name = GetLastPathNameComponent(core::string(record->m_Path, kMemTempAlloc));
            if (IsDroppedByListingFilter(name.c_str(), isDirectory, false, filterFlags))
                listing.pop_back();
        }
    }
    return true;
}

// These answers do not look at the index, so a false here does not tell a missing path from a
// present one.
bool ArchiveFileSystemHandler::TestFileFlag(FileEntry&) { return false; }
bool ArchiveFileSystemHandler::IsSymLink(FileEntry&) { return false; }
bool ArchiveFileSystemHandler::IsLocked(FileEntry&) { return false; }
bool ArchiveFileSystemHandler::QueryFileDetails(FileEntry&, FileDetailWords&) { return false; }
bool ArchiveFileSystemHandler::SetFileFlags(FileEntry&, uint32_t, uint32_t) { return false; }
bool ArchiveFileSystemHandler::CreateFile(FileEntry&) { return false; }
bool ArchiveFileSystemHandler::CreateDirectory(FileEntry&) { return false; }
// A node leaves the index only through unmounting, not through the deleting calls.
bool ArchiveFileSystemHandler::Delete(FileEntry&, bool) { return false; }
bool ArchiveFileSystemHandler::DeleteRecursive(FileEntry&) { return false; }
bool ArchiveFileSystemHandler::Canonicalize(FileEntry&, FileEntry&) { return false; }
bool ArchiveFileSystemHandler::Lock(FileEntry&, int32_t) { return false; }
bool ArchiveFileSystemHandler::CopyFile(FileEntry&, FileEntry&) { return false; }
bool ArchiveFileSystemHandler::ExistsWithOption(FileEntry&, bool) { return false; }
bool ArchiveFileSystemHandler::Touch(FileEntry&) { return false; }

DateTime ArchiveFileSystemHandler::LastModified(FileEntry&)
{
    return DateTime();
}
