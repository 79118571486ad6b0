/*
 * Makes and frees the vertex declaration records, which callers hold only as opaque
 * VertexDeclaration pointers that are cast back to the record type here.
 */
#include "Runtime/GfxDevice/vulkan/Pipelines/VKVertexDeclarationCache.h"

#include <new>

#include "Runtime/Memory/Allocation.h"

VKVertexDeclarationCache::~VKVertexDeclarationCache()
{
    // The base destructor frees only its maps; the records are this cache's to free.
    DestroyAll();
}

VertexDeclaration* VKVertexDeclarationCache::CreateVertexDeclaration(const VertexChannelLayout& layout)
{
    void* memory =
        AllocateMemoryForLabel(sizeof(VertexDeclarationVK), alignof(VertexDeclarationVK), kMemGfxDevice, __FILE__, __LINE__);
    VertexDeclarationVK* record = new (memory) VertexDeclarationVK {layout, uint8_t(layout.ChannelMask())};
    return reinterpret_cast<VertexDeclaration*>(record);
}

void VKVertexDeclarationCache::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    VertexDeclarationVK* record = reinterpret_cast<VertexDeclarationVK*>(declaration);
    // Placement new built the record in labelled memory, so the destructor runs by hand and the
    // memory returns under the same label.
    record->~VertexDeclarationVK();
    FreeMemory(record, kMemGfxDevice);
}
