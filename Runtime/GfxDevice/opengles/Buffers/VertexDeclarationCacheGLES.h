#pragma once
// The GL device's vertex declarations: a record per channel layout that keeps a copy of the layout
// (the attribute setup reads it at draw time). The base cache decides when records are made and
// merged; this cache only makes and frees them. Any thread for lookups.
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"

/// A GL vertex declaration: the channel layout it was made for.
struct VertexDeclarationGLES
{
    VertexChannelLayout m_Layout;
};

class VertexDeclarationCacheGLES : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheGLES() override;

    /// The record behind a declaration of this cache; null stays null.
    static const VertexDeclarationGLES* GetRecord(const VertexDeclaration* declaration)
    {
        return reinterpret_cast<const VertexDeclarationGLES*>(declaration);
    }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};
