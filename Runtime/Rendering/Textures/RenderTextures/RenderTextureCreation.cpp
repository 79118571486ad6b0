// RenderTexture's creation and release of its device surfaces, and their memory accounting. Every
// check of Create runs before the first device call that allocates.
#include <algorithm>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/RenderPasses/RenderTargetValidation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTextureCameraHooks.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTextureCapabilities.h"

namespace
{
// Clears the lowest set bit and tests for a remainder: 8 & 7 is 0, while 6 & 5 leaves 4. Zero
// passes too, so Create rejects sides below 1 before calling this.
bool IsPowerOfTwoSide(int32_t value)
{
    return (value & (value - 1)) == 0;
}

// Colour surface creation flags.
constexpr uint32_t kColorSurfaceMips = 0x2;
constexpr uint32_t kColorSurfaceSRGB = 0x4;
constexpr uint32_t kColorSurfaceRandomWrite = 0x10;
constexpr uint32_t kSurfaceNoTexture = 0x40;
constexpr uint32_t kColorSurfaceAutoMips = 0x80;
constexpr uint32_t kSurfaceVRUsage = 0x200;
constexpr uint32_t kColorSurfaceVRDevice = 0x400;
// Depth surface creation flags.
constexpr uint32_t kDepthSurfaceShadowMap = 0x8;
constexpr uint32_t kDepthSurfaceOption = 0x20;
constexpr uint32_t kDepthSurfaceNoDepth = 0x1000;
} // namespace

uint64_t ComputeRenderTextureMemorySize(int32_t width, int32_t height, int32_t volumeDepth, int32_t colorFormat,
    int32_t depthFormat, int32_t dimension, bool useMipMap)
{
    const RenderTextureCaps caps = GetRenderTextureCaps();
    uint64_t colorBytes = GetRenderTextureFormatPixelSize(colorFormat);
    // On these native paths the depth surface holds the contents, so the pixels are counted once,
    // through the depth format at the end.
    if ((colorFormat == kRTFormatDepth && caps.hasNativeDepthTexture) ||
        (colorFormat == kRTFormatShadowMap && caps.hasNativeShadowMap))
        colorBytes = 0;
    // Negative sides become 0 before the cast; cast directly, they would turn into huge unsigned
    // numbers.
    const uint64_t texels = uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0));
    uint64_t size = texels * colorBytes;
    if (dimension == kRTDimension3D || dimension == kRTDimension2DArray || dimension == kRTDimensionCubeArray)
        size *= uint64_t(std::max(volumeDepth, 0));
    else if (dimension == kRTDimensionCube)
        size *= 6;
    // Each mip level has a quarter of the texels of the one above, and 1/4 + 1/16 + ... approaches
    // 1/3. A 256x256 texture at 4 bytes per texel goes from 262144 to 349525 bytes.
    if (useMipMap && caps.supportsRenderTextureMips)
        size += size / 3;
    // Depth is added after the slice and mip factors, so it counts as a single layer without mips
    // whatever the dimension.
    return size + texels * GetDepthBufferFormatPixelSize(depthFormat);
}

