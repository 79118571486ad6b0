/*
 * Keeps a render texture's descriptor, sampler settings and texel size consistent from loading to
 * destruction, and forwards per-texture operations to the graphics device. Loading repairs the
 * descriptor and links the texture into a global list; the setters change it only before creation,
 * shadow sampling mode being the exception. Size and mip changes pass through
 * UpdateTexelSizeAndMipCount, which also applies the vertical flip sign. Operations such as mip
 * generation, resolving and grabbing act on the colour, resolved colour and depth surfaces, which
 * can be null. ReleaseBeforeDestroy undoes the links to cameras, pool and list before the base
 * class finishes, and the destructor then frees the depth texture id.
 */
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormatSizes.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Textures/GLTextureSettingsTransfer.h"
#include "Runtime/GfxDevice/Textures/GfxTextureSamplerSettings.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTextureCameraHooks.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTextureCapabilities.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/TextureSheetProperties.h"
#include "Runtime/Math/Vector2.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(RenderTexture, 84)

namespace
{
// The list of loaded render textures: a head that links to itself while the list is empty.
struct RenderTextureListHead
{
    // Null while no render texture is loaded; otherwise the texture linked last, from which
    // m_ListNext leads to the older ones.
    RenderTexture* first = nullptr;
};
RenderTextureListHead s_RenderTextureList;

// Clearing the lowest set bit leaves zero for a power of two: 256 & 255 is 0, while 100 & 99 is
// 96. Zero also passes.
bool IsPowerOfTwoSize(int32_t value)
{
    return (value & (value - 1)) == 0;
}
} // namespace

// Starts with clamped wrapping on the three axes and reserves the depth texture's id for the
// object's whole life, whether or not a depth texture is ever made. Without a device the id stays
// 0, which the destructor reads as nothing to free.
RenderTexture::RenderTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode)
{
    GLTextureSettings& settings = m_TextureSettings;
    settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
    GfxDevice* device = GetGfxDeviceOrMainDevice();
    m_DepthTextureID = device != nullptr ? device->CreateTextureID() : 0;
}

RenderTexture::~RenderTexture()
{
    if (m_DepthTextureID != 0)
        if (GfxDevice* device = GetGfxDeviceOrMainDevice())
            device->FreeTextureID(m_DepthTextureID);
}

// Field order and names define the stored layout, so reordering these calls breaks existing data.
// The values arrive unchecked; ApplyLoadedState brings them into range afterwards.
template<class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Desc.width, "m_Width");
    transfer.Transfer(m_Desc.height, "m_Height");
    transfer.Transfer(m_Desc.antiAliasing, "m_AntiAliasing");
    // The stream holds the depth format before the colour format; both formats and the three
    // flags are stored only once all five are read.
    int32_t depthFormat = m_Desc.depthFormat;
    // The locals start from the current values because the same function also serves writing,
    // where they are what goes out. The flags need locals in any case, being single bits of
    // m_Desc.flags.
    int32_t colorFormat = m_Desc.colorFormat;
    bool mipMap = (m_Desc.flags & kRTFlagUseMipMap) != 0;
    bool generateMips = (m_Desc.flags & kRTFlagAutoGenerateMips) != 0;
    bool sRGB = (m_Desc.flags & kRTFlagSRGB) != 0;
    transfer.Transfer(depthFormat, "m_DepthFormat");
    transfer.Transfer(colorFormat, "m_ColorFormat");
    transfer.Transfer(mipMap, "m_MipMap");
    transfer.Transfer(generateMips, "m_GenerateMips");
    transfer.Transfer(sRGB, "m_SRGB");
    // The three bools leave the stream off a four-byte boundary; the settings that follow are
    // expected on one.
    transfer.Align();
    m_Desc.depthFormat = depthFormat;
    m_Desc.colorFormat = colorFormat;
    SetFlagBit(kRTFlagUseMipMap, mipMap);
    SetFlagBit(kRTFlagAutoGenerateMips, generateMips);
    SetFlagBit(kRTFlagSRGB, sRGB);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_Desc.dimension, "m_Dimension");
    transfer.Transfer(m_Desc.volumeDepth, "m_VolumeDepth");
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(RenderTexture)

