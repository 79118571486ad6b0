/*
 * Allocates and frees the client's declaration records for the shared cache, which handles them as
 * opaque VertexDeclaration pointers.
 */
#include "Runtime/GfxDevice/threaded/Client/ClientVertexDeclarationCache.h"

#include <new>

#include "Runtime/Memory/Allocation.h"

ClientVertexDeclarationCache::~ClientVertexDeclarationCache()
{
    // Done here because a virtual call from the base destructor would no longer reach this class's
    // DestroyVertexDeclaration.
    DestroyAll();
}

VertexDeclaration* ClientVertexDeclarationCache::CreateVertexDeclaration(const VertexChannelLayout& layout)
{
    void* memory = AllocateMemory(sizeof(ClientVertexDeclaration), 16, kMemGfxThread, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    ClientVertexDeclaration* declaration = ::new (memory) ClientVertexDeclaration();
    // Only the layout is filled in; the real declaration comes later.
    declaration->m_Layout = layout;
    return reinterpret_cast<VertexDeclaration*>(declaration);
}

void ClientVertexDeclarationCache::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    // The real declaration belongs to the real device's own cache.
    FreeMemory(declaration, kMemGfxThread);
}
