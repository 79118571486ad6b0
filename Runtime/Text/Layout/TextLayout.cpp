/*
 * Turns a string into vertex quads, triangle indices for each material and line records. Prepare
 * must run once before Run: it scales the tag sizes and the tab width in place, requests the
 * glyphs and sizes the arrays. Run then walks the characters with a pen and writes one quad for
 * each, hidden tag characters, spaces and line ends included, so character c owns vertices 4 * c
 * to 4 * c + 3. A line's height is known only at its end, so its characters are first placed on
 * the previous pen and moved down when FinishLine closes the line. Y grows downwards.
 */
#include "Runtime/Text/Layout/TextLayout.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontImpl.h"
#include "Runtime/Text/Layout/SaturatedInt.h"

namespace
{
// The start value of the running minimum, so that the first finished line replaces it.
constexpr float kNoMinimum = 3.4028235e38f;
constexpr uint32_t kDestroyRestrictionLayout = 1;
} // namespace

// A font size of 0 means the font's own size. Scaling rounds to the nearest integer, halves
// upwards: 15 at scale 1.5 is 22.5 and becomes 23. The format pushed here is the bottom of the
// stack and closing tags leave it in place, so m_Formats.back() is valid throughout. Until Prepare
// runs, m_TabWidth is a count of spaces, not a width.
TextLayout::TextLayout(const UTF16String& text, FontImpl& font, const TextLayoutSettings& settings, dynamic_array<UIVertex>& vertices)
    : m_Tags(kMemDynamicArray), m_Vertices(vertices), m_Font(font), m_Text(text, kMemUTF16String), m_Settings(settings),
      m_TabWidth(static_cast<float>(settings.tabSize)), m_Formats(kMemDynamicArray), m_Positions(kMemDynamicArray),
      m_Advances(kMemDynamicArray), m_Sizes(kMemDynamicArray), m_Lines(kMemDynamicArray)
{
    for (dynamic_array<uint16_t>& list : m_IndexLists)
        list = dynamic_array<uint16_t>(kMemDynamicArray);
    const int32_t requested = settings.fontSize != 0 ? settings.fontSize : font.GetOwner().GetFontSize();
    m_FontSize = SaturatedInt(std::floor(static_cast<float>(requested) * settings.sizeScale + 0.5f));
    m_Formats.push_back(TextFormat{settings.fontStyle, settings.color, m_FontSize, 0});
}

// Rounds to whole pixels, not whole points: with 2 pixels per point, 14.6 becomes floor(29.7) / 2
// = 14.5. Halves go upwards for negative values too.
float TextLayout::Round(float v) const
{
    if (!m_Settings.pixelCorrect)
        return v;
    return std::floor(v * m_Settings.pixelsPerPoint + 0.5f) / m_Settings.pixelsPerPoint;
}

// The font's metrics are stored for its own size, so other sizes scale them: 20 on a font of size
// 16 gives 1.25. A zero on either side means unscaled, which also avoids dividing by zero, and the
// cap keeps saturated sizes from blowing up the metrics.
float TextLayout::SizeRatio(int32_t size) const
{
    const int32_t fontSize = m_Font.GetOwner().GetFontSize();
    if (size == 0 || fontSize == 0)
        return 1.0f;
    return static_cast<float>(std::min(size, kFontMaximumSize)) / static_cast<float>(fontSize);
}

float TextLayout::Ascent(int32_t size) const
{
    return m_Font.m_Ascent * SizeRatio(size);
}

float TextLayout::Descent(int32_t size) const
{
    return m_Font.m_Descent * SizeRatio(size);
}

float TextLayout::Spacing(int32_t size) const
{
    return m_Font.GetOwner().GetLineSpacing() * SizeRatio(size);
}

ColorRGBA32 TextLayout::GlyphColor() const
{
    ColorRGBA32 color = m_Formats.back().color;
    if (m_Settings.swapColorBytes && GetGpuCapabilities().swapRedBlueInColors)
        std::swap(color.r, color.b);
    return color;
}

// Holds the place of a character that draws nothing. All four corners sit on the pen and no
// indices are pushed, yet the vertex count still grows by four, which keeps the quad numbering in
// step with the characters.
void TextLayout::DegenerateQuad()
{
    for (int32_t i = 0; i < 4; ++i)
        m_Vertices[m_Write + i].position = Vector3f(m_PenX, m_PenY, m_PenZ);
    m_Write += 4;
}

