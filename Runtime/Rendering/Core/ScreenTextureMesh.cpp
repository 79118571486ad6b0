/*
 * Turns a screen rectangle and a texture into GUI vertices and indices whose edges fall on whole
 * device pixels. SetGUIPixelMatrix fills the file's shared matrix state, and the two Align
 * functions read it, so a matrix has to be set before the rectangles meant for it are aligned.
 * BuildScreenTextureMesh reserves a chunk, lets WriteScreenTextureMesh fill it and releases it
 * with the counts written. SetGUITextureProperty handles the material side separately, binding the
 * texture with a scale that hides its padding.
 */
#include "Runtime/Rendering/Core/ScreenTextureMesh.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Rendering/Core/StaticDrawLayouts.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/Rendering/Textures/TextureSheetProperties.h"

namespace
{
constexpr int32_t kScreenTextureQuadVertices = 4;
constexpr int32_t kScreenTextureQuadIndices = 6;
// A nine-slice is a grid of 4 x 4 vertices with 3 x 3 cells of two triangles each, so 16 vertices
// and 9 * 6 = 54 indices. These limits size the chunk and have to cover what
// WriteScreenTextureMesh writes.
constexpr int32_t kScreenTextureSliceVertices = 16;
constexpr int32_t kScreenTextureSliceIndices = 54;
// Vertices are written straight into chunk memory as this struct, so a change to its size stops
// the build here.
static_assert(sizeof(GUITextureVertex) == kLineGeometryVertexStride);

Matrix4x4f s_GUIMatrix = Matrix4x4f::identity;
Matrix4x4f s_GUIMatrixInverse = Matrix4x4f::identity;
// Kept in step with the matrix by SetGUIPixelMatrix, so that aligning a point needs no matrix
// comparison.
bool s_GUIMatrixIsIdentity = true;

// Halves go up, also below zero: 2.5 becomes 3 and -2.5 becomes -2, which keeps the rounding even
// across the origin.
float SnapToPixel(float value)
{
    return std::floor(value + 0.5f);
}

// The GUI matrices act on GUI points as 2D transforms: both the third and the fourth column add.
Vector2f ApplyGUIMatrix(const Matrix4x4f& m, const Vector2f& p)
{
    return Vector2f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) + m.Get(0, 3),
        m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) + m.Get(1, 3));
}

// Rounds in device space and returns to GUI space. With a matrix that scales by 2, x = 1.3 lands
// on 2.6, rounds to 3 and comes back as 1.5.
Vector2f SnapThroughGUIMatrix(const Vector2f& p)
{
    const Vector2f device = ApplyGUIMatrix(s_GUIMatrix, p);
    return ApplyGUIMatrix(s_GUIMatrixInverse, Vector2f(SnapToPixel(device.x), SnapToPixel(device.y)));
}

// A power of two has a single bit set, so clearing the lowest one leaves 0: 64 & 63 is 0, while 96
// & 95 is 64.
bool IsPowerOfTwoSide(int32_t side)
{
    return side > 0 && (side & (side - 1)) == 0;
}

// The share of the padded pixel data that the texture's own size covers, at the mip level drawn.
float PaddedTextureScale(int32_t side, int32_t dataSide, int32_t mipSkip)
{
    // The skip is the master texture limit a script sets: a negative one skips nothing, and no
    // shift reaches 32 bits (past 30 every side is below a texel anyway).
    const int32_t shift = std::clamp(mipSkip, 0, 31);
    // Both sides are shifted before dividing because mip sizes round down: 5 texels stored in 8
    // give 0.625 at mip 0 but 2 / 4 = 0.5 at mip 1. Once the stored side shifts to 0 there is
    // nothing to divide by, and the scale is 1.
    const int32_t divisor = dataSide >> shift;
    if (divisor < 1)
        return 1.0f;
    return float(side >> shift) / float(divisor);
}
} // namespace

