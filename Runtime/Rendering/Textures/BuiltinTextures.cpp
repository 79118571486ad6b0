/*
 * Makes the engine's small built-in textures on the CPU, uploads them and binds them as the
 * device's built-in shader parameters. CreateBuiltinTextures fills the single static state
 * s_Builtins: each 2D texture gets storage, a per-texel generator function writes its pixels, and
 * the result is uploaded. It then installs the hook that answers default-texture lookups by
 * dimension and calls SetBuiltinTextureProperties, which needs the textures to exist already.
 * DestroyBuiltinTextures undoes this in reverse, removing the hook and bindings before the
 * objects, and resets the state so that creation can run again. The getters only read that state.
 */
#include "Runtime/Rendering/Textures/BuiltinTextures.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Textures/TextureDefaults.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Lighting/LightAttenuation.h"
#include "Runtime/Rendering/Textures/Kinds/Cubemap.h"
#include "Runtime/Rendering/Textures/Kinds/CubemapArray.h"
#include "Runtime/Rendering/Textures/Kinds/Texture2DArray.h"
#include "Runtime/Rendering/Textures/Kinds/Texture3D.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
constexpr uint32_t kBuiltinTextureHideFlags = 125;
constexpr uint32_t kBuiltinDefaultHideFlags = 61;
constexpr int32_t kRunTimeApplyMode = 4;
constexpr int32_t kLinearColorSpace = 0;
constexpr int32_t kSRGBColorSpace = 1;
constexpr int32_t kClampWrapMode = 1;
// Sizes the per-dimension tables of the state and bounds both lookups by dimension, so a new
// dimension constant has to stay below it.
constexpr int32_t kDimensionCount = 7;
// 16 levels of 4 x 4 one-byte texels. The same 256 bytes fill the 4 x 64 2D mask and the 4 x 4 x
// 16 volume.
constexpr int32_t kDitherMaskBytes = 256;
constexpr const char* kDefaultBindingName = "default TexEnvs";

// The random-rotation generator: four words seeded from 0, advanced once a texel.
struct RotationGeneratorState
{
    uint32_t x, y, z, w;
};
// Each word is derived from the one before, with unsigned wraparound. Seed 0 gives x = 0, y = 1, z
// = 1812433254; the + 1 matters, because an all-zero state would make the xorshift step return
// zero for ever.
constexpr RotationGeneratorState SeedRotationGenerator(uint32_t seed)
{
    RotationGeneratorState state {seed, 0, 0, 0};
    state.y = 1812433253u * state.x + 1u;
    state.z = 1812433253u * state.y + 1u;
    state.w = 1812433253u * state.z + 1u;
    return state;
}

// Everything the built-in textures share. A default-constructed value means "nothing created",
// which is also what DestroyBuiltinTextures assigns back, so a new member needs a default that
// fits that meaning.
struct BuiltinTextureState
{
    bool created = false;
    Texture2D* normalMap = nullptr;
    Texture2D* white = nullptr;
    Texture2D* black = nullptr;
    Texture2D* randomRotation = nullptr;
    Texture2D* red = nullptr;
    Texture2D* grey = nullptr;
    Texture2D* grayscaleRamp = nullptr;
    Texture2D* halo = nullptr;
    Texture2D* attenuation = nullptr;
    Cubemap* blackCube = nullptr;
    Texture2D* ditherMask2D = nullptr;
    Texture* ditherMask3D = nullptr;
    Texture2D* nhxRoughness = nullptr;
    // IDs by dimension, as handed out by the device layer's hook. An entry of 0 means there is no
    // default texture for that dimension.
    TextureID defaultTextures[kDimensionCount] = {};
    // The default textures' objects, which only DestroyBuiltinTextures uses.
    Texture* defaultObjects[kDimensionCount] = {};
    BuiltinTexParam defaultBindings[kDimensionCount];
    // Advanced by RandomRotationTexel. Reseeded with the rest of the state on destruction, so
    // textures created again get the same texels.
    RotationGeneratorState rotation = SeedRotationGenerator(0);
};
// A plain global without a lock: creation, destruction and reads must not overlap on different
// threads.
BuiltinTextureState s_Builtins;

