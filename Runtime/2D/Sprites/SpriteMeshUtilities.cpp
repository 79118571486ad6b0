/*
 * Maps sprite positions to texture coordinates, sizes the vertex and index storage of sprite
 * geometry, picks the vertex layout of a pass and packs draw colours. The public routines stand
 * alone, apart from the texture overload of ComputeSpriteUVs, which forwards to the one taking
 * sizes. A producer sets the counts first and takes channel pointers afterwards, since a resize
 * can move the storage. The state kept here is a table of four layouts, filled during static
 * initialisation and handed out by reference.
 */
#include "Runtime/2D/Sprites/SpriteMeshUtilities.h"

#include <algorithm>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
// Position, colour and the first texture coordinate; then with the normal, the tangent, or both.
// Registered in this order, so GetSpriteVertexLayout indexes them by the two optional bits.
StaticVertexLayout g_SpriteLayouts[4];

// Declared after the array, so the layouts are constructed before they are registered.
struct SpriteLayoutRegistration
{
    SpriteLayoutRegistration()
    {
        // Bits 0, 2 and 3 make 13; bit 1 adds 2 and bit 7 adds 128.
        const uint32_t masks[4] = {13, 15, 141, 143};
        for (int i = 0; i < 4; ++i)
            RegisterStaticVertexLayout(g_SpriteLayouts[i], masks[i]);
    }
} g_SpriteLayoutRegistration;

uint8_t SpriteColorByte(float value)
{
    // A NaN channel (a colour read from a file) is no byte at all: it becomes 0.
    if (!(value > 0.0f))
        return 0;
    // Clamping comes before the conversion, which is undefined for values a byte cannot hold. 0.5
    // gives 128, 1 and above give 255.
    return static_cast<uint8_t>(std::min(value, 1.0f) * 255.0f + 0.5f);
}
} // namespace

void ComputeSpriteUVs(SpriteStrided<Vector2f> uvOut, size_t count, SpriteStrided<const Vector3f> positions,
    int32_t textureWidth, int32_t textureHeight, const SpriteUVMapping& mapping)
{
    if (mapping.packingRotation < 0 || mapping.packingRotation > 3)
        return;
    const float width = static_cast<float>(textureWidth);
    const float height = static_cast<float>(textureHeight);
    const Vector4f& uvT = mapping.uvTransform;
    // uvT.y - rw * px is the texel of the rectangle's left edge; the offset moves it to the covered
    // part, whose box the packing flips mirror in.
    const float left = uvT.y - mapping.rect.width * mapping.pivot.x + mapping.textureRectOffset.x;
    const float bottom = uvT.w - mapping.rect.height * mapping.pivot.y + mapping.textureRectOffset.y;
    const float uLeft = left / width;
    const float uRight = (left + mapping.textureRect.width) / width;
    const float vBottom = bottom / height;
    const float vTop = (bottom + mapping.textureRect.height) / height;
    const bool flipU = (mapping.packingRotation & 1) != 0;
    const bool flipV = (mapping.packingRotation & 2) != 0;
    for (size_t i = 0; i < count; ++i, uvOut.Advance(), positions.Advance())
    {
        const Vector3f& p = *positions;
        // At 100 pixels per unit with the pivot at texel 132, x = 0.16 lands on texel 148.
        float u = (p.x * uvT.x + uvT.y) / width;
        float v = (p.y * uvT.z + uvT.w) / height;
        // Mirrors inside the covered box: between texels 104 and 160, texel 148 goes to 160 - 148
        // + 104 = 116. The downscale multiplier follows, because the box is computed without it.
        if (flipU)
            u = uRight - u + uLeft;
        if (flipV)
            v = vTop - v + vBottom;
        *uvOut = Vector2f(u * mapping.downscaleMultiplier, v * mapping.downscaleMultiplier);
    }
}

void ComputeSpriteUVs(SpriteStrided<Vector2f> uvOut, size_t count, SpriteStrided<const Vector3f> positions,
    const Texture& texture, const SpriteUVMapping& mapping)
{
    ComputeSpriteUVs(uvOut, count, positions, texture.GetPixelDataWidth(), texture.GetPixelDataHeight(), mapping);
}

void SetSpriteGeometryVertexCount(SharedMeshGeometry& geometry, uint32_t count)
{
    VertexData& vertices = geometry.m_VertexData;
    const uint32_t current = vertices.GetChannelMask();
    const uint32_t streams[kMaxVertexStreams] = {kAllVertexChannelsMask, 0, 0, 0};
    // The two masks are what to add and what to remove: a current mask of 0x0B adds nothing and
    // removes 0x02.
    vertices.Resize(count, kSpriteGeometryChannels & ~current, current & ~kSpriteGeometryChannels, streams,
        kDefaultChannelFormats);
}

void SetSpriteGeometryIndexCount(SharedMeshGeometry& geometry, uint32_t count)
{
    geometry.m_IndexBuffer.resize_uninitialized(size_t(count) * 2);
}

StaticVertexLayout& GetSpriteVertexLayout(uint32_t channelMask)
{
    const uint32_t normal = (channelMask >> kVertexChannelNormal) & 1u;
    const uint32_t tangent = (channelMask >> kVertexChannelTangent) & 1u;
    // Matches the registration order: bit 7 alone gives index 2, mask 141. Other bits are ignored.
    return g_SpriteLayouts[2 * tangent + normal];
}

uint32_t ToDeviceColor32(const ColorRGBAf& color)
{
    ColorRGBAf converted = color;
    if (GetActiveColorSpace() == 1)
    {
        converted.r = GammaToLinearSpace(color.r);
        converted.g = GammaToLinearSpace(color.g);
        converted.b = GammaToLinearSpace(color.b);
    }
    uint32_t red = SpriteColorByte(converted.r);
    const uint32_t green = SpriteColorByte(converted.g);
    uint32_t blue = SpriteColorByte(converted.b);
    const uint32_t alpha = SpriteColorByte(converted.a);
    if (GetGpuCapabilities().swapRedBlueInColors)
        std::swap(red, blue);
    // Without conversion or swap, red 1, green 0.5, blue 0 and alpha 1 pack to 0xFF0080FF.
    return red | green << 8 | blue << 16 | alpha << 24;
}
