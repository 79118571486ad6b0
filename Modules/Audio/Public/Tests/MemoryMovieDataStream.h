#pragma once
// Test stand-in for a download's data stream: the file's bytes, of which an available count has
// been "received" (settable, and growing while a reader reads), under a real lock. The test owns
// it: its references are only counted, so a test can see that a holder let go.
#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Services/MovieDataStream.h"
#include "Runtime/Core/Threads/Mutex.h"

class MemoryMovieDataStream final : public MovieDataStream
{
public:
    explicit MemoryMovieDataStream(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}

    void AddRef() override { m_References.fetch_add(1); }
    void Release() override { m_References.fetch_sub(1); }
    bool IsDone() const override
    {
        MutexAutoLock lock(m_Lock);
        return m_Available == m_Bytes.size();
    }
    int References() const { return m_References.load(); }
    void Lock() override { m_Lock.Lock(); }
    void Unlock() override { m_Lock.Unlock(); }
    uint32_t GetTotalSize() const override { return static_cast<uint32_t>(m_Bytes.size()); }
    const uint8_t* GetData() const override { return m_Bytes.data(); }
    uint32_t GetSize() const override { return m_Available; }
    /// The share available, or the one a test set.
    float GetProgress() const override
    {
        if (m_ProgressSet)
            return m_Progress;
        return m_Bytes.empty() ? 0.0f : static_cast<float>(m_Available) / static_cast<float>(m_Bytes.size());
    }
    double GetETA() const override { return m_ETA; }
    void SetProgress(float progress)
    {
        m_Progress = progress;
        m_ProgressSet = true;
    }
    void SetETA(double seconds) { m_ETA = seconds; }

    /// How many bytes count as received (at most the file's).
    void SetAvailable(uint32_t available)
    {
        MutexAutoLock lock(m_Lock);
        m_Available = available < m_Bytes.size() ? available : static_cast<uint32_t>(m_Bytes.size());
    }

private:
    mutable Mutex m_Lock;
    std::atomic<int> m_References{0};
    std::vector<uint8_t> m_Bytes;
    uint32_t m_Available = 0;
    float m_Progress = 0.0f;
    bool m_ProgressSet = false;
    double m_ETA = 0.0;
};