// Rounds to nearest by adding a half and truncating, so 0.5 becomes 128 and 1.0 becomes 255. The
// input must already lie in 0 to 1; a larger value would wrap in the narrowing cast instead of
// saturating.
uint8_t QuantizeTo8(float v)
{
    return uint8_t(int32_t(v * 255.0f + 0.5f));
}

uint16_t QuantizeTo16(float v)
{
    return uint16_t(int32_t(v * 65535.0f + 0.5f));
}

float ClampUnit(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

void WriteTexel(uint8_t* texel, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    texel[0] = r;
    texel[1] = g;
    texel[2] = b;
    texel[3] = a;
}

// A texel of one colour.
template<uint8_t R, uint8_t G, uint8_t B, uint8_t A>
void ConstantTexel(Texture2D&, uint8_t* texel, int32_t, int32_t, int32_t, int32_t)
{
    WriteTexel(texel, R, G, B, A);
}

// The column number is the value, so the ramp is exact for a texture 256 wide; beyond column 255
// the cast would wrap to 0.
void GrayscaleRampTexel(Texture2D&, uint8_t* texel, int32_t x, int32_t, int32_t, int32_t)
{
    const uint8_t v = uint8_t(x);
    WriteTexel(texel, v, v, v, v);
}

// Stores a 2 x 2 rotation matrix (c, -s, s, c) in RGBA, each entry moved from -1..1 to 0..1. Angle
// 0 gives (255, 128, 128, 255). The result depends on how many texels were made before it, not on
// x and y, so the order of the fill decides the pattern.
void RandomRotationTexel(Texture2D&, uint8_t* texel, int32_t, int32_t, int32_t, int32_t)
{
    RotationGeneratorState& g = s_Builtins.rotation;
    // One xorshift step over 128 bits of state: the oldest word is mixed into the newest and the
    // other words move down. The shifts of the words must come after t has been read from x.
    const uint32_t t = g.x ^ (g.x << 11);
    g.x = g.y;
    g.y = g.z;
    g.z = g.w;
    g.w = g.w ^ (g.w >> 19) ^ t ^ (t >> 8);
    // 23 random bits scaled to [0, 2 pi).
    const float angle = float(g.w & 0x7FFFFFu) * std::bit_cast<float>(0x34000001u) * 6.2831855f;
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    const uint8_t r = QuantizeTo8(ClampUnit(c * 0.5f + 0.5f));
    WriteTexel(texel, r, QuantizeTo8(ClampUnit(0.5f - s * 0.5f)), QuantizeTo8(ClampUnit(s * 0.5f + 0.5f)), r);
}

// Brightness falls with the squared distance from the centre and is 0 outside the inscribed
// circle. The half-texel offset makes the image symmetric: at width 64, columns 0 and 63 give dx =
// -0.984 and 0.984. Width and height must be at least 2, or the halves used as divisors are zero.
void HaloTexel(Texture2D&, uint8_t* texel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const int32_t hx = width / 2;
    const int32_t hy = height / 2;
    const float dx = (float(x - hx) + 0.5f) / float(hx);
    const float dy = (float(y - hy) + 0.5f) / float(hy);
    const float r = dx * dx + dy * dy;
    texel[0] = r > 1.0f ? 0 : QuantizeTo8(1.0f - r);
}

// The last column is forced to 0, so with clamped wrapping a lookup at or beyond the end of the
// range reads no light. The other columns are quantised without a clamp, so LightAttenuation has
// to stay within 0 to 1 for them.
float AttenuationValue(int32_t x, int32_t width)
{
    return x < width - 1 ? LightAttenuation(float(x) / float(width)) : 0.0f;
}

void AttenuationTexel(Texture2D&, uint8_t* texel, int32_t x, int32_t, int32_t width, int32_t)
{
    texel[0] = QuantizeTo8(AttenuationValue(x, width));
}

void AttenuationTexel16(Texture2D&, uint16_t* texel, int32_t x, int32_t, int32_t width, int32_t)
{
    *texel = QuantizeTo16(AttenuationValue(x, width));
}

// N.H raised to the specular power of a roughness, normalised, in sRGB; the last column fades the
// smoothest rows out.
float NHxRoughnessValue(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Columns are spaced by the fourth power of N.H, which gives more of them to the narrow
    // highlight near 1. Halfway across, N.H is already about 0.84. The last column is exactly 1.
    const float nh = std::pow(float(x) / float(width - 1), 0.25f);
    // Subtracting half a row from the height keeps r below 1: the last of 64 rows has r = 63 /
    // 63.5, about 0.992.
    const float r = float(y) / (float(height) - 0.5f);
    // The factors keep the argument of the logarithm between 0.03 and 0.998, so the logarithm is
    // never 0 and the division is always defined. The root is negative, which the squaring below
    // removes.
    const float root = 10.0f / std::log2(0.968f * (1.0f - r) + 0.03f);
    const float n = 0.25f * root * root;
    // The scale by 1 / 445.72195 brings the normalised highlight into range, and the clamp cuts
    // the smoothest rows, whose power n runs into the millions. In the last row n is about 1.12,
    // so its last column gives about 0.0011 here, 0.0144 after the sRGB step and 4 in 8 bits.
    float v = ClampUnit((n + 2.0f) / 6.2831855f * std::pow(nh, n) / 445.72195f);
    // The two pieces of the sRGB transfer curve. A value of exactly 1 takes neither branch and
    // stays 1.
    if (v <= 0.0031308f)
        v *= 12.92f;
    else if (v < 1.0f)
        v = 1.055f * std::pow(v, 0.4166667f) - 0.055f;
    // With 64 rows this touches rows 0 to 3 of the last column, scaling them by 0, 0.315, 0.63 and
    // 0.945. Row 4 has r = 0.063 and keeps its full value.
    if (x >= width - 1 && r <= 0.05f)
        v *= r / 0.05f;
    return v;
}

void NHxRoughnessTexel(Texture2D&, uint8_t* texel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    texel[0] = QuantizeTo8(NHxRoughnessValue(x, y, width, height));
}

void NHxRoughnessTexel16(Texture2D&, uint16_t* texel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    *texel = QuantizeTo16(NHxRoughnessValue(x, y, width, height));
}

// The 16 dither levels: level k lists its bytes set to 255 (texel (i mod 4, i div 4) of the level's
// 4 x 4 block); levels 8-15 are the complements of levels 7-0.
void BuildDitherMask(uint8_t (&mask)[kDitherMaskBytes])
{
    // Each entry keeps the bits of the one before and adds one, so level k sets k texels. Bit 10
    // is texel (2, 2) of the block.
    static constexpr uint16_t kLowerLevels[8] = {
        0x0000,
        1u << 0,
        (1u << 0) | (1u << 10),
        (1u << 0) | (1u << 8) | (1u << 10),
        (1u << 0) | (1u << 2) | (1u << 8) | (1u << 10),
        (1u << 0) | (1u << 2) | (1u << 5) | (1u << 8) | (1u << 10),
        (1u << 0) | (1u << 2) | (1u << 5) | (1u << 8) | (1u << 10) | (1u << 15),
        (1u << 0) | (1u << 2) | (1u << 5) | (1u << 8) | (1u << 10) | (1u << 13) | (1u << 15),
    };
    for (int32_t level = 0; level < 16; ++level)
    {
        // Level 9 inverts entry 6, which has 6 bits set, and so has 10. Levels 8 to 15 thus set 9
        // to 16 texels, and no level sets exactly 8. The cast drops the high bits that the
        // complement sets after promotion to int.
        const uint16_t set = level < 8 ? kLowerLevels[level] : uint16_t(~kLowerLevels[15 - level]);
        for (int32_t i = 0; i < 16; ++i)
            mask[level * 16 + i] = (set >> i) & 1u ? 255 : 0;
    }
}

// A run-time engine object of the kind, in its loaded state, with the hide flags.
template<class Kind>
Kind* CreateBuiltinObject(uint32_t hideFlags)
{
    // The cast is unchecked: it relies on the registry creating an object of the very type record
    // it was given.
    Kind* object = static_cast<Kind*>(CreateObjectOfType(Kind::GetClassTypeRecord()));
    if (object == nullptr)
        return nullptr;
    object->Reset();
    object->ApplyLoadedState(kRunTimeApplyMode);
    object->SetHideFlags(hideFlags);
    return object;
}

// The same, its storage made by `makeStorage`; null (the object destroyed) when that is refused.
template<class Kind, class MakeStorage>
Kind* CreateBuiltinWithStorage(uint32_t hideFlags, MakeStorage makeStorage)
{
    Kind* texture = CreateBuiltinObject<Kind>(hideFlags);
    // makeStorage returns false when storage is refused. Destroying the object here means callers
    // have only a null to handle and no half-made texture to release.
    if (texture != nullptr && !makeStorage(*texture))
    {
        DestroyObjectInstance(texture);
        return nullptr;
    }
    return texture;
}

// Accepts null, so callers can pass on the result of a creation that may have failed.
void SetClamp(Texture* texture)
{
    if (texture != nullptr)
        texture->SetWrapMode(kClampWrapMode);
}

// A cubemap of 1 x 1 faces, every face the colour.
Cubemap* CreateBuiltinCubemap(const char* name, ColorRGBA32 color)
{
    Cubemap* cubemap = CreateBuiltinWithStorage<Cubemap>(kBuiltinDefaultHideFlags,
        [](Cubemap& cube) { return cube.CreatePixelStorage(1, 1, kTexFormatRGBA32, 0, kCubemapFaceCount, -1, 0); });
    if (cubemap == nullptr)
        return nullptr;
    cubemap->StoreColorSpace(kSRGBColorSpace);
    cubemap->SetName(name);
    SharedPixelData& data = *cubemap->GetPixelData();
    for (int32_t face = 0; face < kCubemapFaceCount; ++face)
    {
        // The colour is written straight into each face's bytes, which works because a 1 x 1
        // RGBA32 face is just four bytes. A face without a view is skipped.
        ImageView view;
        if (data.GetImageView(face, 0, view))
            WriteTexel(static_cast<uint8_t*>(view.data), color.r, color.g, color.b, color.a);
    }
    cubemap->UploadWithoutMipRebuild();
    SetClamp(cubemap);
    return cubemap;
}

// The default textures of the array kinds: one texel (or one cube of 1 x 1 faces) of the default grey.
constexpr ColorRGBA32 kDefaultTextureColor(128, 128, 128, 128);

// A default texture of a kind beside Texture2D: its storage made, sRGB, named, its texels written
// and uploaded without rebuilding mips.
template<class Kind, class MakeStorage, class Fill>
Kind* CreateDefaultKind(const char* name, MakeStorage makeStorage, Fill fill)
{
    Kind* texture = CreateBuiltinWithStorage<Kind>(kBuiltinDefaultHideFlags, makeStorage);
    if (texture == nullptr)
        return nullptr;
    texture->StoreColorSpace(kSRGBColorSpace);
    texture->SetName(name);
    // The texels must be written before UpdateImageData, which uploads what the pixel data holds
    // at that moment.
    fill(*texture);
    texture->UpdateImageData(false);
    return texture;
}

Texture2DArray* CreateDefault2DArray()
{
    return CreateDefaultKind<Texture2DArray>(
        "QueltDefault2DArray", [](Texture2DArray& array) { return array.CreatePixelStorage(1, 1, 1, kTexFormatRGBA32, false); },
        [](Texture2DArray& array) { array.SetPixels32(1, &kDefaultTextureColor, 0, 0); });
}

CubemapArray* CreateDefaultCubeArray()
{
    return CreateDefaultKind<CubemapArray>(
        "QueltDefaultCubeArray", [](CubemapArray& array) { return array.CreatePixelStorage(1, 1, 1, kTexFormatRGBA32, false); },
        [](CubemapArray& array) {
            // A cube array is filled one face at a time, so all faces of its single cube need
            // their own call.
            for (int32_t face = 0; face < kCubemapFaceCount; ++face)
                array.SetPixels32(1, &kDefaultTextureColor, face, 0, 0);
        });
}

Texture3D* CreateDefault3D()
{
    return CreateDefaultKind<Texture3D>(
        "QueltDefault3D", [](Texture3D& volume) { return volume.CreatePixelStorage(1, 1, 1, kTexFormatRGBA32, false); },
        [](Texture3D& volume) { volume.SetPixels32(1, &kDefaultTextureColor, 0); });
}

// The 3D dither mask: slice k is level k of the 2D mask's bytes (its alpha).
Texture3D* CreateDitherMask3D(const uint8_t (&bytes)[kDitherMaskBytes])
{
    Texture3D* mask = CreateBuiltinWithStorage<Texture3D>(
        kBuiltinDefaultHideFlags, [](Texture3D& volume) { return volume.CreatePixelStorage(4, 4, 16, kTexFormatAlpha8, false); });
    if (mask == nullptr)
        return nullptr;
    mask->SetName("QueltDitherMask3D");
    GLTextureSettings& settings = mask->GetSettingsForWrite();
    settings.m_FilterMode = 0;
    settings.m_Aniso = 0;
    mask->PushSamplerSettings();
    // SetPixels32 takes colours, so each mask byte is widened to four equal channels; the Alpha8
    // storage keeps one byte per texel. The order needs no change, because the mask already stores
    // 16 consecutive bytes per level, which is one 4 x 4 slice.
    ColorRGBA32 colors[kDitherMaskBytes];
    for (int32_t i = 0; i < kDitherMaskBytes; ++i)
        colors[i] = ColorRGBA32(bytes[i], bytes[i], bytes[i], bytes[i]);
    mask->SetPixels32(kDitherMaskBytes, colors, 0);
    mask->UpdateImageData(false);
    return mask;
}

// Maps a missing texture to ID 0, the value the rest of this code treats as "no texture".
TextureID TextureIDOf(const Texture* texture)
{
    return texture != nullptr ? texture->GetTextureID() : 0;
}

// The hook of the device layer's GetDefaultTextureID.
TextureID LookupDefaultTextureID(int32_t dimension)
{
    return dimension >= 0 && dimension < kDimensionCount ? s_Builtins.defaultTextures[dimension] : 0;
}

// Texture `texture` of the 8-bit format when the device lacks 16-bit single-channel textures.
Texture2D* CreateBuiltinLookupTexture(const char* name, int32_t width, int32_t height, BuiltinTexelGenerator generator8,
    BuiltinTexelGenerator16 generator16)
{
    // Both generators must compute the same function and differ only in precision, since the
    // device's capabilities decide which one runs. Either way the texture is linear, without mips,
    // and clamped so that lookups at one end do not blend with the other.
    Texture2D* texture = GetGpuCapabilities().supportsTextureFormat[kTexFormatAlpha16]
        ? CreateBuiltinTexture2D16(name, width, height, generator16)
        : CreateBuiltinTexture2D(name, width, height, kTexFormatAlpha8, generator8, kLinearColorSpace, false);
    SetClamp(texture);
    return texture;
}

// The built-in texture property index and the texture bound to it.
Texture* BuiltinPropertyTexture(int32_t property)
{
    // The position in this table is the property index, so entries must not be reordered, and
    // kBoundBuiltinPropertyCount has to match its length. It is rebuilt from the state on every
    // call and yields null for a texture that was not created, such as entry 16, the 3D dither
    // mask, on a device without 3D textures.
    BuiltinTextureState& b = s_Builtins;
    Texture* const table[] = {b.white, b.black, b.red, b.grey, b.grey, b.grayscaleRamp, b.grayscaleRamp, b.normalMap,
        b.blackCube, b.black, b.black, b.black, b.white, b.black, b.black, b.black, b.ditherMask3D, b.ditherMask2D,
        b.randomRotation, b.nhxRoughness, b.blackCube};
    return property >= 0 && property < int32_t(std::size(table)) ? table[property] : nullptr;
}
constexpr int32_t kBoundBuiltinPropertyCount = 21;
} // namespace

