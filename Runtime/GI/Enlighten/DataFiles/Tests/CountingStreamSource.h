#pragma once
// Test helper: a FileAccessor over bytes in memory whose every ReadAt and WriteAt is recorded, so
// a test sees how many file operations a stream makes and where. The accessor is a real one: the
// entry's content handler is a StreamSourceHandler over the counting source.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/FileSystem/Archive/ArchiveSourceEntry.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileModes.h"
#include "Runtime/FileSystem/StreamSource.h"

class CountingStreamSource final : public StreamSource
{
public:
    struct Call
    {
        uint64_t offset;
        uint64_t size;
    };

    explicit CountingStreamSource(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}

    bool IsOpen() override { return true; }
    bool Close() override { return true; }
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead) override
    {
        m_Reads.push_back({position, size});
        if (m_FailReads)
            return false;
        const uint64_t available = position < m_Bytes.size() ? m_Bytes.size() - position : 0;
        bytesRead = std::min(size, available);
        if (bytesRead != 0)
            std::memcpy(buffer, m_Bytes.data() + position, size_t(bytesRead));
        return true;
    }
    bool Read(uint64_t, void*, uint64_t&) override { return false; }
    bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t& bytesWritten) override
    {
        m_Writes.push_back({position, size});
        if (m_Bytes.size() < position + size)
            m_Bytes.resize(size_t(position + size));
        std::memcpy(m_Bytes.data() + position, data, size_t(size));
        bytesWritten = size;
        return true;
    }
    bool Write(uint64_t, const void*, uint64_t&) override { return false; }
    bool Seek(int64_t, int32_t) override { return false; }
    uint64_t Position() override { return 0; }
    bool SetLength(uint64_t length) override
    {
        m_Bytes.resize(size_t(length));
        return true;
    }
    uint64_t Size() override { return m_Bytes.size(); }
    bool IsNativeSource() override { return true; }

    std::vector<uint8_t> m_Bytes;
    std::vector<Call> m_Reads;
    std::vector<Call> m_Writes;
    bool m_FailReads = false;
};

/// An open accessor over the source (which the test keeps alive and owns).
inline bool OpenCountingAccessor(FileAccessor& accessor, CountingStreamSource& source)
{
    FileEntry entry;
    return MakeBorrowedSourceEntry(entry, kMemFile, &source) && accessor.Open(entry, kFileAccessRead, 3);
}
