/*
 * Holds the process-wide capability record and the rules that read it. The record is created in
 * its slot with defaults, a device overwrites what it knows, and PostInitialize then derives the
 * render-loop flags before it tells the listeners. The queries below that are functions of the
 * record passed in, apart from the short overloads that fetch the current record, device or colour
 * space themselves. Shader capability bits are reduced to a class and then a level, and format
 * queries follow fallback chains with a bounded number of steps.
 */
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/System/PhysicalMemory.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
// The record lives in a runtime-initialised slot, named as memory reports show it.
LazyGlobalObjectSlot g_GraphicsCapsSlot = {nullptr, kMemGfxDevice, 16, "gGraphicsCaps"};
RegisterRuntimeInitializeAndCleanup g_GraphicsCapsLifetime(
    [](void*) { CreateGpuCapabilities(); }, [](void*) { DestroyGpuCapabilities(); }, 0, nullptr);

// Renderer numbers the requirement check tells apart.
constexpr int32_t kCapsRendererNull = 4;
constexpr int32_t kCapsRendererOpenGLES20 = 8;
constexpr int32_t kCapsRendererOpenGLES3x = 11;
constexpr int32_t kCapsRendererOpenGLCore = 17;
constexpr int32_t kCapsColorSpaceLinear = 1;

// Below this much physical memory the deferred paths' buffers are not worth their cost.
constexpr int64_t kDeferredMinimumMemoryMB = 449;

// Indexed by the class GetShaderCapsLevel returns, so the order must match it: class 3 gives 35,
// class 5 gives 45, class 7 gives 50.
constexpr int kGraphicsShaderLevels[8] = {20, 25, 30, 35, 40, 45, 46, 50};

// Needs the whole set: caps 0x1 against 0x21 leaves 0x1 and fails. A test for any one bit of a
// group has to compare with zero instead.
bool HasAllShaderCaps(uint32_t caps, uint32_t bits)
{
    return (caps & bits) == bits;
}

// A fresh string in place of the old one frees its heap text; assigning an empty one would keep
// the block.
void ClearCapsString(core::string& text)
{
    text.~basic_string();
    // The string must be rebuilt at the same address at once, because the record still owns it and
    // will destroy it again with its other members.
    new (&text) core::string(kMemString);
}

void ClearCapsStrings(GpuCapabilities& caps)
{
    ClearCapsString(caps.rendererString);
    ClearCapsString(caps.vendorString);
    ClearCapsString(caps.versionNumberString);
    ClearCapsString(caps.fixedVersionString);
    ClearCapsString(caps.extraInfoString);
}
} // namespace

GpuCapabilities::GpuCapabilities()
{
    // A byte of 1 is also a valid true, so the same fill serves the bool tables below.
    std::memset(featureBytes, 1, sizeof(featureBytes));
    supportsRenderTextureFormat[7] = true;
    supportsRenderTextureFormat[9] = true;
    std::memset(supportsRenderTextureFormatSecondary, 1, sizeof(supportsRenderTextureFormatSecondary));
    std::memset(formatLookupA, 0xFF, sizeof(formatLookupA));
    std::memset(formatLookupB, 0xFF, sizeof(formatLookupB));
    for (int64_t& value : deviceValue64)
        value = -1;
    std::memset(deviceFeatures, 1, sizeof(deviceFeatures));
    // Bit 1 alone (value 2) means one sample, so every format starts without multisampling.
    for (uint64_t* masks : {sampleCountMasks, sampleCountMasksSRGB})
        std::fill(masks, masks + kRenderTextureFormatCount, uint64_t(1) << 1);
    std::fill(std::begin(depthSampleCountMasks), std::end(depthSampleCountMasks), uint64_t(1) << 1);
    // The GL section has no default member values, so without this call its fields would be
    // indeterminate.
    ResetGpuCapabilitiesGLES(gles);
}

void GpuCapabilities::PostInitialize()
{
    PostInitialize(GetPhysicalMemoryMB());
}