namespace
{
// What the two 2D creations share before the texels: storage, colour space, name, anisotropy 0.
Texture2D* CreateBuiltinTexture2DStorage(const char* name, int32_t width, int32_t height, int32_t format, uint32_t flags,
    int32_t colorSpace)
{
    // Takes the size and format by reference, which is fine because the lambda runs before this
    // function returns.
    Texture2D* texture = CreateBuiltinWithStorage<Texture2D>(kBuiltinTextureHideFlags, [&](Texture2D& made) {
        return made.CreatePixelStorage(width, height, format, flags, 1, -1, 0);
    });
    if (texture == nullptr)
        return nullptr;
    texture->StoreColorSpace(colorSpace);
    if (name != nullptr)
        texture->SetName(name);
    texture->GetSettingsForWrite().m_Aniso = 0;
    return texture;
}
} // namespace

Texture2D* CreateBuiltinTexture2D(const char* name, int32_t width, int32_t height, int32_t format,
    BuiltinTexelGenerator generator, int32_t colorSpace, bool mipMaps)
{
    // The mip flag must agree with the upload chosen below: storage is made with a mip chain only
    // when RegenerateMipsAndUpload is going to fill it.
    Texture2D* texture =
        CreateBuiltinTexture2DStorage(name, width, height, format, mipMaps ? uint32_t(kTexCreateMipMaps) : 0u, colorSpace);
    if (texture == nullptr)
        return nullptr;
    FillTexturePixels(*texture, generator);
    if (mipMaps)
        texture->RegenerateMipsAndUpload();
    else
        texture->UploadWithoutMipRebuild();
    return texture;
}

