#pragma once
// Describes the chosen physical device in the player log and fills the capabilities record from
// its properties, features, memory and formats. The Vulkan-only facts the rest of the back end
// decides from (memory kinds, vendor quirks, limits) are kept in VKCapabilities. Called once per
// device creation on the creating thread; read-only afterwards from any thread.
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"

struct GpuCapabilities;
struct VKContext;

/// The Vulkan device's own capability facts.
struct VKCapabilities
{
    /// Kept copies of the device's properties and of its limits.
    const VkPhysicalDeviceProperties* properties = nullptr;
    const VkPhysicalDeviceLimits* limits = nullptr;
    VkPhysicalDeviceMemoryProperties memoryProperties = {};

    /// More than one heap and one of them is not device-local: uploads go through staging.
    bool hasSeparateDeviceMemory = false;
    /// A host-visible, host-cached type exists (scratch chunks use it).
    bool hasHostCachedMemory = false;
    bool hasLazilyAllocatedMemory = false;
    /// Host-visible memory is treated as not coherent: writes are flushed by range. Only an
    /// override sets it; the memory allocator reads it together with the type's own flags.
    bool forceNonCoherentMemory = false;

    bool recreateCommandPools = false;
    bool readBackThroughCopy = false;
    bool noMultisampledBackBuffer = false;
    bool recordIntoSecondaryCommandBuffers = true;
    bool debugNames = false;
    bool nonSolidFill = false;
    bool clipDistance = false;
    bool anisotropicFiltering = false;
    int maxAnisotropy = 1;
    bool independentBlend = false;
    bool logicOp = false;
    bool mirrorOnceSupported = false;
    /// Vendor quirks.
    bool isQualcomm = false;
    bool isQualcommPipelineQuirk = false;
    bool isARM = false;
    bool isImgTec = false;
    bool tileBasedVendor = false;
    /// 0, 1 or 2 (see the push-constant rewriting).
    int pushConstantMode = 0;
    float vendorFloat = 0.0f;
    float timestampPeriod = 0.0f;
    /// The device code the description reports for every Vulkan device (142).
    int deviceCode = 0;
    int textureUnits = 0;
    int maxTextureArraySlices = 0;
    int storageBuffersPerStage = 0;

    /// Default depth-stencil format (0: none found) and its sample mask; 16-bit depth's mask.
    VkFormat defaultDepthStencilFormat = VK_FORMAT_UNDEFINED;
    uint32_t depthSampleMask = 0;
    uint32_t depth16SampleMask = 0;
    uint32_t noDepthSampleMask = 0xFFFFFFFF;
    /// Render-texture format chosen as the HDR default.
    int defaultHDRRenderTextureFormat = 0;
    /// Per render-texture format: random write, sample masks (plain and sRGB variant).
    bool renderTextureRandomWrite[28] = {};
    uint32_t renderTextureSampleMask[28] = {};
    uint32_t renderTextureSampleMaskSRGB[28] = {};
    /// Per vertex channel format: bit (count - 1) set when that component count can be a vertex input.
    uint8_t vertexFormatSupport[13] = {};
};

/// The record; filled by LogVulkanPhysicalDevice.
VKCapabilities& GetVulkanCapabilities();

/// Test-only forcing of facts lavapipe never shows: -1 leaves the device's value, 0 or 1 force it.
struct VKCapabilityOverrides
{
    int separateDeviceMemory = -1;
    int hostCachedMemory = -1;
    int nonCoherentMemory = -1;
    int recreateCommandPools = -1;
    /// The vendor quirks (0x13B5 and 0x5143 devices).
    int arm = -1;
    int qualcomm = -1;
};
/// Applied at the end of every LogVulkanPhysicalDevice and at once to the current record; a
/// default-constructed value takes the overrides away again (the next description restores
/// the device's own values).
void SetVulkanCapabilityOverrides(const VKCapabilityOverrides& overrides);

/// The format lookups the description asks. By default the texture, render-texture and graphics
/// formats come from the format capabilities (VKFormatCapabilities.h); the vertex lookup is a
/// stand-in that knows only 32-bit float channels until the vertex-input code installs its own.
struct VKFormatTableHooks
{
    /// Texture format 0-63 (sRGB 0 or 1) -> VkFormat, 0 when unmapped.
    VkFormat (*textureFormat)(int format, int srgb);
    /// Render-texture format 0-27 -> VkFormat (format 1 answers the default depth-stencil format).
    VkFormat (*renderTextureFormat)(int format, int srgb);
    /// Graphics format 0-145 -> VkFormat.
    VkFormat (*graphicsFormat)(int format);
    /// Vertex channel format 0-12 with 1-4 components -> VkFormat.
    VkFormat (*vertexFormat)(int channelFormat, int components);
};
/// Installs the lookups; null restores the defaults.
void SetVulkanFormatTableHooks(const VKFormatTableHooks* hooks);
const VKFormatTableHooks& GetVulkanFormatTableHooks();

/// Engine sample mask of a VkSampleCountFlags value: bit n stands for n samples (1..16).
uint32_t VulkanSampleCountsToMask(VkSampleCountFlags counts);
/// The vendor table's name, or null for an id outside it.
const char* GetVulkanVendorName(uint32_t vendorID);

/// Logs the five description lines and fills `caps` and GetVulkanCapabilities().
void LogVulkanPhysicalDevice(GpuCapabilities& caps, const VKContext& context);
