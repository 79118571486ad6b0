#pragma once
// Routines every producer of sprite geometry shares: positions to texture coordinates (with the
// flips of atlas packing), sizing a sprite geometry's vertex and index storage, the vertex layouts
// sprites draw with and the packed colour of sprite draws.
//
// Sprite geometry holds exactly two channels, the position (Float3) and the first texture
// coordinate (Float2), all in stream 0, and 16-bit indices kept as bytes. Main thread, or any
// thread for a geometry nobody else holds.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Texture;
struct SharedMeshGeometry;
struct StaticVertexLayout;

/// The channels of sprite geometry: position and the first texture coordinate.
constexpr uint32_t kSpriteGeometryChannels = 0x09;

/// A pointer and a byte step.
template<class T>
struct SpriteStrided
{
    T* pointer = nullptr;
    size_t stride = sizeof(T);

    T& operator*() const { return *pointer; }
    void Advance() { pointer = reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(pointer) + stride); }
};

/// What maps a sprite's positions (world units from the pivot) to texture coordinates.
struct SpriteUVMapping
{
    /// Normalised to the sprite rectangle.
    Vector2f pivot;
    /// The sprite rectangle in texture pixels.
    Rectf rect;
    float downscaleMultiplier = 1.0f;
    /// (pixels per unit x, pivot texel x, pixels per unit y, pivot texel y).
    Vector4f uvTransform;
    /// The covered part of the texture and its corner's offset from the rectangle's corner.
    Rectf textureRect;
    Vector2f textureRectOffset;
    /// 0 none, 1 mirrored horizontally, 2 vertically, 3 both.
    int packingRotation = 0;
};

/// Writes one texture coordinate per position, `count` of them, for a texture whose pixel data is
/// textureWidth x textureHeight. A packing rotation above 3 writes nothing.
void ComputeSpriteUVs(SpriteStrided<Vector2f> uvOut, size_t count, SpriteStrided<const Vector3f> positions,
    int32_t textureWidth, int32_t textureHeight, const SpriteUVMapping& mapping);
/// The same with the texture's pixel-data size.
void ComputeSpriteUVs(SpriteStrided<Vector2f> uvOut, size_t count, SpriteStrided<const Vector3f> positions,
    const Texture& texture, const SpriteUVMapping& mapping);

/// Resizes the vertex data to `count` vertices holding exactly the sprite channels (kept contents
/// survive; a missing one of the two is added, every other channel removed).
void SetSpriteGeometryVertexCount(SharedMeshGeometry& geometry, uint32_t count);
/// Sets the index buffer to 2 * count bytes, keeping its bytes and its label; a buffer the array
/// does not own is copied first. New bytes are not cleared.
void SetSpriteGeometryIndexCount(SharedMeshGeometry& geometry, uint32_t count);

/// The static layout sprites draw a pass with: normals and tangents only when the pass reads them
/// (masks 13, 15, 141, 143 by bits 1 and 7 of `channelMask`).
StaticVertexLayout& GetSpriteVertexLayout(uint32_t channelMask);

/// The packed colour of sprite draws: red, green, blue converted to linear in a linear colour
/// space, each channel clamped, scaled to a byte and rounded; red in the low byte unless the device
/// swaps red and blue.
uint32_t ToDeviceColor32(const ColorRGBAf& color);