Texture2D* CreateBuiltinTexture2D16(const char* name, int32_t width, int32_t height, BuiltinTexelGenerator16 generator)
{
    Texture2D* texture = CreateBuiltinTexture2DStorage(name, width, height, kTexFormatAlpha16, 0, kLinearColorSpace);
    if (texture == nullptr)
        return nullptr;
    FillTexturePixels16(*texture, generator);
    texture->UploadWithoutMipRebuild();
    return texture;
}

namespace
{
// The texels FillTexturePixels visits: the texture's size, never more than level 0 of its pixels.
struct TexelWalk
{
    uint8_t* first = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t step = 0;
};

TexelWalk PrepareTexelWalk(Texture2D& texture)
{
    TexelWalk walk;
    // The byte pointer is taken only after the data has been made unique, so the generators write
    // to this texture's own pixels. On failure the empty walk leaves the texels untouched.
    if (!texture.MakePixelDataUnique())
        return walk;
    SharedPixelData& data = *texture.GetPixelData();
    walk.first = data.GetBytes();
    walk.width = std::min(texture.GetPixelDataWidth(), data.m_Width);
    walk.height = std::min(texture.GetPixelDataHeight(), data.m_Height);
    // The fill loops advance by this step alone and add nothing at the end of a row, so they
    // expect tightly packed rows as wide as the walk.
    walk.step = BytesPerPixelOfFormat(texture.GetEffectiveFormat());
    return walk;
}
} // namespace

