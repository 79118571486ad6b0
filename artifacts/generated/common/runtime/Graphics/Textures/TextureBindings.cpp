// The internal calls of the managed Texture and Texture2D classes: the process-wide texture
// settings, the sampler settings of one texture, and the 2D texture's creation, pixels, raw data,
// atlases and read-back. Instance calls raise an empty NullReferenceException when the wrapper has
// no native texture; every call that touches pixel memory refuses an unreadable texture first.
// Every size a script passes is checked in 64 bits against the array it came with. Main thread.
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/Textures/TextureBindingHelpers.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// The bindings read and write managed arrays in place through these native types, so a size change
// here would shift every element after the first.
static_assert(sizeof(FloatColorRGBA) == 16 && sizeof(ByteColorRGBA) == 4, "colours cross as the managed structs");
static_assert(sizeof(Rectf) == 16 && sizeof(Vector2f) == 8, "rectangles and sizes cross as the managed structs");

Texture2D& Texture2DOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<Texture2D>(self);
}

// Logs and returns normally, so the caller has to leave its own work by itself. The instance ID
// goes along to name the texture concerned.
void ReportTexture2DError(const char* message, int32_t instanceID)
{
    ReportFixedPlace(message, kLogModeError, "", 0, instanceID);
}

// The Texture base: global settings first, then one texture's sampler settings.
int32_t Texture_get_masterTextureLimit()
{
    return Texture::GetMasterTextureLimit();
}

void Texture_set_masterTextureLimit(int32_t limit)
{
    Texture::SetMasterTextureLimit(limit, true);
}

int32_t Texture_get_anisotropicFiltering()
{
    return Texture::GetAnisotropicFilteringMode();
}

void Texture_set_anisotropicFiltering(int32_t mode)
{
    Texture::SetAnisotropicFilteringMode(mode, false);
}

void Texture_SetGlobalAnisotropicFilteringLimits(int32_t forcedMinimum, int32_t globalMaximum)
{
    Texture::SetGlobalAnisotropicFilteringLimits(forcedMinimum, globalMaximum);
}

int32_t Texture_Internal_GetWidth(ScriptingObjectPtr texture)
{
    return NativeOrRaise<Texture>(texture).GetWidth();
}

int32_t Texture_Internal_GetHeight(ScriptingObjectPtr texture)
{
    return NativeOrRaise<Texture>(texture).GetHeight();
}

int32_t Texture_Internal_GetDimension(ScriptingObjectPtr texture)
{
    return NativeOrRaise<Texture>(texture).GetDimension();
}

int32_t Texture_get_filterMode(ScriptingObjectPtr self)
{
    return NativeOrRaise<Texture>(self).GetSettings().m_FilterMode;
}

void Texture_set_filterMode(ScriptingObjectPtr self, int32_t mode)
{
    NativeOrRaise<Texture>(self).SetFilterMode(mode);
}

int32_t Texture_get_anisoLevel(ScriptingObjectPtr self)
{
    return NativeOrRaise<Texture>(self).GetSettings().m_Aniso;
}

void Texture_set_anisoLevel(ScriptingObjectPtr self, int32_t level)
{
    NativeOrRaise<Texture>(self).SetAnisoLevel(level);
}

// One value stands for the three axes here, and it is the U mode. With U at 1 and V at 0 this
// reads 1, so mixed settings show only through the per-axis getters below.
int32_t Texture_get_wrapMode(ScriptingObjectPtr self)
{
    return NativeOrRaise<Texture>(self).GetSettings().m_WrapU;
}

void Texture_set_wrapMode(ScriptingObjectPtr self, int32_t mode)
{
    NativeOrRaise<Texture>(self).SetWrapMode(mode);
}

int32_t Texture_get_wrapModeU(ScriptingObjectPtr self)
{
    return NativeOrRaise<Texture>(self).GetSettings().m_WrapU;
}

void Texture_set_wrapModeU(ScriptingObjectPtr self, int32_t mode)
{
    NativeOrRaise<Texture>(self).SetWrapModeU(mode);
}

int32_t Texture_get_wrapModeV(ScriptingObjectPtr self)
{
    return NativeOrRaise<Texture>(self).GetSettings().m_WrapV;
}

