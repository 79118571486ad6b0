/*
 * Decides whether a SPIR-V module fits a device, in two stages. The SPIR-V Tools validator first
 * checks the words against the Vulkan 1.0 rules; a walk over the instructions then refuses
 * extensions and looks up each declared capability in a table of device features. The walk relies
 * on the validator having run first.
 */
#include "Runtime/GfxDevice/vulkan/VKSpirvValidation.h"

#include <spirv-tools/libspirv.hpp>

namespace
{
constexpr uint32_t kOpExtension = 10;
constexpr uint32_t kOpCapability = 17;
constexpr uint32_t kOpFunction = 54;

// Capabilities Vulkan 1.0 allows, with the feature each needs (null member: always allowed).
struct CapabilityRule
{
    uint32_t capability;
    VkBool32 VkPhysicalDeviceFeatures::*feature;
};
// A capability that has no row is refused, so a new one must be added here before modules may use
// it.
const CapabilityRule kCapabilityRules[] = {
    {0, nullptr},  // Matrix
    {1, nullptr},  // Shader
    {2, &VkPhysicalDeviceFeatures::geometryShader},
    {3, &VkPhysicalDeviceFeatures::tessellationShader},
    {10, &VkPhysicalDeviceFeatures::shaderFloat64},
    {11, &VkPhysicalDeviceFeatures::shaderInt64},
    {22, &VkPhysicalDeviceFeatures::shaderInt16},
    {23, &VkPhysicalDeviceFeatures::shaderTessellationAndGeometryPointSize},
    {24, &VkPhysicalDeviceFeatures::shaderTessellationAndGeometryPointSize},
    {25, &VkPhysicalDeviceFeatures::shaderImageGatherExtended},
    {27, &VkPhysicalDeviceFeatures::shaderStorageImageMultisample},
    {28, &VkPhysicalDeviceFeatures::shaderUniformBufferArrayDynamicIndexing},
    {29, &VkPhysicalDeviceFeatures::shaderSampledImageArrayDynamicIndexing},
    {30, &VkPhysicalDeviceFeatures::shaderStorageBufferArrayDynamicIndexing},
    {31, &VkPhysicalDeviceFeatures::shaderStorageImageArrayDynamicIndexing},
    {32, &VkPhysicalDeviceFeatures::shaderClipDistance},
    {33, &VkPhysicalDeviceFeatures::shaderCullDistance},
    {34, &VkPhysicalDeviceFeatures::imageCubeArray},
    {35, &VkPhysicalDeviceFeatures::sampleRateShading},
    {40, nullptr}, // InputAttachment
    {41, &VkPhysicalDeviceFeatures::shaderResourceResidency},
    {42, &VkPhysicalDeviceFeatures::shaderResourceMinLod},
    {43, nullptr}, // Sampled1D
    {44, nullptr}, // Image1D
    {45, &VkPhysicalDeviceFeatures::imageCubeArray},
    {46, nullptr}, // SampledBuffer
    {47, nullptr}, // ImageBuffer
    {48, &VkPhysicalDeviceFeatures::shaderStorageImageMultisample},
    {49, &VkPhysicalDeviceFeatures::shaderStorageImageExtendedFormats},
    {50, nullptr}, // ImageQuery
    {51, nullptr}, // DerivativeControl
    {52, &VkPhysicalDeviceFeatures::sampleRateShading},
    {55, &VkPhysicalDeviceFeatures::shaderStorageImageReadWithoutFormat},
    {56, &VkPhysicalDeviceFeatures::shaderStorageImageWriteWithoutFormat},
    {57, &VkPhysicalDeviceFeatures::multiViewport},
};

// The member pointer picks the feature flag out of the enabled set: capability 2 passes when
// geometryShader is on, and capability 1 passes on every device.
bool CapabilityAllowed(uint32_t capability, const VkPhysicalDeviceFeatures& enabled)
{
    for (const CapabilityRule& rule : kCapabilityRules)
        if (rule.capability == capability)
            return rule.feature == nullptr || enabled.*rule.feature != VK_FALSE;
    return false;
}
} // namespace

bool IsSpirvUsableOnDevice(const uint32_t* words, size_t wordCount, const VkPhysicalDeviceFeatures& enabled)
{
    // A SPIR-V header takes five words, so anything shorter has no room for instructions, and the
    // walk below starts at word 5.
    if (words == nullptr || wordCount < 5)
        return false;
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_0);
    if (!tools.IsValid() || !tools.Validate(words, wordCount))
        return false;
    // The validator has checked every instruction's word count; capabilities and extensions come
    // before the first function.
    for (size_t at = 5; at < wordCount;)
    {
        // The low half of an instruction's first word is the opcode and the high half its length
        // in words: 0x00020011 is opcode 17, a capability, two words long.
        const uint32_t opcode = words[at] & 0xFFFFu;
        const uint32_t count = words[at] >> 16;
        // A zero length would keep the loop on the same word for ever, and a length past the end
        // would read outside the module.
        if (count == 0 || count > wordCount - at)
            return false;
        if (opcode == kOpFunction)
            break;
        if (opcode == kOpExtension)
            return false;
        if (opcode == kOpCapability && (count < 2 || !CapabilityAllowed(words[at + 1], enabled)))
            return false;
        at += count;
    }
    return true;
}
