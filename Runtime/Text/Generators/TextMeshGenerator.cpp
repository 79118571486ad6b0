/*
 * Caches laid-out texts with their meshes, so that a text drawn again with the same settings is
 * not laid out again. A request is normalised, looked up by a hash of font and text, and compared
 * setting by setting; on a miss a new generator runs TextLayout and keeps the outcome as a mesh, a
 * rectangle and cursor positions. A list owns the generators and an index by hash points to them,
 * so both have to change together. Generators are freed by age or by a flush, and the cursor
 * queries read the stored layout.
 */
#include "Runtime/Text/Generators/TextMeshGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontImpl.h"
#include "Runtime/Text/Layout/TextLayout.h"

namespace
{
/// Position, colour and uv0.
constexpr uint32_t kTextVertexChannels = 13;
/// Generators older than this many rendered frames are freed.
constexpr int32_t kGeneratorFrameLifetime = 5;
/// The most vertices a generated mesh holds (16-bit indices, a quad's worth below the top).
constexpr uint32_t kMaximumTextVertices = 0xFFFC;
/// Hidden, not saved, not editable.
constexpr uint32_t kGeneratedMeshHideFlags = 61;
constexpr int32_t kGeneratedMeshApplyMode = 4;
/// A little below 2000 bytes of indices live on the stack.
constexpr size_t kStackIndexBytes = 2000;

StaticVertexLayout s_TextVertexLayout;
struct TextVertexLayoutRegistration
{
    TextVertexLayoutRegistration() { RegisterStaticVertexLayout(s_TextVertexLayout, kTextVertexChannels); }
};
// Registers the layout during static initialisation. It is defined after s_TextVertexLayout,
// because objects in one source file are initialised in the order of their definition.
TextVertexLayoutRegistration s_TextVertexLayoutRegistration;

std::vector<TextMeshGenerator*>& GeneratorList()
{
    static std::vector<TextMeshGenerator*> list;
    return list;
}

// The generators by their font and text, each bucket in the order of the list: a request compares
// only the generators of its own font and text, and the first match of a bucket is the first match
// of the list.
using GeneratorIndex = std::unordered_map<uint64_t, std::vector<TextMeshGenerator*>>;
GeneratorIndex& GeneratorsByText()
{
    static GeneratorIndex index;
    return index;
}

// Two different texts can share a key, so a match is a hint and Get still compares font and text.
uint64_t GeneratorIndexKey(int32_t fontID, const UTF16String& text)
{
    // FNV-1a over the font's ID and the text's units.
    uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash](uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
        {
            hash ^= (value >> shift) & 0xFFu;
            hash *= 1099511628211ull;
        }
    };
    mix(uint32_t(fontID));
    for (int32_t i = 0; i < text.GetLength(); ++i)
        mix(text.GetText()[i]);
    return hash;
}

// Keeps the order of the remaining generators, on which the first match depends, and drops an
// empty bucket so that the index does not grow with texts no longer cached.
void RemoveFromIndex(TextMeshGenerator* generator, uint64_t key)
{
    GeneratorIndex& index = GeneratorsByText();
    const auto bucket = index.find(key);
    if (bucket == index.end())
        return;
    std::vector<TextMeshGenerator*>& generators = bucket->second;
    generators.erase(std::remove(generators.begin(), generators.end(), generator), generators.end());
    if (generators.empty())
        index.erase(bucket);
}

int32_t RenderedFrameCount()
{
    const TimeManager* time = GetTimeManagerForReading();
    return time != nullptr ? time->GetRenderedFrameCount() : 0;
}

FontImpl* DefaultFont()
{
    Font* font = static_cast<Font*>(GetBuiltinResourceByPath(Font::GetClassTypeRecord(), core::string("Arial.ttf")));
    return font != nullptr ? &font->GetImpl() : nullptr;
}

bool SameText(const UTF16String& a, const UTF16String& b)
{
    return a.GetLength() == b.GetLength() &&
        (a.GetLength() == 0 || std::memcmp(a.GetText(), b.GetText(), size_t(a.GetLength()) * sizeof(uint16_t)) == 0);
}
} // namespace

const VertexLayout* GetTextVertexLayout()
{
    return s_TextVertexLayout.layout;
}

