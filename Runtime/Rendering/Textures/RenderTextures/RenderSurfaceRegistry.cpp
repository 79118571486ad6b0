/*
 * Answers, through one hash table behind a spin lock, which render texture a device surface
 * belongs to. A table gets its two marker keys before it is published in the shared pointer, and
 * leaves that pointer before it is freed, so a lookup sees a complete table or null. Lookups and
 * changes reject null and the marker addresses before they lock, then test the table pointer under
 * the lock, so calls without a registry find and change nothing.
 */
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"

#include <sparsehash/dense_hash_map>

#include <cstdint>
#include <new>
#include <utility>

#include "Runtime/Core/Threads/ReadWriteSpinLock.h"
#include "Runtime/GfxDevice/ShaderState/DenseHashMapAllocator.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
struct RenderSurfacePointerHash
{
    // Pointer times an odd constant; the table masks the low bits by its bucket count.
    size_t operator()(const RenderSurface* surface) const
    {
        return static_cast<size_t>(reinterpret_cast<uintptr_t>(surface) * 0x106689D45497FDB5ull);
    }
};

using RenderSurfaceTable = google::dense_hash_map<const RenderSurface*, RenderTexture*, RenderSurfacePointerHash,
    std::equal_to<const RenderSurface*>, DenseHashMapAllocator<std::pair<const RenderSurface* const, RenderTexture*>>>;

// No surface lives at these addresses: the table's free and erased markers.
const RenderSurface* const kRegistryEmptyKey = reinterpret_cast<const RenderSurface*>(~uintptr_t(0));
const RenderSurface* const kRegistryDeletedKey = reinterpret_cast<const RenderSurface*>(~uintptr_t(0) - 1);

ReadWriteSpinLock s_RenderSurfaceRegistryLock;
// Read under the lock, replaced under its writer side only.
RenderSurfaceTable* s_RenderSurfaceRegistry = nullptr;

bool IsRegistryMarker(const RenderSurface* surface)
{
    return surface == kRegistryEmptyKey || surface == kRegistryDeletedKey;
}

void FreeRenderSurfaceTable(RenderSurfaceTable* table)
{
    if (table == nullptr)
        return;
    // The table was built by placement new, so it is destroyed by hand, which gives back its
    // buckets, before its own block is freed under the label it was allocated with.
    table->~RenderSurfaceTable();
    FreeMemory(table, kMemSTL);
}
} // namespace

void CreateRenderSurfaceRegistry()
{
    // Built outside the lock: the constructor allocates the first buckets.
    void* memory = AllocateMemory(sizeof(RenderSurfaceTable), alignof(RenderSurfaceTable), kMemSTL,
        kAllocateOptionNone, __FILE__, __LINE__);
    RenderSurfaceTable* table = new (memory) RenderSurfaceTable();
    // dense_hash_map needs its empty key before the first insert or lookup and its deleted key
    // before the first erase, so both are set while no other thread can see the table.
    table->set_empty_key(kRegistryEmptyKey);
    table->set_deleted_key(kRegistryDeletedKey);
    {
        ReadWriteSpinLock::WriteScope lock(s_RenderSurfaceRegistryLock);
        if (s_RenderSurfaceRegistry == nullptr)
            std::swap(table, s_RenderSurfaceRegistry);
    }
    // Null after a successful swap, so nothing is freed; if a registry already existed, this is
    // the unused new table.
    FreeRenderSurfaceTable(table);
}

void DestroyRenderSurfaceRegistry()
{
    RenderSurfaceTable* table = nullptr;
    {
        ReadWriteSpinLock::WriteScope lock(s_RenderSurfaceRegistryLock);
        std::swap(table, s_RenderSurfaceRegistry);
    }
    // The writer lock waited for running lookups, and later ones find null, so the buckets can be
    // freed without holding it.
    FreeRenderSurfaceTable(table);
}

RenderTexture* FindRenderTextureForSurface(const RenderSurface* surface)
{
    if (surface == nullptr || IsRegistryMarker(surface))
        return nullptr;
    ReadWriteSpinLock::ReadScope lock(s_RenderSurfaceRegistryLock);
    if (s_RenderSurfaceRegistry == nullptr)
        return nullptr;
    const auto found = s_RenderSurfaceRegistry->find(surface);
    // The lock ends with this return, so it guards the table and not the texture: the caller must
    // make sure the texture outlives its use of the pointer.
    return found != s_RenderSurfaceRegistry->end() ? found->second : nullptr;
}

void RegisterRenderSurface(const RenderSurface* surface, RenderTexture* owner)
{
    if (surface == nullptr || IsRegistryMarker(surface))
        return;
    ReadWriteSpinLock::WriteScope lock(s_RenderSurfaceRegistryLock);
    if (s_RenderSurfaceRegistry != nullptr)
        (*s_RenderSurfaceRegistry)[surface] = owner;
}

void UnregisterRenderSurface(const RenderSurface* surface)
{
    if (surface == nullptr || IsRegistryMarker(surface))
        return;
    ReadWriteSpinLock::WriteScope lock(s_RenderSurfaceRegistryLock);
    if (s_RenderSurfaceRegistry != nullptr)
        s_RenderSurfaceRegistry->erase(surface);
}

size_t GetRenderSurfaceRegistrySize()
{
    ReadWriteSpinLock::ReadScope lock(s_RenderSurfaceRegistryLock);
    return s_RenderSurfaceRegistry != nullptr ? s_RenderSurfaceRegistry->size() : 0;
}

size_t GetRenderSurfaceRegistryBucketCount()
{
    ReadWriteSpinLock::ReadScope lock(s_RenderSurfaceRegistryLock);
    return s_RenderSurfaceRegistry != nullptr ? s_RenderSurfaceRegistry->bucket_count() : 0;
}
