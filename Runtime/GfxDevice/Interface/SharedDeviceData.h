#pragma once
// Reference-counted records that owners hand to a device and give up through the device's
// deferred-release operations, because the device (or its worker) may still read them: texture
// pixel data uploaded later, and the headers of asynchronous commands. The base device releases
// at once; the recording client defers the release until the worker has replayed past the last
// use. The owning subsystems (textures, render jobs) fill them. Any thread.
#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

/// Pixel data shared between a texture and the device that uploads it.
struct SharedTextureData
{
    /// A record holding one reference, made under `label` (its data array takes the same label).
    static SharedTextureData* Create(MemLabelIdentifier label);

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    /// Drops one reference; at zero frees the data array and the record. True when it did.
    bool Release();

    std::atomic<int32_t> m_RefCount {1};
    MemLabelIdentifier m_Label;
    dynamic_array<uint8_t> m_Data;

protected:
    // The textures' pixel records extend this one with their shape (trivially destructible
    // fields only, so the release here frees them too).
    explicit SharedTextureData(MemLabelIdentifier label) : m_Label(label), m_Data(label) {}
    ~SharedTextureData() = default;
};

/// The head of an asynchronous command's data; commands derive from it and are made with
/// CreateAsyncCommandHeader, so that the last release can destroy them through the head.
struct AsyncCommandHeader
{
    explicit AsyncCommandHeader(MemLabelIdentifier label) : m_Label(label) {}
    virtual ~AsyncCommandHeader() = default;
    AsyncCommandHeader(const AsyncCommandHeader&) = delete;
    AsyncCommandHeader& operator=(const AsyncCommandHeader&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    /// Drops one reference; at zero runs the virtual destructor and frees the block under the
    /// label. True when it did.
    bool Release();

    std::atomic<int32_t> m_RefCount {1};
    MemLabelIdentifier m_Label;
};

/// Makes a command of type T (derived from AsyncCommandHeader, constructed with the label first)
/// under `label`, holding one reference; null when the memory cannot be had.
template<typename T, typename... Arguments>
T* CreateAsyncCommandHeader(MemLabelIdentifier label, Arguments&&... arguments)
{
    void* block = AllocateMemory(sizeof(T), alignof(T), label);
    return block != nullptr ? new (block) T(label, std::forward<Arguments>(arguments)...) : nullptr;
}