void RenderTexture::ReportRefusal(const char* message) const
{
    ReportLogEntry(message, 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
}

// The shared guard of the setters: true means the error was logged and the caller must return
// without touching the descriptor. Surfaces are made from the descriptor, so changing it
// afterwards would leave the two disagreeing.
bool RenderTexture::RefuseWhenCreated(const char* message) const
{
    if (!IsCreated())
        return false;
    ReportRefusal(message);
    return true;
}

// Repairs what Transfer read, then links the texture and derives its texel size. The order
// matters: the colour format has to be valid before it is tested for depth, and size, mip flag and
// cube height have to be final before the last call uses them.
void RenderTexture::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    m_Desc.width = std::max(m_Desc.width, 1);
    m_Desc.height = std::max(m_Desc.height, 1);
    m_Desc.volumeDepth = std::max(m_Desc.volumeDepth, 1);
    // A stored 0 becomes 1 and a stored 64 becomes 32.
    m_Desc.antiAliasing = std::clamp(m_Desc.antiAliasing, 1, 32);
    // A file may hold any code; the creation tables are indexed by them.
    if (!IsValidRenderTextureColorFormat(m_Desc.colorFormat))
    {
        ReportRefusal(FormatString("Invalid RenderTextureFormat %d in loaded render texture, using 0", m_Desc.colorFormat).c_str());
        m_Desc.colorFormat = kRTFormatColor8888;
    }
    if (!IsValidRenderTextureDepthFormat(m_Desc.depthFormat))
    {
        ReportRefusal(FormatString("Invalid DepthBufferFormat %d in loaded render texture, using 2", m_Desc.depthFormat).c_str());
        m_Desc.depthFormat = kDepthFormat24;
    }
    if (!IsValidRenderTextureDimension(m_Desc.dimension))
    {
        ReportRefusal(FormatString("Invalid RenderTexture dimension %d in loaded render texture, using 2D", m_Desc.dimension).c_str());
        m_Desc.dimension = kRTDimension2D;
    }
    // Depth colour formats carry no mip chain, so the flag is dropped before the mip count is
    // worked out below.
    if (RenderFormatIsDepth(m_Desc.colorFormat))
        SetFlagBit(kRTFlagUseMipMap, false);
    // Cube faces are square and the width wins: a stored 256 x 128 cube becomes 256 x 256.
    if (m_Desc.dimension == kRTDimensionCube)
        m_Desc.height = m_Desc.width;
    if (RenderFormatIsDepth(m_Desc.colorFormat))
    {
        GLTextureSettings& settings = m_TextureSettings;
        settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
    }
    LinkIntoList();
    UpdateTexelSizeAndMipCount(GetUseMipMap());
}

// Takes the texture out of everything that may still refer to it, while the object is whole. The
// surfaces must go after the texture stops being active, or the device would keep targets that no
// longer exist.
void RenderTexture::ReleaseBeforeDestroy()
{
    ReleaseIfActive();
    DestroySurfacesIfCreated();
    DetachTextureFromCameras(this);
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->ForgetDestroyedTexture(GetInstanceID());
    UnlinkFromList();
    // Only the registration ends here; the id itself is freed in the destructor.
    UnregisterTextureID(m_DepthTextureID);
    Super::ReleaseBeforeDestroy();
}

// A cube array returns volumeDepth as it stands, without multiplying by six: a volumeDepth of 12
// gives 12 slices, while a single cube gives 6.
int32_t RenderTexture::GetSliceCount() const
{
    switch (m_Desc.dimension)
    {
    case kRTDimension3D:
    case kRTDimension2DArray:
    case kRTDimensionCubeArray:
        return m_Desc.volumeDepth;
    case kRTDimensionCube:
        return 6;
    default:
        return 1;
    }
}

// Scales the one-sample size by the sample count, so four samples report four times the memory. A
// count below 1 is taken as 1 so that the result does not drop to zero.
int64_t RenderTexture::GetRuntimeMemorySize() const
{
    return int64_t(ComputeRenderTextureMemorySize(m_Desc.width, m_Desc.height, m_Desc.volumeDepth, m_Desc.colorFormat,
                       m_Desc.depthFormat, m_Desc.dimension, GetUseMipMap()) *
        uint64_t(std::max(m_Desc.antiAliasing, 1)));
}

