/*
 * Renders the glyphs of dynamic fonts on demand and packs them into the font's alpha texture.
 * RequestCharactersInTexture collects the wanted keys and hands the missing ones to
 * PlaceCharacterInTexture, which renders a glyph, finds it a spot in the current square cell,
 * writes its pixels and adds its table record. If there is no room, the texture may grow, and
 * ResetDynamicTexture empties table, pixels and packing together before the whole request is
 * placed again. A reset makes earlier texture coordinates stale, so callbacks then tell the users
 * of the font.
 */
#include "Runtime/Text/Fonts/DynamicFontTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontImpl.h"
#include "Runtime/Text/Fonts/FontRef.h"
#include "Runtime/Text/Layout/RichTextTags.h"

namespace
{
/// Sides above this are never asked of the device, whatever it allows.
constexpr uint32_t kMaximumFontTextureSize = 4096;
/// Zero buffers of a clear under this size live on the stack.
constexpr size_t kStackClearBytes = 2000;

FontTextureRebuiltFunction s_RebuiltFunction = nullptr;
FontScriptRebuiltFunction s_ScriptFunction = nullptr;
// Above 0 while rebuild listeners run. A listener may request characters and cause another
// rebuild, so the depth can go beyond 1.
int32_t s_RebuildNotificationDepth = 0;

// Copies the highest set bit of v - 1 into all the lower bits and adds 1: 100 becomes 99, then
// 127, then 128. A power of two stays as it is. 0 wraps around and gives 0 again, which the
// callers' std::max with the current cell size absorbs.
uint32_t NextPowerOfTwo(uint32_t v)
{
    v -= 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

uint32_t GetDynamicFontTextureLimit()
{
    // The inner max keeps a zero or negative capability from turning into 0 or a huge unsigned
    // number. A device limit of 16384 gives 4096, one of 2048 stays 2048.
    return std::min(static_cast<uint32_t>(std::max(GetGpuCapabilities().maxTextureSize, 1)), kMaximumFontTextureSize);
}

// Chooses how pixels reach the texture: written into its CPU image and uploaded afterwards, or
// sent straight to the device one rectangle at a time.
bool UpdatesOnCpu()
{
    return GetGpuCapabilities().updateDynamicTexturesOnCpu;
}

/// The request's keys in lookup order.
using RequestSet = std::set<CharacterInfo, CharacterKeyLess, stl_allocator<CharacterInfo, kMemTempAlloc>>;

bool RecreatesOnEveryReset(GfxDeviceRenderer renderer)
{
    // These devices lose a texture's contents whenever its storage is allocated again.
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererMetal ||
        renderer == kGfxRendererOpenGLCore;
}
} // namespace

void SetFontTextureRebuiltFunction(FontTextureRebuiltFunction function)
{
    s_RebuiltFunction = function;
}

void SetFontScriptRebuiltFunction(FontScriptRebuiltFunction function)
{
    s_ScriptFunction = function;
}

void NotifyFontTextureRebuilt()
{
    if (s_RebuiltFunction != nullptr)
        s_RebuiltFunction();
}

int32_t GetFontRebuildNotificationDepth()
{
    return s_RebuildNotificationDepth;
}

// Fonts that are not dynamic return from the reset at once. Listeners are told once, after the
// last font, so none of them runs while some fonts still have their old tables. The script
// callback is not called here.
void ResetAllDynamicFontTextures()
{
    dynamic_array<Object*> fonts(kMemTempAlloc);
    FindObjectsOfType(Font::GetClassTypeRecord(), fonts);
    for (Object* font : fonts)
        static_cast<Font*>(font)->GetImpl().ResetDynamicTexture();
    NotifyFontTextureRebuilt();
}

void FontImpl::InvokeTextureRebuiltCallback()
{
    if (s_ScriptFunction != nullptr)
        s_ScriptFunction(m_Owner);
}

// Starts an empty cell with its origin as the single free corner. Corners and used rectangles are
// relative to the current cell, and m_CurrentCell is left to the caller. The cursor is set last
// because clearing the set invalidates it.
void FontImpl::ResetAtlasPacking()
{
    m_AtlasFreeCorners.clear();
    m_AtlasFreeCorners.insert(AtlasCorner{0, 0});
    m_AtlasUsedRects.clear();
    m_AtlasCursor = m_AtlasFreeCorners.begin();
}

bool FontImpl::IsAtlasRectFree(int32_t x, int32_t y, int32_t width, int32_t height) const
{
    // The sums are made in 64 bits, so a large position plus size cannot overflow before the
    // comparison.
    const int64_t cell = m_CellSize;
    if (x < 0 || y < 0 || int64_t(x) + width > cell || int64_t(y) + height > cell)
        return false;
    for (const AtlasRect& r : m_AtlasUsedRects)
    {
        // Rectangles that merely touch do not overlap: with a used one at x 0 and width 10, a
        // candidate at x 10 fails 10 < 0 + 10 and is free.
        if (x < r.x + r.width && r.x < x + width && y < r.y + r.height && r.y < y + height)
            return false;
    }
    return true;
}

// Doubles the shorter side, or the height when both are equal: 256x256 becomes 256x512, then
// 512x512. This changes the wanted sizes alone; the texture follows in ResetDynamicTexture, which
// has to come next.
void FontImpl::GrowTexture(int32_t glyphSize)
{
    if (m_TextureWidth < m_TextureHeight)
        m_TextureWidth *= 2;
    else
        m_TextureHeight *= 2;
    // A cell is at least four glyph sizes wide, rounded up to a power of two: size 50 asks for 200
    // and gets 256. It does not shrink below its former size unless the texture's width caps it.
    const uint32_t wanted = NextPowerOfTwo(static_cast<uint32_t>(std::max(glyphSize, 0)) * 4u);
    m_CellSize = std::min(m_TextureWidth, std::max(wanted, m_CellSize));
}

// Returns false if the wanted size is over the limit, the texture is gone or its storage cannot be
// made. A font that is not dynamic has nothing to reset and counts as success.
bool FontImpl::ResetDynamicTexture()
{
    if (!IsDynamic())
        return true;
    const uint32_t limit = GetDynamicFontTextureLimit();
    if (m_TextureWidth > limit || m_TextureHeight > limit)
    {
        ReportError(FormatString("Failed to update dynamic font (%s) texture; all the needed characters do not fit onto a "
                                 "single texture (max size %i). Try using less text or a smaller font size.",
            m_Owner.GetName(), static_cast<int>(limit))
                        .c_str());
        // The sides go back to the limit so that a later reset can pass this check.
        m_TextureWidth = limit;
        m_TextureHeight = limit;
        return false;
    }
    // The records point at pixels that are about to be erased, so the table goes before the
    // texture is touched.
    m_CharacterRects.clear();
    m_CharacterRects.shrink_to_fit();
    m_CharacterLookup.clear();
    Texture2D* texture = static_cast<Texture2D*>(ResolveReferenceOfClass(m_Owner.GetTexture(), Texture2D::GetClassTypeRecord()));
    if (texture == nullptr)
        return false;
    const bool onCpu = UpdatesOnCpu();
    if (onCpu)
        texture->SetIsReadable(true);
    else
        texture->SetUnreloadable(true);
    // The atlas is drawn at the screen's pixels: the quality levels that force anisotropy on every
    // filtered texture would otherwise blur its glyphs a pixel wide on devices whose anisotropic
    // filter widens the footprint even at 1:1.
    texture->SetAnisoLevel(0);
    GfxDevice* device = GetGfxDevice();
    const int32_t width = static_cast<int32_t>(m_TextureWidth);
    const int32_t height = static_cast<int32_t>(m_TextureHeight);
    // Storage that already has the right size and is uploaded is kept and merely cleared below,
    // except on the devices that always get new storage.
    if (texture->GetWidth() != width || texture->GetHeight() != height || !texture->IsUploaded() ||
        (device != nullptr && RecreatesOnEveryReset(device->GetRenderer())))
    {
        if (!texture->CreatePixelStorage(width, height, kTexFormatAlpha8, 0, 1, 1, 0))
            return false;
        texture->RegenerateMipsAndUpload();
    }
    // The clear is needed when the storage is kept, as pixels of the former glyphs would otherwise
    // stay between the new ones. A 32x32 texture takes 1024 bytes and uses the stack buffer; 64x64
    // takes 4096 and is allocated, which is why the free below compares the pointers.
    const size_t bytes = size_t(m_TextureWidth) * m_TextureHeight;
    uint8_t stackZeros[kStackClearBytes];
    uint8_t* zeros = stackZeros;
    if (bytes >= kStackClearBytes)
        zeros = static_cast<uint8_t*>(AllocateMemory(bytes, 16, kMemTempAlloc, kAllocateOptionNone));
    std::memset(zeros, 0, bytes);
    if (onCpu)
    {
        AtlasImageView image;
        if (texture->GetWritableImageView(image, 0, 0))
        {
            const ImageView destination{image.format, image.width, image.height, image.rowBytes, image.data};
            BlitImage(destination, ImageView{kTexFormatAlpha8, width, height, width, zeros}, 0);
        }
        texture->RegenerateMipsAndUpload();
    }
    else if (device != nullptr)
        device->UploadTextureSubData2D(texture->GetTextureID(), zeros, bytes, 0, 0, 0, width, height, kFormatA8_UNorm);
    if (zeros != stackZeros)
        FreeMemory(zeros, kMemTempAlloc);
    ResetAtlasPacking();
    m_CurrentCell = 0;
    // Here a cell is at least eight font sizes wide, so size 16 gives 128. A font size of 0 yields
    // 0 and leaves the former cell size in force, again capped by the texture's width.
    const uint32_t wanted = NextPowerOfTwo(static_cast<uint32_t>(std::max(m_Owner.GetFontSize(), 0)) * 8u);
    m_CellSize = std::min(m_TextureWidth, std::max(wanted, m_CellSize));
    return true;
}

// False means that there was no room, and the caller answers it with a reset. A glyph without a
// bitmap still succeeds and gets a record, so the next request finds it in the table and does not
// render it again.
bool FontImpl::PlaceCharacterInTexture(uint32_t character, int32_t size, int32_t style, float scale)
{
    int32_t w = 0;
    int32_t h = 0;
    int32_t pitch = 0;
    Rectf vert(0.0f, 0.0f, 0.0f, 0.0f);
    float advance = 0.0f;
    // The font's default style is added for rendering alone. The record below keeps the requested
    // style, since that is what a lookup asks for.
    const uint8_t* bitmap =
        RenderGlyph(w, h, pitch, vert, advance, scale, character, size, style | static_cast<int32_t>(m_DefaultStyle));
    if (bitmap == nullptr)
    {
        // FreeType gave no bitmap for a glyph of some size: an empty glyph.
        if (int64_t(w) * h != 0)
            advance = 0.0f;
        w = 0;
        h = 0;
    }
    bool flipped = false;
    dynamic_array<uint8_t> packed(kMemTempAlloc);
    // Glyphs wider than tall are stored turned, so that what gets packed is never wider than tall.
    // Pixel (x, y) goes to row w - 1 - x, column h - 1 - y: in a 3x2 glyph (0, 0) lands in row 2,
    // column 1, at index 5, and (2, 1) at index 0. After the swap w, h and pitch describe the
    // turned image, and `flipped` tells the users of the record.
    if (w > h)
    {
        packed.resize_uninitialized(size_t(w) * h);
        for (int32_t y = 0; y < h; ++y)
        {
            for (int32_t x = 0; x < w; ++x)
                packed[size_t(w - 1 - x) * h + size_t(h - 1 - y)] = bitmap[size_t(y) * pitch + x];
        }
        std::swap(w, h);
        pitch = w;
        bitmap = packed.data();
        flipped = true;
    }
    else if (bitmap != nullptr && pitch > w)
    {
        // Drops the unused bytes at the end of each row. The device upload below passes pitch as
        // the rectangle's width, so it has to equal w.
        packed.resize_uninitialized(size_t(w) * h);
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(packed.data() + size_t(y) * w, bitmap + size_t(y) * pitch, size_t(w));
        pitch = w;
        bitmap = packed.data();
    }
    const int32_t padding = m_CharacterPadding;
    // Padding is in texture pixels and the quad in font units: padding 2 at scale 2 widens the
    // quad by 1 unit on each side. The height is negative, so growing it means subtracting.
    const float paddingUnits = static_cast<float>(padding) / scale;
    vert.x -= paddingUnits;
    vert.y += paddingUnits;
    vert.width += 2.0f * paddingUnits;
    vert.height -= 2.0f * paddingUnits;
    // The spacing counts for packing but not for the texture coordinates below, so it stays as a
    // gap between neighbours. A glyph 10 wide with spacing 1 and padding 1 takes 13 pixels.
    const int64_t rectWidth = int64_t(w) + m_CharacterSpacing + 2 * int64_t(padding);
    const int64_t rectHeight = int64_t(h) + m_CharacterSpacing + 2 * int64_t(padding);
    if (rectWidth > m_CellSize || rectHeight > m_CellSize)
    {
        // No cell holds it: the texture must grow.
        return false;
    }
    const int32_t W = static_cast<int32_t>(rectWidth);
    const int32_t H = static_cast<int32_t>(rectHeight);

    AtlasCornerSet::iterator taken = m_AtlasFreeCorners.end();
    // Tries the corners from the cursor to the end, then once more from the first, as the ones
    // before the cursor were left out. Only a pass over the complete set that finds nothing moves
    // on to the next cell. An empty set counts as such a pass.
    for (;;)
    {
        const bool fromFirst = m_AtlasCursor == m_AtlasFreeCorners.begin();
        for (auto corner = m_AtlasCursor; corner != m_AtlasFreeCorners.end(); ++corner)
        {
            if (IsAtlasRectFree(corner->x, corner->y, W, H))
            {
                taken = corner;
                break;
            }
        }
        if (taken != m_AtlasFreeCorners.end())
            break;
        if (!fromFirst)
        {
            m_AtlasCursor = m_AtlasFreeCorners.begin();
            continue;
        }
        // A 512x1024 texture with cells of 256 has 2 * 4 = 8 of them, so index 7 is the last.
        // Packing data exists for the current cell alone, so earlier cells are not tried again.
        const uint64_t cells = uint64_t(m_TextureHeight / m_CellSize) * (m_TextureWidth / m_CellSize);
        if (uint64_t(m_CurrentCell) + 1 >= cells)
            return false;
        ++m_CurrentCell;
        ResetAtlasPacking();
    }
    int32_t x = taken->x;
    int32_t y = taken->y;
    // Slides the rectangle left and then towards y 0 one pixel at a time, while it stays free, to
    // close gaps next to the corner.
    while (x > 0 && IsAtlasRectFree(x - 1, y, W, H))
        --x;
    while (y > 0 && IsAtlasRectFree(x, y - 1, W, H))
        --y;
    m_AtlasUsedRects.push_back(AtlasRect{x, y, W, H});
    // The used corner is replaced by the two that the new rectangle opens: 13x15 at (0, 0) gives
    // (13, 0) and (0, 15). Corners on or past the cell's edge are left out, as nothing could fit
    // there. The cursor goes on after the erased corner, so the next search does not start over.
    m_AtlasCursor = m_AtlasFreeCorners.erase(taken);
    if (x + W < static_cast<int32_t>(m_CellSize))
        m_AtlasFreeCorners.insert(AtlasCorner{x + W, y});
    if (y + H < static_cast<int32_t>(m_CellSize))
        m_AtlasFreeCorners.insert(AtlasCorner{x, y + H});
    if (m_AtlasCursor == m_AtlasFreeCorners.end() && !m_AtlasFreeCorners.empty())
        m_AtlasCursor = m_AtlasFreeCorners.begin();

    // Turns the position within the cell into one in the texture, with cells numbered row by row.
    // Cell 3 of size 256 in a texture 512 wide has offset 768, so x gains 768 % 512 = 256 and y
    // gains 256 * 1.
    const uint64_t cellOffset = uint64_t(m_CurrentCell) * m_CellSize;
    x += static_cast<int32_t>(cellOffset % m_TextureWidth);
    y += static_cast<int32_t>(m_CellSize * (cellOffset / m_TextureWidth));

    Texture2D* texture = static_cast<Texture2D*>(ResolveReferenceOfClass(m_Owner.GetTexture(), Texture2D::GetClassTypeRecord()));
    if (bitmap != nullptr && texture != nullptr)
    {
        // The CPU path changes the image only; RequestCharactersInTexture uploads it once after
        // the last glyph. In both paths the bitmap starts inside the padding.
        if (UpdatesOnCpu())
        {
            AtlasImageView image;
            if (texture->GetWritableImageView(image, 0, 0))
            {
                const ImageView destination{image.format, image.width, image.height, image.rowBytes, image.data};
                BlitImageAt(destination, x + padding, y + padding,
                    ImageView{kTexFormatAlpha8, w, h, pitch, const_cast<uint8_t*>(bitmap)});
            }
        }
        else if (GfxDevice* device = GetGfxDevice())
            device->UploadTextureSubData2D(texture->GetTextureID(), bitmap, size_t(pitch) * h, 0, x + padding, y + padding,
                pitch, h, kFormatA8_UNorm);
    }
    const float textureWidth = static_cast<float>(m_TextureWidth);
    const float textureHeight = static_cast<float>(m_TextureHeight);
    // Covers the glyph with its padding, and has a negative height like the quad. At (0, 0) in a
    // 256x256 texture, 10x12 pixels with padding 1 give (0, 14/256, 12/256, -14/256).
    const Rectf uv(static_cast<float>(x) / textureWidth, static_cast<float>(y + h + 2 * padding) / textureHeight,
        static_cast<float>(w + 2 * padding) / textureWidth, -static_cast<float>(h + 2 * padding) / textureHeight);
    AddCharacterRecord(uv, vert, character, flipped, size, style, advance, scale);
    return true;
}

// Makes sure the glyphs of a text are in the texture, with rich text tags left out and their
// styles applied. False means that a reset failed. After a rebuild, coordinates read earlier for
// this font no longer hold.
bool FontImpl::RequestCharactersInTexture(const uint16_t* units, size_t count, int32_t size, int32_t style,
    const dynamic_array<RichTextTag>* tags, float scale)
{
    if (!IsDynamic())
        return true;
    if (ResolveReferenceOfClass(m_Owner.GetTexture(), Texture2D::GetClassTypeRecord()) == nullptr && !ResetDynamicTexture())
        return false;
    RequestSet request;
    int64_t maxSize = 0;
    uint64_t sumSquares = 0;
    const int32_t fontSize = m_Owner.GetFontSize();
    // The set drops duplicate keys, but sumSquares grows with each call, so repeated letters raise
    // the size estimate made further down.
    auto addKey = [&](const CharacterInfo& key) {
        request.insert(key);
        maxSize = std::max<int64_t>(maxSize, key.size);
        sumSquares += uint64_t(int64_t(key.size) * key.size);
    };
    struct StyleFrame
    {
        int32_t style;
        int32_t size;
    };
    dynamic_array<StyleFrame> frames(kMemTempAlloc);
    frames.push_back(StyleFrame{style, size});
    size_t nextTag = 0;
    const size_t tagCount = tags != nullptr ? tags->size() : 0;
    for (int64_t i = 0; i < int64_t(count); ++i)
    {
        // Expects the tags in the order of their start. For "<b><i>x" the first tag moves i from 0
        // to 3, where the second starts and moves it to 6, the "x". A negative length counts as 0,
        // so i cannot go backwards.
        while (nextTag < tagCount && (*tags)[nextTag].start <= i)
        {
            const RichTextTag& tag = (*tags)[nextTag];
            if ((tag.kind & kRichTextClosing) != 0)
            {
                // The request's own frame stays, whatever tags a text brings.
                if (frames.size() > 1)
                    frames.pop_back();
            }
            else
            {
                // An opening tag starts from a copy of the current frame, so nested styles add up,
                // and a closing tag of whatever kind drops the latest frame.
                StyleFrame frame = frames.back();
                if ((tag.kind & kRichTextBold) != 0)
                    frame.style |= kFontStyleBold;
                if ((tag.kind & kRichTextItalic) != 0)
                    frame.style |= kFontStyleItalic;
                if ((tag.kind & kRichTextSize) != 0)
                    frame.size = tag.size;
                frames.push_back(frame);
            }
            i += std::max(tag.length, 0);
            ++nextTag;
        }
        // A text that ends with a tag leaves i at or past the end, and units must not be read
        // there.
        if (i >= int64_t(count))
            break;
        CharacterInfo key;
        // A character below the start offset wraps around: with offset 32, code 10 becomes
        // 0xFFFFFFEA. Adding the offset again in the placing loop wraps back to 10.
        key.index = static_cast<uint32_t>(units[i]) - static_cast<uint32_t>(m_AsciiStartOffset);
        key.size = std::min(frames.back().size == 0 ? fontSize : frames.back().size, kFontMaximumSize);
        key.style = frames.back().style;
        key.scale = scale;
        addKey(key);
    }
    bool rebuilt = false;
    bool added = false;
    // Characters the font lacks or the table already has are passed over. After a reset the loop
    // starts from the first key, because the glyphs placed so far are gone too.
    for (auto key = request.begin(); key != request.end();)
    {
        const uint32_t character = static_cast<uint16_t>(static_cast<uint32_t>(m_AsciiStartOffset) + key->index);
        if (!DynamicFontHasCharacter(character) || IsCharacterInTexture(character, key->size, key->style, nullptr, key->scale))
        {
            ++key;
            continue;
        }
        if (PlaceCharacterInTexture(character, key->size, key->style, key->scale))
        {
            added = true;
            ++key;
            continue;
        }
        const int32_t glyphSize = static_cast<int32_t>(std::floor(static_cast<float>(maxSize) * scale + 0.5f));
        if (rebuilt)
            GrowTexture(glyphSize);
        else
        {
            // The first failure grows the texture in one go to what the characters in use need:
            // the request's and those drawn this frame, at the density the table had.
            double total = 0.0;
            const int32_t frame = GetFontFrameCount();
            for (const CharacterInfo& entry : m_CharacterLookup)
            {
                total += double(entry.size) * entry.size;
                // Glyphs drawn earlier this frame join the request; otherwise the reset would drop
                // them while they are still in use.
                if (entry.lastUsedFrame == frame && request.find(entry) == request.end())
                    addKey(entry);
            }
            // Density is the sum of squared sizes per texture pixel, or 2 for an empty table. With
            // 16384 in a 256x256 texture it is 0.25, so a request summing to 32768 needs 32768 /
            // 0.25 * 1.1 + 0.5, about 144180 pixels. 256x512 has 131072, too few, so growth ends
            // at 512x512. If the present area is enough, nothing grows and the reset just packs
            // anew.
            const double density = total > 0.0 ? total / (double(m_TextureHeight) * m_TextureWidth) : 2.0;
            const double needed = double(sumSquares) / density * 1.1 + 0.5;
            // Doubling stops once a side passes the device's limit: the reset reports that.
            const uint32_t limit = GetDynamicFontTextureLimit();
            while (double(uint64_t(m_TextureWidth) * m_TextureHeight) < needed && m_TextureWidth <= limit &&
                   m_TextureHeight <= limit)
                GrowTexture(glyphSize);
        }
        if (!ResetDynamicTexture())
            return false;
        rebuilt = true;
        key = request.begin();
    }
    // On the CPU path the glyphs were only written to the image, so one upload here serves all
    // those added.
    if (added && UpdatesOnCpu())
    {
        if (Texture2D* texture = static_cast<Texture2D*>(ResolveReferenceOfClass(m_Owner.GetTexture(), Texture2D::GetClassTypeRecord())))
            texture->RegenerateMipsAndUpload();
    }
    if (rebuilt)
    {
        // A listener may rebuild again from within this call. The script callback waits until the
        // outermost rebuild has finished, so it does not run in the middle of nested ones.
        ++s_RebuildNotificationDepth;
        NotifyFontTextureRebuilt();
        --s_RebuildNotificationDepth;
        if (s_RebuildNotificationDepth == 0)
            InvokeTextureRebuiltCallback();
    }
    return true;
}

void FontImpl::SetFontNames(const dynamic_array<core::string>& names)
{
    if (!IsDynamic())
    {
        ReportError("Font.names can only be set for dynamic fonts.");
        return;
    }
    // The same names in the same order keep the texture. Otherwise the glyphs in it belong to the
    // former names, and the reset below drops them.
    if (names.size() == m_FontNames.size() && std::equal(names.begin(), names.end(), m_FontNames.begin()))
        return;
    m_FontNames.clear();
    for (const core::string& name : names)
        m_FontNames.push_back(core::string(name.c_str(), name.size(), kMemFont));
    ResetDynamicTexture();
}

// Returns how many leading characters fit. With advances of 10 and a width of 25 the sums are 10,
// 20 and 30, so the answer is 2; a sum equal to the width still fits. An advance of 0 ends the
// count with -1.
int32_t FontImpl::GetCharacterCountFittingWidth(const uint16_t* units, size_t count, int32_t size, int32_t style, float width)
{
    RequestCharactersInTexture(units, count, 0, 0, nullptr, 1.0f);
    float sum = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        const float advance = GetCharacterAdvanceUnscaled(units[i], size, style);
        if (advance == 0.0f)
            return -1;
        sum += advance;
        if (sum > width)
            return static_cast<int32_t>(i);
    }
    return static_cast<int32_t>(count);
}