// The base comes from m_CharIndex and not from m_Write, so this has to be called before the index
// moves past the quad. The 16-bit values cannot wrap because Prepare limits the character count.
// The two triangles are 1, 2, 0 and 2, 3, 0.
void TextLayout::PushIndices(int32_t material)
{
    const uint16_t b = static_cast<uint16_t>(4 * m_CharIndex);
    dynamic_array<uint16_t>& list = m_IndexLists[material];
    for (uint16_t offset : {uint16_t(1), uint16_t(2), uint16_t(0), uint16_t(2), uint16_t(3), uint16_t(0)})
        list.push_back(static_cast<uint16_t>(b + offset));
}

// Both ends are inclusive and clamped to the text. Vertices and m_Positions have to move together,
// because alignment and wrapping read the positions later; a quad is touched only if all four of
// its vertices are written.
void TextLayout::MoveCharacters(int32_t first, int32_t last, float dx, float dy)
{
    for (int32_t c = std::max(first, 0); c <= last && c <= m_CharCount; ++c)
    {
        if (size_t(4 * c + 4) <= m_Write)
        {
            for (int32_t v = 0; v < 4; ++v)
            {
                m_Vertices[4 * c + v].position.x += dx;
                m_Vertices[4 * c + v].position.y += dy;
            }
        }
        m_Positions[c].x += dx;
        m_Positions[c].y += dy;
    }
}

bool TextLayout::Prepare()
{
    if (m_Settings.richText)
        ScanRichTextTags(m_Text, m_Tags);
    m_MaterialCount = 1;
    for (RichTextTag& tag : m_Tags)
    {
        if ((tag.kind & kRichTextSize) != 0)
        {
            // An explicit size takes both scale factors. A size of 0 falls back to the base size,
            // which already contains sizeScale from the constructor, so only scaleFactor is
            // applied.
            tag.size = tag.size != 0 ? SaturatedInt(static_cast<float>(tag.size) * m_Settings.scaleFactor * m_Settings.sizeScale)
                                     : SaturatedInt(static_cast<float>(m_FontSize) * m_Settings.scaleFactor);
        }
        if ((tag.kind & (kRichTextMaterial | kRichTextQuad)) != 0)
        {
            // The unsigned comparison rejects negative materials as well as those that are too
            // large.
            if (static_cast<uint32_t>(tag.material) >= static_cast<uint32_t>(kTextMaterialCount))
            {
                ReportWarning(FormatString("Only %d materials are allowed per TextMesh.", kTextMaterialCount).c_str());
                tag.material = 0;
            }
            // The count is the highest material plus one, so a text using only material 3 has four
            // lists, some of them empty.
            m_MaterialCount = std::max(m_MaterialCount, tag.material + 1);
        }
    }
    // A glyph request may rebuild the font texture and regenerate text meshes, which must not
    // destroy objects while a layout holds them.
    const uint32_t restrictions = GetDestroyRestrictionFlags();
    SetDestroyRestrictionFlags(restrictions | kDestroyRestrictionLayout);
    const uint16_t space = ' ';
    // The space is requested even if the text has none, because the tab width is measured with it.
    m_Font.RequestCharactersInTexture(&space, 1, m_FontSize, m_Settings.fontStyle, nullptr, m_Settings.pixelsPerPoint);
    m_Font.RequestCharactersInTexture(m_Text.GetText(), size_t(std::max(m_Text.GetLength(), 0)), m_FontSize, m_Settings.fontStyle,
        &m_Tags, m_Settings.pixelsPerPoint);
    // Puts back the flags found on entry instead of clearing the bit, which a caller may have set
    // already.
    SetDestroyRestrictionFlags(restrictions);

    float spaceAdvance = m_Font.GetCharacterAdvance(' ', m_FontSize, m_Settings.fontStyle, nullptr, m_Settings.pixelsPerPoint);
    if (spaceAdvance == 0.0f)
        spaceAdvance = 4.0f;
    m_TabWidth = std::trunc(m_TabWidth * spaceAdvance);

    m_MinY = kNoMinimum;
    m_MaxY = 0.0f;
    m_PreviousDescent = 0.0f;
    m_PenX = m_PenY = m_PenZ = 0.0f;
    // Four vertices are held back for the closing quad: 12 vertices leave room for (12 - 4) / 4 =
    // 2 characters. Fewer than four give -1, which makes Run stop at once.
    const int64_t room = m_Vertices.size() >= 4 ? int64_t(m_Vertices.size() - 4) / 4 : -1;
    m_CharCount = static_cast<int32_t>(std::min<int64_t>(room, std::max(m_Text.GetLength(), 0)));
    if (m_CharCount >= 0 && 4 * int64_t(m_CharCount) + 4 > 65535)
    {
        ReportError("String too long for TextMeshGenerator. Cutting off characters.");
        m_CharCount = kTextMaximumCharacters;
    }
    // One entry more than there are characters, because the closing line end has a position, an
    // advance and a size too.
    const size_t entries = m_CharCount >= 0 ? size_t(m_CharCount) + 1 : 0;
    m_Positions.resize_initialized(entries, Vector2f(0.0f, 0.0f));
    m_Advances.resize_initialized(entries, 0.0f);
    m_Sizes.resize_initialized(entries, 0.0f);
    m_AllFitted = true;
    m_Write = 0;
    return true;
}

