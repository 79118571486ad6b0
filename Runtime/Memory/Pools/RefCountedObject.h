#pragma once
// A base for heap objects shared between threads by an atomic reference count. The creator holds
// the first reference; whichever thread drops the last one destroys the object and frees its
// memory under the label it was allocated with. Objects are made with CreateRefCounted (or with
// AllocateMemory and placement new under the label they pass to the base), never with new.
#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#include "Runtime/Memory/Allocation.h"

class RefCountedObject
{
public:
    RefCountedObject(const RefCountedObject&) = delete;
    RefCountedObject& operator=(const RefCountedObject&) = delete;

    /// Takes one more reference. Any thread.
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    /// Drops one reference; the last one destroys the object and frees its memory. Any thread.
    void Release();

    /// The number of references held now (a snapshot when other threads hold some). Any thread.
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_seq_cst); }
    /// The label the object's memory was allocated under.
    MemLabelIdentifier GetMemoryLabel() const { return m_Label; }

protected:
    /// `label` is the one the object's memory was allocated with; the count starts at 1.
    explicit RefCountedObject(MemLabelIdentifier label) : m_Label(label), m_RefCount(1) {}
    // Declared before the other virtual operation so that the destructors take the first slots.
    virtual ~RefCountedObject() = default;

public:
    /// The name of the concrete type, for reports; every subclass says what it is.
    virtual const char* GetTypeName() const = 0;

private:
    MemLabelIdentifier m_Label;
    std::atomic<int32_t> m_RefCount;
};

/// A new T (derived from RefCountedObject) in memory under `label`, constructed with
/// (label, arguments...) and holding one reference; null after a report when no memory. Any thread.
template<class T, class... Arguments>
T* CreateRefCounted(MemLabelIdentifier label, Arguments&&... arguments)
{
    void* block = AllocateMemory(sizeof(T), alignof(T), label, kAllocateOptionNone, __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    return new (block) T(label, std::forward<Arguments>(arguments)...);
}
