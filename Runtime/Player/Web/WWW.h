#pragma once
// The least of the legacy download ("WWW") that the player calls through: its stored priority and
// the virtual operations of its size and priority. The web-request subsystem derives the network
// download from it; the bundle cache derives the cached download (WWWCached).
//
// Virtual operations, in their fixed order: the destructor, the two data accessors, the size when
// done, the size so far, the priority's getter and setter.
//
// Threads: main thread, unless a derived download says otherwise.
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "Runtime/Memory/Allocation.h"

class WWW
{
public:
    /// A download allocated under `label`, priority 0.
    explicit WWW(MemLabelIdentifier label) : m_MemLabel(label) {}
    virtual ~WWW() = default;
    WWW(const WWW&) = delete;
    WWW& operator=(const WWW&) = delete;

    /// The downloaded bytes, or null while there are none.
    virtual const uint8_t* GetData() = 0;
    /// The number of downloaded bytes GetData holds.
    virtual size_t GetDataSize() = 0;
    /// The size in bytes of the whole download; a network download waits until it has finished.
    virtual uint64_t GetSizeWhenDone() = 0;
    /// The bytes received so far, without waiting.
    virtual uint64_t GetSizeSoFar() = 0;
    /// The stored priority.
    virtual int32_t GetPriority() const { return m_Priority; }
    /// Stores the priority; a network download also passes it to its stream and thread.
    virtual void SetPriority(int32_t priority) { m_Priority = priority; }

    /// The label the download was allocated under.
    MemLabelIdentifier GetMemoryLabel() const { return m_MemLabel; }

protected:
    int32_t m_Priority = 0;

private:
    MemLabelIdentifier m_MemLabel;
};

/// Allocates a download under `label` and constructs it with (label, arguments...). Main thread.
template<typename Download, typename... Arguments>
Download* CreateWWW(MemLabelIdentifier label, Arguments&&... arguments)
{
    void* memory = AllocateMemory(sizeof(Download), alignof(Download), label, kAllocateOptionNone, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) Download(label, std::forward<Arguments>(arguments)...) : nullptr;
}

/// Destroys a download made by CreateWWW and frees it under its label; null does nothing.
inline void DestroyWWW(WWW* download)
{
    if (download == nullptr)
        return;
    const MemLabelIdentifier label = download->GetMemoryLabel();
    download->~WWW();
    FreeMemory(download, label);
}