bool TextLayout::Run(int32_t* renderFlags)
{
    // A vertex array without room for the closing quad lays out nothing.
    if (m_CharCount < 0)
        return false;
    // The index m_CharCount stands for an added line feed, so the last line is aligned, measured
    // and stored by the same path as the others. Tags come first since they may move m_CharIndex
    // over their own text and change the size used below.
    for (m_CharIndex = 0; m_CharIndex <= m_CharCount; ++m_CharIndex)
    {
        if (!ApplyTags(renderFlags))
            return false;
        if (m_CharIndex > m_CharCount)
            break;
        const uint32_t c = m_CharIndex < m_CharCount ? m_Text.GetText()[m_CharIndex] : 10u;
        const int32_t size = m_Formats.back().size;
        // Stores the top of the character, one ascent above the pen. The pen is still that of the
        // previous line; FinishLine moves this entry down with the quad.
        m_Positions[m_CharIndex] = Vector2f(m_PenX, m_PenY - Round(Ascent(size)));
        bool ok = true;
        if (c == 32)
            AddSpace();
        else if (c == 9)
            ok = AddTab();
        else if (c == 10)
            ok = NewLine();
        else
            ok = AddGlyph(c, renderFlags);
        if (!ok)
            return false;
    }
    // False if a word was broken inside or a line passed the height limit, even when all
    // characters were laid out.
    return m_AllFitted;
}