void Texture_set_wrapModeV(ScriptingObjectPtr self, int32_t mode)
{
    NativeOrRaise<Texture>(self).SetWrapModeV(mode);
}

int32_t Texture_get_wrapModeW(ScriptingObjectPtr self)
{
    return NativeOrRaise<Texture>(self).GetSettings().m_WrapW;
}

void Texture_set_wrapModeW(ScriptingObjectPtr self, int32_t mode)
{
    NativeOrRaise<Texture>(self).SetWrapModeW(mode);
}

float Texture_get_mipMapBias(ScriptingObjectPtr self)
{
    return NativeOrRaise<Texture>(self).GetSettings().m_MipBias;
}

void Texture_set_mipMapBias(ScriptingObjectPtr self, float bias)
{
    NativeOrRaise<Texture>(self).SetMipMapBias(bias);
}

// The size leaves through the caller's struct, because GetTexelSize fills its two floats by
// reference.
void Texture_INTERNAL_get_texelSize(ScriptingObjectPtr self, Vector2f* value)
{
    const Texture& texture = NativeOrRaise<Texture>(self);
    texture.GetTexelSize(value->x, value->y);
}

void Texture_INTERNAL_CALL_GetNativeTexturePtr(ScriptingObjectPtr self, intptr_t* value)
{
    *value = NativeOrRaise<Texture>(self).GetNativeTexturePtr();
}

// Narrows the pointer-wide handle to 32 bits, so 0x100000005 comes out as 5.
// INTERNAL_CALL_GetNativeTexturePtr hands over the full width.
int32_t Texture_GetNativeTextureID(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(NativeOrRaise<Texture>(self).GetNativeTexturePtr());
}

// Texture2D.
int32_t Texture2D_get_mipmapCount(ScriptingObjectPtr self)
{
    return Texture2DOrRaise(self).MipLevelsForSize();
}

// Runs in a fixed order: make the object, allocate its storage, set the colour space, link. The
// managed object is touched only in the last step, so a refused creation leaves it without a
// native texture.
void Texture2D_Internal_Create(ScriptingObjectPtr self, int32_t width, int32_t height, int32_t format, bool mipmap,
    bool linear, intptr_t nativeTexture)
{
    Texture2D* texture = CreateScriptTexture<Texture2D>();
    // The raise does not come back, which is why the lines below use the pointer without another
    // test.
    if (texture == nullptr)
        RaiseQueltException("%s", kTextureCreationRefusedMessage);
    const uint32_t flags = mipmap ? kTexCreateMipMaps : 0u;
    if (!texture->CreatePixelStorage(width, height, format, flags, 1, -1, nativeTexture))
    {
        // Destroying has to come before the raise, since nothing after the raise runs and no
        // managed object refers to this texture yet.
        DestroyRefusedScriptTexture(*texture);
        RaiseQueltException("%s", kTextureCreationRefusedMessage);
    }
    // Stored before FinishScriptTexture applies the loaded state, so that the state is applied
    // with the colour space already chosen.
    texture->SetStoredColorSpace(linear ? kTexColorSpaceLinear : kTexColorSpaceSRGB);
    FinishScriptTexture(self, *texture);
}

void Texture2D_UpdateExternalTexture(ScriptingObjectPtr self, intptr_t nativeTexture)
{
    // The Texture2D keeps its own texture ID; only the native texture registered under that ID
    // with the device changes. Without a device the call has no effect.
    Texture2D& texture = Texture2DOrRaise(self);
    if (GfxDevice* device = GetGfxDevice())
        device->RegisterNativeTexture(texture.GetTextureID(), nativeTexture, kTexDim2D);
}

int32_t Texture2D_get_format(ScriptingObjectPtr self)
{
    return Texture2DOrRaise(self).GetEffectiveFormat();
}

ScriptingObjectPtr Texture2D_get_whiteTexture()
{
    return GetOrCreateManagedWrapper(GetBuiltinWhiteTexture());
}

ScriptingObjectPtr Texture2D_get_blackTexture()
{
    return GetOrCreateManagedWrapper(GetBuiltinBlackTexture());
}

// Works on level 0 only; a script that wants another level goes through SetPixels. The null
// wrapper check comes before the readable check, because the latter needs a texture to ask.
void Texture2D_INTERNAL_CALL_SetPixel(ScriptingObjectPtr self, int32_t x, int32_t y, const FloatColorRGBA* color)
{
    Texture2D& texture = Texture2DOrRaise(self);
    TextureReadableOrRaise(texture);
    texture.SetPixel(0, x, y, *color);
}

