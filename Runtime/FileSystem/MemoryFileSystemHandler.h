#pragma once
// Files and folders in memory under a root text ("mem:/" for the front end's instance), served
// through the handler interface. Paths ignore ASCII case: each record is found by its lower-cased
// key and remembers the case that made it. File bytes live in counted buffers, so copies share
// bytes until one side is written (copy on write), moves hand buffers over, and a file deleted
// while open keeps its bytes until it closes.
//
// Opening: one writer at a time; no reader while a writer is open; a writer may open a file that
// has readers. One recursive mutex guards the records; reads and writes of an open file go
// through its source without it. Any thread.
#include <cstdint>
#include <map>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/FileSystem/FileSystemHandler.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Memory/Values/DateTime.h"

class StreamBuffer;

/// Lock states of a memory file record (the lock modes' values).
enum MemoryFileLockState : int32_t
{
    kMemoryFileOpenForReading = 1,
    kMemoryFileOpenForWriting = 2,
    kMemoryFileNotOpen = 8,
};

/// One file or folder of a memory handler; a folder has no content.
struct MemoryFileRecord
{
    /// Counted reference to the bytes; null for a folder.
    StreamBuffer* m_Content = nullptr;
    DateTime m_ModificationTime;
    int32_t m_LockState = kMemoryFileNotOpen;
    uint32_t m_FileFlags = 0;
    /// The content is shared with another record; the first writer takes a private copy.
    bool m_CopyOnWrite = false;
    /// The path below the root as it was created; empty when it equals the key.
    core::string m_Name;
};

class MemoryFileSystemHandler : public FileSystemHandler
{
public:
    /// Records under the root (one trailing "/" dropped); the root folder record is made at once.
    explicit MemoryFileSystemHandler(const char* root);
    /// Releases every record's bytes (open files keep theirs until they close).
    ~MemoryFileSystemHandler() override;
    MemoryFileSystemHandler(const MemoryFileSystemHandler&) = delete;
    MemoryFileSystemHandler& operator=(const MemoryFileSystemHandler&) = delete;

    /// Makes the path a file over the caller's bytes (not copied; freed with the buffer under label
    /// File when takeOwnership).
    bool AddFile(const char* path, void* data, uint64_t size, bool takeOwnership);
    /// The record of the path, made when missing (a folder, or an empty paged file). Mutex held.
    MemoryFileRecord* GetOrCreateRecord(const char* path, bool asFolder);
    /// The record of the path or null. Mutex held.
    MemoryFileRecord* FindRecord(const char* path);
    /// Gives the file's bytes as one range with its buffer locked until UnlockFileData.
    bool LockFileData(const char* path, void*& data, uint64_t& size);
    /// Ends LockFileData.
    bool UnlockFileData(const char* path, void* data);
    /// The reference count of the file's buffer; 0 for a folder or a missing path.
    int32_t GetFileReferenceCount(const char* path);
    /// Whether the root folder is the only record.
    bool HasOnlyRoot();
    /// The key of a path: the root and leading "/" skipped, one trailing "/" dropped, lower-cased.
    core::string MakeKey(const char* path) const;
    /// The root text (without the trailing "/").
    const core::string& GetRoot() const { return m_Root; }

    // Content operations. See: FileContentHandler.
    bool Open(FileEntry& entry, int32_t accessMode, uint32_t options) override;
    bool ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool WriteAt(FileEntry& entry, uint64_t offset, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool Write(FileEntry& entry, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool Close(FileEntry& entry) override;
    bool Seek(FileEntry& entry, int64_t offset, int32_t origin) override;
    uint64_t Position(FileEntry& entry) override;
    bool SetLength(FileEntry& entry, uint64_t length) override;
    uint64_t Size(FileEntry& entry) override;

    // Path operations. See: FileSystemHandler.
    /// The path begins with the root (any path with the empty root).
    bool CanHandle(const char* path) override;
    core::string ToNativePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    void AttachEntry(FileEntry& entry) override;
    void DetachEntry(FileEntry& entry) override;
    const char* GetName() override;
    bool GetParentFolderPath(const char* path, core::string& parent) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileEntry& entry) override;
    bool TestFileFlag(FileEntry& entry) override;
    bool IsSymLink(FileEntry& entry) override;
    DateTime LastModified(FileEntry& entry) override;
    bool IsLocked(FileEntry& entry) override;
    bool SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t value) override;
    bool CreateFile(FileEntry& entry) override;
    bool CreateDirectory(FileEntry& entry) override;
    bool Delete(FileEntry& entry, bool recursive) override;
    bool DeleteRecursive(FileEntry& entry) override;
    bool Canonicalize(FileEntry& entry, FileEntry& canonical) override;
    bool Lock(FileEntry& entry, int32_t lockMode) override;
    bool CopyFile(FileEntry& source, FileEntry& destination) override;
    /// Refuses to move a folder into itself or onto an existing folder. See: FileSystemHandler.
    bool Move(FileEntry& source, FileEntry& destination) override;
    bool ExistsWithOption(FileEntry& entry, bool flag) override;
    bool Enumerate(FileEntry& entry, FileListing& listing, bool recursive, uint64_t* userWord, uint32_t filterFlags) override;
    bool Touch(FileEntry& entry) override;
    bool Exists(FileEntry& entry) override;

private:
    using RecordMap = std::map<core::string, MemoryFileRecord*, std::less<core::string>,
        stl_allocator<std::pair<const core::string, MemoryFileRecord*>, kMemFile>>;

    core::string RelativePath(const char* path) const;
    static void ReleaseRecord(MemoryFileRecord* record);

    RecordMap m_Records;
    Mutex m_Mutex;
    core::string m_Root;
};
