#pragma once
// Test stand-in for a download's data stream: the file's bytes, of which an available count has
// been "received" (settable, and growing while a reader reads), under a real lock.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Services/MovieDataStream.h"
#include "Runtime/Core/Threads/Mutex.h"

class MemoryMovieDataStream : public MovieDataStream
{
public:
    explicit MemoryMovieDataStream(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}

    void Lock() override { m_Lock.Lock(); }
    void Unlock() override { m_Lock.Unlock(); }
    uint32_t GetTotalSize() const override { return static_cast<uint32_t>(m_Bytes.size()); }
    const uint8_t* GetData() const override { return m_Bytes.data(); }
    uint32_t GetSize() const override { return m_Available; }

    /// How many bytes count as received (at most the file's).
    void SetAvailable(uint32_t available)
    {
        MutexAutoLock lock(m_Lock);
        m_Available = available < m_Bytes.size() ? available : static_cast<uint32_t>(m_Bytes.size());
    }

private:
    Mutex m_Lock;
    std::vector<uint8_t> m_Bytes;
    uint32_t m_Available = 0;
};