// With shader bit 0x80 and render-texture format 1 present, 450 MB and four targets turn both
// paths on, three targets turn on only the pre-pass path, and 449 MB turns on neither. Both
// branches assign both flags, so nothing is left over from an earlier device.
void GpuCapabilities::PostInitialize(int64_t physicalMemoryMB)
{
    const bool enoughMemory = physicalMemoryMB > kDeferredMinimumMemoryMB || physicalMemoryMB == 0;
    if ((shaderCaps & 0x80) != 0 && supportsRenderTextureFormat[1] && enoughMemory)
    {
        hasPrePassRenderLoop = true;
        hasDeferredRenderLoop = maxMRTs > 3;
    }
    else
    {
        hasPrePassRenderLoop = false;
        hasDeferredRenderLoop = false;
    }
    // Runs last so that listeners already see the derived flags.
    GetCallbackRegistry().gfxDeviceInitialized.Invoke();
}

// Valid only while the slot holds a record; ClearGpuCapabilitiesStrings tests the pointer instead
// and does nothing when there is none.
GpuCapabilities& GetGpuCapabilities()
{
    return *GetLazyGlobalObject<GpuCapabilities>(g_GraphicsCapsSlot);
}

void CreateGpuCapabilities()
{
    CreateLazyGlobalObject<GpuCapabilities>(&g_GraphicsCapsSlot);
}

void DestroyGpuCapabilities()
{
    DestroyLazyGlobalObject<GpuCapabilities>(&g_GraphicsCapsSlot);
}

void ClearGpuCapabilitiesStrings()
{
    if (GpuCapabilities* caps = GetLazyGlobalObject<GpuCapabilities>(g_GraphicsCapsSlot))
        ClearCapsStrings(*caps);
}

// Works in two passes: complete bit sets choose a starting class, then single bits lift it. For
// 0xDFF7 the set 0x1FF7 gives class 4, the set 0x3DFF7 does not match, and bit 0x4000 lifts the
// result to 5. The order of the tests matters, since each later match replaces the class found
// before it.
int GetShaderCapsLevel(uint32_t caps)
{
    // -1 marks a set without bit 0; it still passes the "at most" tests below, so single bits can
    // lift it too.
    int level = (caps & 1u) != 0 ? 0 : -1;
    if (HasAllShaderCaps(caps, 0x21))
        level = 1;
    if (HasAllShaderCaps(caps, 0xE3))
        level = 2;
    if (HasAllShaderCaps(caps, 0xFF7))
        level = 3;
    if (HasAllShaderCaps(caps, 0x1FF7))
        level = 4;
    if (HasAllShaderCaps(caps, 0x3DFF7))
        return 7;
    if (level != 4)
    {
        if (HasAllShaderCaps(caps, 0xCFF7))
            level = 5;
        if (HasAllShaderCaps(caps, 0x31FF7))
            level = 6;
    }
    if (HasAllShaderCaps(caps, 0x24000))
        return 7;
    // Single bits raise the class one step at a time, each from the classes it applies to.
    if (level <= 1 && (caps & 0x10) != 0)
        level = 2;
    // Either of the two bits is enough here, unlike in the set tests above.
    if (level <= 2 && (caps & 0xC00) != 0)
        level = 3;
    if (level <= 3 && (caps & 0x1000) != 0)
        level = 4;
    if (level <= 4 && (caps & 0x4000) != 0)
        level = 5;
    if (level <= 5 && (caps & 0x20000) != 0)
        level = 6;
    if ((caps & 0x40000) != 0)
        return 7;
    // A set that matched nothing and was not lifted counts as class 2, so caps 0 ends at level 30,
    // above the 20 that bit 0 alone gives.
    return level == -1 ? 2 : level;
}

int GetGraphicsShaderLevel(uint32_t shaderCaps)
{
    return kGraphicsShaderLevels[GetShaderCapsLevel(shaderCaps)];
}