TextMeshGenerator::TextMeshGenerator(const UTF16String& text, int32_t fontInstanceID)
    : m_FontInstanceID(fontInstanceID), m_Text(text, kMemUTF16String), m_CursorPositions(kMemDynamicArray)
{
}

TextMeshGenerator::~TextMeshGenerator()
{
    DestroyObjectInstance(m_Mesh);
}

// Returns a cached generator or a new one. The cache keeps ownership of it and of its mesh, so the
// pointer holds until a collection or flush frees it. Size, style and alignment are normalised
// before the lookup, so that requests with the same outcome share a generator.
TextMeshGenerator* TextMeshGenerator::Get(const UTF16String& text, FontImpl* font, int32_t anchor, int32_t alignment,
    bool richText, bool pixelCorrect, float wrapWidth, float tabSize, float lineSpacing, float pixelsPerPoint, ColorRGBA32 color,
    int32_t fontSize, int32_t fontStyle)
{
    if (font == nullptr)
        font = DefaultFont();
    // Without any font there is nothing to lay out; the callers draw nothing.
    if (font == nullptr)
        return nullptr;
    // Remembered for the warning after the loop, so that cache hits stay silent.
    bool overridden = false;
    if (font->IsDynamic())
        fontSize = std::min(fontSize, kFontMaximumSize);
    else
    {
        overridden = fontSize != 0 || fontStyle != 0;
        fontSize = 0;
        fontStyle = 0;
    }
    // Alignment 3 follows the anchor's column: anchor 7 gives 7 % 3 = 1.
    if (anchor >= 0 && anchor <= 8 && alignment == 3)
        alignment = anchor % 3;
    const int32_t fontID = font->GetOwner().GetInstanceID();
    const uint64_t key = GeneratorIndexKey(fontID, text);
    // Lets a miss loop over nothing; indexing the map would add an empty bucket for the key.
    static const std::vector<TextMeshGenerator*> kNoGenerators;
    const auto bucket = GeneratorsByText().find(key);
    const std::vector<TextMeshGenerator*>& candidates = bucket != GeneratorsByText().end() ? bucket->second : kNoGenerators;
    for (TextMeshGenerator* generator : candidates)
    {
        if (generator->m_FontInstanceID != fontID)
            continue;
        if (anchor != kTextAnchorAny && (generator->m_Anchor != anchor || generator->m_Alignment != alignment))
            continue;
        // The floats are tested with a negated == so that NaN counts as different; such a request
        // misses and makes a new generator.
        if (!(generator->m_WrapWidth == wrapWidth) || !(generator->m_TabSize == tabSize) ||
            !(generator->m_LineSpacing == lineSpacing) || !SameText(generator->m_Text, text) || generator->m_FontSize != fontSize ||
            !(generator->m_PixelsPerPoint == pixelsPerPoint) || generator->m_FontStyle != fontStyle ||
            generator->m_RichText != richText || generator->m_PixelCorrect != pixelCorrect ||
            generator->m_Color.ToPacked() != color.ToPacked())
            continue;
        generator->m_LastUsedFrame = RenderedFrameCount();
        return generator;
    }
    if (overridden)
        ReportWarning("Font size and style overrides are only supported for dynamic fonts.");
    TextMeshGenerator* generator = new TextMeshGenerator(text, fontID);
    generator->m_Anchor = anchor == kTextAnchorAny ? 0 : anchor;
    generator->m_PixelCorrect = pixelCorrect;
    generator->m_WrapWidth = wrapWidth;
    generator->m_Alignment = alignment;
    generator->m_LineSpacing = lineSpacing;
    generator->m_TabSize = tabSize;
    generator->m_RichText = richText;
    generator->m_FontSize = fontSize;
    generator->m_PixelsPerPoint = pixelsPerPoint;
    generator->m_FontStyle = fontStyle;
    generator->m_Color = color;
    generator->Generate();
    generator->m_LastUsedFrame = RenderedFrameCount();
    // Kept so that collection finds the bucket without hashing the text again.
    generator->m_IndexKey = key;
    GeneratorList().push_back(generator);
    GeneratorsByText()[key].push_back(generator);
    return generator;
}

