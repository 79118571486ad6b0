#pragma once
// A handle on one open file of any handler, with the position after the last transfer.
//
//     File file;
//     if (file.Open(path, kFileAccessRead, kFileOpenRetry)) file.Read(buffer, size);
//
// Read, Write, Lock and the length calls need an open file (check IsOpen). Opening an open File
// closes the previous file first. One thread at a time.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

class FileAccessor;
class FileEntry;

/// Options of File::Open (a bit set).
enum FileOpenOptions : uint32_t
{
    /// Up to five attempts, 0.2 seconds apart.
    kFileOpenRetry = 2,
};

class File
{
public:
    File();
    /// Close.
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    /// Opens the path (through ToNativePath) in the access mode (FileModes.h).
    bool Open(const core::string& path, int32_t accessMode, uint32_t options);
    /// Opens a copy of the entry.
    bool Open(const FileEntry& entry, int32_t accessMode, uint32_t options);
    /// Reads up to size bytes at the position; the count read.
    uint64_t Read(uint64_t position, void* buffer, uint64_t size);
    /// Reads up to size bytes after the last transfer; the count read.
    uint64_t Read(void* buffer, uint64_t size);
    /// Writes after the last transfer; true when every byte was written.
    bool Write(const void* data, uint64_t size);
    /// Writes at the position; true when every byte was written.
    bool Write(uint64_t position, const void* data, uint64_t size);
    /// Closes the file (an error report when the handler fails to); true when nothing was open.
    bool Close();
    /// Takes or releases an advisory lock (FileLockMode).
    bool Lock(int32_t lockMode);
    /// The file's size.
    uint64_t GetFileLength();
    /// Truncates or extends the file.
    bool SetFileLength(uint64_t length);
    /// True while a file is open.
    bool IsOpen() const;
    /// The offset just after the last byte transferred.
    uint64_t GetPosition() const { return m_Position; }

private:
    FileEntry* m_Entry;
    FileAccessor* m_Accessor;
    uint64_t m_Position;
};
