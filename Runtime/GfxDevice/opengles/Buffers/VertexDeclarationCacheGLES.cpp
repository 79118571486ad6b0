/*
 * Makes and frees the records behind the base cache's opaque declaration handles. Each handle is
 * the record's own address, cast.
 */
#include "Runtime/GfxDevice/opengles/Buffers/VertexDeclarationCacheGLES.h"

#include <new>

#include "Runtime/Memory/Allocation.h"

// This must happen here, because once the base destructor runs, the override that frees records
// can no longer be reached.
VertexDeclarationCacheGLES::~VertexDeclarationCacheGLES()
{
    // The base destructor frees only its maps; the records are this cache's to free.
    DestroyAll();
}

VertexDeclaration* VertexDeclarationCacheGLES::CreateVertexDeclaration(const VertexChannelLayout& layout)
{
    void* memory = AllocateMemoryForLabel(sizeof(VertexDeclarationGLES), alignof(VertexDeclarationGLES), kMemGfxDevice, __FILE__, __LINE__);
    VertexDeclarationGLES* record = new (memory) VertexDeclarationGLES{layout};
    return reinterpret_cast<VertexDeclaration*>(record);
}

void VertexDeclarationCacheGLES::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    VertexDeclarationGLES* record = reinterpret_cast<VertexDeclarationGLES*>(declaration);
    // Placement new needs this explicit destructor call before the memory is freed.
    record->~VertexDeclarationGLES();
    FreeMemory(record, kMemGfxDevice);
}