// Sends the wrap, filter and anisotropy settings to the device for the colour texture and, when
// there is one, the depth texture. Call it again after changing a setting that the device must
// see, as SetShadowSamplingMode does.
void RenderTexture::PushSamplerSettings()
{
    GLTextureSettings& settings = m_TextureSettings;
    // Written to the member itself, not to a copy, so the earlier anisotropy value is lost and
    // later reads see 0.
    if (RenderFormatIsDepth(m_Desc.colorFormat) || m_HasDepthTexture || (m_Desc.flags & kRTFlagEyeTexture) != 0)
        settings.m_Aniso = 0;
    settings.ApplyRenderFormatFilterFallback(m_Desc.colorFormat);
    // The stored colour space counts only while the active colour space is 1; otherwise 0 is
    // passed.
    const int32_t colorSpace = GetActiveColorSpace() == 1 ? GetStoredColorSpace() : 0;
    const bool notPowerOfTwo = !IsPowerOfTwoSize(m_Desc.width) || !IsPowerOfTwoSize(m_Desc.height);
    // The device would make a texture of its own for an id no surface holds, and nothing frees it.
    if (m_TextureIDHasSurface)
        settings.Apply(GetTextureID(), m_Desc.dimension, HasMipMap(), colorSpace, m_Desc.shadowSamplingMode, notPowerOfTwo);
    if (m_HasDepthTexture)
        settings.Apply(m_DepthTextureID, m_Desc.dimension, HasMipMap(), colorSpace, m_Desc.shadowSamplingMode, notPowerOfTwo);
}

// The descriptor setters.

void RenderTexture::SetWidth(int32_t width)
{
    // There is no test for an equal value here, so setting even the same width on a created
    // texture logs the error. SetHeight, SetColorFormat and SetMipMap behave alike.
    if (RefuseWhenCreated("Setting width of already created render texture is not supported!"))
        return;
    m_Desc.width = width;
    UpdateTexelSizeAndMipCount(GetUseMipMap());
}

void RenderTexture::SetHeight(int32_t height)
{
    if (RefuseWhenCreated("Setting height of already created render texture is not supported!"))
        return;
    m_Desc.height = height;
    UpdateTexelSizeAndMipCount(GetUseMipMap());
}

void RenderTexture::SetAntiAliasing(int32_t samples)
{
    // The range is tested before equality and creation, so a value below 1 is reported whatever
    // state the texture is in.
    if (samples < 1)
    {
        ReportRefusal("Invalid antiAliasing value (must be at least 1)");
        return;
    }
    if (samples == m_Desc.antiAliasing)
        return;
    if (RefuseWhenCreated("Setting anti-aliasing of already created render texture is not supported!"))
        return;
    m_Desc.antiAliasing = samples;
}

void RenderTexture::SetVolumeDepth(int32_t depth)
{
    if (depth == m_Desc.volumeDepth)
        return;
    if (RefuseWhenCreated("Setting volume depth of already created render texture is not supported!"))
        return;
    m_Desc.volumeDepth = depth;
}

