/*
 * Lays a text out with TextLayout, repeatedly if a best-fitting size is wanted, and moves the
 * result into the pivot's space. The layout works with y growing downward and writes its vertices
 * straight into the record; positions, widths and lines are fetched from it afterwards. The search
 * ends on a pass at the chosen size, so the last layout is the one that is kept. The populated
 * flag is cleared at the start and set as the last step.
 */
#include "Runtime/Text/Generators/TextGenerator.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Runtime/Memory/Text/UTF16String.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontImpl.h"
#include "Runtime/Text/Layout/TextLayout.h"

namespace
{
constexpr float kUnlimited = 3.4028235e38f;
/// Keeps a rectangle's exact edge inside it.
constexpr float kExtentsMargin = 0.0001f;

/// floor(v) as an int, for finite values in range; others as 0 or the limits.
int32_t FloorToInt(float v)
{
    // NaN and values outside the range of an int are caught before the cast, because converting
    // them is undefined.
    if (!(v == v))
        return 0;
    const float floored = std::floor(v);
    if (floored >= 2147483520.0f)
        return 2147483520;
    if (floored <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<int32_t>(floored);
}
} // namespace

void TextGenerator::Populate(const core::string& text, FontImpl* font, ColorRGBA32 color, int32_t fontSize, int32_t fontStyle,
    float scaleFactor, float lineSpacing, bool richText, bool bestFit, int32_t minSize, int32_t maxSize, int32_t verticalOverflow,
    int32_t horizontalOverflow, bool updateBounds, int32_t anchor, const Vector2f& extents, const Vector2f& pivot,
    bool swapColorBytes, bool keepOverflowingLines, bool alignByGeometry, int32_t* error)
{
    if (error != nullptr)
        *error = 0;
    populated = false;
    if (font == nullptr)
    {
        if (error != nullptr)
            *error = kTextGeneratorNoFont;
        return;
    }
    maxSize = std::max(minSize, maxSize);
    // The anchor's column, for example 5 gives 2. An anchor outside 0 to 8 gives 0 rather than a
    // remainder.
    const int32_t alignment = anchor == 1 || anchor == 4 || anchor == 7 ? 1 : (anchor == 2 || anchor == 5 || anchor == 8 ? 2 : 0);
    float W = extents.x * scaleFactor + kExtentsMargin;
    float H = extents.y * scaleFactor + kExtentsMargin;
    // The limits are separate from the rectangle, since an overflow mode lifts a limit while
    // placement still uses W and H.
    float wrapWidth = W;
    float heightLimit = H;
    if (verticalOverflow == kTextOverflow)
        heightLimit = kUnlimited;
    if (horizontalOverflow == kTextOverflow)
        wrapWidth = kUnlimited;
    // With no limit in either direction a size cannot fail to fit, so a search would have nothing
    // to find.
    if (verticalOverflow == kTextOverflow && horizontalOverflow == kTextOverflow)
        bestFit = false;

    // Size 0 stands for the font's own size on a dynamic font and remains 0 on a bitmap font.
    const int32_t s = fontSize == 0 && font->IsDynamic() ? font->GetOwner().GetFontSize() : fontSize;
    int32_t requested = std::min(FloorToInt(static_cast<float>(s) * scaleFactor), kFontMaximumSize);
    int32_t lo = std::min(FloorToInt(static_cast<float>(minSize) * scaleFactor), kFontMaximumSize);
    int32_t hi = std::min(FloorToInt(static_cast<float>(maxSize) * scaleFactor), kFontMaximumSize);
    if (bestFit)
        requested = std::min(std::max(requested, lo), hi);
    int32_t trial = requested;

    const UTF16String units(text.c_str(), kMemUTF16String);
    std::unique_ptr<TextLayout> layout;
    for (;;)
    {
        // Valid UTF-8 has at least as many bytes as UTF-16 units, so this holds a quad for each
        // unit and a closing one.
        vertices.resize_initialized(4 * text.size() + 4, UIVertex());
        // The font size stays fixed during the search and the trial is a scale on it: trial 15
        // over requested 10 gives 1.5. A requested size of 0 would divide by zero.
        const float q = requested != 0 ? static_cast<float>(trial) / static_cast<float>(requested) : 1.0f;
        TextLayoutSettings settings;
        settings.color = color;
        settings.fontSize = requested;
        settings.wrapWidth = wrapWidth;
        settings.heightLimit = heightLimit;
        settings.scaleFactor = scaleFactor;
        settings.lineSpacing = lineSpacing;
        settings.pixelsPerPoint = 1.0f;
        settings.sizeScale = q;
        settings.richText = richText;
        settings.fontStyle = fontStyle;
        settings.alignment = alignment;
        settings.tabSize = 4;
        settings.pixelCorrect = true;
        settings.swapColorBytes = swapColorBytes;
        settings.keepOverflowingLines = keepOverflowingLines;
        settings.alignByGeometry = alignByGeometry;
        // Frees the previous pass before the next layout starts on the same vertices.
        layout.reset();
        layout = std::make_unique<TextLayout>(units, *font, settings, vertices);
        layout->Prepare();
        const bool fits = layout->Run(error);
        if (!bestFit || lo >= hi)
            break;
        if (fits)
            lo = trial;
        else
            hi = trial - 1;
        // Rounds up so the range shrinks: with 16 fitting and 17 open, rounding down would try 16
        // again without end.
        trial = (lo + hi + 1) / 2;
    }
    fontSizeUsedForBestFit = trial;

    const float top = std::floor(layout->GetMinY() + 0.5f);
    const float height = std::floor(layout->GetMaxY() + 0.5f) - top;
    const float width = std::floor(layout->GetMaxLineWidth() + 0.5f);
    if (updateBounds)
    {
        if (verticalOverflow == kTextOverflow)
            H = height;
        if (horizontalOverflow == kTextOverflow)
            W = width;
    }
    extentsWidth = W;
    extentsHeight = H;
    float xBase = 0.0f;
    // The layout has already aligned the lines around x 0, so the base is the rectangle's left
    // edge, middle or right edge.
    if (anchor == 2 || anchor == 5 || anchor == 8)
        xBase = W;
    else if (anchor == 1 || anchor == 4 || anchor == 7)
        xBase = 0.5f * W;
    float yBase = 0.0f;
    if (anchor >= 0 && anchor <= 2)
        yBase = -top;
    else if (anchor >= 3 && anchor <= 5)
        yBase = (H - height) * 0.5f - top;
    else if (anchor >= 6 && anchor <= 8)
        yBase = H - (top + height);
    const float dx = std::floor(xBase - pivot.x * W + 0.5f);
    // The pivot counts from the bottom while y still grows downward here, hence 1 - pivot.y. For H
    // 100, a text 20 high, anchor 4 and pivot 0.5 this is 40 - 50 = -10.
    const float dy = std::floor(0.5f + (yBase - (1.0f - pivot.y) * H));

    const size_t written = layout->GetWrittenVertexCount();
    for (size_t v = 0; v < written; ++v)
    {
        vertices[v].position.x += dx;
        vertices[v].position.y = -(vertices[v].position.y + dy);
    }
    characters.clear();
    const dynamic_array<Vector2f>& positions = layout->GetPositions();
    const dynamic_array<float>& advances = layout->GetAdvances();
    for (size_t i = 0; i < positions.size(); ++i)
        characters.push_back(UICharInfo{Vector2f(positions[i].x + dx, -(positions[i].y + dy)), i < advances.size() ? advances[i] : 0.0f});
    lines.clear();
    for (const UILineInfo& line : layout->GetLines())
    {
        UILineInfo flipped = line;
        flipped.topY = -(line.topY + dy);
        lines.push_back(flipped);
    }
    vertexCount = static_cast<int32_t>(written);
    vertices.resize_uninitialized(written);
    populated = true;
}