// The cursor only moves forward, so the tags have to be ordered by start. The loop tests again
// after each tag, which handles adjacent ones: if tags start at 0 and 3, hiding the first three
// characters brings the index to the second.
bool TextLayout::ApplyTags(int32_t* renderFlags)
{
    (void)renderFlags;
    while (m_TagCursor < int32_t(m_Tags.size()) && m_Tags[m_TagCursor].start <= m_CharIndex)
    {
        const RichTextTag& tag = m_Tags[m_TagCursor];
        const int32_t first = m_CharIndex;
        if ((tag.kind & kRichTextClosing) != 0)
        {
            if (m_Formats.size() > 1)
                m_Formats.pop_back();
        }
        else
        {
            // The new format starts as a copy of the enclosing one, so nested tags inherit what
            // they don't set, and a closing tag restores the outer format by popping.
            TextFormat format = m_Formats.back();
            if ((tag.kind & kRichTextBold) != 0)
                format.style |= 1;
            if ((tag.kind & kRichTextItalic) != 0)
                format.style |= 2;
            if ((tag.kind & kRichTextColor) != 0)
                format.color = tag.color;
            if ((tag.kind & kRichTextSize) != 0)
                format.size = tag.size;
            if ((tag.kind & kRichTextMaterial) != 0)
                format.material = tag.material;
            m_Formats.push_back(format);
        }
        // The last condition keeps a sprite out of the closing quad's slot.
        if ((tag.kind & kRichTextQuad) != 0 && (tag.kind & kRichTextClosing) == 0 && m_CharIndex < m_CharCount)
        {
            float q = Round(static_cast<float>(m_Formats.back().size));
            if (q == 0.0f)
                q = Round(static_cast<float>(m_Font.GetOwner().GetFontSize()));
            if (q == 0.0f)
                q = Round(m_Font.m_Ascent);
            // The sprite's height is the text size and only the ratio of the tag's sides matters:
            // 2 by 1 at size 20 is 40 wide. A zero height gives no width instead of a division by
            // zero.
            const float w = tag.height != 0.0f ? Round(tag.width / tag.height * q) : 0.0f;
            const ColorRGBA32 color = GlyphColor();
            const Vector3f corners[4] = {Vector3f(m_PenX, m_PenY - q, m_PenZ), Vector3f(m_PenX + w, m_PenY - q, m_PenZ),
                Vector3f(m_PenX + w, m_PenY, m_PenZ), Vector3f(m_PenX, m_PenY, m_PenZ)};
            const Vector2f uvs[4] = {Vector2f(tag.x, tag.y + tag.height), Vector2f(tag.x + tag.width, tag.y + tag.height),
                Vector2f(tag.x + tag.width, tag.y), Vector2f(tag.x, tag.y)};
            for (int32_t v = 0; v < 4; ++v)
            {
                UIVertex& vertex = m_Vertices[m_Write + v];
                vertex.position = corners[v];
                vertex.uv0 = uvs[v];
                vertex.color = color;
            }
            m_Write += 4;
            PushIndices(m_Formats.back().material);
            m_Positions[m_CharIndex] = Vector2f(m_PenX, m_PenY);
            m_Advances[m_CharIndex] = w;
            m_Sizes[m_CharIndex] = q;
            if (m_SpaceRun > 0)
            {
                m_SpaceRun = 0;
                m_WordStart = m_CharIndex;
                m_WordStartX = m_PenX;
            }
            // Wrapping comes before the widths are added and while m_CharIndex still names the
            // sprite, so the sprite moves along with its word and is then counted on the new line.
            if (m_Settings.wrapWidth > 0.0f && m_PenX + w > m_Settings.wrapWidth && !WrapWord())
                return false;
            // The letter before the sprite is forgotten, so it forms no kerning pair with the
            // letter after it.
            m_PreviousChar = 0;
            ++m_CharIndex;
            m_WordWidth += w;
            m_PenX += w;
            m_LineWidth += w;
        }
        // Hides the rest of the tag; a sprite has already used up the first character. The size of
        // 0 keeps hidden text from raising the line.
        while (m_CharIndex < first + tag.length && m_CharIndex < m_CharCount)
        {
            DegenerateQuad();
            m_Positions[m_CharIndex] = Vector2f(m_PenX, m_PenY);
            m_Advances[m_CharIndex] = 0.0f;
            m_Sizes[m_CharIndex] = 0.0f;
            ++m_CharIndex;
        }
        ++m_TagCursor;
    }
    // FinishLine takes the line height from these sizes. The closing entry gets one as well, which
    // gives an empty line its height.
    if (m_CharIndex <= m_CharCount)
        m_Sizes[m_CharIndex] = static_cast<float>(m_Formats.back().size);
    return true;
}

