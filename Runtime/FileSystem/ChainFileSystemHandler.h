#pragma once
// Several handlers answering for the same paths, asked from the last added back to the first:
// with [local disk, memory] the memory handler answers first, and an operation it refuses reaches
// the disk. The chain stores nothing about files; the member that accepts an operation decides.
// Opening through the chain binds the entry to the member that opened it, so later content
// operations go to that member directly.
//
// The member list is built before the chain is used and not changed while other threads use it;
// the chain keeps no lock. Members must outlive their membership; the chain owns none.
#include <cstdint>

#include "Runtime/FileSystem/FileSystemHandler.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class ChainFileSystemHandler : public FileSystemHandler
{
public:
    ChainFileSystemHandler();
    ~ChainFileSystemHandler() override;

    /// Appends the handler; it becomes the first one asked. Returns the chain.
    ChainFileSystemHandler& AddHandler(FileSystemHandler* handler);
    /// Empties the list, then appends the handler. Returns the chain.
    ChainFileSystemHandler& SetHandler(FileSystemHandler* handler);
    /// Removes every occurrence of the handler; the number of members left.
    size_t RemoveHandler(FileSystemHandler* handler);
    /// Empties the list.
    void ClearHandlers();
    /// The members in the order they were added.
    const dynamic_array<FileSystemHandler*>& GetHandlers() const { return m_Handlers; }

    // The first member to answer true decides. See: FileSystemHandler.
    bool Open(FileEntry& entry, int32_t accessMode, uint32_t options) override;
    bool CanHandle(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    bool GetParentFolderPath(const char* path, core::string& parent) override;
    bool IsLocked(FileEntry& entry) override;
    bool QueryFileDetails(FileEntry& entry, FileDetailWords& details) override;
    bool SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t value) override;
    bool CreateFile(FileEntry& entry) override;
    bool CreateDirectory(FileEntry& entry) override;
    bool Delete(FileEntry& entry, bool recursive) override;
    bool Canonicalize(FileEntry& entry, FileEntry& canonical) override;
    bool Lock(FileEntry& entry, int32_t lockMode) override;
    bool CopyFile(FileEntry& source, FileEntry& destination) override;
    bool Move(FileEntry& source, FileEntry& destination) override;
    bool ExistsWithOption(FileEntry& entry, bool flag) override;
    bool Exists(FileEntry& entry) override;

    // The first member that has the path answers. See: FileSystemHandler.
    uint64_t Size(FileEntry& entry) override;
    bool IsDirectory(FileEntry& entry) override;
    bool TestFileFlag(FileEntry& entry) override;
    bool IsSymLink(FileEntry& entry) override;
    DateTime LastModified(FileEntry& entry) override;

    /// Every member lists into the same listing; true when one succeeded. See: FileSystemHandler.
    bool Enumerate(FileEntry& entry, FileListing& listing, bool recursive, uint64_t* userWord, uint32_t filterFlags) override;
    /// The first member's non-null answer. See: FileSystemHandler.
    const char* GetFileName(const char* path) override;
    /// The first member's answer that is not both zero. See: FileSystemHandler.
    FileDetailWords QueryEntryRecord(FileEntry& entry) override;
    /// The first member's answer that differs from the path. See: FileSystemHandler.
    core::string ToNativePath(const char* path) override;

    void AttachEntry(FileEntry& entry) override;
    void DetachEntry(FileEntry& entry) override;
    /// "Chain". See: FileSystemHandler.
    const char* GetName() override;
    /// The chain's Delete with recursive set, and its result. See: FileSystemHandler.
    bool DeleteRecursive(FileEntry& entry) override;
    /// Never reached for an open file (it belongs to a member): false or 0. See: FileContentHandler.
    bool ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool WriteAt(FileEntry& entry, uint64_t offset, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool Write(FileEntry& entry, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool Seek(FileEntry& entry, int64_t offset, int32_t origin) override;
    uint64_t Position(FileEntry& entry) override;
    bool SetLength(FileEntry& entry, uint64_t length) override;
    /// True. See: FileContentHandler.
    bool Close(FileEntry& entry) override;
    /// False. See: FileSystemHandler.
    bool Touch(FileEntry& entry) override;

private:
    FileSystemHandler* FindMemberWithPath(FileEntry& entry);

    dynamic_array<FileSystemHandler*> m_Handlers;
};