// Resolves the default-format code to the device's real format before validating, so the
// descriptor stores a concrete format whenever a device exists. Without a device the code itself
// goes on to the validity test.
void RenderTexture::SetColorFormat(int32_t format)
{
    if (format == kRTFormatDefaultColor)
        if (GfxDevice* device = GetGfxDevice())
            format = device->GetDefaultRTFormat();
    if (!IsValidRenderTextureColorFormat(format))
    {
        ReportLogEntry("Invalid RenderTextureFormat!", 0, __FILE__, __LINE__, kLogModeError);
        return;
    }
    if (RefuseWhenCreated("Setting color format of already created render texture is not supported!"))
        return;
    m_Desc.colorFormat = format;
    if (RenderFormatIsDepth(format) || (m_Desc.flags & kRTFlagEyeTexture) != 0)
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetDepthFormat(int32_t format)
{
    if (!IsValidRenderTextureDepthFormat(format))
    {
        ReportLogEntry("Invalid DepthBufferFormat!", 0, __FILE__, __LINE__, kLogModeError);
        return;
    }
    if (format == m_Desc.depthFormat)
        return;
    if (RefuseWhenCreated("Setting depth format of already created render texture is not supported!"))
        return;
    m_Desc.depthFormat = format;
}

void RenderTexture::SetDimension(int32_t dimension)
{
    // Validated first, so an unsupported code is reported even on a created texture, and the old
    // dimension stays.
    if (!IsValidRenderTextureDimension(dimension))
    {
        ReportRefusal(FormatString("Setting unsupported RenderTexture dimension %d (only 2D, Cube, 3D, 2DArray, "
                                   "CubeArray are supported)",
            dimension)
                          .c_str());
        return;
    }
    if (dimension == m_Desc.dimension)
        return;
    if (RefuseWhenCreated("Setting dimension of already created render texture is not supported!"))
        return;
    m_Desc.dimension = dimension;
}

// Stores what the device can do, not what was asked: an unsupported request turns the flag off
// without a message. The dimension is read here, so a 3D texture must have its dimension set
// before this call for the 3D rule to apply.
void RenderTexture::SetMipMap(bool useMipMap)
{
    if (RefuseWhenCreated("Setting mipmap mode of already created render texture is not supported!"))
        return;
    const RenderTextureCaps caps = GetRenderTextureCaps();
    const bool keep = (m_Desc.dimension == kRTDimension3D && caps.noMipsFor3DRenderTextures)
        ? false
        : useMipMap && caps.supportsRenderTextureMips;
    SetFlagBit(kRTFlagUseMipMap, keep);
    // Takes the filtered value rather than the request, so the mip count agrees with the stored
    // flag.
    UpdateTexelSizeAndMipCount(keep);
}

namespace
{
// A flag setter's common rule: an equal value does nothing, a created texture refuses.
bool ChangeRenderTextureFlag(RenderTexture& texture, uint32_t bit, bool value, const char* message,
    bool (RenderTexture::*isCreated)() const)
{
    // Compared before the creation test, so repeating the current value on a created texture is
    // silent. The result is true only when the bit really changed.
    const bool current = (texture.GetFlags() & bit) != 0;
    if (current == value)
        return false;
    if ((texture.*isCreated)())
    {
        ReportLogEntry(message, 0, __FILE__, __LINE__, kLogModeError, texture.GetInstanceID());
        return false;
    }
    texture.SetFlagBit(bit, value);
    return true;
}
} // namespace

void RenderTexture::SetAutoGenerateMips(bool autoGenerate)
{
    ChangeRenderTextureFlag(*this, kRTFlagAutoGenerateMips, autoGenerate,
        "Setting mipmap generation of already created render texture is not supported!", &RenderTexture::IsCreated);
}

void RenderTexture::SetSRGBReadWrite(bool sRGB)
{
    ChangeRenderTextureFlag(*this, kRTFlagSRGB, sRGB,
        "Setting sRGB mode of already created render texture is not supported!", &RenderTexture::IsCreated);
}

void RenderTexture::SetEyeTexture(bool eyeTexture)
{
    ChangeRenderTextureFlag(*this, kRTFlagEyeTexture, eyeTexture,
        "Setting eye texture of already created render texture is not supported!", &RenderTexture::IsCreated);
}

void RenderTexture::SetRandomWrite(bool randomWrite)
{
    ChangeRenderTextureFlag(*this, kRTFlagEnableRandomWrite, randomWrite,
        "Setting random write mode of already created render texture is not supported!", &RenderTexture::IsCreated);
}

void RenderTexture::SetVRUsage(int32_t usage)
{
    if (usage == m_Desc.vrUsage)
        return;
    if (RefuseWhenCreated("Setting XR usage of already created render texture is not supported!"))
        return;
    m_Desc.vrUsage = usage;
}

void RenderTexture::SetMemorylessMode(uint32_t mode)
{
    if (mode == m_Desc.memorylessMode)
        return;
    if (RefuseWhenCreated("Setting memoryless of already created render texture is not supported!"))
        return;
    m_Desc.memorylessMode = mode;
}

void RenderTexture::SetAllocateWithVRDevice(bool allocate)
{
    if (allocate == m_AllocateWithVRDevice)
        return;
    if (RefuseWhenCreated("Setting allocate with VR device of already created render texture is not supported!"))
        return;
    m_AllocateWithVRDevice = allocate;
}

// Unlike the other setters this one works on a created texture, because the mode is sampler state
// that can be pushed again. For colour formats other than the shadow map it does nothing.
void RenderTexture::SetShadowSamplingMode(int32_t mode)
{
    if (mode == m_Desc.shadowSamplingMode || m_Desc.colorFormat != kRTFormatShadowMap)
        return;
    m_Desc.shadowSamplingMode = mode;
    PushSamplerSettings();
}

// Replaces the whole descriptor, then runs the copied fields through the setters' checks. Only the
// first guard can refuse for being created; the setters below repeat that test on a texture
// already known not to be.
void RenderTexture::SetRenderTextureDesc(const RenderTextureDescriptor& desc)
{
    if (RefuseWhenCreated("Setting render texture desc of already created render texture is not supported!"))
        return;
    m_Desc = desc;
    UpdateTexelSizeAndMipCount((desc.flags & kRTFlagUseMipMap) != 0);
    // The single setters' rules over the copied fields. A code outside its table is reported and
    // replaced: Create and the sampler fallbacks index their tables with it.
    SetColorFormat(desc.colorFormat);
    // SetColorFormat leaves the field alone when it rejects a code, so the rejected value from the
    // copy would still be there without this replacement.
    if (!IsValidRenderTextureColorFormat(m_Desc.colorFormat))
        m_Desc.colorFormat = kRTFormatColor8888;
    m_Desc.depthFormat = desc.depthFormat;
    if (!IsValidRenderTextureDepthFormat(desc.depthFormat))
    {
        ReportLogEntry("Invalid DepthBufferFormat!", 0, __FILE__, __LINE__, kLogModeError);
        m_Desc.depthFormat = kDepthFormat24;
    }
    // Has to run while m_Desc.dimension still holds the copied dimension; after the reset to 2D
    // below, the limit on 3D mips would be missed.
    SetMipMap((desc.flags & kRTFlagUseMipMap) != 0);
    SetFlagBit(kRTFlagSRGB, (desc.flags & kRTFlagSRGB) != 0);
    SetFlagBit(kRTFlagSampleMultisampledDepth, (desc.flags & kRTFlagSampleMultisampledDepth) != 0);
    if (desc.antiAliasing < 1)
        SetAntiAliasing(desc.antiAliasing);
    // The reset gives SetDimension a valid value to fall back on: an unsupported desc.dimension is
    // reported and 2D remains. It also keeps the equal-value shortcut from hiding a bad code.
    m_Desc.dimension = kRTDimension2D;
    SetDimension(desc.dimension);
}

void RenderTexture::SetRenderTextureDescFromScript(const RenderTextureDescriptor& desc)
{
    SetRenderTextureDesc(desc);
    // Set after the copy, which overwrites all flags with those of desc.
    SetFlagBit(kRTFlagDescriptorFromScript, true);
}

// Per-texture operations.

void RenderTexture::GenerateMips()
{
    // Works only for a texture that has a colour surface, has mips and does not generate them
    // automatically; each failed condition logs its own message and leaves the surface untouched.
    if (m_ColorSurface == nullptr)
    {
        ReportRefusal("RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does not have a "
                      "color surface.");
        return;
    }
    if (!GetUseMipMap())
    {
        ReportRefusal("RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap to true).");
        return;
    }
    if ((m_Desc.flags & kRTFlagAutoGenerateMips) != 0)
    {
        ReportRefusal("RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated automatically "
                      "(set autoGenerateMips to false to disable that behavior).");
        return;
    }
    GetGfxDevice()->GenerateMips(m_ColorSurface);
}

void RenderTexture::DiscardContents(bool color, bool depth)
{
    // The test also keeps a texture without surfaces from reaching the device through
    // DiscardSurfaces.
    if (IsCreated())
        DiscardSurfaces(this, color, depth);
}

// A null target or a missing colour surface on either side makes this a silent no-op.
void RenderTexture::ResolveInto(RenderTexture* target)
{
    if (target == nullptr || target->m_ColorSurface == nullptr || m_ColorSurface == nullptr)
        return;
    GetGfxDevice()->ResolveColorSurface(m_ColorSurface, target->m_ColorSurface);
}

// Falls back to the colour texture's pointer when there is no separate depth texture or no device,
// so the result alone does not tell a caller which of the two it got.
intptr_t RenderTexture::GetNativeDepthBufferPtr() const
{
    GfxDevice* device = GetGfxDevice();
    if (m_HasDepthTexture && device != nullptr)
        return device->GetNativeTexturePointer(m_DepthTextureID);
    return GetNativeTexturePtr();
}

void RenderTexture::SetGlobalShaderProperty(int32_t nameID, ShaderParameterSheet& sheet) const
{
    // Scale 1 and offset 0 leave the texture coordinates unchanged.
    SetTextureWithScaleOffset(sheet, TexturePropertyNames(nameID), this, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f), true);
}