// The inverse is taken as given; it has to undo the matrix, or snapped points come back in the
// wrong place.
void SetGUIPixelMatrix(const Matrix4x4f& matrix, const Matrix4x4f& inverse)
{
    s_GUIMatrix = matrix;
    s_GUIMatrixInverse = inverse;
    s_GUIMatrixIsIdentity = matrix.IsIdentity(1e-5f);
}

const Matrix4x4f& GetGUIMatrix()
{
    return s_GUIMatrix;
}

Vector2f AlignGUIPointToDevice(const Vector2f& point)
{
    if (s_GUIMatrixIsIdentity)
        return Vector2f(SnapToPixel(point.x), SnapToPixel(point.y));
    return SnapThroughGUIMatrix(point);
}

// Snapping corners rather than the size lets neighbours that share an edge still meet: x 0.4 with
// width 1.2 runs from 0 to 2, where rounding the width alone would give 1.
Rectf AlignGUIRectToDevice(const Rectf& rect)
{
    const Vector2f a = AlignGUIPointToDevice(Vector2f(rect.x, rect.y));
    const Vector2f b = AlignGUIPointToDevice(Vector2f(rect.x + rect.width, rect.y + rect.height));
    return Rectf(a.x, a.y, b.x - a.x, b.y - a.y);
}

void SetGUITextureProperty(ShaderParameterSheet& sheet, const Texture& texture)
{
    static const TexturePropertyNames s_MainTexNames(PropertyNameToId("_MainTex"), PropertyNameToId("_MainTex_ST"),
        PropertyNameToId("_MainTex_TexelSize"), PropertyNameToId("_MainTex_HDR"));
    SetTexture(sheet, s_MainTexNames, &texture);
    // A sheet without the property has no use for a scale, so the work below is skipped.
    if (!sheet.HasProperty(s_MainTexNames.name))
        return;
    Vector2f scale(1.0f, 1.0f);
    const int32_t width = texture.GetWidth();
    const int32_t height = texture.GetHeight();
    if (texture.GetDimension() == kTexDim2D && !texture.CanUseNonPowerOfTwoSize()
        && (!IsPowerOfTwoSide(width) || !IsPowerOfTwoSide(height)))
    {
        // Without mips the master texture limit has nothing to skip, so the full size counts.
        const int32_t mipSkip = texture.HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
        scale = Vector2f(PaddedTextureScale(width, texture.GetPixelDataWidth(), mipSkip),
            PaddedTextureScale(height, texture.GetPixelDataHeight(), mipSkip));
    }
    SetTextureWithScaleOffset(sheet, s_MainTexNames, &texture, scale, Vector2f(0.0f, 0.0f), false);
}

ScreenTextureSize GetScreenTextureSize(const Texture& texture)
{
    ScreenTextureSize size;
    size.width = texture.GetWidth();
    size.height = texture.GetHeight();
    texture.GetTexelSize(size.texelX, size.texelY);
    return size;
}

