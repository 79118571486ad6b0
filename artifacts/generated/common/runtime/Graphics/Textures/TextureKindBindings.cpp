// The internal calls of the managed Cubemap, Texture3D, Texture2DArray, CubemapArray and
// SparseTexture classes. Each constructor binding destroys the half-made texture before it raises,
// so a refused creation leaves nothing behind. Pixel reads make the managed array at the exact
// size of the level asked for; pixel writes hand the kind's operation the caller's array and its
// own length, so no script count reaches past the elements it passed. Main thread.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/Textures/TextureBindingHelpers.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Rendering/Textures/Kinds/Cubemap.h"
#include "Runtime/Rendering/Textures/Kinds/CubemapArray.h"
#include "Runtime/Rendering/Textures/Kinds/SparseTexture.h"
#include "Runtime/Rendering/Textures/Kinds/Texture2DArray.h"
#include "Runtime/Rendering/Textures/Kinds/Texture3D.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// Pixel reads and writes treat managed array elements directly as these native structs, with no
// conversion between, so a different size would shift every element after the first. The level
// readers also pick their branch by comparing sizes with ColorRGBA32.
static_assert(sizeof(ColorRGBAf) == 16 && sizeof(ColorRGBA32) == 4, "colours cross as the managed structs");

// Texture2DArray, CubemapArray and SparseTexture each raise their own text on a refused creation;
// Cubemap and Texture3D share kTextureCreationRefusedMessage instead.
constexpr const char* kTexture2DArrayRefusedMessage = "Failed to create 2D array texture because of invalid parameters.";
constexpr const char* kCubemapArrayRefusedMessage = "Failed to create cubemap array texture because of invalid parameters.";
constexpr const char* kSparseTextureRefusedMessage = "Failed to create sparse texture because of invalid parameters.";

/// The side of mip level `mip` of an axis of `size` texels: max(size >> mip, 1). A negative level
/// keeps the full size (the kind's operation then refuses it); a level past any 32-bit chain is 1.
int64_t TextureKindMipSide(int32_t size, int32_t mip)
{
    // Tested before the shift, because shifting by a negative amount is undefined in C++.
    if (mip < 0)
        return std::max<int64_t>(size, 1);
    // The largest 32-bit size shifted by 31 is already 0, so 1 is the right answer here, and
    // shifts of 32 or more, which are undefined for a 32-bit value, are never reached.
    if (mip >= 31)
        return 1;
    // An axis that runs out before the others stays at 1 texel: size 20 at mip 2 gives 5, at mip 4
    // gives 1, and at mip 5 the shift gives 0, which is raised to 1.
    return std::max<int64_t>(size >> mip, 1);
}

/// The element count of a level read, or -1 when it cannot be a managed array.
int64_t TextureKindLevelCount(int64_t width, int64_t height, int64_t depth)
{
    // The product is taken in 64 bits so that a large level is seen as too large instead of
    // wrapping: a 65536 by 65536 face is 4294967296 texels, which 32 bits would turn into 0.
    const int64_t count = width * height * depth;
    // A side of 46340 gives 2147395600 and is allowed; 46341 gives 2147488281, past the 32-bit
    // limit, so the caller gets -1 and must return before it makes an array.
    return count <= std::numeric_limits<int32_t>::max() ? count : -1;
}

// The managed element class follows from the size of Value alone: 4 bytes makes a Color32 array,
// and a Value of another size makes a Color array. The count must already have passed
// TextureKindLevelCount, since a -1 cast to uint32_t would ask for a huge array.
template<class Value>
ScriptingArrayPtr TextureKindNewColorArray(int64_t count)
{
    if constexpr (sizeof(Value) == sizeof(ColorRGBA32))
        return NewScriptingArray(TextureColor32Class(), sizeof(Value), uint32_t(count));
    else
        return NewScriptingArray(TextureColorClass(), sizeof(Value), uint32_t(count));
}

// Points at the first element of a managed array so that the kind can write into it in place. A
// count of 0 gives null, because element 0 does not exist then.
template<class Value>
Value* TextureKindArrayData(ScriptingArrayPtr array, int64_t count)
{
    return count > 0 ? static_cast<Value*>(GetScriptingArrayElementPtr(array, 0, sizeof(Value))) : nullptr;
}

