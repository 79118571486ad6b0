#pragma once
// The legacy screen-space text element (class 132, a GUI element): a string drawn by the GUI layer
// of each camera at the point its Transform's x and y give in viewport units, or on whole pixels
// with pixel correction (plus a pixel offset). It keeps no mesh: every draw asks the generator
// cache, which answers the same generator while nothing changed, so the setters only store values.
// Main thread.
#include <cstdint>
#include <utility>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Rendering/GUI/GUIElement.h"

class Font;
class Material;
class TextMeshGenerator;

class GUIText : public GUIElement
{
    QUELT_DECLARE_OBJECT_CLASS(GUIText, GUIElement)

public:
    GUIText(MemLabelIdentifier label, ObjectCreationMode mode);
    ~GUIText() override;

    /// Left aligned at anchor 0, line spacing 1, tab size 4, pixel-correct, no pixel offset.
    void Reset() override;

    /// The behaviour's fields, then "m_Text", "m_Anchor", "m_Alignment", "m_PixelOffset",
    /// "m_LineSpacing", "m_TabSize", "m_Font", "m_Material", "m_FontSize", "m_FontStyle",
    /// "m_Color" and the two bools "m_PixelCorrect" and "m_RichText" (version 3).
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The font, else the built-in "Arial.ttf" (looked up until found); null without either.
    Font* GetFont() const;
    /// The font (or the built-in one) and the material (or that font's); either may be null.
    /// Without both, the built-in font's lookup logs "Couldn't load default font!" each time it
    /// fails and "Couldn't load default font material!" once when its material is missing.
    std::pair<Font*, Material*> GetFontAndMaterial() const;
    Material* GetMaterial() const { return GetFontAndMaterial().second; }
    void SetMaterial(Material* material);
    void SetFont(int32_t fontInstanceID) { m_Font = fontInstanceID; }
    int32_t GetFontInstanceID() const { return m_Font; }
    int32_t GetMaterialInstanceID() const { return m_Material; }

    /// Where the text is on the screen in pixels (the screen's size, no alignment shift); empty
    /// without text or font.
    Rectf GetScreenRect(const Rectf& cameraRect) override;
    /// Draws the text over a camera of pixel rectangle `cameraRect`, with every pass of the
    /// material; nothing without text, font, material or generated geometry.
    void Render(const Rectf& cameraRect, GlobalShaderState& context) override;

    // Read and written by the script API; the next draw picks a change up.
    core::string m_Text;
    int16_t m_Alignment = 0;
    int16_t m_Anchor = 0;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    bool m_PixelCorrect = true;
    bool m_RichText = true;
    Vector2f m_PixelOffset = Vector2f(0.0f, 0.0f);
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    ColorRGBA32 m_Color = ColorRGBA32(255, 255, 255, 255);

private:
    /// The cache's generator for the text and settings with `font`; null when there is none.
    TextMeshGenerator* Generate(Font& font) const;

    int32_t m_Font = 0;
    int32_t m_Material = 0;
};