void Texture2D_INTERNAL_CALL_GetPixel(ScriptingObjectPtr self, int32_t x, int32_t y, FloatColorRGBA* value)
{
    const Texture2D& texture = Texture2DOrRaise(self);
    TextureReadableOrRaise(texture);
    *value = texture.GetPixel(0, x, y);
}

void Texture2D_INTERNAL_CALL_GetPixelBilinear(ScriptingObjectPtr self, float u, float v, FloatColorRGBA* value)
{
    // The coordinates are passed on as given, and level 0 is the level sampled.
    const Texture2D& texture = Texture2DOrRaise(self);
    TextureReadableOrRaise(texture);
    *value = texture.GetPixelBilinear(0, u, v);
}

void Texture2D_SetPixels(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
    ScriptingArrayPtr colors, int32_t mip)
{
    Texture2D& texture = Texture2DOrRaise(self);
    TextureReadableOrRaise(texture);
    // ScriptingArrayElements writes the element count here while it returns the first element, so
    // both come from the same array.
    int32_t count = 0;
    const FloatColorRGBA* values = ScriptingArrayElements<FloatColorRGBA>(colors, count);
    // The engine call checks the block against the level and the count against the block.
    texture.SetPixels(x, y, blockWidth, blockHeight, count, values, mip, 0);
}

/// False after the miplevel message of `operation` when the level is outside the chain.
bool Texture2DMipInChain(const Texture2D& texture, int32_t mip, const char* operation)
{
    // The level count comes from the texture at each call, so it follows a resize. A chain of 9
    // levels accepts 0 to 8; -1 and 9 are both reported.
    const int32_t mipCount = texture.MipLevelsForSize();
    if (mip >= 0 && mip < mipCount)
        return true;
    ReportTexture2DError(FormatString("%s failed: invalid miplevel, must be between 0 and %d", operation, mipCount).c_str(),
        texture.GetInstanceID());
    return false;
}

void Texture2D_SetAllPixels32(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t mip)
{
    Texture2D& texture = Texture2DOrRaise(self);
    TextureReadableOrRaise(texture);
    // The level is tested before the array is looked at. A bad level is therefore logged and
    // leaves the pixels alone, without an exception.
    if (!Texture2DMipInChain(texture, mip, "SetPixels32"))
        return;
    int32_t count = 0;
    const ByteColorRGBA* values = ScriptingArrayElements<ByteColorRGBA>(colors, count);
    // The count goes along with the pointer, so unlike the block form below no fit test is made
    // here.
    texture.SetPixels32(mip, values, count);
}

/// Whether a block of width x height colours lies within `length` elements: the product in 64
/// bits taken unsigned, so that a negative product counts as too large.
bool Texture2DBlockFits(int32_t blockWidth, int32_t blockHeight, int32_t length)
{
    // In 32 bits 65536 x 65536 would wrap to 0 and pass; widened first it is 4294967296 and is
    // refused. A block of -1 x 4 gives -4, which read unsigned is far above any array length. Two
    // negative sides, as -2 x -3, give 6 and can pass, so the caller still has to test the signs.
    const uint64_t product = static_cast<uint64_t>(int64_t(blockWidth) * int64_t(blockHeight));
    return product <= static_cast<uint64_t>(length > 0 ? length : 0) &&
           product <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
}

void Texture2D_SetBlockOfPixels32(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
    ScriptingArrayPtr colors, int32_t mip)
{
    Texture2D& texture = Texture2DOrRaise(self);
    TextureReadableOrRaise(texture);
    if (!Texture2DMipInChain(texture, mip, "SetPixels32"))
        return;
    int32_t length = 0;
    const ByteColorRGBA* values = ScriptingArrayElements<ByteColorRGBA>(colors, length);
    // SetPixelBlock32 receives no element count, so this is the place where the array length is
    // held against the block. A 4 x 4 block needs 16 elements; with 15 the call logs and stops.
    if (!Texture2DBlockFits(blockWidth, blockHeight, length))
    {
        ReportTexture2DError(FormatString("SetPixels32 failed: array of size %d cannot contain %dx%d area", length,
                                 blockWidth, blockHeight)
                                 .c_str(),
            texture.GetInstanceID());
        return;
    }
    // A zero-sized block passes the fit with any array and writes nothing.
    if (blockWidth <= 0 || blockHeight <= 0)
        return;
    // Both sides are positive here and the array holds at least their product. The position and
    // the level's own bounds are left to this call.
    texture.SetPixelBlock32(x, y, blockWidth, blockHeight, mip, values);
}