// Lays the text out with the settings that Get has assigned, then fills the rectangle, mesh and
// cursors. The font is looked up by its ID, and if it cannot be resolved nothing is laid out.
void TextMeshGenerator::Generate()
{
    Font* font = static_cast<Font*>(ResolveReferenceOfClass(m_FontInstanceID, Font::GetClassTypeRecord()));
    if (font == nullptr)
        return;
    dynamic_array<UIVertex> vertices(kMemTempAlloc);
    vertices.resize_uninitialized(4 * (size_t(std::max(m_Text.GetLength(), 0)) + 1));
    TextLayoutSettings settings;
    settings.color = m_Color;
    settings.fontSize = m_FontSize;
    settings.wrapWidth = m_WrapWidth;
    settings.heightLimit = 3.4028235e38f;
    settings.scaleFactor = 1.0f;
    settings.lineSpacing = m_LineSpacing;
    settings.pixelsPerPoint = m_PixelsPerPoint;
    settings.sizeScale = 1.0f;
    settings.richText = m_RichText;
    settings.fontStyle = m_FontStyle;
    settings.alignment = m_Alignment;
    // Truncates, so 4.9 becomes 4. NaN, infinity and sizes of a million or more become 0, since
    // converting a float that does not fit an int is undefined.
    settings.tabSize = std::isfinite(m_TabSize) && std::fabs(m_TabSize) < 1.0e6f ? static_cast<int32_t>(m_TabSize) : 0;
    settings.pixelCorrect = m_PixelCorrect;
    settings.swapColorBytes = true;
    TextLayout layout(m_Text, font->GetImpl(), settings, vertices);
    layout.Prepare();
    layout.Run(nullptr);
    // Has to be set before FillMesh, which takes the mesh's bounds from it.
    m_Rect = layout.GetTextRect();
    FillMesh(layout, vertices);
}

void TextMeshGenerator::FillMesh(const TextLayout& layout, const dynamic_array<UIVertex>& vertices)
{
    if (m_Mesh == nullptr)
    {
        m_Mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        if (m_Mesh == nullptr)
            return;
        m_Mesh->Reset();
        m_Mesh->ApplyLoadedState(kGeneratedMeshApplyMode);
        m_Mesh->SetHideFlags(kGeneratedMeshHideFlags);
        m_Mesh->MarkSecondUsage();
    }
    else
        m_Mesh->Clear(true);
    // Only what the layout wrote: a text cut short leaves the rest of the buffer unwritten.
    const uint32_t count = static_cast<uint32_t>(std::min<size_t>(layout.GetWrittenVertexCount(), kMaximumTextVertices));
    // At most 65532 vertices, or 16383 quads, so a 16-bit index reaches the last one.
    m_Mesh->ResizeVertices(count, kTextVertexChannels);
    m_Mesh->SetColorOrderForDevice(false);
    // Pointers and strides are read after the resize, which may move the vertex data.
    VertexData& data = m_Mesh->GetGeometry().m_VertexData;
    uint8_t* positions = data.GetChannelDataPtr(kVertexChannelVertex);
    uint8_t* colors = data.GetChannelDataPtr(kVertexChannelColor);
    uint8_t* uvs = data.GetChannelDataPtr(kVertexChannelTexCoord0);
    const uint32_t positionStride = data.GetChannelStride(kVertexChannelVertex);
    const uint32_t colorStride = data.GetChannelStride(kVertexChannelColor);
    const uint32_t uvStride = data.GetChannelStride(kVertexChannelTexCoord0);
    // Copies vertex by vertex with the strides, so the channels may be interleaved or apart. If
    // one channel is missing, none is filled.
    for (uint32_t v = 0; v < count && positions != nullptr && colors != nullptr && uvs != nullptr; ++v)
    {
        std::memcpy(positions + size_t(v) * positionStride, &vertices[v].position, sizeof(Vector3f));
        std::memcpy(colors + size_t(v) * colorStride, &vertices[v].color, sizeof(ColorRGBA32));
        std::memcpy(uvs + size_t(v) * uvStride, &vertices[v].uv0, sizeof(Vector2f));
    }
    // One sub-mesh per material, set before the indices. A material without indices keeps its
    // empty sub-mesh, so the numbers of the later ones still match.
    m_Mesh->SetSubMeshCount(static_cast<uint32_t>(layout.GetMaterialCount()), false);
    for (int32_t material = 0; material < layout.GetMaterialCount(); ++material)
    {
        const dynamic_array<uint16_t>& indices = layout.GetIndices(material);
        if (!indices.empty())
            m_Mesh->SetIndices(indices.data(), static_cast<uint32_t>(indices.size()), static_cast<uint32_t>(material),
                kPrimitiveTriangles, kMeshIndices16Bit);
    }
    const Rectf& r = m_Rect;
    // Half the sum of the edges and half their distance: x 0 and width 65 give centre 32.5 and
    // extent 32.5. The text is flat, so z is 0.
    m_Mesh->SetBounds(AABB(Vector3f((r.x + (r.x + r.width)) * 0.5f, (r.y + (r.y + r.height)) * 0.5f, 0.0f),
        Vector3f(((r.x + r.width) - r.x) * 0.5f, ((r.y + r.height) - r.y) * 0.5f, 0.0f)));
    m_Mesh->MarkDataChanged(kTextVertexChannels, true);
    m_CursorPositions.clear();
    for (const Vector2f& position : layout.GetPositions())
        m_CursorPositions.push_back(position);
}

