#pragma once
// A cached, generated text mesh: one layout of a text with a font and its settings, stored as a
// Mesh with a sub-mesh per material, the text's rectangle and every character's cursor. Requests
// that match all settings share a generator; generators nobody asked for in the last 6 rendered
// frames are freed. Also the cursor queries of text editing. Main thread.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Text/UTF16String.h"
#include "Runtime/Text/Layout/UIVertex.h"

class FontImpl;
class Mesh;
class TextLayout;
class VertexLayout;

/// The anchor that matches any cached anchor and alignment.
constexpr int32_t kTextAnchorAny = 9;

class TextMeshGenerator
{
public:
    /// The generator of these settings, made when none matches. A null font is the built-in
    /// "Arial.ttf"; without it (or any font) there is no generator. A dynamic font's size counts
    /// at most 500; a bitmap font takes its own size and style (with a warning when others were
    /// asked). Alignment 3 follows the anchor's column.
    static TextMeshGenerator* Get(const UTF16String& text, FontImpl* font, int32_t anchor, int32_t alignment, bool richText,
        bool pixelCorrect, float wrapWidth, float tabSize, float lineSpacing, float pixelsPerPoint, ColorRGBA32 color,
        int32_t fontSize, int32_t fontStyle);
    /// Frees the generators not asked for in more than 5 rendered frames.
    static void GarbageCollect();
    /// Frees every generator.
    static void Flush();
    /// How many generators the cache holds.
    static size_t GetCachedCount();
    /// The cursor of a character in a screen rectangle (negative: the first, past the end: the last).
    static Vector2f GetCursorPosition(const TextMeshGenerator& generator, const Rectf& screen, int32_t charIndex);
    /// The character nearest to a point of the screen rectangle.
    static int32_t GetCursorIndexAtPosition(const TextMeshGenerator& generator, const Rectf& screen, const Vector2f& point);

    Mesh* GetMesh() const { return m_Mesh; }
    const Rectf& GetRect() const { return m_Rect; }
    int32_t GetAnchor() const { return m_Anchor; }
    int32_t GetAlignment() const { return m_Alignment; }
    int32_t GetFontSize() const { return m_FontSize; }
    bool GetPixelCorrect() const { return m_PixelCorrect; }
    /// The shift that puts the generated block's anchor point on the origin: x 0, -W/2 or -W by the
    /// anchor's column, y 0, H/2 or H by its row, each rounded half up when pixel-correct; (0, 0)
    /// for an anchor outside 0..8.
    Vector2f GetBlockAnchorShift() const;
    const dynamic_array<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    int32_t GetLastUsedFrame() const { return m_LastUsedFrame; }

    ~TextMeshGenerator();

private:
    TextMeshGenerator(const UTF16String& text, int32_t fontInstanceID);
    TextMeshGenerator(const TextMeshGenerator&) = delete;
    TextMeshGenerator& operator=(const TextMeshGenerator&) = delete;

    void Generate();
    void FillMesh(const TextLayout& layout, const dynamic_array<UIVertex>& vertices);
    Vector2f AnchorOffset(const Rectf& screen) const;

    Mesh* m_Mesh = nullptr;
    int32_t m_FontInstanceID = 0;
    Rectf m_Rect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    int32_t m_Anchor = 0;
    bool m_PixelCorrect = false;
    float m_WrapWidth = 0.0f;
    int32_t m_Alignment = 0;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    bool m_RichText = false;
    int32_t m_FontSize = 0;
    float m_PixelsPerPoint = 1.0f;
    int32_t m_FontStyle = 0;
    ColorRGBA32 m_Color = ColorRGBA32(255, 255, 255, 255);
    UTF16String m_Text;
    dynamic_array<Vector2f> m_CursorPositions;
    int32_t m_LastUsedFrame = 0;
    /// The font and text's key in the cache's index.
    uint64_t m_IndexKey = 0;
};

/// The layout text meshes draw with: position, colour and uv0.
const VertexLayout* GetTextVertexLayout();
