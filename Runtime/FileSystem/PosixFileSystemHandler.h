#pragma once
// The portable local handler over POSIX calls and the C library's streams. An open file keeps its
// stdio stream in the entry's open-file word; every other operation works on the entry's path.
// Recursive listings never descend into symbolic links, so a link loop in a tree ends the walk
// there. The handler keeps no shared state but its cached home folder. Any thread; one entry per
// thread at a time.
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/FileSystem/LocalFileSystemHandler.h"

class PosixFileSystemHandler : public LocalFileSystemHandler
{
public:
    PosixFileSystemHandler();
    ~PosixFileSystemHandler() override;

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
    core::string ToNativePath(const char* path) override;
    bool GetParentFolderPath(const char* path, core::string& parent) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileEntry& entry) override;
    bool TestFileFlag(FileEntry& entry) override;
    bool IsSymLink(FileEntry& entry) override;
    bool IsReadOnly(FileEntry& entry) override;
    DateTime LastModified(FileEntry& entry) override;
    bool IsLocked(FileEntry& entry) override;
    bool SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t value) override;
    /// Creates the file exclusively: an existing file is never opened, let alone truncated.
    bool CreateFile(FileEntry& entry) override;
    bool CreateDirectory(FileEntry& entry) override;
    bool Delete(FileEntry& entry, bool recursive) override;
    bool Canonicalize(FileEntry& entry, FileEntry& canonical) override;
    bool Lock(FileEntry& entry, int32_t lockMode) override;
    bool SetReadOnly(FileEntry& entry, bool readOnly) override;
    bool CopyFile(FileEntry& source, FileEntry& destination) override;
    bool Move(FileEntry& source, FileEntry& destination) override;
    bool Enumerate(FileEntry& entry, FileListing& listing, bool recursive, uint64_t* userWord, uint32_t filterFlags) override;
    bool Touch(FileEntry& entry) override;
    bool Exists(FileEntry& entry) override;

    // Folders. See: LocalFileSystemHandler.
    core::string GetApplicationPath() override;
    core::string GetApplicationFolder() override;
    core::string GetManagedFolder() override;
    core::string GetDataFolder() override;
    core::string GetUserCacheFolder() override;
    core::string GetUserDataFolder() override;
    core::string GetUserConfigFolder() override;
    bool GetAvailableSpace(const char* path, uint64_t& bytes) override;

    /// HOME, else the password database's home of the current user; cached on first use.
    core::string GetHomeFolder();

private:
    core::string m_HomeFolder;
    bool m_HomeFolderKnown;
    Mutex m_HomeFolderMutex;
};