bool TextLayout::AddGlyph(uint32_t character, int32_t* renderFlags)
{
    const TextFormat& format = m_Formats.back();
    const float ppp = m_Settings.pixelsPerPoint;
    Rectf vert;
    Rectf uv;
    bool flipped = false;
    m_Font.GetCharacterRenderInfo(character, format.size, format.style, vert, uv, ppp, flipped, renderFlags);
    const float a = Round(m_Font.GetCharacterAdvance(character, format.size, format.style, nullptr, ppp));
    m_Advances[m_CharIndex] = a;
    // A glyph without a shape still gets a quad as wide as its advance, with no height.
    if (vert.width == 0.0f)
    {
        vert.width = a;
        vert.height = 0.0f;
    }
    // Font rectangles grow upwards and the layout downwards, hence the signs: y 12 with height -12
    // gives top -12 and bottom 0.
    float top = Round(-vert.y);
    float bottom = Round(-(vert.y + vert.height));
    float left = Round(vert.x);
    float right = Round(vert.x + vert.width);

    if (!m_Font.m_KerningValues.empty() && m_PreviousChar != -1)
    {
        // m_PreviousChar is the last glyph, not the last character, since spaces, tabs and line
        // ends don't change it. The shift goes into the pen before the corners are built, and into
        // both widths so that later wrapping agrees with it.
        const auto found = m_Font.m_KerningValues.find(
            std::make_pair(static_cast<uint16_t>(m_PreviousChar & 0xFFFF), static_cast<uint16_t>(character & 0xFFFF)));
        if (found != m_Font.m_KerningValues.end())
        {
            float k = found->second;
            const int32_t ownSize = m_Font.GetOwner().GetFontSize();
            if (m_FontSize != 0 && format.size != 0 && ownSize != 0)
                k *= static_cast<float>(format.size) / static_cast<float>(ownSize);
            k = Round(k);
            m_PenX += k;
            m_LineWidth += k;
            m_WordWidth += k;
        }
    }

    if (m_Font.m_CharacterPadding == 0)
    {
        const Texture* texture =
            static_cast<const Texture*>(ResolveReferenceOfClass(m_Font.GetOwner().GetTexture(), Texture::GetClassTypeRecord()));
        if (texture != nullptr && texture->GetWidth() > 0 && texture->GetHeight() > 0)
        {
            // Half a pixel more on each side keeps the glyph's edge texels from being cut.
            const float h = 0.5f / ppp;
            left -= h;
            right += h;
            top -= h;
            bottom += h;
            // The texture rectangle grows by one texel in all, half on each side, to match the
            // widened quad. The sign makes a mirrored rectangle, with negative width or height,
            // grow outwards too.
            const float du = (uv.width < 0.0f ? -1.0f : 1.0f) / static_cast<float>(texture->GetWidth());
            const float dv = (uv.height < 0.0f ? -1.0f : 1.0f) / static_cast<float>(texture->GetHeight());
            uv.x -= du * 0.5f;
            uv.width += du;
            uv.y -= dv * 0.5f;
            uv.height += dv;
        }
    }
    const Vector3f corners[4] = {Vector3f(m_PenX + left, m_PenY + top, m_PenZ), Vector3f(m_PenX + right, m_PenY + top, m_PenZ),
        Vector3f(m_PenX + right, m_PenY + bottom, m_PenZ), Vector3f(m_PenX + left, m_PenY + bottom, m_PenZ)};
    const Vector2f plain[4] = {Vector2f(uv.x, uv.y + uv.height), Vector2f(uv.x + uv.width, uv.y + uv.height),
        Vector2f(uv.x + uv.width, uv.y), Vector2f(uv.x, uv.y)};
    // For glyphs stored turned in the texture: going from corner 0 to corner 1 changes v here,
    // where the plain order changes u.
    const Vector2f rotated[4] = {Vector2f(uv.x + uv.width, uv.y), Vector2f(uv.x + uv.width, uv.y + uv.height),
        Vector2f(uv.x, uv.y + uv.height), Vector2f(uv.x, uv.y)};
    const ColorRGBA32 color = GlyphColor();
    for (int32_t v = 0; v < 4; ++v)
    {
        UIVertex& vertex = m_Vertices[m_Write + v];
        vertex.position = corners[v];
        vertex.uv0 = flipped ? rotated[v] : plain[v];
        vertex.color = color;
    }
    m_Write += 4;
    PushIndices(format.material);
    // The first glyph after spaces or tabs starts a new word. This has to be noted before the
    // width test, which may wrap at exactly this word.
    if (m_SpaceRun > 0)
    {
        m_SpaceRun = 0;
        m_WordStart = m_CharIndex;
        m_WordStartX = m_PenX;
    }
    // A glyph that ends exactly at the wrap width stays on the line. If it wraps, WrapWord moves
    // the quad just written, and the advance is added to the corrected pen afterwards.
    if (m_Settings.wrapWidth > 0.0f && m_PenX + a > m_Settings.wrapWidth && !WrapWord())
        return false;
    m_WordWidth += a;
    m_PreviousChar = static_cast<int32_t>(character);
    m_PenX += a;
    m_LineWidth += a;
    return true;
}

// Spaces are not tested against the wrap width; the next glyph is. Only the first space of a run
// sets m_LastVisible, so trailing spaces don't count when the line is aligned.
void TextLayout::AddSpace()
{
    const TextFormat& format = m_Formats.back();
    const float a = Round(m_Font.GetCharacterAdvance(' ', format.size, format.style, nullptr, m_Settings.pixelsPerPoint));
    const Vector3f positions[4] = {Vector3f(m_PenX, m_PenY, m_PenZ), Vector3f(m_PenX + a, m_PenY, m_PenZ),
        Vector3f(m_PenX + a, m_PenY, m_PenZ), Vector3f(m_PenX, m_PenY, m_PenZ)};
    for (int32_t v = 0; v < 4; ++v)
        m_Vertices[m_Write + v].position = positions[v];
    m_Write += 4;
    m_Advances[m_CharIndex] = a;
    if (m_SpaceRun == 0)
        m_LastVisible = m_CharIndex - 1;
    ++m_SpaceRun;
    m_LineWidth += a;
    m_WordWidth = 0.0f;
    m_PenX += a;
}