/// The raw upload of both forms: no data logs and changes nothing; refused data shorter than the
/// image raises.
void Texture2DLoadRawData(Texture2D& texture, const void* data, uint64_t size)
{
    // Covers an empty array, a zero pointer and a size that the pointer form has brought down to
    // 0.
    if (data == nullptr || size == 0)
    {
        ReportTexture2DError("No texture data provided to LoadRawTextureData", texture.GetInstanceID());
        return;
    }
    if (texture.LoadRawTextureData(data, size))
        return;
    // Reached only when the engine call has refused the data. For an image of 64 bytes, 48 given
    // bytes raise, while a refusal with 100 bytes returns without an exception, as does a texture
    // that has no pixel data.
    const SharedPixelData* pixels = texture.GetPixelData();
    if (pixels != nullptr && pixels->m_ImageSize > size)
        RaiseQueltException("LoadRawTextureData: not enough data provided (will result in overread).");
}

void Texture2D_LoadRawTextureData_ImplArray(ScriptingObjectPtr self, ScriptingArrayPtr data)
{
    Texture2D& texture = Texture2DOrRaise(self);
    TextureReadableOrRaise(texture);
    // The length is taken from the managed array itself, so the array form needs no size from the
    // script.
    int32_t length = 0;
    const uint8_t* bytes = ScriptingArrayElements<uint8_t>(data, length);
    Texture2DLoadRawData(texture, bytes, static_cast<uint64_t>(length));
}

void Texture2D_LoadRawTextureData_ImplPointer(ScriptingObjectPtr self, intptr_t data, int32_t size)
{
    // The script states the size itself in this form, and nothing here can compare it with the
    // memory behind the pointer. The caller must own at least that many readable bytes.
    Texture2D& texture = Texture2DOrRaise(self);
    TextureReadableOrRaise(texture);
    // A negative size names no bytes at all.
    Texture2DLoadRawData(texture, reinterpret_cast<const void*>(data), size > 0 ? static_cast<uint64_t>(size) : 0);
}

// Does not raise for a texture without pixel data: the script gets an empty array, and an
// unreadable texture is logged as well.
ScriptingArrayPtr Texture2D_GetRawTextureData(ScriptingObjectPtr self)
{
    const Texture2D& texture = Texture2DOrRaise(self);
    const SharedPixelData* pixels = texture.GetPixelData();
    // The smaller of the two sizes bounds the copy, so it neither hands out bytes beyond the image
    // nor reads past the buffer.
    const uint64_t size = pixels != nullptr ? std::min<uint64_t>(pixels->m_ImageSize, pixels->GetByteSize()) : 0;
    // A managed array holds at most 2^31 - 1 elements; an image above that is not handed out.
    const uint32_t length = size <= uint64_t(std::numeric_limits<int32_t>::max()) ? uint32_t(size) : 0u;
    ScriptingArrayPtr array = NewScriptingArray(GetCommonScriptingClasses().byte, 1, length);
    // A nonzero length implies that pixels is not null, since a missing buffer gives size 0. The
    // element pointer is likewise taken only when there is an element.
    if (length != 0)
        std::memcpy(GetScriptingArrayElementPtr(array, 0, 1), pixels->GetBytes(), length);
    else if (pixels == nullptr && !texture.IsReadable())
        ReportTexture2DError("Texture needs to be marked as Read/Write to be able to GetRawTextureData in player",
            texture.GetInstanceID());
    return array;
}