// The receiver check for calls that need the native texture but not its readable pixels, such as
// the property getters. Bindings that touch pixels use TextureKindReadableOrRaise, or make the
// readable check in StoredPixelsKindApply.
template<class Kind>
Kind& TextureKindOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<Kind>(self);
}

/// The receiver of a pixel call: present and readable, else the call raises.
template<class Kind>
Kind& TextureKindReadableOrRaise(ScriptingObjectPtr self)
{
    // The native object is resolved first, since the readable check needs a texture to ask.
    Kind& texture = NativeOrRaise<Kind>(self);
    TextureReadableOrRaise(texture);
    return texture;
}

/// The constructor bindings' last steps: refusal destroys the texture and raises `message`.
void TextureKindFinishOrRaise(ScriptingObjectPtr self, Texture* texture, bool created, const char* message)
{
    // A null texture means that nothing was made, so there is nothing to destroy. Passing the
    // message through "%s" keeps any percent sign in it from being read as a format.
    if (texture == nullptr)
        RaiseQueltException("%s", message);
    if (!created)
    {
        // Destruction has to come before the raise, because control does not come back here
        // afterwards.
        DestroyRefusedScriptTexture(*texture);
        RaiseQueltException("%s", message);
    }
    // Reached only with a texture whose storage was created, so the script object is never
    // finished around a refused one.
    FinishScriptTexture(self, *texture);
}

// Cubemap.
void Cubemap_Internal_Create(ScriptingObjectPtr self, int32_t size, int32_t format, bool mipmap, intptr_t nativeTexture)
{
    // The texture object is made first and its storage second, so a failure can leave an object
    // without storage; TextureKindFinishOrRaise clears up that case.
    Cubemap* cubemap = CreateScriptTexture<Cubemap>();
    // The null test short-circuits, so storage is asked for only on a real object. A cubemap has
    // square faces, hence size for both width and height, and six of them. The mipmap choice
    // crosses as a flag here, where the other pixel storage calls take a bool.
    const bool created =
        cubemap != nullptr && cubemap->CreatePixelStorage(size, size, format, mipmap ? kTexCreateMipMaps : 0u, 6, -1, nativeTexture);
    TextureKindFinishOrRaise(self, cubemap, created, kTextureCreationRefusedMessage);
}

int32_t Cubemap_get_mipmapCount(ScriptingObjectPtr self)
{
    return TextureKindOrRaise<Cubemap>(self).MipLevelsForSize();
}

int32_t Cubemap_get_format(ScriptingObjectPtr self)
{
    return TextureKindOrRaise<Cubemap>(self).GetEffectiveFormat();
}

void Cubemap_INTERNAL_CALL_SetPixel(ScriptingObjectPtr self, int32_t face, int32_t x, int32_t y, const FloatColorRGBA* color)
{
    TextureKindReadableOrRaise<Cubemap>(self).SetPixel(face, x, y, *color);
}

void Cubemap_INTERNAL_CALL_GetPixel(ScriptingObjectPtr self, int32_t face, int32_t x, int32_t y, FloatColorRGBA* value)
{
    *value = TextureKindReadableOrRaise<Cubemap>(self).GetPixel(face, x, y);
}

// Reads one mip level of one face into a new managed array. A cubemap 64 texels wide at mip 2 has
// a side of 16, so the script receives 256 colours.
ScriptingArrayPtr Cubemap_GetPixels(ScriptingObjectPtr self, int32_t face, int32_t mip)
{
    const Cubemap& cubemap = TextureKindReadableOrRaise<Cubemap>(self);
    // The width serves for both axes because the faces are square.
    const int64_t side = TextureKindMipSide(cubemap.GetWidth(), mip);
    const int64_t count = TextureKindLevelCount(side, side, 1);
    // Returns null to the script, with no array allocated, when the level has more texels than a
    // managed array can index.
    if (count < 0)
        return nullptr;
    ScriptingArrayPtr array = TextureKindNewColorArray<FloatColorRGBA>(count);
    // The region starts at 0, 0 and spans the whole level, so the kind writes side * side colours,
    // exactly what the array holds. Here the mip comes before the data and the face last, unlike
    // in SetPixels below.
    cubemap.GetPixels(0, 0, int32_t(side), int32_t(side), mip, TextureKindArrayData<FloatColorRGBA>(array, count), face);
    return array;
}