// Null asks about the back buffer. Stencil is inferred from the depth format's order: codes above
// kDepthFormat16 count as having it. Without a device the back buffer answers false.
bool RenderTexture::SupportsStencil(const RenderTexture* texture)
{
    if (texture != nullptr)
        return texture->m_Desc.depthFormat > kDepthFormat16;
    const GfxDevice* device = GetGfxDevice();
    return device != nullptr && device->GetBackBufferDepthFormat() > kDepthFormat16;
}

void ClampGrabRect(int32_t textureWidth, int32_t textureHeight, int32_t& x, int32_t& y, int32_t& width, int32_t& height)
{
    // A negative origin is moved to 0 and the part outside is cut from the size: x = -10 with
    // width 100 becomes x = 0 with width 90. The width must be adjusted before x is overwritten.
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(width, textureWidth);
    height = std::min(height, textureHeight);
}

// Creates the surfaces on demand and gives up quietly if that fails. Coordinates are brought into
// range by ClampGrabRect before the device sees them.
void RenderTexture::GrabIntoTexture(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!Create())
        return;
    // With two or more samples the grab goes to the resolved surface, the single-sample one that
    // shaders read, and not to the multisampled surface.
    RenderSurface* target = m_Desc.antiAliasing >= 2 ? m_ResolvedColorSurface : m_ColorSurface;
    if (target == nullptr)
        return;
    ClampGrabRect(m_Desc.width, m_Desc.height, x, y, width, height);
    GetGfxDevice()->GrabIntoRenderTexture(target, m_DepthSurface, x, y, width, height);
}

