#pragma once
// A byte source or sink with a position: what an open entry served from something other than a
// disk file keeps in its open-file word (a memory file, an archive node, a managed stream). One
// thread at a time uses a source; the buffers behind it guard their own bytes.
#include <cstdint>

class StreamSource
{
public:
    /// Releases what the source holds (as Close).
    virtual ~StreamSource() = default;
    /// The source still has its backing object.
    virtual bool IsOpen() = 0;
    /// Releases the backing object.
    virtual bool Close() = 0;
    /// Reads at an absolute position; the position is then position + bytes read.
    virtual bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead) = 0;
    /// ReadAt at the current position.
    virtual bool Read(uint64_t size, void* buffer, uint64_t& bytesRead) = 0;
    /// Writes at an absolute position; the position is then position + bytes written.
    virtual bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t& bytesWritten) = 0;
    /// WriteAt at the current position.
    virtual bool Write(uint64_t size, const void* data, uint64_t& bytesWritten) = 0;
    /// Moves the position (FileSeekOrigin; from the end the offset is added to the size).
    virtual bool Seek(int64_t offset, int32_t origin) = 0;
    /// The current position.
    virtual uint64_t Position() = 0;
    /// Truncates or extends.
    virtual bool SetLength(uint64_t length) = 0;
    /// The size in bytes.
    virtual uint64_t Size() = 0;
    /// Whether the bytes are the engine's own (memory, archive) rather than a managed stream's.
    virtual bool IsNativeSource() = 0;
};

/// The target of a seek on a source of the given size and position; false when it would lie
/// before the start or past the size. Every source seeks by this rule.
bool ComputeStreamSeekTarget(uint64_t size, uint64_t position, int64_t offset, int32_t origin, uint64_t& target);