void Cubemap_SetPixels(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t face, int32_t mip)
{
    Cubemap& cubemap = TextureKindReadableOrRaise<Cubemap>(self);
    int32_t length = 0;
    // The call fills in length along with the pointer, so it has to run before length is passed
    // on.
    const FloatColorRGBA* values = ScriptingArrayElements<FloatColorRGBA>(colors, length);
    // The region comes from the texture and the length from the script's array, so the two can
    // differ. Both are handed to the kind, and no comparison is made here.
    const int64_t side = TextureKindMipSide(cubemap.GetWidth(), mip);
    cubemap.SetPixels(0, 0, int32_t(side), int32_t(side), length, values, mip, face);
}

// Cubemap has an Apply of its own that takes both flags, so this binding does not go through
// StoredPixelsKindApply.
void Cubemap_Apply(ScriptingObjectPtr self, bool updateMipmaps, bool makeNoLongerReadable)
{
    TextureKindReadableOrRaise<Cubemap>(self).Apply(updateMipmaps, makeNoLongerReadable);
}

// Only the native texture's presence is checked here; unlike the pixel calls, this one makes no
// readable test before passing the width on.
void Cubemap_SmoothEdges(ScriptingObjectPtr self, int32_t width)
{
    TextureKindOrRaise<Cubemap>(self).SmoothEdges(width);
}

/// The Apply of the stored-pixel kinds: makeNoLongerReadable gives up the readable copy at the
/// upload, then the kind rebuilds (when asked) and uploads.
void StoredPixelsKindApply(StoredPixelsTexture& texture, bool updateMipmaps, bool makeNoLongerReadable)
{
    // Checked before anything changes, so a call on an unreadable texture raises without altering
    // its state or starting an upload. The three Apply bindings that come here therefore resolve
    // their receiver with the plain TextureKindOrRaise.
    TextureReadableOrRaise(texture);
    // Has to precede UpdateImageData, as that upload is the point at which the readable copy is
    // given up; set afterwards, the request would miss this upload.
    if (makeNoLongerReadable)
        texture.MakeDeviceCopyOnly();
    texture.UpdateImageData(updateMipmaps);
}

// Texture3D.
void Texture3D_Internal_Create(ScriptingObjectPtr self, int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmap)
{
    Texture3D* texture = CreateScriptTexture<Texture3D>();
    // Depth is a real third dimension here and mipmap goes on as a bool. No colour space is set
    // for this kind, unlike for the two array kinds.
    const bool created = texture != nullptr && texture->CreatePixelStorage(width, height, depth, format, mipmap);
    TextureKindFinishOrRaise(self, texture, created, kTextureCreationRefusedMessage);
}

int32_t Texture3D_get_depth(ScriptingObjectPtr self)
{
    return TextureKindOrRaise<Texture3D>(self).GetDepth();
}

int32_t Texture3D_get_format(ScriptingObjectPtr self)
{
    return TextureKindOrRaise<Texture3D>(self).GetTextureFormat();
}

// Shared body of GetPixels and GetPixels32. All three axes shrink with the mip: a 32 by 16 by 8
// texture at mip 3 is 4 by 2 by 1, so the array has 8 elements, and at mip 4 it is 2 by 1 by 1, so
// 2.
template<class Value>
ScriptingArrayPtr Texture3DReadLevel(ScriptingObjectPtr self, int32_t mip)
{
    const Texture3D& texture = TextureKindReadableOrRaise<Texture3D>(self);
    const int64_t count = TextureKindLevelCount(TextureKindMipSide(texture.GetWidth(), mip),
        TextureKindMipSide(texture.GetHeight(), mip), TextureKindMipSide(texture.GetDepth(), mip));
    if (count < 0)
        return nullptr;
    ScriptingArrayPtr array = TextureKindNewColorArray<Value>(count);
    // Neither call takes a count, so the kind cannot be told how much room there is: the array
    // must hold the full level as worked out above. Changing the count means changing what these
    // calls write.
    if constexpr (sizeof(Value) == sizeof(ColorRGBA32))
        texture.GetPixels32(TextureKindArrayData<ColorRGBA32>(array, count), mip);
    else
        texture.GetPixels(TextureKindArrayData<ColorRGBAf>(array, count), mip);
    return array;
}

