#include "Runtime/Text/Fonts/FontFaceCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontEngine.h"
#include "Runtime/Text/Fonts/OSFontTable.h"

namespace
{
/// Removes the first `word` from the name and answers whether it did.
bool RemoveStyleWord(core::string& name, const char* word)
{
    const size_t length = std::strlen(word);
    const char* text = name.c_str();
    const char* found = std::strstr(text, word);
    if (found == nullptr)
        return false;
    const size_t at = static_cast<size_t>(found - text);
    core::string shortened(text, at, kMemString);
    shortened.append(found + length, name.size() - at - length);
    name = shortened;
    return true;
}
} // namespace

int32_t GetFaceStyle(const FT_FaceRec_* face)
{
    int32_t style = kFontStyleNormal;
    if ((face->style_flags & FT_STYLE_FLAG_BOLD) != 0)
        style |= kFontStyleBold;
    if ((face->style_flags & FT_STYLE_FLAG_ITALIC) != 0)
        style |= kFontStyleItalic;
    return style;
}

FontFaceCache::~FontFaceCache()
{
    for (const auto& [key, face] : m_Faces)
    {
        if (face != nullptr)
            FT_Done_Face(face);
    }
}

bool FontFaceCache::Find(const FontRef& key, FT_FaceRec_*& face) const
{
    const auto found = m_Faces.find(key);
    if (found == m_Faces.end())
        return false;
    face = found->second;
    return true;
}

FT_FaceRec_*& FontFaceCache::Entry(const FontRef& key)
{
    return m_Faces.emplace(key, nullptr).first->second;
}

FT_FaceRec_* FontFaceCache::GetFace(const FontRef& key, const dynamic_array<FontReference>& fallbackFonts)
{
    FT_FaceRec_* face = nullptr;
    if (Find(key, face))
        return face;
    for (const FontReference& reference : fallbackFonts)
    {
        if (reference.m_InstanceID == 0)
            continue;
        Font* fallback = static_cast<Font*>(ResolveReferenceOfClass(reference.m_InstanceID, Font::GetClassTypeRecord()));
        if (fallback != nullptr && fallback->GetImpl().GetFaceCache().Find(key, face))
            return face;
    }
    return LoadOSFontFace(*this, key);
}

FT_FaceRec_* FontFaceCache::GetFaceWithCharacter(const FontRef& key, const dynamic_array<FontReference>& fallbackFonts,
    uint32_t character)
{
    FT_FaceRec_* face = GetFace(key, fallbackFonts);
    if (face != nullptr && FT_Get_Char_Index(face, character) != 0)
        return face;
    if (key.style == kFontStyleNormal)
        return nullptr;
    face = GetFace(FontRef(key.family, kFontStyleNormal), fallbackFonts);
    if (face != nullptr && FT_Get_Char_Index(face, character) != 0)
        return face;
    return nullptr;
}

FT_FaceRec_* FindFaceForCharacter(FontFaceCache& cache, const dynamic_array<core::string>& names,
    const dynamic_array<FontReference>& fallbackFonts, int32_t style, uint32_t character)
{
    for (const core::string& name : names)
    {
        if (FT_FaceRec_* face = cache.GetFaceWithCharacter(FontRef(name, style), fallbackFonts, character))
            return face;
        core::string widened = name;
        int32_t widenedStyle = style;
        if (widened.size() > 4 && RemoveStyleWord(widened, " Bold"))
            widenedStyle |= kFontStyleBold;
        if (widened.size() > 6 && RemoveStyleWord(widened, " Italic"))
            widenedStyle |= kFontStyleItalic;
        if (FT_FaceRec_* face = cache.GetFaceWithCharacter(FontRef(widened, widenedStyle), fallbackFonts, character))
            return face;
    }
    for (const core::string& name : GetDefaultOSFontNames())
    {
        if (FT_FaceRec_* face = cache.GetFaceWithCharacter(FontRef(name, style), fallbackFonts, character))
            return face;
    }
    return nullptr;
}

bool GetFontMetricsFromNames(FontFaceCache& cache, const dynamic_array<core::string>& names, int32_t pixelSize,
    const dynamic_array<FontReference>& fallbackFonts, float& ascent, float& lineSpacing)
{
    for (const core::string& name : names)
    {
        FT_Face face = cache.GetFace(FontRef(name, kFontStyleNormal), fallbackFonts);
        if (face == nullptr)
            continue;
        FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(pixelSize > 0 ? pixelSize : 0), 0);
        const float ppem = static_cast<float>(face->size->metrics.y_ppem);
        const float unitsPerEm = static_cast<float>(face->units_per_EM);
        // A face without design units (a bitmap face) has no scalable metrics to give.
        if (unitsPerEm == 0.0f)
            return false;
        ascent = static_cast<float>(face->ascender) * ppem / unitsPerEm;
        lineSpacing = static_cast<float>(face->height) * ppem / unitsPerEm;
        return true;
    }
    return false;
}