bool TextLayout::AddTab()
{
    if (m_SpaceRun == 0)
        m_LastVisible = m_CharIndex;
    ++m_SpaceRun;
    // Keeps the division below valid when the tab width is zero or negative.
    const float tabWidth = m_TabWidth > 0.0f ? m_TabWidth : 1.0f;
    const float stops = std::floor(m_PenX / tabWidth) + 1.0f;
    const float stop = Round(tabWidth * stops);
    m_Advances[m_CharIndex] = stop - m_PenX;
    // Widths are measured from the start of the line, so after a tab the line width is simply the
    // stop.
    m_PenX = m_LineWidth = stop;
    DegenerateQuad();
    m_WordWidth = 0.0f;
    if (m_Settings.wrapWidth > 0.0f && tabWidth * stops > m_Settings.wrapWidth)
        return WrapWord();
    return true;
}

bool TextLayout::NewLine()
{
    DegenerateQuad();
    m_Advances[m_CharIndex] = 0.0f;
    // A line holding nothing but its line end has no extent to align. Otherwise the line end's own
    // quad is shifted along with the letters.
    if (m_CharIndex - 1 >= m_LineStart)
        AlignLine(m_LineStart, m_CharIndex - 1, m_CharIndex);
    m_MaxLineWidth = std::max(m_LineWidth, m_MaxLineWidth);
    float offset = 0.0f;
    // The end lies one past the line feed, so its size counts towards the line height.
    if (!FinishLine(m_LineStart, m_CharIndex + 1, offset))
        return false;
    // Only x starts again; FinishLine has already moved the pen down.
    m_PenX = 0.0f;
    m_LineWidth = 0.0f;
    m_SpaceRun = 0;
    m_LastVisible = m_WordStart = m_LineStart = m_CharIndex + 1;
    return true;
}

// Closes the line before the current word and carries the word over. With "aaaa bbbb" at width 100
// the third 'b' arrives at pen 95 with the word starting at 65: characters 5 to 7 move left by 65
// and the pen becomes 30. False means the closed line was dropped at the height limit.
bool TextLayout::WrapWord()
{
    if (m_WordStart == m_LineStart)
    {
        // One word longer than the line: break it at this character.
        m_WordStart = m_CharIndex;
        m_WordStartX = m_PenX;
        m_WordWidth = 0.0f;
        m_AllFitted = false;
        m_LastVisible = m_CharIndex - 1;
    }
    // The extent ends at the last visible character, but the shift also takes the spaces before
    // the word.
    if (m_LastVisible >= m_LineStart)
        AlignLine(m_LineStart, m_LastVisible, m_WordStart - 1);
    m_MaxLineWidth = std::max(m_WordStartX, m_MaxLineWidth);
    float offset = 0.0f;
    if (!FinishLine(m_LineStart, m_WordStart, offset))
        return false;
    // The carried letters were placed on the old pen, so they need the same downward offset as the
    // finished line, which is known only after FinishLine.
    MoveCharacters(m_WordStart, m_CharIndex, -m_WordStartX, offset);
    m_PenX -= m_WordStartX;
    m_LineWidth = m_WordWidth;
    m_WordStartX = 0.0f;
    m_LineStart = m_LastVisible = m_WordStart;
    return true;
}

