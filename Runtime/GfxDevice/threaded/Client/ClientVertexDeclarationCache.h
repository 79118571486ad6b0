#pragma once
// The vertex declarations every client shares: one per channel layout, each holding the layout
// and the real device's declaration, which the thread that executes the first draw using it
// creates (the worker, or the client itself when it calls the real device at once). The first
// client makes the cache and the last one destroys it. Lookups from any thread (the cache's
// own locking); the real declaration is written only by the executing thread.
#include "Runtime/GfxDevice/Geometry/VertexChannelLayout.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/threaded/Client/ClientRecordSlots.h"

class GfxDevice;

using ClientVertexDeclaration = ClientVertexDeclarationSlots;

inline ClientVertexDeclaration* AsClientDeclaration(VertexDeclaration* declaration)
{
    return reinterpret_cast<ClientVertexDeclaration*>(declaration);
}

class ClientVertexDeclarationCache final : public VertexDeclarationCache
{
public:
    ~ClientVertexDeclarationCache() override;

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};

/// The shared cache; null while no client exists.
ClientVertexDeclarationCache* GetClientVertexDeclarationCache();
