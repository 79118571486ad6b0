#pragma once
// The stream source of an open memory file: a position over a counted reference to the file's
// buffer, so a file deleted while open keeps its bytes until the source closes. One thread at a
// time; the buffer guards its bytes.
#include <cstdint>

#include "Runtime/FileSystem/StreamSource.h"
#include "Runtime/Memory/MemoryLabels.h"

class StreamBuffer;

class MemoryStreamSource final : public StreamSource
{
public:
    /// Takes a reference to the buffer; without one, a new paged buffer (8 KiB pages, the label).
    MemoryStreamSource(MemLabelIdentifier label, StreamBuffer* buffer, int32_t accessMode);
    /// Releases the buffer reference.
    ~MemoryStreamSource() override;

    bool IsOpen() override;
    bool Close() override;
    /// False in write or append mode; at or past the end, true with nothing read. See: StreamSource.
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool Read(uint64_t size, void* buffer, uint64_t& bytesRead) override;
    /// False in read mode. See: StreamSource.
    bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool Write(uint64_t size, const void* data, uint64_t& bytesWritten) override;
    /// A target past the size fails and leaves the position. See: StreamSource.
    bool Seek(int64_t offset, int32_t origin) override;
    uint64_t Position() override;
    bool SetLength(uint64_t length) override;
    uint64_t Size() override;
    /// True. See: StreamSource.
    bool IsNativeSource() override;

private:
    StreamBuffer* m_Buffer;
    int32_t m_AccessMode;
    [[maybe_unused]] MemLabelIdentifier m_Label;
    uint64_t m_Position;
};
