#pragma once
// The nodes of mounted archives shown as read-only files below a root. Every node of a mounted
// reader enters one index keyed by its index path (the reader's mount prefix followed directly by
// the node path), so the reader mounted last wins a path that several archives hold. Lookups,
// listings and existence questions come from the index; an open entry reads its node through an
// ArchiveNodeSource kept in the entry, without this handler's lock.
//
//     ArchiveFileSystemHandler handler("archive:/");
//     handler.MountArchiveFile("Data/data.pack", "bundle/");
//     FileEntry entry;
//     entry.SetPathWithHandler("archive:/bundle/level0", &handler);
//
// A reader mounted by MountArchive stays its caller's and must stay unchanged while mounted;
// readers mounted from a file or a memory block belong to the handler. Node paths that are
// absolute or hold "..", "\" or empty components are not entered. One recursive mutex guards the
// readers, tables and index. Any thread.
#include <cstdint>
#include <map>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/FileSystem/ArchiveHandlers/PathHashTable.h"
#include "Runtime/FileSystem/FileSystemHandler.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"

class ArchiveReader;
class MemoryFileSystemHandler;
struct ArchiveNode;

class ArchiveFileSystemHandler : public FileSystemHandler
{
public:
    /// Keeps the root, one trailing "/" dropped.
    explicit ArchiveFileSystemHandler(const char* root);
    /// Releases the readers it owns and its memory files; readers of MountArchive are left alone.
    ~ArchiveFileSystemHandler() override;
    ArchiveFileSystemHandler(const ArchiveFileSystemHandler&) = delete;
    ArchiveFileSystemHandler& operator=(const ArchiveFileSystemHandler&) = delete;

    /// Enters the caller's reader (with the mount prefix it has); true.
    bool MountArchive(ArchiveReader* reader);
    /// Removes a reader of MountArchive; true, also when it was not mounted.
    bool UnmountArchive(ArchiveReader* reader);
    /// Opens the archive file at the path and mounts it under the prefix (null: none); false when
    /// it cannot be read or the same path text is mounted already.
    bool MountArchiveFile(const char* path, const char* prefix);
    /// Unmounts what MountArchiveFile mounted for the exact path text; false when nothing was.
    bool UnmountArchiveFile(const char* path);
    /// Mounts an archive held in a memory block (not copied; freed with its memory file when
    /// takeOwnership); false when it cannot be read or the block is mounted already.
    bool MountMemoryArchive(void* block, uint64_t size, bool takeOwnership);
    /// Unmounts the block's archive and deletes its memory file; false when it was not mounted.
    bool UnmountMemoryArchive(void* block);
    /// Whether any reader is mounted.
    bool HasMountedArchives();
    /// The handler of the "memarchive%u" files; null before the first MountMemoryArchive.
    MemoryFileSystemHandler* GetMemoryHandler() { return m_MemoryHandler; }

    /// The root without its trailing "/".
    const core::string& GetRoot() const { return m_Root; }
    /// The index key of a path: the root (or the archive folder of a file-mounted reader) and one
    /// "/" dropped.
    core::string StripRoot(const char* path);
    /// The reader and node of the path, or false.
    bool FindNode(const char* path, ArchiveReader*& reader, const ArchiveNode*& node);

    // Content operations: the open entry's node source answers. See: FileContentHandler.
    /// Read mode only; false without a node (error untouched), error 14 when the node cannot be
    /// bound. See: FileContentHandler.
    bool Open(FileEntry& entry, int32_t accessMode, uint32_t options) override;
    bool ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool WriteAt(FileEntry& entry, uint64_t offset, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool Write(FileEntry& entry, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool Close(FileEntry& entry) override;
    bool Seek(FileEntry& entry, int64_t offset, int32_t origin) override;
    uint64_t Position(FileEntry& entry) override;
    bool SetLength(FileEntry& entry, uint64_t length) override;
    /// The open source's size, else the node's size (0 without a node). See: FileContentHandler.
    uint64_t Size(FileEntry& entry) override;

    // Path operations. See: FileSystemHandler.
    /// The path begins with the root or with a file-mounted reader's archive folder.
    bool CanHandle(const char* path) override;
    core::string ToNativePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    void AttachEntry(FileEntry& entry) override;
    void DetachEntry(FileEntry& entry) override;
    /// "Archive".
    const char* GetName() override;
    /// The path without its last component; true when that folder has a node.
    bool GetParentFolderPath(const char* path, core::string& parent) override;
    /// The path itself.
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileEntry& entry) override;
    bool Exists(FileEntry& entry) override;
    /// Lists the index paths below the entry's folder, which must have a node of its own (the root
    /// lists while anything is mounted).
    bool Enumerate(FileEntry& entry, FileListing& listing, bool recursive, uint64_t* userWord, uint32_t filterFlags) override;
    // Nothing of an archive changes: false, error code untouched.
    bool TestFileFlag(FileEntry& entry) override;
    bool IsSymLink(FileEntry& entry) override;
    bool IsLocked(FileEntry& entry) override;
    bool QueryFileDetails(FileEntry& entry, FileDetailWords& details) override;
    bool SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t value) override;
    bool CreateFile(FileEntry& entry) override;
    bool CreateDirectory(FileEntry& entry) override;
    bool Delete(FileEntry& entry, bool recursive) override;
    bool DeleteRecursive(FileEntry& entry) override;
    bool Canonicalize(FileEntry& entry, FileEntry& canonical) override;
    bool Lock(FileEntry& entry, int32_t lockMode) override;
    bool CopyFile(FileEntry& source, FileEntry& destination) override;
    bool ExistsWithOption(FileEntry& entry, bool flag) override;
    bool Touch(FileEntry& entry) override;
    /// The zero time, error code untouched.
    DateTime LastModified(FileEntry& entry) override;

private:
    struct IndexEntry
    {
        ArchiveReader* m_Reader;
        const ArchiveNode* m_Node;
    };
    struct MemoryArchive
    {
        uint32_t m_Id;
        ArchiveReader* m_Reader;
    };
    using NodeIndex = std::map<core::string, IndexEntry, std::less<core::string>,
        stl_allocator<std::pair<const core::string, IndexEntry>, kMemFile>>;
    using MemoryArchiveMap = std::map<void*, MemoryArchive, std::less<void*>,
        stl_allocator<std::pair<void* const, MemoryArchive>, kMemFile>>;

    /// The reader's archive folder begins the path (an empty folder begins none).
    static bool FolderBeginsPath(const ArchiveReader& reader, const char* path);
    void AddReader(ArchiveReader* reader);
    void RemoveReader(ArchiveReader* reader);

    core::string m_Root;
    dynamic_array<ArchiveReader*> m_Readers;
    PathHashTable<ArchiveReader*> m_ArchiveFiles;
    MemoryArchiveMap m_MemoryArchives;
    Mutex m_Mutex;
    NodeIndex m_Index;
    MemoryFileSystemHandler* m_MemoryHandler;
    uint32_t m_NextMemoryArchiveId;
};

/// Whether a node path may enter an index: relative, with no "..", "\" or empty component.
bool IsMountableArchiveNodePath(const core::string& path);
