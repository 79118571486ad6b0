#pragma once
// Drawing a texture into a rectangle given in GUI pixels (origin top-left, y growing downward),
// plain or as a nine-slice with fixed borders, with a vertex colour, a material (by default one on
// "Hidden/Internal-GUITexture") and one or every pass of it. The mesh, its snapping through the GUI
// matrix and the texture binding are ScreenTextureMesh's; the caller sets up the projection first.
// Before each draw the material is un-shared, so its property writes ("_MainTex", "_Rect",
// "_BorderWidths", "_CornerRadius") change that material only. Main thread.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"

class Material;
class Texture;

/// The full form: every argument, the corner radius and outline widths included
/// (borderWidths (0, 0, 0, 0) = filled). A negative pass draws every pass.
void DrawTexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t leftBorder,
    int32_t rightBorder, int32_t topBorder, float borderScale, float cornerRadius, int32_t bottomBorder,
    const ColorRGBA32& color, const Vector4f& borderWidths, Material* material, int32_t pass);
/// The basic form: corner radius 0, filled.
void DrawTexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t leftBorder,
    int32_t rightBorder, int32_t topBorder, float borderScale, int32_t bottomBorder, const ColorRGBA32& color,
    Material* material, int32_t pass);

// Convenience forms of the basic one; what they leave out is the whole texture (0, 0, 1, 1), no
// borders and a border scale of 1.
void DrawTextureSimple(const Rectf& screenRect, Texture* texture, const ColorRGBA32& color, Material* material, int32_t pass);
void DrawTextureWithBorders(const Rectf& screenRect, Texture* texture, int32_t leftBorder, int32_t rightBorder,
    int32_t topBorder, int32_t bottomBorder, const ColorRGBA32& color, Material* material, int32_t pass);
void DrawTextureWithBordersAndScale(const Rectf& screenRect, Texture* texture, int32_t leftBorder, int32_t rightBorder,
    int32_t topBorder, int32_t bottomBorder, float borderScale, const ColorRGBA32& color, Material* material, int32_t pass);
void DrawTextureWithSourceRect(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, const ColorRGBA32& color,
    Material* material, int32_t pass);
void DrawTextureWithSourceRectAndBorders(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect,
    int32_t leftBorder, int32_t rightBorder, int32_t topBorder, int32_t bottomBorder, const ColorRGBA32& color,
    Material* material, int32_t pass);

/// The material on "Hidden/Internal-GUITexture" the draws use when given none, made on first use
/// and kept for the process; null when the shader cannot be found.
Material* GetGUITextureMaterial();

/// The shader values a draw writes, for its rectangle, corner radius and outline widths: "_Rect"
/// with the size never negative, the radius clamped to half the smaller side, and the outline
/// widths (the whole size when all are 0) clamped to the size less that radius.
struct GUITextureShaderValues
{
    Vector4f rect;
    Vector4f borderWidths;
    float cornerRadius = 0.0f;
};
GUITextureShaderValues ComputeGUITextureShaderValues(const Rectf& screenRect, float cornerRadius, const Vector4f& borderWidths);

/// The material on "Hidden/Internal-GUIRoundedRect" (the GUI texture's colour inside the rounded
/// rectangle "_Rect" with corners "_CornerRadius", as an outline "_BorderWidths" thick, for draws
/// whose uv0 spans the rectangle), made on first use and kept for the process; null when the
/// shader cannot be found.
Material* GetGUIRoundedRectMaterial();

/// Forgets both materials (the test fixtures destroy their objects between runs).
void ForgetGUITextureMaterial();