// Answers the same question as SetMipMap's filter without changing the texture; keep the two rules
// in step.
bool RenderTexture::CanHaveMipMaps(bool requested) const
{
    const RenderTextureCaps caps = GetRenderTextureCaps();
    if (!caps.supportsRenderTextureMips)
        return false;
    if (m_Desc.dimension == kRTDimension3D && caps.noMipsFor3DRenderTextures)
        return false;
    return requested;
}

bool RenderTexture::NeedsVerticalFlip() const
{
    return (m_Desc.flags & kRTFlagFlipProjectionInTexture) != 0 && !GetRenderTextureCaps().textureCoordsStartAtBottom;
}

// Works from the magnitude, so repeated calls do not toggle the sign: for a height of 128 the
// texel height is 1/128 or -1/128 however often this runs. Where texture coordinates start at the
// bottom, the value is left as it is.
void RenderTexture::SetTexelSizeFlip(bool flipped)
{
    if (GetRenderTextureCaps().textureCoordsStartAtBottom)
        return;
    float x = 0.0f;
    float y = 0.0f;
    GetTexelSize(x, y);
    const float magnitude = y < 0.0f ? -y : y;
    SetTexelSize(x, flipped ? -magnitude : magnitude);
}

// Must run after each change of width, height or mip flag. A 256 x 128 texture gets a texel size
// of 1/256 by 1/128. With a zero dimension it stops before dividing, leaving the mip count at 1
// and the old texel size in place.
void RenderTexture::UpdateTexelSizeAndMipCount(bool useMips)
{
    SetMipCount(1);
    if (m_Desc.width == 0 || m_Desc.height == 0)
        return;
    SetTexelSize(1.0f / float(m_Desc.width), 1.0f / float(m_Desc.height));
    // Drawn through a flipped projection, the texture holds its top row first: the texel height
    // says so, so that a blit of it into a flipped target turns the rows the right way.
    SetTexelSizeFlip(NeedsVerticalFlip());
    if (useMips && m_Desc.width > 0 && m_Desc.height > 0)
        SetMipCount(CountMipLevels(m_Desc.width, m_Desc.height, 1));
}

