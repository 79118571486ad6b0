/*
 * Queries a physical device once and turns the answers into two records: the engine-wide
 * GpuCapabilities and the Vulkan-only VKCapabilities kept in this file. LogVulkanPhysicalDevice
 * drives it all: it resets the Vulkan record, reads properties, features and memory, probes
 * formats through the installed lookup table, then copies many of the results into the engine
 * record. Its order matters, because later steps read what earlier ones stored: the depth format
 * comes before the render-texture formats, those before the HDR choice, and the aliases before the
 * final copy. Overrides are kept apart from the record and are applied last, so they survive a new
 * description.
 */
#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"

#include <algorithm>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"
#include "Runtime/GfxDevice/vulkan/Images/VKFormatCapabilities.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKPipelineCreateInfo.h"
#include "Runtime/GfxDevice/vulkan/Images/VKSamplerKey.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
VKCapabilities g_VulkanCapabilities;
// The record holds pointers to this copy and to the limits below, so both need static lifetime; a
// new description rewrites them in place and the pointers stay valid.
VkPhysicalDeviceProperties g_KeptDeviceProperties;
VkPhysicalDeviceLimits g_KeptDeviceLimits;
// Kept outside the record because each description resets the record; the values here are then
// applied again.
VKCapabilityOverrides g_CapabilityOverrides;

struct VulkanVendorName
{
    uint32_t id;
    const char* name;
};
// Searched from front to back by GetVulkanVendorName. Two of the names are listed under two ids
// each, so a name does not identify one id.
const VulkanVendorName kVulkanVendors[] = {
    {0x0000, "REFERENCE"}, {0x104A, "Imagination Technologies"}, {0x3D3D, "3dLabs"}, {0x1106, "VIA/S3"},
    {0x102B, "Matrox"}, {0x121A, "3dfx"}, {0x5333, "S3"}, {0x1AB8, "Parallels"}, {0x1039, "SIS"},
    {0x1414, "Microsoft"}, {0x18CA, "XGI"}, {0x15AD, "VMWare"}, {0x8086, "Intel"}, {0x5143, "Qualcomm"},
    {0x1002, "ATI"}, {0x4144564E, "NVIDIA"}, {0x10DE, "NVIDIA"}, {0x13B5, "ARM"}, {0x1023, "Trident"},
    {0x1010, "Imagination Technologies"},
};

constexpr uint32_t kVendorImgTec = 0x104A;
constexpr uint32_t kVendorQualcomm = 0x5143;
constexpr uint32_t kVendorARM = 0x13B5;
constexpr uint32_t kVendorNVIDIA = 0x10DE;
constexpr uint32_t kVendorNVIDIAOther = 0x4144564E;

// Render-texture numbers the description decides from.
constexpr int kRenderTextureARGB32 = 0;
constexpr int kRenderTextureDepth = 1;
constexpr int kRenderTextureARGBHalf = 2;
constexpr int kRenderTextureShadowMap = 3;
constexpr int kRenderTextureDefault = 7;
constexpr int kRenderTextureARGB2101010 = 8;
constexpr int kRenderTextureDefaultHDR = 9;
constexpr int kRenderTextureARGBFloat = 11;
constexpr int kVertexChannelFormatCount = 13;

// The lookup table wants a bare VkFormat, while TextureFormatToVulkan returns a structure of which
// the format is one part.
VkFormat DescribedTextureFormat(int format, int srgb)
{
    // A swizzled format is sampled all the same, so it counts as held.
    return TextureFormatToVulkan(format, srgb).format;
}

// The attribute formats the pipelines bind the vertex channel formats with.
VkFormat StandInVertexFormat(int channelFormat, int components)
{
    return VertexAttributeFormat(channelFormat, components);
}

const VKFormatTableHooks kDefaultVulkanFormatLookups = {&DescribedTextureFormat, &RenderFormatToVulkan,
    &GetVkFormatForGraphicsFormat, &StandInVertexFormat};
// The slot starts out on the default table through constant initialisation, so a lookup made from
// another file's static initialiser already finds it.
constinit SeamSlot<const VKFormatTableHooks*> g_VulkanFormatTable{&kDefaultVulkanFormatLookups};

