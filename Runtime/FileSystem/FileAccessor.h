#pragma once
// An open file over an entry: the object through which the engine reads and writes files of any
// handler.
//
//     FileAccessor file;
//     if (file.OpenPath("mem:/save.bin", kFileAccessWrite, 0)) file.Write(size, data, written);
//
// The destructor closes the file. An accessor is used by one thread at a time.
#include <cstdint>

#include "Runtime/FileSystem/FileEntry.h"

class FileAccessor
{
public:
    /// An empty entry, not open.
    FileAccessor();
    /// Closes the file when open, then detaches the entry.
    virtual ~FileAccessor();
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;

    /// Takes the entry and opens it through its content handler in the access mode (FileModes.h).
    bool Open(const FileEntry& entry, int32_t accessMode, uint32_t options);
    /// Open with an entry bound to the path.
    bool OpenPath(const char* path, int32_t accessMode, uint32_t options);
    /// Reads up to size bytes at the current position.
    bool Read(uint64_t size, void* buffer, uint64_t& bytesRead);
    /// Reads up to size bytes at the offset.
    bool ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead);
    /// Writes at the current position.
    bool Write(uint64_t size, const void* data, uint64_t& bytesWritten);
    /// Writes at the offset.
    bool WriteAt(uint64_t offset, uint64_t size, const void* data, uint64_t& bytesWritten);
    /// Moves the position (FileSeekOrigin).
    bool Seek(int64_t offset, int32_t origin);
    /// The current position.
    uint64_t Position();
    /// Truncates or extends the file.
    bool SetLength(uint64_t length);
    /// The size in bytes.
    uint64_t Size();
    /// True when not open; otherwise the content handler's Close.
    bool Close();

    /// The entry the accessor works on (its error code tells why an operation failed).
    FileEntry& GetEntry() { return m_Entry; }
    /// Whether Open was called (a failed open leaves this set; Close does not clear it).
    bool IsOpen() const { return m_IsOpen; }
    /// Takes a locked entry with its open file (FileEntry::Lock).
    void TakeLockedEntry(const FileEntry& entry);

private:
    FileEntry m_Entry;
    bool m_IsOpen;
};