// True needs the sRGB flag and active colour space 1, and a format other than the device's default
// HDR one. Without a device the format cannot be compared and the flag decides.
bool RenderTexture::UsesSRGB() const
{
    if ((m_Desc.flags & kRTFlagSRGB) == 0 || GetActiveColorSpace() != 1)
        return false;
    GfxDevice* device = GetGfxDevice();
    return device == nullptr || m_Desc.colorFormat != device->GetDefaultHDRRTFormat();
}

// Passes one value to the device for each surface the texture has. An uncreated texture returns
// early, before the device is dereferenced.
void RenderTexture::NotifySurfacesReleasedToPool(bool value)
{
    if (!IsCreated())
        return;
    GfxDevice& device = *GetGfxDevice();
    if (m_ColorSurface != nullptr)
        device.OnTempColorSurfaceReleased(m_ColorSurface, value);
    if (m_ResolvedColorSurface != nullptr)
        device.OnTempColorSurfaceReleased(m_ResolvedColorSurface, value);
    if (m_DepthSurface != nullptr)
        device.OnTempDepthSurfaceReleased(m_DepthSurface, value);
}

// The mask picks which surfaces are announced, and missing ones are skipped. The depth surface has
// two bits, passed on as 0 and 1: a mask of 0x1A announces the colour surface once and the depth
// surface twice.
void RenderTexture::NotifySurfacesAcquiredFromPool(uint32_t mask, int32_t a, int32_t b, int32_t c, float x)
{
    if (!IsCreated())
        return;
    GfxDevice& device = *GetGfxDevice();
    if ((mask & 0x2) != 0 && m_ColorSurface != nullptr)
        device.OnTempColorSurfaceAcquired(m_ColorSurface, a, b, c, x);
    if ((mask & 0x4) != 0 && m_ResolvedColorSurface != nullptr)
        device.OnTempColorSurfaceAcquired(m_ResolvedColorSurface, a, b, c, x);
    if ((mask & 0x8) != 0 && m_DepthSurface != nullptr)
        device.OnTempDepthSurfaceAcquired(m_DepthSurface, 0, a, b, c, x);
    if ((mask & 0x10) != 0 && m_DepthSurface != nullptr)
        device.OnTempDepthSurfaceAcquired(m_DepthSurface, 1, a, b, c, x);
}

// The list of loaded render textures (main thread, no lock).

void RenderTexture::LinkIntoList()
{
    // Unlinking first makes a second load harmless: the texture moves to the front rather than
    // being linked twice, which would corrupt the neighbours' pointers.
    UnlinkFromList();
    m_ListNext = s_RenderTextureList.first;
    if (m_ListNext != nullptr)
        m_ListNext->m_ListPrevious = this;
    m_ListPrevious = nullptr;
    s_RenderTextureList.first = this;
}

// A texture with no predecessor is either the first or not linked at all. The comparison with the
// head tells them apart, and the unlinked case returns without changes, so calling this twice does
// no damage.
void RenderTexture::UnlinkFromList()
{
    if (m_ListPrevious != nullptr)
        m_ListPrevious->m_ListNext = m_ListNext;
    else if (s_RenderTextureList.first == this)
        s_RenderTextureList.first = m_ListNext;
    else
        return;
    if (m_ListNext != nullptr)
        m_ListNext->m_ListPrevious = m_ListPrevious;
    // Cleared so that a later call sees the texture as unlinked and does not write through old
    // neighbours.
    m_ListPrevious = m_ListNext = nullptr;
}

RenderTexture* RenderTexture::GetFirstInList()
{
    return s_RenderTextureList.first;
}

RenderTexture* RenderTexture::GetNextInList() const
{
    // Null at the end of the list and for an unlinked texture. A loop that may destroy the current
    // texture has to fetch the next one first, since unlinking clears this pointer.
    return m_ListNext;
}
