#pragma once
// One layout of a UTF-16 text with a font: a quad of four vertices for every unit (degenerate for
// spaces, tags and line ends), six indices per visible quad in its material's list, a cursor
// position, advance and size per character and a record per line. Rich-text tags, kerning, pixel
// rounding, tab stops, word wrap, alignment, line spacing and a height limit apply. The origin is
// the start of the first line, y grows downward; after alignment a left line starts at x = 0, a
// centred one is centred on 0, a right one ends at 0. Lives on its driver's stack for one layout.
// Main thread.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Text/UTF16String.h"
#include "Runtime/Text/Layout/RichTextTags.h"
#include "Runtime/Text/Layout/UIVertex.h"

class FontImpl;

/// Material indices a text may use.
constexpr int32_t kTextMaterialCount = 8;
/// The most characters one layout takes: 4 vertices each and the closing quad within 16 bits.
constexpr int32_t kTextMaximumCharacters = 16382;

struct TextLayoutSettings
{
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    /// 0: the font's own size.
    int32_t fontSize = 0;
    /// 0 or less: no wrapping.
    float wrapWidth = 0.0f;
    float heightLimit = 3.4028235e38f;
    /// Multiplies the values of size tags.
    float scaleFactor = 1.0f;
    float lineSpacing = 1.0f;
    float pixelsPerPoint = 1.0f;
    float sizeScale = 1.0f;
    bool richText = false;
    int32_t fontStyle = 0;
    /// 0 left, 1 centre, 2 right; others leave lines where they are.
    int32_t alignment = 0;
    /// In spaces.
    int32_t tabSize = 4;
    bool pixelCorrect = false;
    bool swapColorBytes = false;
    bool keepOverflowingLines = false;
    bool alignByGeometry = false;
};

class TextLayout
{
public:
    /// `vertices` (not owned, never resized) bounds the characters laid out: 4 per character and
    /// 4 for the closing line end.
    TextLayout(const UTF16String& text, FontImpl& font, const TextLayoutSettings& settings, dynamic_array<UIVertex>& vertices);
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    /// Scans the tags, asks the font for the text's glyphs and sizes the outputs.
    bool Prepare();
    /// Lays out every character; false when a word was broken or a line passed the height limit
    /// (and, without keeping overflowing lines, was removed). `renderFlags` gets the font's
    /// lookup flags.
    bool Run(int32_t* renderFlags);
    Rectf GetTextRect() const;

    /// Vertices written, 4 per character laid out.
    size_t GetWrittenVertexCount() const { return m_Write; }
    const dynamic_array<uint16_t>& GetIndices(int32_t material) const { return m_IndexLists[material]; }
    int32_t GetMaterialCount() const { return m_MaterialCount; }
    int32_t GetCharacterCount() const { return m_CharCount; }
    const dynamic_array<Vector2f>& GetPositions() const { return m_Positions; }
    const dynamic_array<float>& GetAdvances() const { return m_Advances; }
    const dynamic_array<float>& GetSizes() const { return m_Sizes; }
    const dynamic_array<UILineInfo>& GetLines() const { return m_Lines; }
    const dynamic_array<RichTextTag>& GetTags() const { return m_Tags; }
    float GetMinY() const { return m_MinY; }
    float GetMaxY() const { return m_MaxY; }
    float GetMaxLineWidth() const { return m_MaxLineWidth; }
    bool GetAllFitted() const { return m_AllFitted; }

private:
    struct TextFormat
    {
        int32_t style;
        ColorRGBA32 color;
        int32_t size;
        int32_t material;
    };

    float Round(float v) const;
    float SizeRatio(int32_t size) const;
    float Ascent(int32_t size) const;
    float Descent(int32_t size) const;
    float Spacing(int32_t size) const;
    ColorRGBA32 GlyphColor() const;
    void DegenerateQuad();
    void PushIndices(int32_t material);
    void MoveCharacters(int32_t first, int32_t last, float dx, float dy);

    bool ApplyTags(int32_t* renderFlags);
    bool AddGlyph(uint32_t character, int32_t* renderFlags);
    void AddSpace();
    bool AddTab();
    bool NewLine();
    bool WrapWord();
    bool FinishLine(int32_t first, int32_t end, float& offset);
    void AlignLine(int32_t first, int32_t last, int32_t shiftEnd);

    dynamic_array<RichTextTag> m_Tags;
    dynamic_array<uint16_t> m_IndexLists[kTextMaterialCount];
    dynamic_array<UIVertex>& m_Vertices;
    FontImpl& m_Font;
    int32_t m_FontSize;
    UTF16String m_Text;
    TextLayoutSettings m_Settings;
    float m_TabWidth;

    int32_t m_TagCursor = 0;
    int32_t m_CharIndex = 0;
    int32_t m_PreviousChar = -1;
    int32_t m_WordStart = 0;
    int32_t m_LineStart = 0;
    int32_t m_LastVisible = 0;
    int32_t m_CharCount = 0;
    int32_t m_MaterialCount = 1;

    float m_MinY = 0.0f;
    float m_MaxY = 0.0f;
    float m_PreviousDescent = 0.0f;
    float m_LineWidth = 0.0f;
    float m_WordWidth = 0.0f;
    float m_WordStartX = 0.0f;
    int32_t m_SpaceRun = 0;
    float m_MaxLineWidth = 0.0f;
    float m_PenX = 0.0f;
    float m_PenY = 0.0f;
    float m_PenZ = 0.0f;

    dynamic_array<TextFormat> m_Formats;
    bool m_AllFitted = true;
    dynamic_array<Vector2f> m_Positions;
    dynamic_array<float> m_Advances;
    dynamic_array<float> m_Sizes;
    dynamic_array<UILineInfo> m_Lines;
    size_t m_Write = 0;
};
