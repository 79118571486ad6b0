#pragma once
// Sprites for tiles in the tilemap collider's tests, benchmarks and fuzz target: 16 x 16 texels at
// 16 pixels per unit with the pivot in the middle, so that a fully opaque one traces to one unit
// cell. Made through a 2D physics test scope, which destroys them. Test thread.
#include <cstdint>
#include <vector>

#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

inline bool TileSpriteFullyOpaque(int32_t, int32_t)
{
    return true;
}

/// The sprite whose texel (x, y) is opaque where `opaque` says; its instance ID, 0 when the
/// texture could not be made.
inline int32_t MakeTileSprite(Physics2DTestScope& scope, bool (*opaque)(int32_t x, int32_t y) = &TileSpriteFullyOpaque)
{
    constexpr int32_t kSide = 16;
    auto* texture = static_cast<Texture2D*>(scope.MakeObject(Texture2D::GetClassTypeRecord()));
    if (texture == nullptr || !texture->CreatePixelStorage(kSide, kSide, kTexFormatRGBA32, 0, 1, 1, 0))
        return 0;
    std::vector<ByteColorRGBA> colors(size_t(kSide * kSide));
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
            colors[size_t(y * kSide + x)] = ByteColorRGBA{255, 255, 255, uint8_t(opaque(x, y) ? 255 : 0)};
    texture->SetPixels32(0, colors.data(), int64_t(colors.size()));
    auto* sprite = static_cast<Sprite*>(scope.MakeObject(Sprite::GetClassTypeRecord()));
    sprite->ApplyLoadedState(4);
    sprite->Initialize(*texture, Rectf(0, 0, float(kSide), float(kSide)), Vector2f(0.5f, 0.5f), 0, 0, float(kSide), -1.0f,
        Vector4f(0, 0, 0, 0));
    return sprite->GetInstanceID();
}