// An undefined format yields all-zero properties without asking the driver, so a caller testing
// for a feature bit sees it as missing.
VkFormatProperties QueryFormatProperties(VkPhysicalDevice device, VkFormat format)
{
    VkFormatProperties properties = {};
    if (format != VK_FORMAT_UNDEFINED)
        vkGetPhysicalDeviceFormatProperties(device, format, &properties);
    return properties;
}

// All requested bits must be present together: asking for linear filtering and blending fails on a
// format that has only one of them. The explicit check for an undefined format keeps it false even
// for an empty set of features.
bool FormatHasOptimalFeatures(VkPhysicalDevice device, VkFormat format, VkFormatFeatureFlags features)
{
    return format != VK_FORMAT_UNDEFINED && (QueryFormatProperties(device, format).optimalTilingFeatures & features) == features;
}

// One tiling has to offer the whole set by itself; bits spread over the optimal and the linear
// tiling do not add up to a match.
bool FormatHasAnyTilingFeatures(VkPhysicalDevice device, VkFormat format, VkFormatFeatureFlags features)
{
    if (format == VK_FORMAT_UNDEFINED)
        return false;
    const VkFormatProperties properties = QueryFormatProperties(device, format);
    return (properties.optimalTilingFeatures & features) == features || (properties.linearTilingFeatures & features) == features;
}

// Gives the engine mask for 2D, optimally tiled images with this usage. The counts a device offers
// depend on the usage, so callers pass the one they will create the image with. Zero means that
// the combination cannot be created at all, not even with a single sample.
uint32_t ImageSampleMaskOf(VkPhysicalDevice device, VkFormat format, VkImageUsageFlags usage)
{
    if (format == VK_FORMAT_UNDEFINED)
        return 0;
    VkImageFormatProperties properties = {};
    // An unsupported combination is reported as an error code, not as empty properties, so the
    // result has to be checked before sampleCounts is read.
    if (vkGetPhysicalDeviceImageFormatProperties(device, format, VK_IMAGE_TYPE_2D, VK_IMAGE_TILING_OPTIMAL, usage, 0,
            &properties) != VK_SUCCESS)
        return 0;
    return VulkanSampleCountsToMask(properties.sampleCounts);
}

// A negative override leaves its field alone and any other value forces it to true or false. Only
// the named fields change: values that the description derived from them, such as
// pushConstantMode, stay as they were.
void ApplyCapabilityOverrides(VKCapabilities& capabilities)
{
    if (g_CapabilityOverrides.separateDeviceMemory >= 0)
        capabilities.hasSeparateDeviceMemory = g_CapabilityOverrides.separateDeviceMemory != 0;
    if (g_CapabilityOverrides.hostCachedMemory >= 0)
        capabilities.hasHostCachedMemory = g_CapabilityOverrides.hostCachedMemory != 0;
    if (g_CapabilityOverrides.nonCoherentMemory >= 0)
        capabilities.forceNonCoherentMemory = g_CapabilityOverrides.nonCoherentMemory != 0;
    if (g_CapabilityOverrides.recreateCommandPools >= 0)
        capabilities.recreateCommandPools = g_CapabilityOverrides.recreateCommandPools != 0;
    if (g_CapabilityOverrides.arm >= 0)
        capabilities.isARM = g_CapabilityOverrides.arm != 0;
    if (g_CapabilityOverrides.qualcomm >= 0)
        capabilities.isQualcomm = g_CapabilityOverrides.qualcomm != 0;
}