ScriptingArrayPtr Texture2D_GetPixels(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t blockWidth,
    int32_t blockHeight, int32_t mip)
{
    const Texture2D& texture = Texture2DOrRaise(self);
    TextureReadableOrRaise(texture);
    // Widened before multiplying, so that a large block can be recognised. A block of 65536 x
    // 32768 is 2147483648, one more than a managed array holds, and returns null.
    const int64_t product = int64_t(blockWidth) * int64_t(blockHeight);
    if (blockWidth != 0 && (product > std::numeric_limits<int32_t>::max() || product < std::numeric_limits<int32_t>::min()))
        return nullptr;
    // A negative block gets an empty array; the engine call refuses the block with its message.
    const uint32_t length = product > 0 ? uint32_t(product) : 0u;
    ScriptingArrayPtr array = NewScriptingArray(TextureColorClass(), sizeof(FloatColorRGBA), length);
    // The engine call refuses a negative block with its message before writing anything.
    if (blockWidth != 0 && blockHeight != 0)
        texture.GetPixels(x, y, blockWidth, blockHeight, mip,
            length != 0 ? static_cast<FloatColorRGBA*>(GetScriptingArrayElementPtr(array, 0, sizeof(FloatColorRGBA))) : nullptr,
            0);
    return array;
}

ScriptingArrayPtr Texture2D_GetPixels32(ScriptingObjectPtr self, int32_t mip)
{
    const Texture2D& texture = Texture2DOrRaise(self);
    TextureReadableOrRaise(texture);
    // An invalid level gives the script null rather than an empty array, after the message has
    // been logged.
    if (!Texture2DMipInChain(texture, mip, "GetPixels32"))
        return nullptr;
    const int32_t granularity = FormatSizeGranularity(texture.GetEffectiveFormat());
    // Shifting halves the size once per level, and the granularity keeps a small level from
    // falling below one unit of the format. With granularity 4, level 2 of a 16 x 8 texture shifts
    // to 4 x 2 and is read as 4 x 4, so 16 colours are allocated.
    const int64_t width = std::max<int64_t>(texture.GetWidth() >> mip, granularity);
    const int64_t height = std::max<int64_t>(texture.GetHeight() >> mip, granularity);
    const int64_t count = width * height;
    if (count > std::numeric_limits<int32_t>::max())
        return nullptr;
    ScriptingArrayPtr array = NewScriptingArray(TextureColor32Class(), sizeof(ByteColorRGBA), uint32_t(count));
    // The array was made for exactly this count, so the limit passed on and the room behind the
    // pointer agree.
    texture.GetPixels32(mip, static_cast<ByteColorRGBA*>(GetScriptingArrayElementPtr(array, 0, sizeof(ByteColorRGBA))),
        count);
    return array;
}

void Texture2D_Apply(ScriptingObjectPtr self, bool updateMipmaps, bool makeNoLongerReadable)
{
    Texture2D& texture = Texture2DOrRaise(self);
    // Checked before Apply, because Apply itself may be asked to give the readable state up.
    TextureReadableOrRaise(texture);
    texture.Apply(updateMipmaps, makeNoLongerReadable);
}

bool Texture2D_Resize(ScriptingObjectPtr self, int32_t width, int32_t height, int32_t format, bool hasMipMap)
{
    return Texture2DOrRaise(self).Resize(width, height, format, hasMipMap);
}

bool Texture2D_Internal_ResizeWH(ScriptingObjectPtr self, int32_t width, int32_t height)
{
    Texture2D& texture = Texture2DOrRaise(self);
    TextureReadableOrRaise(texture);
    // Keeps the present format and mip setting. Both are read as arguments, before Resize starts
    // to change the texture.
    return texture.Resize(width, height, texture.GetEffectiveFormat(), texture.HasMipMap());
}

void Texture2D_INTERNAL_CALL_Compress(ScriptingObjectPtr self, bool highQuality)
{
    Texture2DOrRaise(self).Compress(highQuality);
}

/// The textures of a PackTextures call: one entry per element, null for a null element, a wrapper
/// without a texture or an unreadable texture (which also logs). A binding temporary.
struct Texture2DPackList
{
    // The pointers are borrowed; the list destroys none of the textures. An entry's index matches
    // the script array, so null entries have to stay in place.
    std::vector<Texture2D*> textures;
    BindingTemporaryMark mark;
};

