#pragma once
// The font asset (class 128, version 5): a bitmap font with a fixed character table in its
// texture, or a dynamic font that keeps a font file's bytes. Every text renderer draws with one.
// The asset keeps its four public fields here and everything else in its FontImpl. Main thread.
#include <cstdint>

#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

class FontImpl;

class Font : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(Font, NamedObject)

public:
    Font(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Font() override;

    /// Tracking 1, start offset 0, no case conversion, line spacing 0.1.
    void Reset() override;
    /// Finishes a pending legacy grid conversion and rebuilds the character lookup.
    void ApplyLoadedState(int32_t mode) override;

    /// "m_LineSpacing", "m_DefaultMaterial", "m_FontSize" (a float, truncated on reading),
    /// "m_Texture", "m_AsciiStartOffset", "m_Tracking", "m_CharacterSpacing", "m_CharacterPadding",
    /// "m_ConvertCase", "m_CharacterRects" (empty for a dynamic font), "m_KerningValues",
    /// "m_PixelScale", "m_FontData", "m_Ascent", "m_Descent", "m_DefaultStyle", "m_FontNames",
    /// "m_FallbackFonts", "m_FontRenderingMode"; older versions are converted on reading.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The texture's instance ID; without one that resolves, the default material's "_MainTex";
    /// else 0.
    int32_t GetTexture() const;
    int32_t GetMaterial() const { return m_DefaultMaterial; }
    float GetAscent() const;

    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float spacing) { m_LineSpacing = spacing; }
    int32_t GetFontSize() const { return m_FontSize; }
    void SetFontSize(int32_t size) { m_FontSize = size; }
    void SetMaterial(int32_t materialInstanceID) { m_DefaultMaterial = materialInstanceID; }
    void SetTexture(int32_t textureInstanceID) { m_Texture = textureInstanceID; }

    FontImpl& GetImpl() { return *m_Impl; }
    const FontImpl& GetImpl() const { return *m_Impl; }

private:
    /// Data of version 3 and older: a grid font's columns, rows and per-character advances become
    /// its character table, finished by ApplyLoadedState.
    template<class TransferFunction>
    void TransferLegacyGrid(TransferFunction& transfer);

    float m_LineSpacing = 0.1f;
    int32_t m_FontSize = 0;
    int32_t m_DefaultMaterial = 0;
    int32_t m_Texture = 0;
    FontImpl* m_Impl = nullptr;
};
