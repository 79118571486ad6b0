#pragma once
// A body kept in memory. Scripts read the data once the request is done; progress may be read
// while it arrives, and a reader that holds LockData may read the bytes while they arrive (every
// growth of the buffer takes the same lock).
#include <atomic>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Web/Handlers/DownloadHandler.h"

class DownloadHandlerBuffer : public DownloadHandler
{
public:
    /// The most an announced content length reserves up front: the length comes from the server,
    /// so a larger body grows the buffer only as its bytes really arrive.
    static constexpr uint64_t kMaxReservedLength = 64ull * 1024 * 1024;

    /// A new handler (label "WebRequest"), or null.
    static DownloadHandlerBuffer* Create();

    /// Appends; the capacity grows to the larger of twice itself and the new size. Accepts nothing
    /// when the memory cannot be had.
    uint64_t OnReceiveData(const void* data, uint64_t length) override;
    /// Reserves min(length, kMaxReservedLength) when that is more than the capacity.
    void OnReceiveContentLength(uint64_t length) override;
    void Complete() override { SetDone(); }
    const uint8_t* GetData() const override { return m_Data.data(); }
    uint64_t GetCapacity() const override { return m_Capacity.load(std::memory_order_relaxed); }
    uint64_t GetDataLength() const override { return m_Data.size(); }
    /// Received ÷ capacity (the announced length when it came first and held).
    float GetProgress() const override { return ProgressOf(GetCapacity()); }
    void LockData() override { m_DataMutex.Lock(); }
    void UnlockData() override { m_DataMutex.Unlock(); }

protected:
    DownloadHandlerBuffer();
    ~DownloadHandlerBuffer() override = default;

private:
    Mutex m_DataMutex;

    dynamic_array<uint8_t> m_Data;
    // The capacity as the main thread may read it while the transfer thread grows the array.
    std::atomic<uint64_t> m_Capacity{0};
};
