/*
 * Holds a file as a byte vector with one position shared by reading and writing. Write puts bytes
 * at the position and grows the vector when needed, Read hands out whole elements only, and both
 * move the position on. To read back what was written, set the position to 0 or build a new stream
 * from Bytes().
 */
#pragma once
// Test helper: a kit stream over a byte vector, for writing a kit file and reading it back (or a
// prefix of it, or a changed copy) without the file system.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/GI/Kit/GeoStream.h"

class MemoryGeoStream final : public Geo::IGeoStream
{
public:
    MemoryGeoStream() = default;
    explicit MemoryGeoStream(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}

    size_t Read(void* destination, size_t elementSize, size_t count) override
    {
        const uint64_t want = uint64_t(elementSize) * count;
        // Also keeps an element size of 0 away from the modulo and the division below.
        if (want == 0)
            return 0;
        // A position past the end counts as nothing left instead of wrapping below zero.
        const uint64_t available = m_Position < m_Bytes.size() ? m_Bytes.size() - m_Position : 0;
        // With 10 bytes left, a request for 3 elements of 4 bytes takes 8 and answers 2; the odd 2
        // bytes stay unread.
        const uint64_t take = std::min(want, available - available % elementSize);
        std::memcpy(destination, m_Bytes.data() + m_Position, size_t(take));
        m_Position += take;
        // Reading exactly up to the last byte does not raise the flag; only a request that falls
        // short does.
        if (take < want)
            m_End = true;
        return size_t(take / elementSize);
    }
    size_t Write(const void* source, size_t elementSize, size_t count) override
    {
        const uint64_t size = uint64_t(elementSize) * count;
        // Writing in the middle overwrites in place. Past the end, the resize fills the gap with
        // zeros.
        if (m_Bytes.size() < m_Position + size)
            m_Bytes.resize(size_t(m_Position + size));
        std::memcpy(m_Bytes.data() + m_Position, source, size_t(size));
        m_Position += size;
        return count;
    }
    uint64_t GetLength() override { return m_Bytes.size(); }
    uint64_t GetPosition() override { return m_Position; }
    bool SetPosition(uint64_t position) override
    {
        m_Position = position;
        return true;
    }
    bool IsEnd() override { return m_End; }
    bool IsOk() override { return true; }

    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
    uint64_t m_Position = 0;
    bool m_End = false;
};