ScriptingArrayPtr Texture3D_GetPixels(ScriptingObjectPtr self, int32_t mip)
{
    return Texture3DReadLevel<ColorRGBAf>(self, mip);
}

ScriptingArrayPtr Texture3D_GetPixels32(ScriptingObjectPtr self, int32_t mip)
{
    return Texture3DReadLevel<ColorRGBA32>(self, mip);
}

// The mip goes to the kind unchecked, together with the array's own length; no level size is
// worked out here.
void Texture3D_SetPixels(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t mip)
{
    Texture3D& texture = TextureKindReadableOrRaise<Texture3D>(self);
    int32_t length = 0;
    const ColorRGBAf* values = ScriptingArrayElements<ColorRGBAf>(colors, length);
    texture.SetPixels(length, values, mip);
}

void Texture3D_SetPixels32(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t mip)
{
    Texture3D& texture = TextureKindReadableOrRaise<Texture3D>(self);
    int32_t length = 0;
    const ColorRGBA32* values = ScriptingArrayElements<ColorRGBA32>(colors, length);
    texture.SetPixels32(length, values, mip);
}

void Texture3D_Apply(ScriptingObjectPtr self, bool updateMipmaps, bool makeNoLongerReadable)
{
    StoredPixelsKindApply(TextureKindOrRaise<Texture3D>(self), updateMipmaps, makeNoLongerReadable);
}

// Texture2DArray.
void Texture2DArray_Internal_Create(ScriptingObjectPtr self, int32_t width, int32_t height, int32_t depth, int32_t format,
    bool mipmap, bool linear)
{
    Texture2DArray* texture = CreateScriptTexture<Texture2DArray>();
    const bool created = texture != nullptr && texture->CreatePixelStorage(width, height, depth, format, mipmap);
    // The colour space is stored only once the storage exists, and before the texture is handed on
    // to be finished. A refused texture skips this step, which also avoids calling through a null
    // pointer.
    if (created)
        texture->SetStoredColorSpace(linear ? kTexColorSpaceLinear : kTexColorSpaceSRGB);
    TextureKindFinishOrRaise(self, texture, created, kTexture2DArrayRefusedMessage);
}

int32_t Texture2DArray_get_depth(ScriptingObjectPtr self)
{
    return TextureKindOrRaise<Texture2DArray>(self).GetDepth();
}

int32_t Texture2DArray_get_format(ScriptingObjectPtr self)
{
    return TextureKindOrRaise<Texture2DArray>(self).GetTextureFormat();
}

void Texture2DArray_SetPixels(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t element, int32_t mip)
{
    Texture2DArray& texture = TextureKindReadableOrRaise<Texture2DArray>(self);
    int32_t length = 0;
    const ColorRGBAf* values = ScriptingArrayElements<ColorRGBAf>(colors, length);
    texture.SetPixels(length, values, element, mip);
}

void Texture2DArray_SetPixels32(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t element, int32_t mip)
{
    Texture2DArray& texture = TextureKindReadableOrRaise<Texture2DArray>(self);
    int32_t length = 0;
    const ColorRGBA32* values = ScriptingArrayElements<ColorRGBA32>(colors, length);
    texture.SetPixels32(length, values, element, mip);
}

