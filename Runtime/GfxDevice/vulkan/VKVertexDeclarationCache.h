#pragma once
// The Vulkan device's vertex declarations: per channel layout a record of the 32-byte layout and
// the mask of the channels it has (bit k: channel k present). The base cache decides when records
// are made and merged (the core device merges them at each recycling); this cache only makes and
// frees them. Any thread for lookups.
#include <cstdint>

#include "Runtime/GfxDevice/VertexDeclarationCache.h"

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
