#include "Runtime/Text/Fonts/GlyphRendering.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <cmath>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontEngine.h"
#include "Runtime/Text/Fonts/FontFaceCache.h"
#include "Runtime/Text/Fonts/FontImpl.h"

namespace
{
constexpr FT_Fixed kFixedOne = 0x10000;
constexpr FT_Fixed kSyntheticBoldWidth = 0x14000;
constexpr FT_Fixed kSyntheticItalicShear = 0x4000;

FT_Bitmap s_ConversionBitmap;
bool s_ConversionBitmapInitialized = false;

/// The slot's bitmap as 8-bit coverage: grey bitmaps as they are, others through the shared
/// conversion bitmap with their levels spread over 0..255.
const FT_Bitmap* GreyBitmap(FT_Library library, const FT_Bitmap& bitmap)
{
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
        return &bitmap;
    if (!s_ConversionBitmapInitialized)
    {
        FT_Bitmap_Init(&s_ConversionBitmap);
        s_ConversionBitmapInitialized = true;
    }
    if (FT_Bitmap_Convert(library, &bitmap, &s_ConversionBitmap, 4) != 0)
        return nullptr;
    const int32_t levels = s_ConversionBitmap.num_grays;
    if (levels != 256 && levels > 1)
    {
        const float factor = 1.0f / static_cast<float>(levels - 1) * 255.0f;
        const size_t count = static_cast<size_t>(std::abs(s_ConversionBitmap.pitch)) * s_ConversionBitmap.rows;
        // Row padding keeps what an earlier conversion left there: only levels are spread, the rest
        // saturates.
        for (size_t i = 0; i < count; ++i)
        {
            const float spread = static_cast<float>(s_ConversionBitmap.buffer[i]) * factor;
            s_ConversionBitmap.buffer[i] = spread >= 255.0f ? 255 : static_cast<unsigned char>(spread);
        }
    }
    return &s_ConversionBitmap;
}
} // namespace

int32_t GetLoadFlagsForRenderingMode(int32_t mode)
{
    switch (mode)
    {
        case 0:
        case 3:
            return FT_LOAD_NO_HINTING;
        case 1:
            return FT_LOAD_DEFAULT;
        case 2:
            return FT_LOAD_TARGET_MONO;
        default:
            ReportError("Unknown font rendering mode.");
            return FT_LOAD_NO_HINTING;
    }
}

void ReleaseGlyphConversionBitmap()
{
    if (!s_ConversionBitmapInitialized)
        return;
    FT_Library library = GetFreeTypeLibrary();
    if (library != nullptr)
        FT_Bitmap_Done(library, &s_ConversionBitmap);
    s_ConversionBitmapInitialized = false;
}

const uint8_t* FontImpl::RenderGlyph(int32_t& width, int32_t& height, int32_t& pitch, Rectf& vert, float& advance, float scale,
    uint32_t character, int32_t size, int32_t style)
{
    if (size == 0)
        size = m_Owner.GetFontSize();
    FT_Face face = FindFaceForCharacter(*m_FaceCache, m_FontNames, m_FallbackFonts, style, character);
    if (face == nullptr)
    {
        Font* builtin = static_cast<Font*>(GetBuiltinResourceByPath(Font::GetClassTypeRecord(), core::string("Arial.ttf")));
        if (builtin == nullptr || builtin == &m_Owner)
            return nullptr;
        FontImpl& other = builtin->GetImpl();
        face = FindFaceForCharacter(*other.m_FaceCache, other.m_FontNames, other.m_FallbackFonts, style, character);
        if (face == nullptr)
            return nullptr;
    }
    // Bold and italic the face lacks are made by widening and shearing its outlines; the transform
    // is set before the size, as FreeType applies it to the scaled outline.
    const int32_t faceStyle = GetFaceStyle(face);
    FT_Matrix transform;
    transform.xx = (style & kFontStyleBold) != 0 && (faceStyle & kFontStyleBold) == 0 ? kSyntheticBoldWidth : kFixedOne;
    transform.xy = (style & kFontStyleItalic) != 0 && (faceStyle & kFontStyleItalic) == 0 ? kSyntheticItalicShear : 0;
    transform.yx = 0;
    transform.yy = kFixedOne;
    FT_Set_Transform(face, &transform, nullptr);
    const float height26Dot6 = static_cast<float>(size) * scale * 64.0f;
    // A size or scale beyond FreeType's range (or NaN) has no glyph to render.
    if (!(height26Dot6 >= 0.0f && height26Dot6 < 2147483520.0f))
        return nullptr;
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(height26Dot6), 72, 72);
    const FT_UInt index = FT_Get_Char_Index(face, character);
    if (index == 0)
        return nullptr;
    const int32_t flags = GetLoadFlagsForRenderingMode(m_FontRenderingMode);
    if (FT_Load_Glyph(face, index, flags) != 0)
        return nullptr;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, static_cast<FT_Render_Mode>((static_cast<uint32_t>(flags) >> 16) & 15u)) != 0)
        return nullptr;
    const FT_Bitmap* bitmap = GreyBitmap(GetFreeTypeLibrary(), slot->bitmap);
    if (bitmap == nullptr)
        return nullptr;
    const float inverse = 1.0f / scale;
    width = static_cast<int32_t>(bitmap->width);
    height = static_cast<int32_t>(bitmap->rows);
    pitch = bitmap->pitch;
    vert.x = static_cast<float>(slot->bitmap_left) * inverse;
    vert.y = static_cast<float>(slot->bitmap_top) * inverse;
    vert.width = static_cast<float>(width) * inverse;
    vert.height = -static_cast<float>(height) * inverse;
    advance = std::floor(static_cast<float>(slot->metrics.horiAdvance) * 0.015625f * inverse + 0.5f);
    if (width == 0 || height == 0)
        return nullptr;
    return bitmap->buffer;
}