// Shared body of the two reads of one array element. Only width and height shrink with the mip,
// and the depth counts as 1 because one slice is read: 64 by 32 at mip 1 gives 32 * 16 = 512
// colours, however many elements the texture has.
template<class Value>
ScriptingArrayPtr Texture2DArrayReadLevel(ScriptingObjectPtr self, int32_t element, int32_t mip)
{
    const Texture2DArray& texture = TextureKindReadableOrRaise<Texture2DArray>(self);
    const int64_t count =
        TextureKindLevelCount(TextureKindMipSide(texture.GetWidth(), mip), TextureKindMipSide(texture.GetHeight(), mip), 1);
    if (count < 0)
        return nullptr;
    ScriptingArrayPtr array = TextureKindNewColorArray<Value>(count);
    // This kind is told the count as well as the pointer. The cast to int32_t loses nothing,
    // because TextureKindLevelCount has turned larger counts into -1.
    if constexpr (sizeof(Value) == sizeof(ColorRGBA32))
        texture.GetPixels32(int32_t(count), TextureKindArrayData<ColorRGBA32>(array, count), element, mip);
    else
        texture.GetPixels(int32_t(count), TextureKindArrayData<ColorRGBAf>(array, count), element, mip);
    return array;
}

ScriptingArrayPtr Texture2DArray_GetPixels(ScriptingObjectPtr self, int32_t element, int32_t mip)
{
    return Texture2DArrayReadLevel<ColorRGBAf>(self, element, mip);
}

ScriptingArrayPtr Texture2DArray_GetPixels32(ScriptingObjectPtr self, int32_t element, int32_t mip)
{
    return Texture2DArrayReadLevel<ColorRGBA32>(self, element, mip);
}

void Texture2DArray_Apply(ScriptingObjectPtr self, bool updateMipmaps, bool makeNoLongerReadable)
{
    StoredPixelsKindApply(TextureKindOrRaise<Texture2DArray>(self), updateMipmaps, makeNoLongerReadable);
}

// CubemapArray.
void CubemapArray_Internal_Create(ScriptingObjectPtr self, int32_t faceSize, int32_t cubemapCount, int32_t format, bool mipmap,
    bool linear)
{
    CubemapArray* texture = CreateScriptTexture<CubemapArray>();
    // The face size is passed as both width and height, and the third argument counts whole
    // cubemaps, not single faces.
    const bool created = texture != nullptr && texture->CreatePixelStorage(faceSize, faceSize, cubemapCount, format, mipmap);
    if (created)
        texture->SetStoredColorSpace(linear ? kTexColorSpaceLinear : kTexColorSpaceSRGB);
    TextureKindFinishOrRaise(self, texture, created, kCubemapArrayRefusedMessage);
}

int32_t CubemapArray_get_cubemapCount(ScriptingObjectPtr self)
{
    return TextureKindOrRaise<CubemapArray>(self).GetCubemapCount();
}

int32_t CubemapArray_get_format(ScriptingObjectPtr self)
{
    return TextureKindOrRaise<CubemapArray>(self).GetTextureFormat();
}

// The face picks a side within one cubemap and the element picks the cubemap; both go to the kind
// as given, with no range check here. Keep the order face, element, mip, since all three are plain
// integers and a swap would still compile.
void CubemapArray_SetPixels(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t face, int32_t element, int32_t mip)
{
    CubemapArray& texture = TextureKindReadableOrRaise<CubemapArray>(self);
    int32_t length = 0;
    const ColorRGBAf* values = ScriptingArrayElements<ColorRGBAf>(colors, length);
    texture.SetPixels(length, values, face, element, mip);
}

void CubemapArray_SetPixels32(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t face, int32_t element, int32_t mip)
{
    CubemapArray& texture = TextureKindReadableOrRaise<CubemapArray>(self);
    int32_t length = 0;
    const ColorRGBA32* values = ScriptingArrayElements<ColorRGBA32>(colors, length);
    texture.SetPixels32(length, values, face, element, mip);
}

// Reads one face of one cubemap, so neither the face nor the cubemap count enters the array's
// size. A face size of 128 at mip 3 gives a side of 16 and 256 colours.
template<class Value>
ScriptingArrayPtr CubemapArrayReadLevel(ScriptingObjectPtr self, int32_t face, int32_t element, int32_t mip)
{
    const CubemapArray& texture = TextureKindReadableOrRaise<CubemapArray>(self);
    const int64_t side = TextureKindMipSide(texture.GetFaceSize(), mip);
    const int64_t count = TextureKindLevelCount(side, side, 1);
    if (count < 0)
        return nullptr;
    ScriptingArrayPtr array = TextureKindNewColorArray<Value>(count);
    if constexpr (sizeof(Value) == sizeof(ColorRGBA32))
        texture.GetPixels32(int32_t(count), TextureKindArrayData<ColorRGBA32>(array, count), face, element, mip);
    else
        texture.GetPixels(int32_t(count), TextureKindArrayData<ColorRGBAf>(array, count), face, element, mip);
    return array;
}