void FontImpl::ApplyDynamicLoadedState(int32_t mode)
{
    // An empty list gets one fallback name, so that SetupDynamicFont has a name to work with.
    if (m_FontNames.empty())
    {
        ReportError("Font does not contain font names!");
        m_FontNames.push_back(core::string("Arial", kMemFont));
    }
    SetupDynamicFont();
    ResetDynamicTexture();
    // Mode 0 runs both callbacks, a mode with the lowest bit set the script one alone, and the
    // others, such as 4, just the rebuild listener.
    if (mode == 0)
    {
        InvokeTextureRebuiltCallback();
        NotifyFontTextureRebuilt();
    }
    else if ((mode & 1) != 0)
        InvokeTextureRebuiltCallback();
    else
        NotifyFontTextureRebuilt();
}

Font* CreateDynamicFont(const dynamic_array<core::string>& names, int32_t size)
{
    Font* font = static_cast<Font*>(CreateObjectOfType(Font::GetClassTypeRecord()));
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    Material* material = Material::CreateWithoutShader();
    // The three objects are of use only together, so if one is missing the others are destroyed
    // and the caller gets null.
    if (font == nullptr || texture == nullptr || material == nullptr)
    {
        DestroyObjectInstance(font);
        DestroyObjectInstance(texture);
        DestroyObjectInstance(material);
        return nullptr;
    }
    ResetAndApplyObject(*font);
    ResetAndApplyObject(*texture);
    if (!names.empty())
    {
        font->SetName(names[0].c_str());
        texture->SetName(names[0].c_str());
        material->SetName(names[0].c_str());
    }
    // The texture has to be set before the resets below, which find it through the font and fail
    // without it.
    font->SetTexture(texture->GetInstanceID());
    font->SetMaterial(material->GetInstanceID());
    font->SetFontSize(std::min(size, kFontMaximumSize));
    FontImpl& impl = font->GetImpl();
    // Set first, because SetFontNames refuses a font that is not dynamic.
    impl.m_ConvertCase = kFontConvertCaseDynamic;
    impl.SetFontNames(names);
    impl.SetupDynamicFont();
    // Needed although SetFontNames may have reset already: that happened before the font was set
    // up, and not at all for an empty list of names.
    impl.ResetDynamicTexture();
    material->SetShader(static_cast<Shader*>(GetBuiltinResourceByPath(Shader::GetClassTypeRecord(), core::string("Font.shader"))));
    static const int32_t mainTexture = PropertyNameToId("_MainTex");
    material->SetTexture(mainTexture, texture);
    return font;
}
