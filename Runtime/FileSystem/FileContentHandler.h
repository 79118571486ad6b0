#pragma once
// The ten operations that read and write an open file's contents. Every operation takes the entry
// first; a handler keeps what it needs for an open file in the entry's two opaque words and reports
// failure through the entry's error code (FileErrors.h). The thread that owns the entry calls.
#include <cstdint>

class FileEntry;

class FileContentHandler
{
public:
    virtual ~FileContentHandler() = default;
    /// Opens the entry's file in the access mode (FileModes.h); records the open state in the entry
    /// and makes this handler (or a content object of its own) the entry's content handler.
    virtual bool Open(FileEntry& entry, int32_t accessMode, uint32_t options) = 0;
    /// Reads up to size bytes at the absolute offset.
    virtual bool ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead) = 0;
    /// Reads up to size bytes at the current position.
    virtual bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t& bytesRead) = 0;
    /// Writes at the absolute offset.
    virtual bool WriteAt(FileEntry& entry, uint64_t offset, uint64_t size, const void* data, uint64_t& bytesWritten) = 0;
    /// Writes at the current position.
    virtual bool Write(FileEntry& entry, uint64_t size, const void* data, uint64_t& bytesWritten) = 0;
    /// Closes the open file; true when nothing was open.
    virtual bool Close(FileEntry& entry) = 0;
    /// Moves the position (FileSeekOrigin).
    virtual bool Seek(FileEntry& entry, int64_t offset, int32_t origin) = 0;
    /// The current position; 0 when nothing is open.
    virtual uint64_t Position(FileEntry& entry) = 0;
    /// Truncates or extends the file.
    virtual bool SetLength(FileEntry& entry, uint64_t length) = 0;
    /// The size in bytes; 0 when it cannot be read.
    virtual uint64_t Size(FileEntry& entry) = 0;
};