// Covers the characters from first up to but not including end. The largest size among them sets
// the metrics of the whole line.
bool TextLayout::FinishLine(int32_t first, int32_t end, float& offset)
{
    float largest = 0.0f;
    for (int32_t c = first; c < end && c <= m_CharCount; ++c)
        largest = std::max(largest, m_Sizes[c]);
    const int32_t m = SaturatedInt(largest);
    const float a1 = Round(Ascent(m));
    const float a2 = Round(Descent(m));
    const float a3 = Round(Spacing(m));
    const float leading = a3 - (a1 - a2);
    // The first pen lies one ascent below 0, so that the line's top is at 0. Later ones add the
    // depth of the line above and the leading, for example (15 + 5 + 0) * 1 = 20; the subtraction
    // adds because descents are negative.
    float d = m_Lines.empty() ? a1 : (a1 - m_PreviousDescent + leading) * m_Settings.lineSpacing;
    d = Round(d);
    offset = d;
    MoveCharacters(first, end - 1, 0.0f, d);
    m_PenY += d;
    // Subtracting the descent gives the bottom of the line: a pen at 55 with descent -5 ends at
    // 60.
    if (m_PenY - a2 > m_Settings.heightLimit)
    {
        m_AllFitted = false;
        if (!m_Settings.keepOverflowingLines)
        {
            // The line's first character is also the number of characters kept, so vertices,
            // indices and the three arrays are all cut at that point.
            const size_t kept = size_t(std::max(first, 0));
            m_Write = std::min(m_Write, 4 * kept);
            // The dropped characters' quads go too: an index past the vertices written would
            // reach vertices the mesh never gets.
            for (dynamic_array<uint16_t>& list : m_IndexLists)
            {
                size_t keptIndices = 0;
                for (size_t i = 0; i < list.size(); ++i)
                    if (list[i] < m_Write)
                        list[keptIndices++] = list[i];
                list.resize_uninitialized(keptIndices);
            }
            m_Positions.resize_uninitialized(std::min(m_Positions.size(), kept));
            m_Advances.resize_uninitialized(std::min(m_Advances.size(), kept));
            m_Sizes.resize_uninitialized(std::min(m_Sizes.size(), kept));
            return false;
        }
    }
    // The vertical extent comes either from the corners, already moved to their final height, or
    // from the line's ascent and descent.
    if (m_Settings.alignByGeometry)
    {
        for (int32_t c = first; c < end && size_t(4 * c + 4) <= m_Write; ++c)
        {
            for (int32_t v = 0; v < 4; ++v)
            {
                m_MinY = std::min(m_MinY, m_Vertices[4 * c + v].position.y);
                m_MaxY = std::max(m_MaxY, m_Vertices[4 * c + v].position.y);
            }
        }
    }
    else
    {
        m_MaxY = std::max(m_MaxY, m_PenY - a2);
        m_MinY = std::min(m_MinY, m_PenY - a1);
    }
    m_PreviousDescent = a2;
    m_Lines.push_back(UILineInfo{first, SaturatedInt(Spacing(m)), m_PenY - a1, leading});
    return true;
}

// Measures the characters first to last but shifts first to shiftEnd, so trailing spaces follow
// the line without affecting where it goes. Letters from 0 to 60 move by 0, -30 or -60 for
// alignments 0, 1 and 2.
void TextLayout::AlignLine(int32_t first, int32_t last, int32_t shiftEnd)
{
    float left = 0.0f;
    float right = 0.0f;
    if (m_Settings.alignByGeometry && size_t(4 * last + 4) <= m_Write)
    {
        left = m_Vertices[4 * first].position.x;
        right = m_Vertices[4 * last + 1].position.x;
    }
    else
    {
        left = m_Positions[first].x;
        right = m_Positions[last].x + m_Advances[last];
    }
    float offset = 0.0f;
    switch (m_Settings.alignment)
    {
        case 0:
            offset = left;
            break;
        case 1:
            offset = (left + right) * 0.5f;
            break;
        case 2:
            offset = right;
            break;
        default:
            // Any other alignment leaves the line where the pen put it.
            return;
    }
    offset = Round(offset);
    MoveCharacters(first, shiftEnd, -offset, 0.0f);
}

// The origin is the anchor of the alignment, so x matches the shift made by AlignLine: a width of
// 60 starts at 0, -30 or -60. The width is that of the widest line and can include the spaces
// before a wrap.
Rectf TextLayout::GetTextRect() const
{
    const float y = Round(m_MinY);
    const float height = Round(m_MaxY) - y;
    const float w = Round(m_MaxLineWidth);
    switch (m_Settings.alignment)
    {
        case 0:
            return Rectf(0.0f, y, w, height);
        case 1:
            return Rectf(-Round(m_MaxLineWidth * 0.5f), y, w, height);
        case 2:
            return Rectf(-w, y, w, height);
        default:
            return Rectf(0.0f, y, 0.0f, height);
    }
}