void FillTexturePixels(Texture2D& texture, BuiltinTexelGenerator generator)
{
    const TexelWalk walk = PrepareTexelWalk(texture);
    uint8_t* texel = walk.first;
    for (int32_t y = 0; y < walk.height; ++y)
        for (int32_t x = 0; x < walk.width; ++x, texel += walk.step)
            generator(texture, texel, x, y, walk.width, walk.height);
}

void FillTexturePixels16(Texture2D& texture, BuiltinTexelGenerator16 generator)
{
    const TexelWalk walk = PrepareTexelWalk(texture);
    uint8_t* texel = walk.first;
    // An odd step is rounded down to an even one, which keeps every uint16_t access aligned. The 2
    // bytes per texel of Alpha16 pass through unchanged.
    const int32_t step = walk.step & ~1;
    for (int32_t y = 0; y < walk.height; ++y)
        for (int32_t x = 0; x < walk.width; ++x, texel += step)
            generator(texture, reinterpret_cast<uint16_t*>(texel), x, y, walk.width, walk.height);
}

// Stacks the 16 levels vertically in a 4 x 64 texture, level k starting at row 4k. The 3D mask is
// built from the same bytes and is attempted only when the 2D one exists. A second call would
// overwrite the stored pointers without destroying the earlier objects, so it belongs inside one
// creation pass.
void CreateDitherMaskTextures()
{
    Texture2D* mask = CreateBuiltinWithStorage<Texture2D>(
        kBuiltinDefaultHideFlags,
        [](Texture2D& texture) { return texture.CreatePixelStorage(4, 64, kTexFormatAlpha8, 0, 1, -1, 0); });
    if (mask == nullptr)
        return;
    mask->SetName("QueltDitherMask2D");
    GLTextureSettings& settings = mask->GetSettingsForWrite();
    settings.m_FilterMode = 0;
    settings.m_Aniso = 0;
    mask->PushSamplerSettings();
    uint8_t bytes[kDitherMaskBytes];
    BuildDitherMask(bytes);
    // The copy fits because 4 x 64 texels of one byte are exactly the 256 bytes of the mask.
    if (mask->MakePixelDataUnique())
        std::memcpy(mask->GetPixelData()->GetBytes(), bytes, sizeof(bytes));
    s_Builtins.ditherMask2D = mask;
    if (GetGpuCapabilities().supports3DTextures)
        s_Builtins.ditherMask3D = CreateDitherMask3D(bytes);
    mask->RegenerateMipsAndUpload();
}

