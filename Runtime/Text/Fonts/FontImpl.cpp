#include "Runtime/Text/Fonts/FontImpl.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <new>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontEngine.h"
#include "Runtime/Text/Fonts/FontFaceCache.h"

int32_t GetFontFrameCount()
{
    const TimeManager* time = GetTimeManagerForReading();
    return time != nullptr ? time->GetFrameCount() : 0;
}

FontImpl::FontImpl(Font& owner, MemLabelIdentifier label)
    : m_CharacterRects(label), m_FontData(label), m_FontNames(label), m_FallbackFonts(label), m_Owner(owner),
      m_CharacterLookup(kMemFont), m_AtlasUsedRects(kMemFont)
{
    ResetAtlasPacking();
    void* block = AllocateMemory(sizeof(FontFaceCache), alignof(FontFaceCache), kMemFont, kAllocateOptionNone);
    m_FaceCache = new (block) FontFaceCache();
}

FontImpl::~FontImpl()
{
    m_FaceCache->~FontFaceCache();
    FreeMemory(m_FaceCache, kMemFont);
    m_FaceCache = nullptr;
}

void FontImpl::Reset()
{
    m_Tracking = 1.0f;
    m_AsciiStartOffset = 0;
    m_ConvertCase = 0;
}

uint32_t FontImpl::ConvertCharacterIndex(uint32_t character) const
{
    uint32_t converted = character;
    if (m_ConvertCase == 1 || m_ConvertCase == 2)
    {
        const uint32_t low = character & 0xFFu;
        if (m_ConvertCase == 1 && low >= 'a' && low <= 'z')
            converted -= 0x20;
        else if (m_ConvertCase == 2 && low >= 'A' && low <= 'Z')
            converted += 0x20;
        // Case-converting tables index by a signed byte: 0x80..0xFF land below zero.
        converted = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(converted & 0xFFu)));
    }
    return converted - static_cast<uint32_t>(m_AsciiStartOffset);
}

CharacterInfo FontImpl::MakeLookupKey(uint32_t character, int32_t size, int32_t style, float scale, int32_t* flags) const
{
    CharacterInfo key;
    key.index = ConvertCharacterIndex(character);
    const int32_t fontSize = m_Owner.GetFontSize();
    key.size = std::min(size == 0 ? fontSize : size, kFontMaximumSize);
    key.style = style;
    if (!IsDynamic())
    {
        int32_t missing = 0;
        if (key.size != fontSize)
        {
            key.size = 0;
            missing |= kFontLookupSizeUnavailable;
        }
        if (key.style != 0)
        {
            key.style = 0;
            missing |= kFontLookupStyleUnavailable;
        }
        if (flags != nullptr)
            *flags |= missing;
    }
    key.scale = scale;
    return key;
}

const CharacterInfo* FontImpl::Find(const CharacterInfo& key) const
{
    const CharacterInfo* found = std::lower_bound(m_CharacterLookup.begin(), m_CharacterLookup.end(), key, CharacterKeyLess());
    if (found == m_CharacterLookup.end() || CharacterKeyLess()(key, *found))
        return nullptr;
    return found;
}

CharacterInfo* FontImpl::Find(const CharacterInfo& key)
{
    return const_cast<CharacterInfo*>(static_cast<const FontImpl*>(this)->Find(key));
}

void FontImpl::GetCharacterRenderInfo(uint32_t character, int32_t size, int32_t style, Rectf& vert, Rectf& uv, float scale,
    bool& flipped, int32_t* flags) const
{
    const CharacterInfo* found = Find(MakeLookupKey(character, size, style, scale, flags));
    if (found == nullptr)
    {
        vert = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
        uv = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
        flipped = false;
        return;
    }
    vert = found->vert;
    uv = found->uv;
    flipped = found->flipped;
}

float FontImpl::GetCharacterAdvance(uint32_t character, int32_t size, int32_t style, int32_t* flags, float scale) const
{
    const CharacterInfo* found = Find(MakeLookupKey(character, size, style, scale, flags));
    return found != nullptr ? found->advance * m_Tracking : 0.0f;
}

float FontImpl::GetCharacterAdvanceUnscaled(uint32_t character, int32_t size, int32_t style) const
{
    return GetCharacterAdvance(character, size, style, nullptr, 1.0f);
}

bool FontImpl::IsCharacterInTexture(uint32_t character, int32_t size, int32_t style, int32_t* flags, float scale)
{
    CharacterInfo* found = Find(MakeLookupKey(character, size, style, scale, flags));
    if (found == nullptr)
        return false;
    found->lastUsedFrame = GetFontFrameCount();
    return true;
}

bool FontImpl::HasCharacter(uint32_t character, int32_t size)
{
    CharacterInfo key;
    key.index = ConvertCharacterIndex(character);
    const int32_t fontSize = m_Owner.GetFontSize();
    const int32_t limited = std::min(size == 0 ? fontSize : size, kFontMaximumSize);
    key.size = limited == fontSize ? fontSize : 0;
    key.style = 0;
    key.scale = 1.0f;
    CharacterInfo* found = Find(key);
    if (found == nullptr)
        return false;
    found->lastUsedFrame = GetFontFrameCount();
    return true;
}