void WriteScreenTextureMesh(const Rectf& screenRect, const ScreenTextureSize& texture, const Rectf& sourceRect,
    int32_t leftBorder, int32_t rightBorder, int32_t topBorder, float borderScale, int32_t bottomBorder,
    const ColorRGBA32& color, GUITextureVertex* vertices, uint16_t* indices, int32_t& vertexCount, int32_t& indexCount)
{
    // The stored texture's share that holds the image: 1 unless it is padded.
    const float su = float(texture.width) * texture.texelX;
    const float sv = float(texture.height) * texture.texelY;
    const Rectf aligned = AlignGUIRectToDevice(screenRect);
    const float x0 = aligned.x, y0 = aligned.y;
    const float x1 = x0 + aligned.width, y1 = y0 + aligned.height;
    const float uMin = sourceRect.x * su, uMax = (sourceRect.x + sourceRect.width) * su;
    const float vMin = sourceRect.y * sv, vMax = (sourceRect.y + sourceRect.height) * sv;
    // Rows from the rectangle's y edge to its y + height edge; the y edge shows the source's top.
    float xs[4] = {x0, x1, x1, x1}, ys[4] = {y0, y1, y1, y1};
    // For a plain quad the loops read entries 0 and 1; the repeated values fill the slots that a
    // nine-slice overwrites.
    float us[4] = {uMin, uMax, uMax, uMax}, vs[4] = {vMax, vMin, vMin, vMin};
    int32_t columns = 2;
    if (leftBorder != 0 || rightBorder != 0 || topBorder != 0 || bottomBorder != 0)
    {
        columns = 4;
        // Inner edges are snapped again, since a scaled border may end between pixels. A left
        // border of 10 at scale 1.5 lies 15 units in from x0.
        const Vector2f inner = AlignGUIPointToDevice(
            Vector2f(x0 + float(leftBorder) * borderScale, y0 + float(topBorder) * borderScale));
        const Vector2f outer = AlignGUIPointToDevice(
            Vector2f(x1 - float(rightBorder) * borderScale, y1 - float(bottomBorder) * borderScale));
        xs[1] = inner.x;
        xs[2] = outer.x;
        xs[3] = x1;
        ys[1] = inner.y;
        ys[2] = outer.y;
        ys[3] = y1;
        // Texture coordinates ignore the border scale: the border covers the same texels however
        // large it is drawn.
        us[1] = uMin + float(leftBorder) * texture.texelX;
        us[2] = uMax - float(rightBorder) * texture.texelX;
        us[3] = uMax;
        vs[1] = vMax - float(topBorder) * texture.texelY;
        vs[2] = vMin + float(bottomBorder) * texture.texelY;
        vs[3] = vMin;
    }
    vertexCount = 0;
    for (int32_t row = 0; row < columns; ++row)
    {
        for (int32_t column = 0; column < columns; ++column)
            vertices[vertexCount++] = {xs[column], ys[row], 0.0f, color, us[column], vs[row]};
    }
    indexCount = 0;
    for (int32_t row = 0; row + 1 < columns; ++row)
    {
        for (int32_t column = 0; column + 1 < columns; ++column)
        {
            // Cells share their vertices. In a quad the indices are 0, 1, 3 and 0, 3, 2; the
            // middle cell of a nine-slice starts at 5 and gives 5, 6, 10 and 5, 10, 9.
            const uint16_t topLeft = uint16_t(row * columns + column);
            const uint16_t bottomLeft = uint16_t(topLeft + columns);
            for (const uint16_t index : {topLeft, uint16_t(topLeft + 1), uint16_t(bottomLeft + 1), topLeft, uint16_t(bottomLeft + 1), bottomLeft})
                indices[indexCount++] = index;
        }
    }
}

bool BuildScreenTextureMesh(const Rectf& screenRect, const Texture& texture, const Rectf& sourceRect, int32_t leftBorder,
    int32_t rightBorder, int32_t topBorder, float borderScale, int32_t bottomBorder, const ColorRGBA32& color,
    int32_t& triangleCount, TransientGeometryBuffer& buffer, TransientGeometryChunk& chunk)
{
    // Has to match the border test in WriteScreenTextureMesh, or the chunk could be too small for
    // the grid. On failure triangleCount keeps its old value.
    const bool sliced = leftBorder != 0 || rightBorder != 0 || topBorder != 0 || bottomBorder != 0;
    const uint32_t maxVertices = uint32_t(sliced ? kScreenTextureSliceVertices : kScreenTextureQuadVertices);
    const uint32_t maxIndices = uint32_t(sliced ? kScreenTextureSliceIndices : kScreenTextureQuadIndices);
    if (!buffer.GetChunk(sizeof(GUITextureVertex), maxVertices, maxIndices, kTransientTopologyTriangles, chunk))
        return false;
    int32_t vertexCount = 0, indexCount = 0;
    WriteScreenTextureMesh(screenRect, GetScreenTextureSize(texture), sourceRect, leftBorder, rightBorder, topBorder,
        borderScale, bottomBorder, color, static_cast<GUITextureVertex*>(chunk.m_Vertices), chunk.m_Indices, vertexCount,
        indexCount);
    buffer.ReleaseChunk(chunk, uint32_t(vertexCount), uint32_t(indexCount));
    triangleCount = indexCount / 3;
    return true;
}