// Can be called again to rebind the existing textures, and does nothing without a device. A
// missing texture is bound as ID 0 with dimension 0, which replaces whatever the slot held.
void SetBuiltinTextureProperties()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    for (int32_t property = 0; property < kBoundBuiltinPropertyCount; ++property)
    {
        const Texture* texture = BuiltinPropertyTexture(property);
        values.m_Textures[property].Assign(TextureIDOf(texture), texture != nullptr ? texture->GetDimension() : 0,
            GetBuiltinTexParamName(property));
    }
    values.SetDirty();
}

// Runs once until DestroyBuiltinTextures: the flag is set before any texture is made, so a texture
// that fails stays null and is not retried by a later call.
void CreateBuiltinTextures()
{
    BuiltinTextureState& b = s_Builtins;
    if (b.created)
        return;
    b.created = true;
    const GpuCapabilities& caps = GetGpuCapabilities();

    // Linear because it holds a direction, not a colour: 127 unpacks to about -0.004 and 255 to 1,
    // a normal pointing almost straight along z.
    b.normalMap = CreateBuiltinTexture2D(
        "QueltNormalMap", 4, 4, kTexFormatRGBA32, &ConstantTexel<127, 127, 255, 255>, kLinearColorSpace, false);
    b.white = CreateBuiltinTexture2D(
        "QueltWhite", 4, 4, kTexFormatRGBA32, &ConstantTexel<255, 255, 255, 255>, kSRGBColorSpace, false);
    b.black = CreateBuiltinTexture2D(
        "QueltBlack", 4, 4, kTexFormatRGBA32, &ConstantTexel<0, 0, 0, 0>, kSRGBColorSpace, false);
    b.randomRotation = CreateBuiltinTexture2D(
        "QueltRandomRotation", 16, 16, kTexFormatRGBA32, &RandomRotationTexel, kLinearColorSpace, false);
    b.red = CreateBuiltinTexture2D(
        "QueltRed", 4, 4, kTexFormatRGBA32, &ConstantTexel<255, 0, 0, 0>, kSRGBColorSpace, true);
    b.grey = CreateBuiltinTexture2D(
        "QueltGrey", 4, 4, kTexFormatRGBA32, &ConstantTexel<127, 127, 127, 127>, kSRGBColorSpace, false);

    // 256 columns match the generator, which writes the column number. Clamping keeps a filtered
    // lookup at the bright end from mixing in column 0.
    b.grayscaleRamp = CreateBuiltinTexture2D(
        "QueltGrayscaleRamp", 256, 2, kTexFormatRGBA32, &GrayscaleRampTexel, kLinearColorSpace, false);
    SetClamp(b.grayscaleRamp);
    b.halo = CreateBuiltinTexture2D("QueltHalo", 64, 64, kTexFormatAlpha8, &HaloTexel, kLinearColorSpace, false);
    SetClamp(b.halo);

    b.attenuation = CreateBuiltinLookupTexture("QueltAttenuation", 1024, 1, &AttenuationTexel, &AttenuationTexel16);

    b.blackCube = CreateBuiltinCubemap("QueltBlackCube", ColorRGBA32(0, 0, 0, 0));

    b.defaultObjects[kTexDim2D] = CreateBuiltinTexture2D(
        "QueltDefault2D", 16, 16, kTexFormatRGBA32, &ConstantTexel<128, 128, 128, 128>, kSRGBColorSpace, false);
    // A kind the device does not support is left null here, and the loop below turns it into ID 0.
    if (caps.supports3DTextures)
        b.defaultObjects[kTexDim3D] = CreateDefault3D();
    if (caps.supports2DArrayTextures)
        b.defaultObjects[kTexDim2DArray] = CreateDefault2DArray();
    if (caps.supportsCubemapArrayTextures)
        b.defaultObjects[kTexDimCubeArray] = CreateDefaultCubeArray();
    b.defaultObjects[kTexDimCube] = CreateBuiltinCubemap("QueltDefaultCube", kDefaultTextureColor);
    for (int32_t dimension = kTexDim2D; dimension < kDimensionCount; ++dimension)
        b.defaultTextures[dimension] = TextureIDOf(b.defaultObjects[dimension]);

    for (int32_t dimension = 0; dimension < kDimensionCount; ++dimension)
        b.defaultBindings[dimension].Assign(b.defaultTextures[dimension], dimension, kDefaultBindingName);

    // Both dither masks and the roughness table have to exist before SetBuiltinTextureProperties
    // at the end, which reads them.
    CreateDitherMaskTextures();
    b.nhxRoughness = CreateBuiltinLookupTexture("QueltNHxRoughness", 256, 64, &NHxRoughnessTexel, &NHxRoughnessTexel16);

    // Done after the bindings were assigned, so the alias to the 2D default is seen by the lookup
    // hook but not by GetDefaultTextureBinding.
    b.defaultTextures[kTexDimAny] = b.defaultTextures[kTexDim2D];
    SetDefaultTextureHook(&LookupDefaultTextureID);
    SetBuiltinTextureProperties();
}

