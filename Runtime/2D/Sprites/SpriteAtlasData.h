#pragma once
// One sprite's placement in an atlas: the texture part of its render data, which a sprite bound to
// the atlas copies over its own (its mesh stays). Stored in this order, uvTransform and
// downscaleMultiplier before settingsRaw.
#include <cstdint>

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Values/GUID.h"

/// Where an atlas keeps a sprite's placement: the sprite's GUID and a 64-bit number, stored as a
/// "pair" ("first", "second"). In memory its 24 bytes are the four GUID words, then the number.
struct SpriteRenderDataKey
{
    GUID first;
    int64_t second = 0;

    friend bool operator==(const SpriteRenderDataKey& left, const SpriteRenderDataKey& right) = default;
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

struct SpriteAtlasData
{
    /// Instance IDs of the atlas page and its alpha texture; 0 for none.
    int32_t texture = 0;
    int32_t alphaTexture = 0;
    Rectf textureRect;
    Vector2f textureRectOffset;
    Vector2f atlasRectOffset;
    Vector4f uvTransform;
    float downscaleMultiplier = 0.0f;
    uint32_t settingsRaw = 0;

    static const char* GetTypeString() { return "SpriteAtlasData"; }
    /// SpriteAtlasTransfer.cpp, for every transfer kind.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
