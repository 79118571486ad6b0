#pragma once
// The stored form of a sprite's render data, "SpriteRenderData" version 2: the two texture
// references, the geometry ("m_SubMeshes", "m_IndexBuffer", "m_VertexData", each followed by
// padding to 4), then the placement. Version 1 stored plain "vertices" and "indices" lists instead
// of the geometry; they are converted into one triangle sub-mesh on reading. Included by the files
// that transfer a render data as a field (the sprite, the atlas).
//
// What a file holds is checked before anything draws from it: odd index bytes, sub-mesh ranges
// past the buffers or an index reaching the vertex count leave the render data with no geometry,
// after one error naming the fault.
#include <cstdio>

#include "Runtime/2D/Sprites/SpriteMeshUtilities.h"
#include "Runtime/2D/Sprites/SpriteRenderData.h"
#include "Runtime/2D/Sprites/SpriteTextureReference.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/MeshTransfer.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/FieldTypes/Vector4Transfer.h"
#include "Runtime/Serialization/MathTypes/RectTransfer.h"

/// A vertex of the version-1 layout; version 2 keeps only the position.
struct SpriteVertex
{
    Vector3f pos;
    Vector2f uv;

    static const char* GetTypeString() { return "SpriteVertex"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(pos, "pos");
        if constexpr (requires { transfer.IsVersion(1); })
        {
            if (transfer.IsVersion(1))
                transfer.Transfer(uv, "uv");
        }
    }
};

/// Builds the version-1 geometry from its lists: one triangle sub-mesh over all of them. Either
/// list empty leaves the geometry as it was.
void ConvertOldSpriteGeometry(SpriteRenderData& data, const dynamic_array<SpriteVertex>& vertices,
    const dynamic_array<uint16_t>& indices);
/// Clears a geometry read from a file that fails the checks, with one error; true when it passes.
bool ValidateLoadedSpriteGeometry(SpriteRenderData& data);

template<class TransferFunction>
void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TransferSpriteTextureReference(transfer, m_Texture, "texture");
    TransferSpriteTextureReference(transfer, m_AlphaTexture, "alphaTexture");
    // Written and read geometry is private: a copy sharing it keeps its own.
    UnshareGeometry();
    SharedMeshGeometry& geometry = *m_Geometry;
    transfer.Transfer(geometry.m_SubMeshes, "m_SubMeshes");
    bool oldLayout = false;
    if constexpr (requires { transfer.IsVersionAtMost(1); })
        oldLayout = transfer.IsVersionAtMost(1) && !WasFieldRead(transfer);
    transfer.Align();
    if (!oldLayout)
    {
        const bool swapBytes = MeshTransferSwapsBytes(transfer);
        if (TransferFunction::kIsWriting && swapBytes)
        {
            SwapMeshIndexBytes(geometry.m_IndexBuffer);
            geometry.m_VertexData.SwapEndianness();
        }
        transfer.Transfer(geometry.m_IndexBuffer, "m_IndexBuffer");
        transfer.Align();
        transfer.Transfer(geometry.m_VertexData, "m_VertexData");
        transfer.Align();
        if (swapBytes)
        {
            // Reading: the raw bytes arrive in the file's order; writing: put ours back.
            SwapMeshIndexBytes(geometry.m_IndexBuffer);
            geometry.m_VertexData.SwapEndianness();
        }
    }
    else if constexpr (TransferFunction::kIsReading)
    {
        dynamic_array<SpriteVertex> vertices(kMemTempAlloc);
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        transfer.Transfer(vertices, "vertices");
        transfer.Transfer(indices, "indices");
        ConvertOldSpriteGeometry(*this, vertices, indices);
    }
    transfer.Transfer(m_TextureRect, "textureRect");
    transfer.Transfer(m_TextureRectOffset, "textureRectOffset");
    transfer.Transfer(m_AtlasRectOffset, "atlasRectOffset");
    // Stored before the two fields it follows in memory.
    transfer.Transfer(m_SettingsRaw, "settingsRaw");
    transfer.Transfer(m_UVTransform, "uvTransform");
    transfer.Transfer(m_DownscaleMultiplier, "downscaleMultiplier");
    if constexpr (TransferFunction::kIsReading)
        ValidateLoadedSpriteGeometry(*this);
}