void DestroyBuiltinTextures()
{
    BuiltinTextureState& b = s_Builtins;
    if (!b.created)
        return;
    // Lists each object once, since the loop at the end destroys every entry. Any texture added to
    // the state has to be added here too, or it would outlive the reset.
    Texture* const owned[] = {b.normalMap, b.white, b.black, b.randomRotation, b.red, b.grey, b.grayscaleRamp, b.halo,
        b.attenuation, b.blackCube, b.ditherMask2D, b.ditherMask3D, b.nhxRoughness, b.defaultObjects[kTexDim2D],
        b.defaultObjects[kTexDim3D], b.defaultObjects[kTexDimCube], b.defaultObjects[kTexDim2DArray],
        b.defaultObjects[kTexDimCubeArray]};
    // The hook goes first, so the device layer can no longer fetch an ID of a texture about to be
    // destroyed.
    SetDefaultTextureHook(nullptr);
    if (GfxDevice* device = GetGfxDevice())
    {
        BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
        // Clears only the slots that still hold one of these textures and leaves those that have
        // since been given another. This must come before the destruction, because the IDs are
        // read from the live objects. Testing for 0 keeps empty slots from matching a texture
        // without an ID.
        for (BuiltinTexParam& param : values.m_Textures)
            for (const Texture* texture : owned)
                if (texture != nullptr && param.m_TextureID != 0 && param.m_TextureID == texture->GetTextureID())
                    param.Assign(0, 0, "");
        values.SetDirty();
    }
    for (Texture* texture : owned)
        DestroyObjectInstance(texture);
    // Clears the pointers, IDs and bindings, reseeds the rotation generator and drops the created
    // flag, which lets CreateBuiltinTextures run again.
    b = BuiltinTextureState();
}