// Fills the default depth format and the three depth sample masks in the record. It has to run
// before the render-texture formats are probed, because the lookup for the depth render texture
// answers with the default chosen here.
void ChooseDefaultDepthStencilFormat(VkPhysicalDevice device)
{
    VKCapabilities& vk = g_VulkanCapabilities;
    // Without a depth buffer nothing limits the sample count, so every bit is set.
    vk.noDepthSampleMask = 0xFFFFFFFF;
    vk.depth16SampleMask = 0;
    vk.depthSampleMask = 0;
    vk.defaultDepthStencilFormat = VK_FORMAT_UNDEFINED;
    // The 16-bit format is measured on its own and is never a candidate for the default, which
    // needs a stencil part.
    if (FormatHasOptimalFeatures(device, VK_FORMAT_D16_UNORM, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT))
        vk.depth16SampleMask = ImageSampleMaskOf(device, VK_FORMAT_D16_UNORM, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
    // The first candidate the device can attach in either tiling is the default; its sample mask
    // counts only in optimal tiling, and a later candidate never replaces it.
    for (const VkFormat candidate : {VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D32_SFLOAT_S8_UINT})
    {
        // A device that can attach D32_SFLOAT_S8_UINT but not D24_UNORM_S8_UINT skips the first
        // candidate here and ends with the second.
        if (!FormatHasAnyTilingFeatures(device, candidate, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT))
            continue;
        vk.defaultDepthStencilFormat = candidate;
        if (FormatHasOptimalFeatures(device, candidate, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT))
            vk.depthSampleMask = ImageSampleMaskOf(device, candidate, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
        break;
    }
    if (vk.defaultDepthStencilFormat == VK_FORMAT_UNDEFINED)
        PrintConsole("Can't find any supported Vulkan depth-stencil format\n");
}

// The record's own usage bits of a Vulkan format: sample, render (colour or depth attachment)
// and load-store (storage image), each in linear or optimal tiling.
uint32_t FormatUsageBitsOf(VkPhysicalDevice device, VkFormat format)
{
    if (format == VK_FORMAT_UNDEFINED)
        return 0;
    uint32_t bits = 0;
    if (FormatHasAnyTilingFeatures(device, format, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT))
        bits |= GetFormatUsageBit(kFormatUsageSample);
    if (FormatHasAnyTilingFeatures(device, format, VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT))
        bits |= GetFormatUsageBit(kFormatUsageLoadStore);
    // Colour and depth attachments share one render bit, so the bit alone does not tell which kind
    // of attachment the format can be.
    if (FormatHasAnyTilingFeatures(device, format, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT) ||
        FormatHasAnyTilingFeatures(device, format, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT))
        bits |= GetFormatUsageBit(kFormatUsageRender);
    return bits;
}
} // namespace

VKCapabilities& GetVulkanCapabilities()
{
    return g_VulkanCapabilities;
}

// Writes to the current record at once. Going back to -1 does not undo a forced value, since the
// device's own value was overwritten; only the next description brings it back.
void SetVulkanCapabilityOverrides(const VKCapabilityOverrides& overrides)
{
    g_CapabilityOverrides = overrides;
    ApplyCapabilityOverrides(g_VulkanCapabilities);
}

// The slot keeps the pointer and not a copy, so the table must outlive its installation.
// Capabilities already filled keep the answers of the earlier table until the device is described
// again.
void SetVulkanFormatTableHooks(const VKFormatTableHooks* hooks)
{
    g_VulkanFormatTable.Set(hooks);
}

const VKFormatTableHooks& GetVulkanFormatTableHooks()
{
    return *g_VulkanFormatTable.Get();
}

// Vulkan gives each sample count the flag of the same value, while the engine uses the count as a
// bit position. Counts of 1 and 4 arrive as 5 and leave as (1 << 1) | (1 << 4) = 18. Flags for 32
// and 64 samples are ignored, as the loop stops at 16.
uint32_t VulkanSampleCountsToMask(VkSampleCountFlags counts)
{
    uint32_t mask = 0;
    for (uint32_t samples = 1; samples <= 16; samples <<= 1)
    {
        if (counts & samples)
            mask |= 1u << samples;
    }
    return mask;
}

const char* GetVulkanVendorName(uint32_t vendorID)
{
    for (const VulkanVendorName& vendor : kVulkanVendors)
    {
        if (vendor.id == vendorID)
            return vendor.name;
    }
    return nullptr;
}

// Expects a context whose physical device is chosen and whose device extensions are already
// settled, because some capabilities depend on which extensions are enabled. The Vulkan record is
// rebuilt from its defaults, whereas in caps only the fields assigned here change.
void LogVulkanPhysicalDevice(GpuCapabilities& caps, const VKContext& context)
{
    const VkPhysicalDevice device = context.physicalDevice;
    VKCapabilities& vk = g_VulkanCapabilities;
    // The memory flags and vertex masks below are built up with |=, so they must start from zero
    // or a second description would keep bits of the previous device.
    vk = VKCapabilities();
    const VKFormatTableHooks& formats = GetVulkanFormatTableHooks();

    VkPhysicalDeviceFeatures features = {};
    vkGetPhysicalDeviceFeatures(device, &features);
    vkGetPhysicalDeviceProperties(device, &g_KeptDeviceProperties);
    vkGetPhysicalDeviceMemoryProperties(device, &vk.memoryProperties);
    g_KeptDeviceLimits = g_KeptDeviceProperties.limits;
    vk.properties = &g_KeptDeviceProperties;
    vk.limits = &g_KeptDeviceLimits;
    const VkPhysicalDeviceProperties& properties = g_KeptDeviceProperties;
    const VkPhysicalDeviceLimits& limits = g_KeptDeviceLimits;
    const VkPhysicalDeviceMemoryProperties& memory = vk.memoryProperties;

    // Memory kinds.
    if (memory.memoryHeapCount > 1)
    {
        // With a single heap the flag stays false whatever that heap's flags are. With two heaps,
        // one device-local and one not, the second makes it true.
        for (uint32_t i = 0; i < memory.memoryHeapCount; ++i)
            vk.hasSeparateDeviceMemory |= (memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) == 0;
    }
    for (uint32_t i = 0; i < memory.memoryTypeCount; ++i)
    {
        const VkMemoryPropertyFlags flags = memory.memoryTypes[i].propertyFlags;
        vk.hasLazilyAllocatedMemory |= (flags & VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT) != 0;
        const VkMemoryPropertyFlags cached = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
        // Both bits must sit on the same memory type; one type that is visible and another that is
        // cached do not count.
        vk.hasHostCachedMemory |= (flags & cached) == cached;
    }

    // Description.
    const uint32_t vendorID = properties.vendorID;
    const char* vendorName = GetVulkanVendorName(vendorID);
    caps.rendererString = properties.deviceName;
    // An id missing from the table still gives a usable string: 0xABCD becomes "Unknown
    // (ID=abcd)".
    caps.vendorString = vendorName != nullptr ? core::string(vendorName) : FormatString("Unknown (ID=%x)", vendorID);
    // Vendors pack the driver version in their own ways, so it is kept as raw hexadecimal: 4194304
    // becomes "0x00400000".
    caps.versionNumberString = FormatString("0x%08x", properties.driverVersion);
    caps.extraInfoString = core::string();
    caps.vendorID = static_cast<int32_t>(vendorID);
    caps.rendererID = static_cast<int32_t>(properties.deviceID);
    // The version is packed with the major number from bit 22, ten bits of minor from bit 12 and
    // twelve bits of patch: 0x402003 unpacks to 1.2.3.
    const uint32_t major = properties.apiVersion >> 22;
    const uint32_t minor = (properties.apiVersion >> 12) & 0x3FF;
    const uint32_t patch = properties.apiVersion & 0xFFF;
    PrintConsole("Vulkan API version %d.%d.%d\n", major, minor, patch);
    PrintConsole("Vulkan vendor=[%s] id=[%x]\n", caps.vendorString.c_str(), vendorID);
    PrintConsole("Vulkan renderer=[%s] id=[%x]\n", properties.deviceName, properties.deviceID);
    PrintConsole("Vulkan device type %d\n", static_cast<int>(properties.deviceType));
    PrintConsole("Vulkan driverversion=[%s] uint=[%d]\n", caps.versionNumberString.c_str(), properties.driverVersion);
    caps.fixedVersionString = FormatString("Vulkan %d.%d.%d [%s]", major, minor, patch, caps.versionNumberString.c_str());

    vk.tileBasedVendor = vendorID == kVendorImgTec || vendorID == kVendorQualcomm || vendorID == kVendorARM;
    vk.isImgTec = vendorID == kVendorImgTec;

    // The base value leaves bits 0x8, 0x1000 and 0x2000 clear; they are added further down when
    // the device's features and limits allow. With every optional bit granted the result is
    // 0x23FFFF.
    caps.shaderCaps = 0xCFF7;
    if (limits.maxColorAttachments > 7)
        caps.shaderCaps |= 0x200000;
    vk.deviceCode = 142;

    for (int channel = 0; channel < kVertexChannelFormatCount; ++channel)
    {
        for (int count = 1; count <= 4; ++count)
        {
            // The lookup may have no format for a pair of channel format and count; that pair's
            // bit then stays clear.
            const VkFormat format = formats.vertexFormat(channel, count);
            if (format != VK_FORMAT_UNDEFINED &&
                (QueryFormatProperties(device, format).bufferFeatures & VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT))
                vk.vertexFormatSupport[channel] |= static_cast<uint8_t>(1u << (count - 1));
        }
        // Meshes re-lay the channels the device cannot read as floats before they upload.
        caps.vertexFormatDimensionMasks[channel] = vk.vertexFormatSupport[channel];
    }

    // Adds up every device-local heap, not just the largest: heaps of 8589934592 and 268435456
    // bytes give 8192 + 256 = 8448 MB.
    double deviceLocalMB = 0.0;
    for (uint32_t i = 0; i < memory.memoryHeapCount; ++i)
    {
        if (memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT)
            deviceLocalMB += static_cast<double>(memory.memoryHeaps[i].size) / 1048576.0;
    }
    caps.videoMemoryMB = static_cast<float>(deviceLocalMB);

    // Limits.
    // The device draws clip-space y -1 into an image's first row and samples v 0 from it, as GL
    // does: a texture a camera drew holds its rows bottom first, as texture coordinates read them.
    // Only the swap chain shows that first row at the top of the window.
    caps.uvStartsAtBottom = true;
    // Normal, colour, texture coordinate 0 and tangent: what a mesh lacks of these reads the default streams.
    caps.defaultStreamChannels = 0x8E;
    vk.anisotropicFiltering = features.samplerAnisotropy != VK_FALSE;
    // The result is at least 1, which means no anisotropy, so samplers can clamp to it without a
    // special case. A fractional limit is cut down to the whole number below.
    vk.maxAnisotropy = vk.anisotropicFiltering && limits.maxSamplerAnisotropy >= 1.0f
        ? static_cast<int>(limits.maxSamplerAnisotropy)
        : 1;
    // Samplers clamp their anisotropy level to it.
    caps.maxAnisotropy = vk.maxAnisotropy;
    // The minimum is taken while the value is still unsigned: a driver reporting 0xFFFFFFFF gives
    // 32, where casting first would have made it -1.
    vk.textureUnits = static_cast<int>(std::min<uint32_t>(limits.maxPerStageDescriptorSampledImages, 32));
    caps.maxTextureSize = static_cast<int32_t>(limits.maxImageDimension2D);
    // Partial uploads would each need a transfer of their own into a sampled image.
    caps.updateDynamicTexturesOnCpu = true;
    caps.maxRenderTextureSize = static_cast<int32_t>(limits.maxImageDimension2D);
    caps.maxCubemapSize = static_cast<int32_t>(limits.maxImageDimensionCube);
    vk.maxTextureArraySlices = static_cast<int>(limits.maxImageArrayLayers);
    // The array kinds check their depth against it.
    caps.maxTextureArraySlices = vk.maxTextureArraySlices;
    // Eight is the ceiling even on devices with more colour attachments; a device with 4 reports
    // 4.
    caps.maxMRTs = static_cast<int32_t>(std::min<uint32_t>(limits.maxColorAttachments, 8));
    vk.storageBuffersPerStage = static_cast<int>(std::min<uint32_t>(limits.maxPerStageDescriptorStorageBuffers, 8));
    // Compute shaders refuse dispatches above these before anything reaches the device.
    for (int axis = 0; axis < 3; ++axis)
        caps.maxComputeWorkGroupCount[axis] = limits.maxComputeWorkGroupCount[axis];
    vk.independentBlend = features.independentBlend != VK_FALSE;
    vk.logicOp = features.logicOp != VK_FALSE;
    // What the pipelines can blend, for the shaders' support test of a pass's blend state: min and
    // max are core operations, per-target blending and logic operations device features.
    caps.hasSeparateBlending = vk.independentBlend;
    caps.hasBlendMinMax = true;
    // A clear inside a render pass covers the viewport rectangle only.
    caps.clearsHonourViewport = true;
    caps.hasBlendLogicOps = vk.logicOp;
    caps.supportsMemorylessRenderBuffers = vk.hasLazilyAllocatedMemory;
    // Every Vulkan device resolves through a subpass's resolve attachments.
    caps.vk.resolvesInRenderPass = true;

    // Must precede the loop over render-texture formats, which depends on the default depth
    // format.
    ChooseDefaultDepthStencilFormat(device);

    // Only the linear variant (sRGB 0) is asked, so the answer says nothing separate about the
    // sRGB one.
    for (int format = 0; format < kTextureFormatCount; ++format)
        caps.supportsTextureFormat[format] =
            FormatHasAnyTilingFeatures(device, formats.textureFormat(format, 0), VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT);

    for (int format = 0; format < kRenderTextureFormatCount; ++format)
    {
        // These two are not formats of their own. Their entries are copied from the real formats
        // they stand for, once the HDR choice is made.
        if (format == kRenderTextureDefault || format == kRenderTextureDefaultHDR)
            continue;
        const VkFormat plain = formats.renderTextureFormat(format, 0);
        const bool depth = format == kRenderTextureDepth || format == kRenderTextureShadowMap;
        bool supported = false;
        if (plain != VK_FORMAT_UNDEFINED)
        {
            // A depth kind counts as supported as soon as it maps to a format, and only colour
            // formats are probed for attachment use. When no default depth format was found, the
            // depth lookup is undefined and this line is not reached.
            supported = depth || FormatHasAnyTilingFeatures(device, plain, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT);
            vk.renderTextureRandomWrite[format] = FormatHasAnyTilingFeatures(device, plain, VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT);
        }
        caps.supportsRenderTextureFormat[format] = supported;
        vk.renderTextureSampleMask[format] = 0;
        vk.renderTextureSampleMaskSRGB[format] = 0;
        if (supported)
        {
            // The usage must match the kind of attachment, since asking for colour use of a depth
            // format would fail and give a mask of zero.
            const VkImageUsageFlags usage =
                depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
            vk.renderTextureSampleMask[format] = ImageSampleMaskOf(device, plain, usage);
            // The sRGB variant may be unmapped or unsupported while the plain one works; its mask
            // is then zero and the format still counts as supported.
            vk.renderTextureSampleMaskSRGB[format] = ImageSampleMaskOf(device, formats.renderTextureFormat(format, 1), usage);
        }
    }

    // Candidates are tried from the widest format to the narrowest. The first pass insists on
    // linear filtering and blending in optimal tiling: a device that can filter and blend half
    // floats but not full floats ends with 2 here instead of 11.
    int hdr = -1;
    for (const int candidate : {kRenderTextureARGBFloat, kRenderTextureARGBHalf, kRenderTextureARGB2101010})
    {
        if (FormatHasOptimalFeatures(device, formats.renderTextureFormat(candidate, 0),
                VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT))
        {
            hdr = candidate;
            break;
        }
    }
    // Fallback when no candidate can both filter and blend: being renderable is enough. It reads
    // the support flags, so it has to stay after the loop that sets them.
    if (hdr < 0)
    {
        for (const int candidate : {kRenderTextureARGBFloat, kRenderTextureARGBHalf, kRenderTextureARGB2101010})
        {
            if (caps.supportsRenderTextureFormat[candidate])
            {
                hdr = candidate;
                break;
            }
        }
    }
    // With none of the three usable the alias points at the plain default instead of a format
    // the device cannot render.
    if (hdr < 0)
        hdr = kRenderTextureARGB32;
    vk.defaultHDRRenderTextureFormat = hdr;
    PrintConsole("Vulkan: default RenderTexture HDR format: %d (%d)\n", hdr,
        static_cast<int>(formats.renderTextureFormat(hdr, 0)));

    // Copies all four per-format facts together, so an alias cannot claim support while carrying
    // another format's sample masks. The source entry must be complete by the time of the call.
    const auto alias = [&](int to, int from) {
        caps.supportsRenderTextureFormat[to] = caps.supportsRenderTextureFormat[from];
        vk.renderTextureRandomWrite[to] = vk.renderTextureRandomWrite[from];
        vk.renderTextureSampleMask[to] = vk.renderTextureSampleMask[from];
        vk.renderTextureSampleMaskSRGB[to] = vk.renderTextureSampleMaskSRGB[from];
    };
    // Both aliases are filled before the final copy into caps, or their entries there would miss
    // these values.
    alias(kRenderTextureDefault, kRenderTextureARGB32);
    alias(kRenderTextureDefaultHDR, hdr);

    for (int format = 0; format < kGraphicsFormatCount; ++format)
        caps.formatCaps[format] = FormatUsageBitsOf(device, formats.graphicsFormat(format));
    // Replaces what the loop has just stored at this index, so it must come after the loop.
    caps.formatCaps[56] = FormatUsageBitsOf(device, formats.renderTextureFormat(kRenderTextureARGB2101010, 0));

    caps.supports3DTextures = true;
    caps.npotSupport = 2;
    caps.renderTextureSupport = 2;
    caps.supportsRenderToCubemap = true;
    // A volume is drawn one depth slice at a time through 2D views of it, which only a 3D image
    // made 2D-array compatible allows.
    caps.supports3DRenderTextures = VKContext::IsDeviceExtensionEnabled(VK_KHR_MAINTENANCE_1_EXTENSION_NAME);
    caps.usesReversedZBuffer = true;
    // Vulkan clips depth to 0..1: projections are converted from the engine's -1..1.
    caps.usesOpenGLClipSpace = false;
    caps.copyTextureSupport = 31;
    caps.sparseTextureSupport = 0;
    caps.supportsLinearRendering = true;
    caps.supportsRawShadowDepthSampling = true;

    // Depth textures: the shadow-map and depth render-texture formats and whether the default
    // depth format can be sampled.
    caps.deviceFeatures[0] = caps.supportsRenderTextureFormat[kRenderTextureDepth];
    // The default depth format may have been accepted for linear tiling alone, so sampling in
    // optimal tiling is tested separately. The result also decides supportsDepthTextureForColorRT
    // below.
    caps.deviceFeatures[1] = caps.deviceFeatures[0] && vk.defaultDepthStencilFormat != VK_FORMAT_UNDEFINED &&
        FormatHasOptimalFeatures(device, vk.defaultDepthStencilFormat, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT);
    caps.deviceFeatures[2] = caps.supportsRenderTextureFormat[kRenderTextureShadowMap];
    // A shadow-map render texture is then its depth image, sampled with a depth comparison.
    caps.hasShadowMaps = caps.deviceFeatures[2];
    caps.hasNativeShadowCompare = caps.hasShadowMaps;
    // A depth render texture is then its depth image, sampled as the texture.
    caps.hasNativeDepthTexture = caps.deviceFeatures[0];
    // The draw state folds the global bias into every pipeline it makes.
    caps.hasGlobalDepthBias = true;

    // This asks whether the extension was enabled on the device, not merely offered by it. The
    // answer is also passed on to the sampler code, so both places agree.
    vk.mirrorOnceSupported = VKContext::IsDeviceExtensionEnabled("VK_KHR_sampler_mirror_clamp_to_edge");
    SetMirrorOnceSupported(vk.mirrorOnceSupported);

    if (features.geometryShader)
        caps.shaderCaps |= 0x1000;
    if (features.tessellationShader)
        caps.shaderCaps |= 0x30000;
    // Both ends of the interface must carry 128 components; 128 vertex outputs with 64 fragment
    // inputs leave the bit clear.
    if (limits.maxVertexOutputComponents >= 128 && limits.maxFragmentInputComponents >= 128)
        caps.shaderCaps |= 0x8;
    if (features.imageCubeArray)
        caps.shaderCaps |= 0x2000;

    // What render-texture creation reads. A multisampled target with a texture is resolved into it
    // by the render pass that draws it.
    caps.supports2DArrayTextures = true;
    caps.supportsCubemapArrayTextures = features.imageCubeArray != VK_FALSE;
    caps.supportsRenderTextureMips = true;
    caps.noMipsFor3DRenderTextures = false;
    caps.supportsDepthTextureForColorRT = caps.deviceFeatures[1];
    caps.supportsMultisampleRenderTextures = true;
    caps.supportsMultisampleAutoResolve = true;
    caps.supportsMultisampleArrayRenderTextures = true;
    caps.supportsMultisampleArrayAutoResolve = true;
    caps.supportsMemorylessMultisample = vk.hasLazilyAllocatedMemory;
    caps.checkRandomWriteFormats = true;
    // The engine record gets its own copies, aliases included. A later change to the Vulkan
    // record's arrays would not show up in caps.
    for (int format = 0; format < kRenderTextureFormatCount; ++format)
    {
        caps.supportsRandomWriteFormat[format] = vk.renderTextureRandomWrite[format];
        caps.sampleCountMasks[format] = vk.renderTextureSampleMask[format];
        caps.sampleCountMasksSRGB[format] = vk.renderTextureSampleMaskSRGB[format];
    }
    // Index 0 is for no depth buffer, 1 for 16-bit depth and 2 for the default depth-stencil
    // format.
    caps.depthSampleCountMasks[0] = vk.noDepthSampleMask;
    caps.depthSampleCountMasks[1] = vk.depth16SampleMask;
    caps.depthSampleCountMasks[2] = vk.depthSampleMask;

    vk.clipDistance = features.shaderClipDistance != VK_FALSE;
    vk.nonSolidFill = features.fillModeNonSolid != VK_FALSE;
    // Nanoseconds per timestamp tick: with a period of 52.08, a difference of 1000 ticks is about
    // 52 microseconds.
    vk.timestampPeriod = limits.timestampPeriod;
    vk.debugNames = false;
    vk.recordIntoSecondaryCommandBuffers = true;

    vk.isQualcomm = vendorID == kVendorQualcomm;
    // Taken from the real vendor id before the overrides run, so forcing isQualcomm later does not
    // change it.
    vk.isQualcommPipelineQuirk = vk.isQualcomm;
    vk.isARM = vendorID == kVendorARM;
    // 0x40001E is version 1.0.30 in packed form. Because the major number sits highest, a plain
    // comparison orders versions: 1.0.31 (0x40001F) and 1.1.0 (0x401000) both take the other
    // branch.
    if (vk.isQualcomm && properties.apiVersion <= 0x40001E)
    {
        vk.recreateCommandPools = true;
        vk.readBackThroughCopy = true;
        vk.noMultisampledBackBuffer = false;
        vk.pushConstantMode = 0;
    }
    else
    {
        vk.recreateCommandPools = false;
        // Qualcomm devices read back through a copy in both branches; the version changes only
        // whether command pools are recreated.
        vk.readBackThroughCopy = vk.isQualcomm;
        vk.noMultisampledBackBuffer = false;
        vk.pushConstantMode = vk.isARM ? 1 : 0;
    }
    // Has to follow the branches above, which have already stored 0 for this vendor's ids.
    if (vendorID == kVendorNVIDIA || vendorID == kVendorNVIDIAOther)
        vk.pushConstantMode = 2;
    if (vk.isARM)
        vk.vendorFloat = 100.0f;

    // Runs last so that no assignment above can overwrite a forced value. Whatever was copied into
    // caps or derived from the vendor id before this point keeps the device's own answer.
    ApplyCapabilityOverrides(vk);
}
