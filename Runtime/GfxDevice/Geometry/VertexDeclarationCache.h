#pragma once
// The base of the devices' caches of vertex declarations, one declaration per channel layout.
//
// Lookups run on the main thread and on render jobs at once. Committed declarations are found
// without a lock; a layout seen for the first time is created under the cache's mutex and waits in
// a pending map until CommitPending moves it over. The device calls CommitPending (and DestroyAll)
// only where no render job can be looking declarations up: after its render jobs, when it submits
// its command buffer, at its destruction. A device that never commits keeps every declaration
// pending, and then every lookup takes the mutex.
//
// A derived cache creates and destroys the device's declarations; the destructor frees the maps
// only, so a device destructor calls DestroyAll first.
//
// Whoever keeps a declaration beyond the call keeps the cache's generation with it: the
// generation is unique over every cache of the process and moves on in DestroyAll, so a kept
// declaration of another device, a destroyed device or a destroyed set is told apart by it.
#include <atomic>
#include <cstdint>
#include <map>
#include <utility>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/Geometry/VertexChannelLayout.h"
#include "Runtime/Memory/STLAllocator.h"

struct VertexDeclaration;

class VertexDeclarationCache
{
public:
    VertexDeclarationCache();
    virtual ~VertexDeclarationCache() = default;
    VertexDeclarationCache(const VertexDeclarationCache&) = delete;
    VertexDeclarationCache& operator=(const VertexDeclarationCache&) = delete;

    /// The declaration of the layout, created once on first use. Any thread.
    virtual VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout);
    /// Moves the pending declarations into the committed map; a layout committed already keeps
    /// its declaration. Only while no other thread looks declarations up.
    void CommitPending();
    /// Commits, destroys every declaration in layout order and empties the cache. Only while no
    /// other thread looks declarations up.
    void DestroyAll();
    /// The generation the declarations handed out now belong to. Any thread.
    uint64_t GetGeneration() const { return m_Generation.load(std::memory_order_acquire); }

protected:
    /// Makes the device's declaration of a layout; called under the cache's mutex, once per layout.
    virtual VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) = 0;
    /// Destroys a declaration this cache created.
    virtual void DestroyVertexDeclaration(VertexDeclaration* declaration) = 0;

private:
    using DeclarationMap = std::map<VertexChannelLayout, VertexDeclaration*, VertexChannelLayoutLess,
        stl_allocator<std::pair<const VertexChannelLayout, VertexDeclaration*>, kMemVertexData>>;

    DeclarationMap m_Committed;
    DeclarationMap m_Pending;
    Mutex m_PendingMutex;
    std::atomic<uint64_t> m_Generation;
};