// The first rule that fails supplies the message, and linear rendering is judged before any
// version. Renderers other than the GL ones have no version rule and pass.
core::string CheckGraphicsRequirements(const GpuCapabilities& caps, int32_t deviceType, int32_t colorSpace)
{
    const char* renderer = caps.rendererString.c_str();
    const int major = caps.glMajorVersion;
    const int minor = caps.glMinorVersion;
    // Two-digit form, so 3.2 becomes 32 and compares as one number; this relies on a minor version
    // below 10.
    const int version = major * 10 + minor;

    if (!caps.supportsLinearRendering && colorSpace == kCapsColorSpaceLinear)
    {
        // The null device draws nothing, so it needs no sRGB support to "render" linearly.
        if (deviceType == kCapsRendererNull)
            return core::string();
        return FormatString("Your GPU (%s) or driver doesn't support linear rendering", renderer);
    }
    if (deviceType == kCapsRendererOpenGLCore)
    {
        if (version < 32)
            return FormatString("OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i",
                renderer, major, minor);
        return core::string();
    }
    if (deviceType == kCapsRendererOpenGLES20 || deviceType == kCapsRendererOpenGLES3x)
    {
        switch (caps.glesLevel)
        {
            case 1:
                if (version < 20)
                    return FormatString("OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i",
                        renderer, major, minor);
                break;
            case 2:
                // Version 0 means none was recorded, so it gets a message that does not quote
                // "0.0".
                if (version == 0)
                    return FormatString("Your GPU (%s) or driver doesn't support OpenGL ES 3", renderer);
                if (version < 30)
                    return FormatString("OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i",
                        renderer, major, minor);
                break;
            case 3:
            case 4:
                // 3.0 gives 30 and is refused, 3.1 gives 31 and passes; level 4 shares the rule,
                // and its extension pack is not checked here.
                if (version <= 30)
                    return FormatString("OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i",
                        renderer, major, minor);
                break;
            default:
                break;
        }
    }
    return core::string();
}

core::string CheckGraphicsRequirements(const GpuCapabilities& caps)
{
    const GfxDevice* device = GetGfxDevice();
    const int32_t deviceType = device != nullptr ? int32_t(device->GetRenderer()) : kCapsRendererNull;
    return CheckGraphicsRequirements(caps, deviceType, GetActiveColorSpace());
}

GraphicsFormat FindSupportedFormatFallback(const GpuCapabilities& caps, GraphicsFormat format)
{
    // Bounded by the format count, so a chain that loops ends as "not supported".
    for (int step = 0; step < kGraphicsFormatCount && format != kFormatNone; ++step)
    {
        // The range test comes first because the format may be a number from bad data and is used
        // as a table index.
        if (format > 0 && format < kGraphicsFormatCount && (caps.formatCaps[format] & GetFormatUsageBit(kFormatUsageSample)) != 0)
            return format;
        format = GetGraphicsFormatDesc(format).fallback;
    }
    return kFormatNone;
}

GraphicsFormat FindSupportedTextureFormat(GraphicsFormat format)
{
    return FindSupportedFormatFallback(GetGpuCapabilities(), format);
}

// The first format in the chain that has the usage bit decides. An exact query stops after the
// format itself, and kFormatNone never enters the loop, so it is unsupported in either mode.
bool IsFormatUsageSupported(const GpuCapabilities& caps, GraphicsFormat format, FormatUsage usage, FormatQueryMode mode)
{
    const uint32_t bit = GetFormatUsageBit(usage);
    for (int step = 0; step < kGraphicsFormatCount && format != kFormatNone; ++step)
    {
        if (format > 0 && format < kGraphicsFormatCount && (caps.formatCaps[format] & bit) != 0)
            return true;
        if (mode != kFormatQueryWithFallback)
            return false;
        format = GetGraphicsFormatDesc(format).fallback;
    }
    return false;
}

bool IsFormatSampleSupported(const GpuCapabilities& caps, GraphicsFormat format, FormatQueryMode mode)
{
    return IsFormatUsageSupported(caps, format, kFormatUsageSample, mode);
}

bool IsFormatRenderSupported(const GpuCapabilities& caps, GraphicsFormat format, FormatQueryMode mode)
{
    return IsFormatUsageSupported(caps, format, kFormatUsageRender, mode);
}
