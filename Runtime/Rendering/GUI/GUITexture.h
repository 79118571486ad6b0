#pragma once
// The legacy screen-space texture component (class 131, a GUI element): a texture placed on the
// screen with a tint, a pixel inset and optional nine-slice borders. It keeps the texture as its
// stored instance ID and its own property sheet for drawing, built after loading from the GUI
// texture shader's defaults with the texture bound to "_MainTex". It sits on the screen where its
// Transform puts it (position and scale in viewport units) grown by the pixel inset, and draws there
// snapped to whole pixels as a 4 x 4 grid whose border cells keep their pixel size. Main thread.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Rendering/GUI/GUIElement.h"

class ShaderParameterSheet;
class Texture;
struct GUITextureVertex;

class GUITexture : public GUIElement
{
    QUELT_DECLARE_OBJECT_CLASS(GUITexture, GUIElement)

public:
    /// No texture, inset or sheet; the texture mip limit in force now is recorded.
    GUITexture(MemLabelIdentifier label, ObjectCreationMode mode);
    /// Releases the sheet (the last reference frees it under its own label).
    ~GUITexture() override;

    /// Colour (0.5, 0.5, 0.5, 0.5), no inset, no borders; the texture stays.
    void Reset() override;
    /// The behaviour's, then RefreshPropertySheet.
    void ApplyLoadedState(int32_t mode) override;

    /// The behaviour's fields, then "m_Texture" ("PPtr<Texture>"), "m_Color" ("ColorRGBA"),
    /// "m_PixelInset" ("Rectf"), "m_LeftBorder", "m_RightBorder", "m_TopBorder", "m_BottomBorder"
    /// (int each).
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The stored texture when it resolves to a texture; null for none or an object of another class.
    Texture* GetTexture() const;
    int32_t GetTextureID() const { return m_Texture; }
    void SetTextureID(int32_t instanceID) { m_Texture = instanceID; }
    /// Stores the texture (null: none) with its width and height and the master texture limit (0
    /// for a texture without mip maps), then rebuilds the sheet.
    void SetTexture(Texture* texture);
    /// The size recorded for the stored texture.
    int32_t GetTextureWidth() const { return m_TextureWidth; }
    int32_t GetTextureHeight() const { return m_TextureHeight; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    const Rectf& GetPixelInset() const { return m_PixelInset; }
    void SetPixelInset(const Rectf& inset) { m_PixelInset = inset; }
    int32_t GetLeftBorder() const { return m_LeftBorder; }
    int32_t GetRightBorder() const { return m_RightBorder; }
    int32_t GetTopBorder() const { return m_TopBorder; }
    int32_t GetBottomBorder() const { return m_BottomBorder; }
    void SetBorders(int32_t left, int32_t right, int32_t top, int32_t bottom);

    /// Rebuilds the sheet for the stored texture: nothing without a texture (the old sheet is
    /// kept) or without the GUI texture shader; otherwise the old sheet is released, a new one is
    /// taken from the shader's defaults under this object's label and "_MainTex" is bound, scaled
    /// down to the used part of a texture stored padded to a power of two. Records the texture's
    /// size and mip skip the sheet was built for.
    void RefreshPropertySheet();

    /// (p.x - s.x / 2) W + inset.x and so on for the Transform's world position p and lossy scale
    /// s over a camera of size W x H.
    Rectf GetScreenRect(const Rectf& cameraRect) override;
    /// The texture over the snapped screen rectangle, tinted, with every pass of the GUI texture
    /// shader, in an orthographic projection of the camera's pixels; nothing without a texture or
    /// when the device has no room for the geometry.
    void Render(const Rectf& cameraRect, GlobalShaderState& context) override;

    /// The sheet the element draws with; null until built.
    ShaderParameterSheet* GetPropertySheet() const { return m_PropertySheet; }
    /// The master texture limit when the element was made, then the mip skip of the sheet's texture.
    int32_t GetTextureMipSkip() const { return m_TextureMipSkip; }

    /// Each of r, g, b, a clamped to [0, 1] and rounded to a byte, r in the low byte; red and blue
    /// exchanged when `swapRedBlue`.
    static uint32_t PackColor(const ColorRGBAf& color, bool swapRedBlue);
    /// floor(v + 0.5), as a whole pixel.
    static float SnapEdge(float value);
    /// The 16 vertices and 54 indices of the grid over the snapped rectangle (x0, y0) - (x1, y1):
    /// rows at y0, y0 + bottom, y1 - top, y1 (the inner two truncated to whole pixels), columns at
    /// x0, x0 + left, x1 - right, x1, their texture coordinates the borders' share of a w x h
    /// texture. Borders wider than the texture or the rectangle are clamped to them.
    static void BuildGrid(float x0, float y0, float x1, float y1, int32_t left, int32_t right, int32_t top, int32_t bottom,
        int32_t textureWidth, int32_t textureHeight, uint32_t color, GUITextureVertex* vertices, uint16_t* indices);

private:
    int32_t m_Texture = 0;
    ColorRGBAf m_Color {0.5f, 0.5f, 0.5f, 0.5f};
    Rectf m_PixelInset {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t m_LeftBorder = 0;
    int32_t m_RightBorder = 0;
    int32_t m_TopBorder = 0;
    int32_t m_BottomBorder = 0;
    ShaderParameterSheet* m_PropertySheet = nullptr;
    int32_t m_TextureWidth = 0;
    int32_t m_TextureHeight = 0;
    int32_t m_TextureMipSkip = 0;
};
