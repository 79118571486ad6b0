/*
 * Makes and frees the records behind vertex declarations, handing them out as opaque
 * VertexDeclaration pointers that are cast back on destruction.
 */
#include "Runtime/GfxDevice/vulkan/VKVertexDeclarationCache.h"

#include <new>

#include "Runtime/Memory/Allocation.h"

VKVertexDeclarationCache::~VKVertexDeclarationCache()
{
    // Called here because once the base destructor runs, virtual calls no longer reach this
    // class's DestroyVertexDeclaration.
    DestroyAll();
}

VertexDeclaration* VKVertexDeclarationCache::CreateVertexDeclaration(const VertexChannelLayout& layout)
{
    void* block = AllocateMemory(sizeof(VertexDeclarationVK), alignof(VertexDeclarationVK), kMemGfxDevice);
    if (block == nullptr)
        return nullptr;
    VertexDeclarationVK* record = new (block) VertexDeclarationVK();
    record->m_Layout = layout;
    record->m_ChannelMask = static_cast<uint8_t>(layout.ChannelMask());
    return reinterpret_cast<VertexDeclaration*>(record);
}

void VKVertexDeclarationCache::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    VertexDeclarationVK* record = reinterpret_cast<VertexDeclarationVK*>(declaration);
    if (record == nullptr)
        return;
    record->~VertexDeclarationVK();
    // The memory label must match the one used in the allocation.
    FreeMemory(record, kMemGfxDevice);
}
