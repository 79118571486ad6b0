#pragma once
// A dynamic font's open FreeType faces by key, owned by its FontImpl. An entry may hold a null
// face: a key whose file failed to open is not tried again. Main thread.
#include <cstdint>
#include <map>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Text/Fonts/FontImpl.h"
#include "Runtime/Text/Fonts/FontRef.h"

struct FT_FaceRec_;

class FontFaceCache
{
public:
    using FaceMap = std::map<FontRef, FT_FaceRec_*, std::less<FontRef>, stl_allocator<std::pair<const FontRef, FT_FaceRec_*>, kMemFont>>;

    FontFaceCache() = default;
    /// Closes every face.
    ~FontFaceCache();
    FontFaceCache(const FontFaceCache&) = delete;
    FontFaceCache& operator=(const FontFaceCache&) = delete;

    bool IsEmpty() const { return m_Faces.empty(); }
    /// True when the key has an entry (its face, possibly null, in `face`).
    bool Find(const FontRef& key, FT_FaceRec_*& face) const;
    /// The key's entry, made with a null face when absent.
    FT_FaceRec_*& Entry(const FontRef& key);
    const FaceMap& GetFaces() const { return m_Faces; }

    /// This cache's entry; else the first fallback font's cache that has one (nothing is opened
    /// into a fallback's cache); else the installed face, opened into this cache.
    FT_FaceRec_* GetFace(const FontRef& key, const dynamic_array<FontReference>& fallbackFonts);
    /// GetFace when that face maps the character; else the same with style 0; else null.
    FT_FaceRec_* GetFaceWithCharacter(const FontRef& key, const dynamic_array<FontReference>& fallbackFonts,
        uint32_t character);

private:
    FaceMap m_Faces;
};

/// The first face that maps the character: each name as asked and then with " Bold" and
/// " Italic" moved into the style, then the common installed names; null when none has it.
FT_FaceRec_* FindFaceForCharacter(FontFaceCache& cache, const dynamic_array<core::string>& names,
    const dynamic_array<FontReference>& fallbackFonts, int32_t style, uint32_t character);

/// The first name's face (style 0) sized to `pixelSize` gives the ascent and line spacing, in
/// single precision; false, with both untouched, when no name has a face.
bool GetFontMetricsFromNames(FontFaceCache& cache, const dynamic_array<core::string>& names, int32_t pixelSize,
    const dynamic_array<FontReference>& fallbackFonts, float& ascent, float& lineSpacing);

/// The style of a face from its style flags.
int32_t GetFaceStyle(const FT_FaceRec_* face);
