#pragma once
// The Vulkan device's vertex declarations: per channel layout a record with a copy of the layout
// and the mask of its present channels, which the draws compare with the channels the program
// reads (a missing one is fed from the default vertex buffer). The base cache decides when records
// are made and merged (the core device commits at each recycle); this cache makes and frees them.
// Lookups on any thread.
#include <cstdint>

#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"

/// A Vulkan vertex declaration: the layout it was made for and bit k set when channel k is present.
struct VertexDeclarationVK
{
    VertexChannelLayout m_Layout;
    uint8_t m_ChannelMask = 0;
};

class VKVertexDeclarationCache final : public VertexDeclarationCache
{
public:
    ~VKVertexDeclarationCache() override;
    /// The record behind a declaration of this cache; null stays null.
    static const VertexDeclarationVK* GetRecord(const VertexDeclaration* declaration)
    {
        return reinterpret_cast<const VertexDeclarationVK*>(declaration);
    }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};