void FontImpl::RebuildCharacterLookup()
{
    m_CharacterLookup.clear();
    m_CharacterLookup.reserve(m_CharacterRects.size());
    const int32_t fontSize = m_Owner.GetFontSize();
    for (size_t i = 0; i < m_CharacterRects.size(); ++i)
    {
        CharacterInfo& record = m_CharacterRects[i];
        if (record.index == kCharacterIndexUnset)
            record.index = static_cast<uint32_t>(i);
        if (record.size == 0)
            record.size = fontSize;
        CharacterInfo* position =
            std::lower_bound(m_CharacterLookup.begin(), m_CharacterLookup.end(), record, CharacterKeyLess());
        if (position != m_CharacterLookup.end() && !CharacterKeyLess()(record, *position))
            continue;
        const size_t at = static_cast<size_t>(position - m_CharacterLookup.begin());
        m_CharacterLookup.push_back(record);
        std::rotate(m_CharacterLookup.begin() + at, m_CharacterLookup.end() - 1, m_CharacterLookup.end());
    }
}

void FontImpl::AddCharacterRecord(const Rectf& uv, const Rectf& vert, uint32_t character, bool flipped, int32_t size,
    int32_t style, float advance, float scale)
{
    CharacterInfo record;
    record.index = character - static_cast<uint32_t>(m_AsciiStartOffset);
    record.uv = uv;
    record.vert = vert;
    record.advance = advance;
    record.size = size == 0 ? m_Owner.GetFontSize() : size;
    record.style = style;
    record.scale = scale;
    record.lastUsedFrame = GetFontFrameCount();
    record.flipped = flipped;
    m_CharacterRects.push_back(record);
    CharacterInfo* position = std::lower_bound(m_CharacterLookup.begin(), m_CharacterLookup.end(), record, CharacterKeyLess());
    if (position != m_CharacterLookup.end() && !CharacterKeyLess()(record, *position))
        return;
    const size_t at = static_cast<size_t>(position - m_CharacterLookup.begin());
    m_CharacterLookup.push_back(record);
    std::rotate(m_CharacterLookup.begin() + at, m_CharacterLookup.end() - 1, m_CharacterLookup.end());
}

float FontImpl::ScaleToLineSpacing(float x) const
{
    return x * static_cast<float>(m_Owner.GetFontSize()) / m_Owner.GetLineSpacing();
}

void FontImpl::FinishGridConversion()
{
    const Texture* texture = static_cast<const Texture*>(
        ResolveReferenceOfClass(m_Owner.GetTexture(), Texture::GetClassTypeRecord()));
    const int32_t width = texture != nullptr ? texture->GetWidth() : 0;
    // A texture without width has no texels to divide among the cells.
    m_PixelScale = width > 0 ? -m_PixelScale / static_cast<float>(width) : 1.0f;
    const float units = 1.0f / m_PixelScale;
    for (CharacterInfo& record : m_CharacterRects)
    {
        record.vert = Rectf(0.0f, 0.0f, units, -units);
        record.advance = record.advance / m_PixelScale;
    }
    m_Owner.SetLineSpacing(m_Owner.GetLineSpacing() / m_PixelScale);
}

void FontImpl::ApplyLoadedState(int32_t mode)
{
    if (m_PixelScale < 0.0f)
        FinishGridConversion();
    RebuildCharacterLookup();
    if (IsDynamic())
        ApplyDynamicLoadedState(mode);
}

void FontImpl::SetupDynamicFont()
{
    FT_Library library = GetFreeTypeLibrary();
    if (!m_FontData.empty() && m_FaceCache->IsEmpty())
    {
        FT_Face face = nullptr;
        const FT_Byte* bytes = reinterpret_cast<const FT_Byte*>(m_FontData.data());
        const FT_Long size = static_cast<FT_Long>(m_FontData.size());
        if (library == nullptr || FT_New_Memory_Face(library, bytes, size, 0, &face) != 0)
            ReportError("Failed to load font from memory");
        else
        {
            // The substitute name lives in the engine's key and names; the face record is
            // FreeType's, whose strings it frees itself.
            const core::string family(face->family_name != nullptr ? face->family_name : "Unreadeable font name.");
            if (m_FontNames.empty() || !(m_FontNames[0] == family))
            {
                m_FontNames.push_back(core::string(family.c_str(), family.size(), kMemFont));
                std::rotate(m_FontNames.begin(), m_FontNames.end() - 1, m_FontNames.end());
            }
            const int32_t style = GetFaceStyle(face);
            m_FaceCache->Entry(FontRef(family, style)) = face;
            if (style != kFontStyleNormal)
            {
                // A request for the plain style finds the embedded font too.
                FT_Face plain = nullptr;
                if (FT_New_Memory_Face(library, bytes, size, 0, &plain) == 0)
                {
                    FT_Face& entry = m_FaceCache->Entry(FontRef(family, kFontStyleNormal));
                    if (entry != nullptr)
                        FT_Done_Face(entry);
                    entry = plain;
                }
            }
        }
    }
    if (m_Ascent != 0.0f)
        return;
    float lineSpacing = m_Owner.GetLineSpacing();
    if (GetFontMetricsFromNames(*m_FaceCache, m_FontNames, m_Owner.GetFontSize(), m_FallbackFonts, m_Ascent, lineSpacing) ||
        GetFontMetricsFromNames(*m_FaceCache, GetDefaultOSFontNames(), m_Owner.GetFontSize(), m_FallbackFonts, m_Ascent,
            lineSpacing))
    {
        m_Owner.SetLineSpacing(lineSpacing);
        return;
    }
    const Font* builtin = static_cast<const Font*>(GetBuiltinResourceByPath(Font::GetClassTypeRecord(), core::string("Arial.ttf")));
    if (builtin != nullptr && builtin != &m_Owner)
    {
        m_Ascent = builtin->GetAscent();
        m_Owner.SetLineSpacing(builtin->GetLineSpacing());
    }
}