// Validates and adjusts m_Desc in place, picks the sample count, decides which surface carries
// which texture id, then makes the surfaces and registers them. Adjustments such as a halved size
// stay in the descriptor, even when a later check fails. Without a device on the calling thread it
// returns false with no message.
bool RenderTexture::Create(RenderSurface** colorOverride, RenderSurface** depthOverride)
{
    // A texture that already has surfaces returns here, so overrides passed to a second call have
    // no effect until it is released.
    if (IsCreated())
        return true;
    GfxDevice* threadDevice = GetGfxDevice();
    if (threadDevice == nullptr)
        return false;
    GfxDevice& device = *threadDevice;
    const RenderTextureCaps caps = GetRenderTextureCaps();
    RenderTextureDescriptor& desc = m_Desc;

    if (desc.width < 1 || desc.height < 1)
    {
        ReportRefusal("RenderTexture.Create failed: width & height must be larger than 0");
        return false;
    }
    if (desc.dimension == kRTDimensionCube &&
        (!IsPowerOfTwoSide(desc.width) || !IsPowerOfTwoSide(desc.height) || desc.width != desc.height))
    {
        ReportRefusal("RenderTexture.Create failed: cube maps must be power of two and width must match height");
        return false;
    }
    // Codes outside their tables (a descriptor changed past the setters) are refused before any
    // table is indexed with them.
    if (!IsValidRenderTextureColorFormat(desc.colorFormat) || !IsValidRenderTextureDepthFormat(desc.depthFormat) ||
        !IsValidRenderTextureDimension(desc.dimension))
    {
        ReportRefusal(FormatString("RenderTexture.Create failed: invalid format %d, depth format %d or dimension %d.",
            desc.colorFormat, desc.depthFormat, desc.dimension)
                          .c_str());
        return false;
    }
    // Halves both sides until the device accepts the size, so 16384x1024 is tried next as
    // 8192x512. The floor of 4 can also raise a side: 16384x2 becomes 8192x4. Sizes that are not
    // powers of two are refused instead of shrunk.
    while (!device.CheckRenderTextureSize(desc.width, desc.height))
    {
        if (!IsPowerOfTwoSide(desc.width) || !IsPowerOfTwoSide(desc.height))
        {
            ReportRefusal("RenderTexture.Create failed: requested size is too large.");
            return false;
        }
        if (caps.maxRenderTextureSize < 4)
        {
            ReportRefusal(FormatString("RenderTexture.Create failed: maxRenderTextureSize(%d) is too small",
                caps.maxRenderTextureSize)
                              .c_str());
            return false;
        }
        desc.width = std::max(desc.width / 2, 4);
        desc.height = std::max(desc.height / 2, 4);
    }
    if (!caps.SupportsFormat(desc.colorFormat))
    {
        ReportRefusal(FormatString("RenderTexture.Create failed: format unsupported - %d.", desc.colorFormat).c_str());
        return false;
    }
    const bool randomWrite = (desc.flags & kRTFlagEnableRandomWrite) != 0;
    if (caps.checkRandomWriteFormats && randomWrite && !caps.SupportsRandomWriteFormat(desc.colorFormat))
    {
        ReportRefusal(
            FormatString("RenderTexture.Create failed: format unsupported for random writes - %d.", desc.colorFormat).c_str());
        return false;
    }
    const bool powerOfTwo = IsPowerOfTwoSide(desc.width) && IsPowerOfTwoSide(desc.height);
    if (!powerOfTwo && caps.npotRenderTextureSupport == 0)
    {
        ReportRefusal("RenderTexture.Create failed: non-power-of-two sizes not supported.");
        return false;
    }
    switch (desc.dimension)
    {
    case kRTDimensionCube:
        if (!caps.supportsRenderToCubemap || RenderFormatIsDepth(desc.colorFormat))
        {
            ReportRefusal("RenderTexture.Create failed: cubemap not supported.");
            return false;
        }
        break;
    case kRTDimension3D:
        // A device that has volume textures but cannot render into them still passes when random
        // write is on.
        if (!caps.supports3DTextures || (!caps.supports3DRenderTextures && !randomWrite))
        {
            ReportRefusal("RenderTexture.Create failed: volume texture not supported.");
            return false;
        }
        break;
    case kRTDimension2DArray:
        if (!caps.supports2DArrayTextures)
        {
            ReportRefusal("RenderTexture.Create failed: 2DArray textures are not supported.");
            return false;
        }
        break;
    case kRTDimensionCubeArray:
        if (!caps.supportsCubemapArrayTextures)
        {
            ReportRefusal("RenderTexture.Create failed: CubeArray textures are not supported.");
            return false;
        }
        break;
    default:
        break;
    }

    // Memoryless colour gives way to random write with a warning, and to multisampling silently.
    // These tests read the requested antiAliasing, because the granted sample count is worked out
    // further down.
    if ((desc.memorylessMode & kRTMemorylessColor) != 0)
    {
        if (randomWrite)
        {
            ReportLogEntry("RenderTexture.Create: enableRandomWrite and RenderTextureMemoryless.Color are not compatible, "
                           "excluding RenderTextureMemoryles.Color.",
                0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
            desc.memorylessMode &= ~kRTMemorylessColor;
        }
        else if (desc.antiAliasing > 1)
            desc.memorylessMode &= ~kRTMemorylessColor;
    }
    if (desc.antiAliasing < 2 || !caps.supportsMemorylessMultisample)
        desc.memorylessMode &= ~kRTMemorylessMultisample;

    // True when the texture's contents live in the depth surface instead of the colour surface.
    // Such a texture cannot do without depth, hence the switch to 16 bits below.
    const bool depthPath = (desc.colorFormat == kRTFormatDepth && caps.hasNativeDepthTexture) ||
        (desc.colorFormat == kRTFormatShadowMap && caps.hasNativeShadowMap);
    if (depthPath && desc.depthFormat == kDepthFormatNone)
    {
        ReportLogEntry("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing to "
                       "a 16 bit depth buffer.",
            0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        desc.depthFormat = kDepthFormat16;
    }

    bool useMips = CanHaveMipMaps(GetUseMipMap());
    // Sizes that are not powers of two keep mips only at support level 2; other nonzero levels
    // allow the size alone.
    if (!powerOfTwo && caps.npotRenderTextureSupport != 2)
        useMips = false;

    // The default codes are turned into the device's real format in a local, so the descriptor
    // keeps reporting the code the caller chose.
    int32_t deviceFormat = desc.colorFormat;
    if (deviceFormat == kRTFormatDefaultColor)
        deviceFormat = device.GetDefaultRTFormat();
    else if (deviceFormat == kRTFormatDefaultHighRange)
        deviceFormat = device.GetDefaultHDRRTFormat();

    const bool sRGB = UsesSRGB();
    int32_t samples = std::clamp(desc.antiAliasing, 1, 32);
    bool multisampled = false;
    bool autoResolve = false;
    const bool multisamplePossible = caps.supportsMultisampleRenderTextures &&
        (desc.dimension == kRTDimension2D ||
            (desc.dimension == kRTDimension2DArray && caps.supportsMultisampleArrayRenderTextures));
    if (!multisamplePossible)
        samples = 1;
    else
    {
        // Bit n of the mask stands for n samples, and the AND keeps counts that colour and depth
        // both support. The search runs downwards from the request: asking for 8 with bits 2 and 4
        // set gives 4, and no common bit gives 1. The shift is 64-bit because n can be 32.
        const uint64_t mask = caps.SampleCountMask(deviceFormat, sRGB) & caps.DepthSampleCountMask(desc.depthFormat);
        int32_t chosen = 1;
        for (int32_t n = samples; n >= 2; --n)
            if ((mask & (uint64_t(1) << n)) != 0)
            {
                chosen = n;
                break;
            }
        samples = chosen;
        if (chosen >= 2)
        {
            multisampled = true;
            // Cleared here so that both the colour flags and the final mip count treat a
            // multisampled texture as having one level.
            useMips = false;
            autoResolve = desc.dimension == kRTDimension2DArray ? caps.supportsMultisampleArrayAutoResolve
                                                                 : caps.supportsMultisampleAutoResolve;
        }
    }

    // The texture's own id goes to the surface that shaders should sample: depth on the depth
    // path, the resolve surface when the device does not resolve by itself, otherwise colour. An
    // id left at 0 means that surface is not exposed as a texture.
    TextureID colorTexture = 0;
    TextureID resolvedTexture = 0;
    TextureID depthTexture = 0;
    m_HasDepthTexture = false;
    if (depthPath)
    {
        // A multisampled depth surface gets the id only when the descriptor asks to sample it as
        // such.
        if (!multisampled || (desc.flags & kRTFlagSampleMultisampledDepth) != 0)
            depthTexture = GetTextureID();
    }
    else
    {
        if (multisampled && !autoResolve)
            resolvedTexture = GetTextureID();
        else
            colorTexture = GetTextureID();
        // The device's depth surfaces hold one layer (it takes no volume depth for them), so an
        // array texture of more slices renders with a depth buffer that is not sampled.
        const bool sampleableDepth = desc.depthFormat != kDepthFormatNone && caps.supportsDepthTextureForColorRT &&
            ((desc.dimension == kRTDimension2D && !multisampled) ||
                (desc.dimension == kRTDimension2DArray && desc.volumeDepth <= 1 &&
                    (!multisampled || (desc.vrUsage != 0 && autoResolve))));
        // The second id is used here because the first already belongs to the colour side.
        if (sampleableDepth)
        {
            depthTexture = m_DepthTextureID;
            m_HasDepthTexture = true;
        }
    }

    uint32_t colorFlags = 0;
    if (useMips)
        colorFlags |= kColorSurfaceMips;
    if ((desc.flags & kRTFlagAutoGenerateMips) != 0)
        colorFlags |= kColorSurfaceAutoMips;
    if (sRGB)
        colorFlags |= kColorSurfaceSRGB;
    if (randomWrite)
        colorFlags |= kColorSurfaceRandomWrite;
    // This flag word is also passed to the resolve surface below, so a new bit affects both.
    if ((desc.memorylessMode & (kRTMemorylessColor | kRTMemorylessMultisample)) != 0)
        colorFlags |= kRenderSurfaceMemoryless;
    if (depthPath || (colorTexture == 0 && !multisampled))
        colorFlags |= kSurfaceNoTexture;
    if (m_AllocateWithVRDevice)
        colorFlags |= kColorSurfaceVRDevice;
    if (desc.vrUsage != 0)
        colorFlags |= kSurfaceVRUsage;

    // A supplied surface is wrapped under this texture's id instead of allocating one; a null
    // pointer at either level means a normal allocation.
    if (colorOverride != nullptr && *colorOverride != nullptr)
        m_ColorSurface = AliasRenderSurface(device, colorTexture, *colorOverride);
    else
        m_ColorSurface = device.CreateRenderColorSurface(
            colorTexture, desc.width, desc.height, samples, desc.volumeDepth, desc.dimension, deviceFormat, colorFlags);
    // False in one case: a multisampled colour texture the device does not resolve, flagged to go
    // without a resolve surface. The id set aside in resolvedTexture then reaches no surface.
    m_TextureIDHasSurface = depthPath || !multisampled || autoResolve || (desc.flags & kRTFlagWithoutResolveSurface) == 0;
    if (multisampled && !autoResolve && (desc.flags & kRTFlagWithoutResolveSurface) == 0)
        m_ResolvedColorSurface = device.CreateRenderColorSurface(
            resolvedTexture, desc.width, desc.height, 1, desc.volumeDepth, desc.dimension, deviceFormat, colorFlags);

    uint32_t depthFlags = 0;
    // The descriptor itself is changed, so a shadow sampling mode chosen before creation is reset
    // to 0.
    if (desc.colorFormat == kRTFormatShadowMap)
    {
        desc.shadowSamplingMode = 0;
        depthFlags |= kDepthSurfaceShadowMap;
    }
    if ((desc.flags & kRTFlagDepthSurfaceOption) != 0)
        depthFlags |= kDepthSurfaceOption;
    if ((desc.memorylessMode & kRTMemorylessDepth) != 0)
        depthFlags |= kRenderSurfaceMemoryless;
    // A depth surface object is made even without a depth format, marked as holding no depth,
    // because the check below requires both surfaces.
    if (desc.depthFormat == kDepthFormatNone)
    {
        depthFlags |= kDepthSurfaceNoDepth;
        if (depthTexture == 0)
            depthFlags |= kSurfaceNoTexture;
    }
    if (desc.vrUsage != 0)
        depthFlags |= kSurfaceVRUsage;
    if (depthOverride != nullptr && *depthOverride != nullptr)
        m_DepthSurface = AliasRenderSurface(device, depthTexture, *depthOverride);
    else
        m_DepthSurface = device.CreateRenderDepthSurface(
            depthTexture, desc.width, desc.height, samples, desc.dimension, desc.depthFormat, depthFlags);

    // Nothing has been charged or registered yet. If one of the two surfaces was made, the cleanup
    // gives it back, and m_MemorySize is still 0, so the device's byte count does not change.
    if (m_ColorSurface == nullptr || m_DepthSurface == nullptr)
    {
        ReportRefusal("RenderTexture.Create failed");
        DestroySurfacesIfCreated();
        return false;
    }

    // The charged amount is remembered so that release subtracts the same number instead of
    // computing it again.
    m_MemorySize = uint64_t(GetRuntimeMemorySize());
    device.GetFrameStats().renderTextureBytes += m_MemorySize;
    RegisterTextureID(GetTextureID(), this);
    if (m_HasDepthTexture)
        RegisterTextureID(m_DepthTextureID, this);
    const char* name = GetName();
    device.SetRenderSurfaceName(m_ColorSurface, name);
    device.SetRenderSurfaceName(m_DepthSurface, name);
    RegisterRenderSurface(m_ColorSurface, this);
    RegisterRenderSurface(m_DepthSurface, this);
    StoreColorSpace(sRGB ? kTexColorSpaceSRGB : kTexColorSpaceLinear);
    // Takes the mip decision reached above, not the descriptor's request, which may have been
    // turned down.
    UpdateTexelSizeAndMipCount(useMips);
    PushSamplerSettings();
    return true;
}

bool RenderTexture::EnsureCreated(RenderTexture* texture)
{
    return texture != nullptr && texture->Create();
}

RenderTexture* RenderTexture::EnsureCreatedOrNull(RenderTexture* texture)
{
    return EnsureCreated(texture) ? texture : nullptr;
}

// Undoes the surface registration and the memory charge, then destroys up to three surfaces. The
// texture ids stay registered. With no device it stops after unregistering, leaving the pointers
// and the charge in place.
void RenderTexture::DestroySurfaces()
{
    UnregisterRenderSurface(m_ColorSurface);
    UnregisterRenderSurface(m_DepthSurface);
    GfxDevice* threadDevice = GetGfxDeviceOrMainDevice();
    if (threadDevice == nullptr)
        return;
    GfxDevice& device = *threadDevice;
    uint64_t& bytes = device.GetFrameStats().renderTextureBytes;
    // Limits the subtraction to what is left, since the unsigned counter would wrap below zero:
    // 100 minus a charge of 150 gives 0.
    bytes -= std::min(bytes, m_MemorySize);
    m_MemorySize = 0;
    for (RenderSurface** surface : {&m_ColorSurface, &m_ResolvedColorSurface, &m_DepthSurface})
    {
        if (*surface == nullptr)
            continue;
        // Cameras are told while the surface still exists, so they can drop target buffers that
        // use it. Clearing the pointer afterwards makes IsCreated false and lets Create run again.
        DetachSurfaceFromCameras(*surface, this);
        device.DestroyRenderSurface(*surface);
        *surface = nullptr;
    }
}

void RenderTexture::DestroySurfacesIfCreated()
{
    // The resolve surface is tested separately because IsCreated looks at colour and depth alone;
    // it may be the one surface a failed Create managed to make.
    if (IsCreated() || m_ResolvedColorSurface != nullptr)
        DestroySurfaces();
}

// Must run before the surfaces are destroyed, so that the device is not left bound to them.
void RenderTexture::ReleaseIfActive()
{
    if (GetActive(0) != this)
        return;
    ReportRefusal("Releasing render texture that is set to be RenderTexture.active!");
    SetActiveWithSlice(nullptr, 0);
}

// Gives up the surfaces but not the object, which stays in the list and can be created again on
// its next use.
void RenderTexture::Release(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    texture->ReleaseIfActive();
    texture->DestroySurfacesIfCreated();
}

void RenderTexture::ReleaseAll()
{
    // Only a render texture's binding is given up: binding the back buffer again when it is already
    // active would hand the device a back-buffer setup between frames, just before the screen
    // manager resets the swap chain for a new size.
    if (GetActive() != nullptr)
        SetActiveWithSlice(nullptr, 0);
    // With the back buffer bound above, ReleaseIfActive finds nothing to report for the texture
    // that was active. Destroying surfaces does not touch the list links, so the walk can read the
    // next texture afterwards.
    for (RenderTexture* texture = GetFirstInList(); texture != nullptr; texture = texture->GetNextInList())
    {
        texture->ReleaseIfActive();
        texture->DestroySurfacesIfCreated();
    }
}
