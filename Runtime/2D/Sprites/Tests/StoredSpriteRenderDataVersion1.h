#pragma once
// The version-1 records of sprite render data as old files hold them: plain vertex (with their
// texture coordinates) and index lists in place of the geometry. The render data tests and the
// sprite fuzz target write them to read them back under the current reader.
#include <cstdint>

#include "Runtime/2D/Sprites/SpriteRenderDataTransfer.h"

/// A vertex of version 1: position and texture coordinate.
struct OldSpriteVertex
{
    Vector3f pos;
    Vector2f uv;
    static const char* GetTypeString() { return "SpriteVertex"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(pos, "pos");
        transfer.Transfer(uv, "uv");
    }
};

/// A render data of version 1.
struct OldSpriteRenderData
{
    int32_t texture = 0;
    int32_t alphaTexture = 0;
    dynamic_array<OldSpriteVertex> vertices{kMemTempAlloc};
    dynamic_array<uint16_t> indices{kMemTempAlloc};
    Rectf textureRect{1, 2, 3, 4};
    Vector2f textureRectOffset{5, 6};
    Vector2f atlasRectOffset{-1, -1};
    uint32_t settingsRaw = 0x41;
    Vector4f uvTransform{100, 1, 100, 2};
    float downscaleMultiplier = 1.0f;

    static const char* GetTypeString() { return "SpriteRenderData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TransferSpriteTextureReference(transfer, texture, "texture");
        TransferSpriteTextureReference(transfer, alphaTexture, "alphaTexture");
        transfer.Transfer(vertices, "vertices");
        transfer.Transfer(indices, "indices");
        transfer.Transfer(textureRect, "textureRect");
        transfer.Transfer(textureRectOffset, "textureRectOffset");
        transfer.Transfer(atlasRectOffset, "atlasRectOffset");
        transfer.Transfer(settingsRaw, "settingsRaw");
        transfer.Transfer(uvTransform, "uvTransform");
        transfer.Transfer(downscaleMultiplier, "downscaleMultiplier");
    }
};