void TextMeshGenerator::GarbageCollect()
{
    const int32_t frame = RenderedFrameCount();
    std::vector<TextMeshGenerator*>& list = GeneratorList();
    // Goes backwards, so erasing an entry does not shift one still to be visited.
    for (size_t i = list.size(); i-- > 0;)
    {
        // Age 5 stays and age 6 goes. The 64-bit difference cannot overflow.
        if (int64_t(frame) - list[i]->m_LastUsedFrame > kGeneratorFrameLifetime)
        {
            // Comes before the delete, since the key is read from the generator.
            RemoveFromIndex(list[i], list[i]->m_IndexKey);
            delete list[i];
            list.erase(list.begin() + std::ptrdiff_t(i));
        }
    }
}

// Frees the generators whatever their age, so pointers from Get are invalid afterwards. The index
// is cleared last, which does not touch what its pointers refer to.
void TextMeshGenerator::Flush()
{
    std::vector<TextMeshGenerator*>& list = GeneratorList();
    for (size_t i = list.size(); i-- > 0;)
        delete list[i];
    list.clear();
    list.shrink_to_fit();
    GeneratorsByText().clear();
}

size_t TextMeshGenerator::GetCachedCount()
{
    return GeneratorList().size();
}

// Shifts by a share of the block's own size: x goes back by nothing, half or the whole width with
// the anchor's column, y forward by the same shares of the height with its row. Anchor 4 and a
// block of 65 by 20 give (-32.5, 10). Anchors outside 0 to 8 give no shift.
Vector2f TextMeshGenerator::GetBlockAnchorShift() const
{
    if (m_Anchor < 0 || m_Anchor > 8)
        return Vector2f(0.0f, 0.0f);
    const float W = m_Rect.width;
    const float H = m_Rect.height;
    const int32_t column = m_Anchor % 3;
    const int32_t row = m_Anchor / 3;
    Vector2f shift(column == 0 ? 0.0f : (column == 1 ? -W * 0.5f : -W), row == 0 ? 0.0f : (row == 1 ? H * 0.5f : H));
    if (m_PixelCorrect)
        shift = Vector2f(std::floor(shift.x + 0.5f), std::floor(shift.y + 0.5f));
    return shift;
}

// The offset that turns layout positions into screen positions. x is an edge or the middle of the
// rectangle, without taking off the text's width, while y does take off its height: for y 200,
// height 100 and a text 40 high, the middle row is at 230 and the bottom row at 260.
Vector2f TextMeshGenerator::AnchorOffset(const Rectf& r) const
{
    const float H = m_Rect.height;
    const float middle = (r.height + r.y + r.y - H) * 0.5f;
    const float bottom = r.height + r.y - H;
    Vector2f offset(0.0f, 0.0f);
    switch (m_Anchor)
    {
        case 0: offset = Vector2f(r.x, r.y); break;
        case 1: offset = Vector2f(r.x + 0.5f * r.width, r.y); break;
        case 2: offset = Vector2f(r.x + r.width, r.y); break;
        case 3: offset = Vector2f(r.x, middle); break;
        case 4: offset = Vector2f(r.x + 0.5f * r.width, middle); break;
        case 5: offset = Vector2f(r.x + r.width, middle); break;
        case 6: offset = Vector2f(r.x, bottom); break;
        case 7: offset = Vector2f((r.x + r.width + r.x) * 0.5f, bottom); break;
        case 8: offset = Vector2f(r.x + r.width, bottom); break;
        default: break;
    }
    if (m_PixelCorrect)
        offset = Vector2f(std::floor(offset.x + 0.5f), std::floor(offset.y + 0.5f));
    return offset;
}

