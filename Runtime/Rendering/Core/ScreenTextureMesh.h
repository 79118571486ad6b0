#pragma once
// The services every texture drawn in GUI pixels shares: the GUI matrix with its snapping of
// points and rectangles to whole device pixels, the "_MainTex" binding that makes up for textures
// stored at a padded size, and the quad or nine-slice mesh of a screen rectangle in the device's
// transient geometry buffer. Main thread, like every GUI draw.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

class Matrix4x4f;
class ShaderParameterSheet;
class Texture;
class TransientGeometryBuffer;
struct TransientGeometryChunk;

/// One vertex of the mesh: position in GUI pixels (z 0), colour, first texture coordinate.
struct GUITextureVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};

/// Replaces the GUI matrix (identity at start) and its inverse; the snapping takes the short way
/// while the matrix is within 1e-5 of the identity.
void SetGUIPixelMatrix(const Matrix4x4f& matrix, const Matrix4x4f& inverse);
const Matrix4x4f& GetGUIMatrix();

/// `point` moved to the whole device pixel it lands on through the GUI matrix.
Vector2f AlignGUIPointToDevice(const Vector2f& point);
/// `rect` with both corners moved to whole device pixels.
Rectf AlignGUIRectToDevice(const Rectf& rect);

/// Sets "_MainTex" to `texture` with the scale that shows only its image when it is a 2D texture
/// stored at a padded size, else scale (1, 1); offset (0, 0).
void SetGUITextureProperty(ShaderParameterSheet& sheet, const Texture& texture);

/// What of a texture the mesh reads: its size in texels and the device's texel size, which is
/// smaller than 1 / size for a padded texture.
struct ScreenTextureSize
{
    int32_t width = 1;
    int32_t height = 1;
    float texelX = 1.0f;
    float texelY = 1.0f;
};
ScreenTextureSize GetScreenTextureSize(const Texture& texture);

/// Writes the mesh of a draw into `vertices` (room for 16) and `indices` (54): a quad of 4
/// vertices and 2 triangles when every border is 0, else a nine-slice of 16 and 18. Borders are in
/// texture pixels; the border scale sizes them on the screen. Answers the counts.
void WriteScreenTextureMesh(const Rectf& screenRect, const ScreenTextureSize& texture, const Rectf& sourceRect,
    int32_t leftBorder, int32_t rightBorder, int32_t topBorder, float borderScale, int32_t bottomBorder,
    const ColorRGBA32& color, GUITextureVertex* vertices, uint16_t* indices, int32_t& vertexCount, int32_t& indexCount);

/// The mesh written into a chunk of `buffer`, released with the counts used and left in `chunk`
/// for the draws; false, with nothing written, when the buffer has no room.
bool BuildScreenTextureMesh(const Rectf& screenRect, const Texture& texture, const Rectf& sourceRect, int32_t leftBorder,
    int32_t rightBorder, int32_t topBorder, float borderScale, int32_t bottomBorder, const ColorRGBA32& color,
    int32_t& triangleCount, TransientGeometryBuffer& buffer, TransientGeometryChunk& chunk);