ScriptingArrayPtr Texture2DPackInto(Texture2D& atlas, ScriptingArrayPtr textures, int32_t padding, int32_t maximumAtlasSize,
    bool makeNoLongerReadable)
{
    // A length below zero is treated as no textures, which keeps the unsigned conversions below
    // valid.
    const int32_t count = std::max(GetScriptingArrayLength(textures), 0);
    ScriptingArrayPtr rects = NewScriptingArray(TextureRectClass(), sizeof(Rectf), uint32_t(count));
    bool packed = false;
    {
        // This inner scope ends the list's lifetime before the function returns its managed
        // result.
        Texture2DPackList list;
        list.textures.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i)
        {
            ScriptingObjectPtr element =
                *static_cast<ScriptingObjectPtr*>(GetScriptingArrayElementPtr(textures, i, sizeof(ScriptingObjectPtr)));
            Texture2D* texture = NativeOrNull<Texture2D>(element);
            // An unreadable texture does not stop the pack: it is logged and its slot becomes
            // null, and the loop goes on with the next element.
            if (texture != nullptr && !texture->IsReadable())
            {
                ReportTexture2DError("Texture atlas needs textures to have Readable flag set!", texture->GetInstanceID());
                texture = nullptr;
            }
            // Pushed even when null, so that rectangle i still belongs to element i of the
            // script's array.
            list.textures.push_back(texture);
        }
        // PackTextures writes straight into the managed array, whose length equals the count
        // passed with it. An empty array has no first element to point at, hence the null.
        Rectf* out = count != 0 ? static_cast<Rectf*>(GetScriptingArrayElementPtr(rects, 0, sizeof(Rectf))) : nullptr;
        packed = atlas.PackTextures(maximumAtlasSize, count, list.textures.data(), out, padding, true, makeNoLongerReadable);
    }
    // When packing fails, the rectangle array is dropped and the script sees null, whatever has
    // been written into it.
    return packed ? rects : nullptr;
}

ScriptingArrayPtr Texture2D_PackTextures(ScriptingObjectPtr self, ScriptingArrayPtr textures, int32_t padding,
    int32_t maximumAtlasSize, bool makeNoLongerReadable)
{
    return Texture2DPackInto(Texture2DOrRaise(self), textures, padding, maximumAtlasSize, makeNoLongerReadable);
}

// Takes no texture: sizes come in as one array, and the rectangles go out through a list the
// script supplies. The return value reports the layout's success.
bool Texture2D_GenerateAtlasInternal(ScriptingArrayPtr sizes, int32_t padding, int32_t atlasSize, ScriptingObjectPtr results)
{
    int32_t count = 0;
    Vector2f* values = ScriptingArrayElements<Vector2f>(sizes, count);
    bool generated = false;
    {
        // The rectangles are gathered natively first, because their number is known only once the
        // layout is done. The scope releases this temporary storage before the return.
        dynamic_array<Rectf> rects(kMemTempAlloc);
        generated = Texture2D::GenerateAtlasInternal(values, count, padding, atlasSize, rects);
        // After a failed layout the script's list is not touched at all.
        if (generated)
        {
            ManagedListFill fill(results, TextureRectClass(), sizeof(Rectf), uint32_t(rects.size()));
            if (fill.IsValid())
            {
                for (uint32_t i = 0; i < uint32_t(rects.size()); ++i)
                    std::memcpy(fill.ElementPtr(i), &rects[i], sizeof(Rectf));
                // Finish gets the number of elements written, so it must follow the loop that
                // copies them.
                fill.Finish(uint32_t(rects.size()));
            }
        }
    }
    return generated;
}

void Texture2D_INTERNAL_CALL_ReadPixels(ScriptingObjectPtr self, const Rectf* source, int32_t destinationX,
    int32_t destinationY, bool recalculateMipMaps)
{
    Texture2D& texture = Texture2DOrRaise(self);
    TextureReadableOrRaise(texture);
    GfxDevice* device = GetGfxDevice();
    // The flip follows the device's projection convention; without a device it is false.
    const bool flip = device != nullptr && device->GetInvertProjectionMatrix();
    // Each value is truncated by itself. A source with x 10.7 and width 20.9 becomes 10 and 20, so
    // it ends at 30, although the float edge of 31.6 would truncate to 31.
    texture.ReadPixels(0, TruncateRectCoordinate(source->x), TruncateRectCoordinate(source->y),
        TruncateRectCoordinate(source->width), TruncateRectCoordinate(source->height), destinationX, destinationY, flip,
        recalculateMipMaps);
}
} // namespace

#include "TextureBindings.gen.h"