Vector2f TextMeshGenerator::GetCursorPosition(const TextMeshGenerator& generator, const Rectf& screen, int32_t charIndex)
{
    const dynamic_array<Vector2f>& cursors = generator.m_CursorPositions;
    if (cursors.empty())
        return Vector2f(0.0f, 0.0f);
    int64_t i = charIndex < 0 ? 0 : std::min<int64_t>(charIndex, generator.m_Text.GetLength());
    // First true at index 16383, where 4 * 16383 + 4 = 65536, the number of values a 16-bit index
    // has.
    if (4 * i + 4 >= 65536)
        i = kTextMaximumCharacters;
    // A layout cut short has fewer cursors than the text has units.
    i = std::min<int64_t>(i, int64_t(cursors.size()) - 1);
    const Vector2f offset = generator.AnchorOffset(screen);
    return Vector2f(offset.x + cursors[size_t(i)].x, offset.y + cursors[size_t(i)].y);
}

// A binary search, which relies on the cursors being ordered by line and by x within a line. A
// cursor is hit if the point lies in its line's height and between the midpoints to its
// neighbours.
int32_t TextMeshGenerator::GetCursorIndexAtPosition(const TextMeshGenerator& generator, const Rectf& screen, const Vector2f& point)
{
    const Vector2f offset = generator.AnchorOffset(screen);
    const Vector2f q(point.x - offset.x, point.y - offset.y);
    float f = 0.0f;
    // The line height for the search: a spacing of 20 with size 32 on a font of size 16 gives 40.
    // If the font cannot be resolved the height stays 0, and the loop narrows by y alone.
    if (const Font* font = static_cast<const Font*>(ResolveReferenceOfClass(generator.m_FontInstanceID, Font::GetClassTypeRecord())))
    {
        f = font->GetLineSpacing();
        if (generator.m_FontSize != 0 && font->GetFontSize() != 0)
            f *= static_cast<float>(std::min(generator.m_FontSize, kFontMaximumSize)) / static_cast<float>(font->GetFontSize());
    }
    if (generator.m_PixelCorrect)
        f = std::floor(f + 0.5f);
    const dynamic_array<Vector2f>& cursors = generator.m_CursorPositions;
    const int32_t n = static_cast<int32_t>(cursors.size());
    int32_t lo = 0;
    int32_t hi = n - 1;
    while (lo <= hi)
    {
        const int32_t mid = lo + (hi - lo) / 2;
        const Vector2f& at = cursors[mid];
        if (q.y - f >= at.y)
            lo = mid + 1;
        else if (q.y < at.y)
            hi = mid - 1;
        else
        {
            // The last cursor is its own neighbour, so its right border is its own x; a point
            // beyond it ends the search with hi still on it.
            const Vector2f& next = cursors[std::min(mid + 1, n - 1)];
            // At the end of a line the border is far out: a cursor at x 30 reaches to (30 + 10000)
            // / 2 = 5015.
            const float right = next.y == at.y ? (at.x + next.x) * 0.5f : (at.x + 10000.0f) * 0.5f;
            if (q.x > right)
            {
                lo = mid + 1;
                continue;
            }
            const Vector2f& previous = cursors[std::max(mid - 1, 0)];
            const float left = previous.y == at.y ? (at.x + previous.x) * 0.5f : (at.x - 10000.0f) * 0.5f;
            if (q.x < left)
                hi = mid - 1;
            else
                return mid;
        }
    }
    // Without an exact hit, hi is the last cursor before the point. It is -1 for a point above the
    // text or an empty list, and that gives 0.
    return std::max(hi, 0);
}
