#pragma once
// The private record every Font owns: the character table and its lookup, the kerning pairs, the
// dynamic font's bytes and names, and the values that place glyphs. Lookups take a UTF-16 unit
// widened to 32 bits, a size (0: the font's own) and a style, and search on the exact key
// (index, size, style, scale). Main thread.
#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Text/Fonts/CharacterInfo.h"

class Font;
class FontFaceCache;
struct RichTextTag;

/// Bits a lookup ORs into its optional flags word.
enum FontLookupFlags : int32_t
{
    /// A bitmap font has no glyphs of the asked size.
    kFontLookupSizeUnavailable = 1,
    /// A bitmap font has no glyphs of the asked style.
    kFontLookupStyleUnavailable = 2,
};

/// The frame count that stamps a character record as used (0 without a time manager).
int32_t GetFontFrameCount();

/// The value of `m_ConvertCase` that marks a dynamic font.
constexpr int32_t kFontConvertCaseDynamic = -2;
/// Sizes above this are looked up as this.
constexpr int32_t kFontMaximumSize = 500;

struct FontReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Font>";
};
using FontReference = StoredReference<FontReferenceNames>;

/// A free corner of the atlas cell being filled, in cell texels.
struct AtlasCorner
{
    int32_t x = 0;
    int32_t y = 0;
};
/// Corners nearer the cell's origin first (by x + y, then x).
struct AtlasCornerLess
{
    bool operator()(const AtlasCorner& a, const AtlasCorner& b) const
    {
        const int64_t sumA = int64_t(a.x) + a.y;
        const int64_t sumB = int64_t(b.x) + b.y;
        return sumA != sumB ? sumA < sumB : a.x < b.x;
    }
};
using AtlasCornerSet = std::set<AtlasCorner, AtlasCornerLess, stl_allocator<AtlasCorner, kMemFont>>;
/// A rectangle placed in the cell being filled, in cell texels.
struct AtlasRect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

/// Kerning amounts by (first character, second character).
using FontKerningTable = std::map<std::pair<uint16_t, uint16_t>, float>;

class FontImpl
{
public:
    FontImpl(Font& owner, MemLabelIdentifier label);
    /// Closes the font's faces first.
    ~FontImpl();
    FontImpl(const FontImpl&) = delete;
    FontImpl& operator=(const FontImpl&) = delete;

    /// Tracking 1, start offset 0, no case conversion.
    void Reset();
    /// After a load, a creation or a reset (mode bit 0: loaded from a file).
    void ApplyLoadedState(int32_t mode);

    bool IsDynamic() const { return m_ConvertCase == kFontConvertCaseDynamic; }
    Font& GetOwner() const { return m_Owner; }

    /// Copies the matching record's quad, texture rectangle and rotation; zeros and false without one.
    void GetCharacterRenderInfo(uint32_t character, int32_t size, int32_t style, Rectf& vert, Rectf& uv, float scale,
        bool& flipped, int32_t* flags) const;
    /// The record's advance times the tracking; 0 without one.
    float GetCharacterAdvance(uint32_t character, int32_t size, int32_t style, int32_t* flags, float scale) const;
    float GetCharacterAdvanceUnscaled(uint32_t character, int32_t size, int32_t style) const;
    float GetSpaceAdvance() const { return GetCharacterAdvanceUnscaled(32, 0, 0); }
    /// True on a match, which stamps the record with the current frame.
    bool IsCharacterInTexture(uint32_t character, int32_t size, int32_t style, int32_t* flags, float scale);
    /// Whether a bitmap font's table holds the character at that size (style 0).
    bool HasCharacter(uint32_t character, int32_t size);

    /// Rebuilds the lookup from the table in stored order; the first record of a key wins. Unset
    /// indices become the record's position and size 0 the font's size, in the table too.
    void RebuildCharacterLookup();
    /// Appends a record (size 0: the font's size) and enters it in the lookup unless its key is
    /// there already.
    void AddCharacterRecord(const Rectf& uv, const Rectf& vert, uint32_t character, bool flipped, int32_t size,
        int32_t style, float advance, float scale);
    /// x times the font's size over its line spacing.
    float ScaleToLineSpacing(float x) const;

    /// A dynamic font: opens its embedded file into the face cache (its family first among the
    /// names; a styled face also as style 0), then, when the ascent is still 0, takes the ascent
    /// and line spacing from its names, the common installed names or the built-in font.
    void SetupDynamicFont();
    /// Every code from 32 up; no face is consulted.
    bool DynamicFontHasCharacter(uint32_t character) const { return character >= 32; }
    FontFaceCache& GetFaceCache() { return *m_FaceCache; }