// Null before creation, after destruction, or when the texture could not be made; the other
// pointer getters below behave the same way. The state keeps ownership, so callers must not
// destroy the result or hold it past DestroyBuiltinTextures.
Texture* GetBuiltinWhiteTexture()
{
    return s_Builtins.white;
}

Texture* GetBuiltinBlackTexture()
{
    return s_Builtins.black;
}

// 0 when the texture does not exist, so the caller needs no null check.
TextureID GetBuiltinBlackTextureID()
{
    return TextureIDOf(s_Builtins.black);
}

Texture* GetBuiltinBlackCubeTexture()
{
    return s_Builtins.blackCube;
}

TextureID GetBuiltinBlackCubeTextureID()
{
    return TextureIDOf(s_Builtins.blackCube);
}

Texture* GetBuiltinAttenuationTexture()
{
    return s_Builtins.attenuation;
}

Texture* GetBuiltinHaloTexture()
{
    return s_Builtins.halo;
}

// An out-of-range dimension falls back to entry 0 instead of failing. The reference points into
// the static state, so it stays valid, but its contents change when the textures are created or
// destroyed.
const BuiltinTexParam& GetDefaultTextureBinding(int32_t dimension)
{
    return s_Builtins.defaultBindings[dimension >= 0 && dimension < kDimensionCount ? dimension : 0];
}
