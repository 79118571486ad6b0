#pragma once
// The shared record behind the handles on sounds and channels: the target (or null once it died)
// and a reference count. The target holds one reference from its construction and drops it when it
// dies; every handle holds one more; the last release frees the record, so a handle outliving its
// target reads as empty instead of pointing at freed memory. Counts change atomically; the target
// pointer is read and cleared on the main thread.
#include <atomic>
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

class WeakTargetRecord
{
public:
    /// A record (label "Audio") for `target`, with the target's own reference; null when out of memory.
    static WeakTargetRecord* Create(void* target);

    virtual ~WeakTargetRecord() = default;
    virtual void* GetTarget() const { return m_Target; }

    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference and frees the record with the last.
    void Release();
    /// The target died: handles read as empty from now on.
    void ClearTarget() { m_Target = nullptr; }
    int32_t GetReferenceCount() const { return m_References.load(std::memory_order_acquire); }

private:
    explicit WeakTargetRecord(void* target) : m_Target(target) {}

    MemLabelIdentifier m_Label = kMemAudio;
    std::atomic<int32_t> m_References{1};
    void* m_Target = nullptr;
};