    // The dynamic font's texture: glyphs are rendered on demand and packed into square cells of
    // the texture, one cell filled at a time; a full texture is cleared (and grown) and refilled.
    /// Places every character of the text not yet in the texture, at the style and size its
    /// rich-text tags (when given) give each; false only when the texture had to be reset and
    /// could not be. Bitmap fonts answer true at once.
    bool RequestCharactersInTexture(const uint16_t* units, size_t count, int32_t size, int32_t style,
        const dynamic_array<RichTextTag>* tags, float scale);
    /// Renders, packs, uploads and records one character; false when the texture has no room.
    bool PlaceCharacterInTexture(uint32_t character, int32_t size, int32_t style, float scale);
    /// Empties the character table and the texture, re-creating the texture's storage when its
    /// size changed; false when the texture is missing or above the device's limit.
    bool ResetDynamicTexture();
    /// Doubles the shorter side (the width when equal) and widens the cells for `glyphSize`; the
    /// texture changes at the next reset.
    void GrowTexture(int32_t glyphSize);
    void ResetAtlasPacking();
    /// The rectangle lies in the cell and overlaps no rectangle placed in it.
    bool IsAtlasRectFree(int32_t x, int32_t y, int32_t width, int32_t height) const;
    /// Replaces a dynamic font's names and resets its texture when they differ.
    void SetFontNames(const dynamic_array<core::string>& names);
    /// The index of the unit whose advance first takes the text past `width`, the length when
    /// all fit, -1 when a unit has no advance.
    int32_t GetCharacterCountFittingWidth(const uint16_t* units, size_t count, int32_t size, int32_t style, float width);
    /// Tells the font's script object that its texture was rebuilt.
    void InvokeTextureRebuiltCallback();
    /// A loaded or created dynamic font: names ("Arial" when it has none), faces, a fresh texture,
    /// and the notifications its mode asks for.
    void ApplyDynamicLoadedState(int32_t mode);

    uint32_t GetTextureWidth() const { return m_TextureWidth; }
    uint32_t GetTextureHeight() const { return m_TextureHeight; }
    uint32_t GetCellSize() const { return m_CellSize; }
    uint32_t GetCurrentCell() const { return m_CurrentCell; }
    const AtlasCornerSet& GetAtlasFreeCorners() const { return m_AtlasFreeCorners; }
    const dynamic_array<AtlasRect>& GetAtlasUsedRects() const { return m_AtlasUsedRects; }

    /// Rasterises a character at `size` (0: the font's) times `scale` into 8-bit coverage, with
    /// synthetic bold and italic for what the face lacks. The outputs are in the unscaled size and
    /// written whenever FreeType renders, also for an empty bitmap; the bytes stay valid until the
    /// next rendering. Null for no face, a failure or an empty bitmap.
    const uint8_t* RenderGlyph(int32_t& width, int32_t& height, int32_t& pitch, Rectf& vert, float& advance, float scale,
        uint32_t character, int32_t size, int32_t style);

    /// The table index of a character: case conversion (to a signed 8-bit value), then the start
    /// offset.
    uint32_t ConvertCharacterIndex(uint32_t character) const;
    /// The key a lookup searches for (scale 1 where the caller has none).
    CharacterInfo MakeLookupKey(uint32_t character, int32_t size, int32_t style, float scale, int32_t* flags) const;

    // Stored values, read and written by the font's field list and the script API.
    FontKerningTable m_KerningValues;
    float m_Tracking = 1.0f;
    int32_t m_CharacterSpacing = 0;
    int32_t m_CharacterPadding = 1;
    int32_t m_AsciiStartOffset = 0;
    int32_t m_ConvertCase = 0;
    float m_PixelScale = 0.1f;
    dynamic_array<CharacterInfo> m_CharacterRects;
    dynamic_array<char> m_FontData;
    dynamic_array<core::string> m_FontNames;
    dynamic_array<FontReference> m_FallbackFonts;
    uint32_t m_DefaultStyle = 0;
    float m_Ascent = 0.0f;
    float m_Descent = 0.0f;
    int32_t m_FontRenderingMode = 0;

    const dynamic_array<CharacterInfo>& GetCharacterLookup() const { return m_CharacterLookup; }

private:
    const CharacterInfo* Find(const CharacterInfo& key) const;
    CharacterInfo* Find(const CharacterInfo& key);
    /// Legacy grid data: scale the quads, advances and line spacing by the texture's width.
    void FinishGridConversion();

    Font& m_Owner;
    dynamic_array<CharacterInfo> m_CharacterLookup;
    FontFaceCache* m_FaceCache = nullptr;

    uint32_t m_TextureWidth = 256;
    uint32_t m_TextureHeight = 256;
    uint32_t m_CellSize = 1;
    uint32_t m_CurrentCell = 0;
    dynamic_array<AtlasRect> m_AtlasUsedRects;
    AtlasCornerSet m_AtlasFreeCorners;
    AtlasCornerSet::iterator m_AtlasCursor;
};