ScriptingArrayPtr CubemapArray_GetPixels(ScriptingObjectPtr self, int32_t face, int32_t element, int32_t mip)
{
    return CubemapArrayReadLevel<ColorRGBAf>(self, face, element, mip);
}

ScriptingArrayPtr CubemapArray_GetPixels32(ScriptingObjectPtr self, int32_t face, int32_t element, int32_t mip)
{
    return CubemapArrayReadLevel<ColorRGBA32>(self, face, element, mip);
}

void CubemapArray_Apply(ScriptingObjectPtr self, bool updateMipmaps, bool makeNoLongerReadable)
{
    StoredPixelsKindApply(TextureKindOrRaise<CubemapArray>(self), updateMipmaps, makeNoLongerReadable);
}

// SparseTexture.
void SparseTexture_Internal_Create(ScriptingObjectPtr self, int32_t width, int32_t height, int32_t format, int32_t mipCount,
    bool linear)
{
    SparseTexture* texture = CreateScriptTexture<SparseTexture>();
    // Takes a number of mip levels rather than a yes or no, and the colour space goes in with the
    // creation itself, so no later step sets it as the array kinds do.
    const bool created = texture != nullptr &&
                         texture->Create(width, height, format, mipCount, linear ? kTexColorSpaceLinear : kTexColorSpaceSRGB);
    TextureKindFinishOrRaise(self, texture, created, kSparseTextureRefusedMessage);
}

int32_t SparseTexture_get_tileWidth(ScriptingObjectPtr self)
{
    return TextureKindOrRaise<SparseTexture>(self).GetTileWidth();
}

int32_t SparseTexture_get_tileHeight(ScriptingObjectPtr self)
{
    return TextureKindOrRaise<SparseTexture>(self).GetTileHeight();
}

// Asks the native texture for its state; a script object without a native texture raises instead
// of answering false.
bool SparseTexture_get_isCreated(ScriptingObjectPtr self)
{
    return TextureKindOrRaise<SparseTexture>(self).IsCreated();
}

// Tile writes make no readable check, unlike SetPixels on the other kinds. The length counts
// colours, so an array of 16 elements passes 16, not 64 bytes.
void SparseTexture_UpdateTile(ScriptingObjectPtr self, int32_t tileX, int32_t tileY, int32_t mip, ScriptingArrayPtr data)
{
    SparseTexture& texture = TextureKindOrRaise<SparseTexture>(self);
    int32_t length = 0;
    const ColorRGBA32* colors = ScriptingArrayElements<ColorRGBA32>(data, length);
    texture.UpdateTile(tileX, tileY, mip, colors, length);
}

void SparseTexture_UpdateTileRaw(ScriptingObjectPtr self, int32_t tileX, int32_t tileY, int32_t mip, ScriptingArrayPtr data)
{
    SparseTexture& texture = TextureKindOrRaise<SparseTexture>(self);
    int32_t length = 0;
    const uint8_t* bytes = ScriptingArrayElements<uint8_t>(data, length);
    // Here the elements are single bytes, so the length is a byte count. Data comes before length
    // in both tile calls, the reverse of the SetPixels calls.
    texture.UpdateTileRaw(tileX, tileY, mip, bytes, length);
}

// Unloading has no native call of its own in this binding: it is a raw tile update with null data
// and a length of 0.
void SparseTexture_UnloadTile(ScriptingObjectPtr self, int32_t tileX, int32_t tileY, int32_t mip)
{
    TextureKindOrRaise<SparseTexture>(self).UpdateTileRaw(tileX, tileY, mip, nullptr, 0);
}
} // namespace

#include "TextureKindBindings.gen.h"
