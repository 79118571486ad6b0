/*
 * Judges whether a SPIR-V module can be used on a device and finds which descriptors its functions
 * touch. IsSpirvUsableOnDevice runs the SPIRV-Tools validator and then walks the instructions for
 * capabilities, extensions and a matching entry point. FindSpirvResourceUse makes its own walk
 * without the validator, collects facts per id and resolves them once the walk is done, because a
 * descriptor type depends on a variable, its pointer and the type behind it. LayoutTypeServesUse
 * then tells whether a layout's type can stand for a type found that way.
 */
#include "Runtime/GfxDevice/vulkan/Programs/VKSpirvValidation.h"

#include <spirv-tools/libspirv.hpp>

#include <cstring>
#include <map>

namespace
{
// Opcodes sit in the low 16 bits of an instruction's first word; the high 16 bits give its length
// in words, counting that first one.
constexpr uint32_t kOpExtension = 10;
constexpr uint32_t kOpEntryPoint = 15;
constexpr uint32_t kOpCapability = 17;
constexpr uint32_t kOpFunction = 54;

// Capabilities Vulkan 1.0 allows, with the feature each needs (null member: always allowed).
struct CapabilityRule
{
    uint32_t capability;
    // A pointer to member lets a row name its feature without a device at hand; CapabilityAllowed
    // applies it to the features that are enabled.
    VkBool32 VkPhysicalDeviceFeatures::*feature;
};
// A capability without a row is refused, so accepting another one means adding it here. Rows may
// share a feature, as 23 and 24 do.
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

// OpEntryPoint words: model, function, then the name as a zero-terminated literal.
bool IsMainEntryPointOf(const uint32_t* instruction, uint32_t count, SpirvExecutionModel stage)
{
    // Four words is the least that holds the opcode, model, function and one word of name.
    if (count < 4 || instruction[1] != uint32_t(stage))
        return false;
    static const char kMain[] = "main";
    const uint8_t* name = reinterpret_cast<const uint8_t*>(instruction + 3);
    const size_t nameBytes = size_t(count - 3) * 4;
    // Compares five bytes, the terminator included, so "main2" fails at index 4 and a longer name
    // cannot pass as a prefix match. The bound on nameBytes keeps the loop inside the instruction
    // when its name has no terminator. Characters are packed from the lowest byte up: "main" is
    // the word 0x6E69616D followed by a zero word.
    for (size_t i = 0; i < sizeof(kMain); ++i)
        if (i >= nameBytes || name[i] != uint8_t(kMain[i]))
            return false;
    return true;
}

bool CapabilityAllowed(uint32_t capability, const VkPhysicalDeviceFeatures& enabled)
{
    for (const CapabilityRule& rule : kCapabilityRules)
        if (rule.capability == capability)
            return rule.feature == nullptr || enabled.*rule.feature != VK_FALSE;
    return false;
}
} // namespace

bool IsSpirvUsableOnDevice(const uint32_t* words, size_t wordCount, const VkPhysicalDeviceFeatures& enabled,
    SpirvExecutionModel stage)
{
    // A module starts with a header of five words, so anything shorter has no instructions to
    // read.
    if (words == nullptr || wordCount < 5)
        return false;
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_0);
    if (!tools.IsValid() || !tools.Validate(words, wordCount))
        return false;
    // The validator has checked every instruction's word count; capabilities, extensions and
    // entry points come before the first function.
    bool hasEntryPoint = false;
    for (size_t at = 5; at < wordCount;)
    {
        const uint32_t opcode = words[at] & 0xFFFFu;
        const uint32_t count = words[at] >> 16;
        // A zero length would keep the loop in place for ever. Subtracting from wordCount, which
        // is larger than `at` here, avoids the overflow that adding the length could bring.
        if (count == 0 || count > wordCount - at)
            return false;
        if (opcode == kOpFunction)
            break;
        // Any declared extension rules the module out, whatever its name. Imports of extended
        // instruction sets, such as the GLSL one, use another opcode and are not affected.
        if (opcode == kOpExtension)
            return false;
        if (opcode == kOpCapability && (count < 2 || !CapabilityAllowed(words[at + 1], enabled)))
            return false;
        if (opcode == kOpEntryPoint && IsMainEntryPointOf(words + at, count, stage))
            hasEntryPoint = true;
        at += count;
    }
    // False for a module that validates but whose entry points belong to other stages or have
    // other names.
    return hasEntryPoint;
}

namespace
{
constexpr uint32_t kOpTypeInt = 21;
constexpr uint32_t kOpTypeFloat = 22;
constexpr uint32_t kOpSpecConstant = 50;
constexpr uint32_t kDecorationSpecId = 1;
constexpr uint32_t kOpTypeImage = 25;
constexpr uint32_t kOpTypeSampler = 26;
constexpr uint32_t kOpTypeSampledImage = 27;
constexpr uint32_t kOpTypeArray = 28;
constexpr uint32_t kOpTypeRuntimeArray = 29;
constexpr uint32_t kOpTypeStruct = 30;
constexpr uint32_t kOpTypePointer = 32;
constexpr uint32_t kOpVariable = 59;
constexpr uint32_t kOpDecorate = 71;
constexpr uint32_t kDecorationBlock = 2;
constexpr uint32_t kDecorationBufferBlock = 3;
constexpr uint32_t kDecorationBinding = 33;
constexpr uint32_t kDecorationDescriptorSet = 34;
constexpr uint32_t kStorageUniformConstant = 0;
constexpr uint32_t kStorageUniform = 2;
constexpr uint32_t kStoragePushConstant = 9;
constexpr uint32_t kDimBuffer = 5;
constexpr uint32_t kDimSubpassData = 6;

// What is known about one id, filled in piece by piece. Decorations come before the type or
// variable they describe, so an entry may at first hold only a set or a binding. -1 marks a number
// that was not decorated, since 0 is a valid set, binding and SpecId.
struct SpirvIdFacts
{
    // Recorded for the types a descriptor can be traced through; it stays 0 for other ids, which
    // then match no case in DescriptorTypeOf.
    uint32_t opcode = 0;
    // The defining instruction's position, for types.
    size_t at = 0;
    int64_t set = -1;
    int64_t binding = -1;
    bool block = false;
    bool bufferBlock = false;
    // For a variable: its storage class and pointer type.
    uint32_t storage = 0;
    uint32_t pointer = 0;
    bool variable = false;
    bool used = false;
    // For a numeric type: its width in bits. For a specialization constant: its SpecId and type.
    uint32_t width = 0;
    int64_t specId = -1;
    uint32_t specType = 0;
};

// The descriptor type of a variable's pointee, or -1 when no single descriptor can hold it.
int32_t DescriptorTypeOf(const uint32_t* words, std::map<uint32_t, SpirvIdFacts>& ids, const SpirvIdFacts& variable)
{
    const auto pointer = ids.find(variable.pointer);
    if (pointer == ids.end() || pointer->second.opcode != kOpTypePointer)
        return -1;
    // OpTypePointer holds its result, storage class and pointee type in words 1 to 3. The walk
    // records pointers of at least four words, so the read stays inside the instruction.
    const auto pointee = ids.find(words[pointer->second.at + 3]);
    if (pointee == ids.end())
        return -1;
    const SpirvIdFacts& type = pointee->second;
    const uint32_t* instruction = words + type.at;
    switch (type.opcode)
    {
        case kOpTypeStruct:
            if (variable.storage != kStorageUniform)
                return -1;
            // In the Uniform storage class the decoration tells the two buffer kinds apart:
            // BufferBlock is a storage buffer, Block a uniform buffer. A struct with neither has
            // no descriptor type.
            return type.bufferBlock ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER : type.block ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : -1;
        case kOpTypeSampledImage:
        {
            // A sampled buffer image is a uniform texel buffer.
            const auto image = ids.find(instruction[2]);
            if (image != ids.end() && image->second.opcode == kOpTypeImage && words[image->second.at + 3] == kDimBuffer)
                return VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
            return VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        }
        case kOpTypeSampler: return VK_DESCRIPTOR_TYPE_SAMPLER;
        case kOpTypeImage:
        {
            const uint32_t dim = instruction[3];
            // A value of 2 means the image is used without a sampler, as storage. With a buffer
            // dimension that gives a storage texel buffer, otherwise a storage image.
            const uint32_t sampled = instruction[7];
            if (dim == kDimSubpassData)
                return VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT;
            if (dim == kDimBuffer)
                return sampled == 2 ? VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER : VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
            return sampled == 2 ? VK_DESCRIPTOR_TYPE_STORAGE_IMAGE : VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        }
        default: return -1; // arrays need more than the one descriptor a binding has
    }
}
} // namespace

SpirvResourceUse::SpirvResourceUse()
{
    // Filling the bytes with 0xFF makes the int8_t entries read as -1, which marks a binding as
    // unused; 0 would mean VK_DESCRIPTOR_TYPE_SAMPLER.
    std::memset(types, -1, sizeof(types));
}

SpirvResourceUse FindSpirvResourceUse(const uint32_t* words, size_t wordCount)
{
    SpirvResourceUse use;
    std::map<uint32_t, SpirvIdFacts> ids;
    bool inFunctions = false;
    for (size_t at = 5; at < wordCount;)
    {
        const uint32_t opcode = words[at] & 0xFFFFu;
        const uint32_t count = words[at] >> 16;
        if (count == 0 || count > wordCount - at)
        {
            // The facts gathered so far are dropped, because types and uses are worked out only
            // after a complete walk.
            use.unsupported = true;
            return use;
        }
        // Stays set to the end: module-level types, decorations and variables precede the first
        // function, so from here on only uses are looked for.
        if (opcode == kOpFunction)
            inFunctions = true;
        if (inFunctions)
        {
            // Operands are not told apart from literals, so a literal equal to a variable's id
            // counts as a use. The result may thus name a resource too many, but a variable that
            // is merely declared stays unused.
            for (uint32_t i = 1; i < count; ++i)
            {
                const auto found = ids.find(words[at + i]);
                if (found != ids.end() && found->second.variable)
                    found->second.used = true;
            }
        }
        else if (opcode == kOpDecorate && count >= 3)
        {
            SpirvIdFacts& target = ids[words[at + 1]];
            const uint32_t decoration = words[at + 2];
            if (decoration == kDecorationBlock)
                target.block = true;
            else if (decoration == kDecorationBufferBlock)
                target.bufferBlock = true;
            else if (decoration == kDecorationBinding && count >= 4)
                target.binding = words[at + 3];
            else if (decoration == kDecorationDescriptorSet && count >= 4)
                target.set = words[at + 3];
            else if (decoration == kDecorationSpecId && count >= 4)
                target.specId = words[at + 3];
        }
        else if ((opcode == kOpTypeInt || opcode == kOpTypeFloat) && count >= 3)
        {
            // Widths are kept for integers and floats, to be compared with 32 once the
            // specialization constants are resolved.
            ids[words[at + 1]].width = words[at + 2];
        }
        else if (opcode == kOpSpecConstant && count >= 4)
        {
            // OpSpecConstant names its type before its result, so word 1 is the type and word 2
            // the constant's id. OpVariable below has the same order.
            ids[words[at + 2]].specType = words[at + 1];
        }
        else if ((opcode == kOpTypeImage && count >= 9) || opcode == kOpTypeSampler ||
            (opcode == kOpTypeSampledImage && count >= 3) || opcode == kOpTypeArray || opcode == kOpTypeRuntimeArray || opcode == kOpTypeStruct ||
            (opcode == kOpTypePointer && count >= 4))
        {
            if (count >= 2)
            {
                SpirvIdFacts& type = ids[words[at + 1]];
                type.opcode = opcode;
                // Keeps the position and not the operands; DescriptorTypeOf goes back to the words
                // for the ones it needs.
                type.at = at;
            }
        }
        else if (opcode == kOpVariable && count >= 4)
        {
            SpirvIdFacts& variable = ids[words[at + 2]];
            variable.variable = true;
            variable.pointer = words[at + 1];
            variable.storage = words[at + 3];
        }
        at += count;
    }
    for (const auto& [id, facts] : ids)
    {
        // SpecIds from 64 up are passed over because the mask has 64 bits. A 64-bit float constant
        // with SpecId 3 sets bit 3, adding 8 to the mask; a 32-bit one sets nothing.
        if (facts.specType != 0 && facts.specId >= 0 && facts.specId < 64)
        {
            const auto type = ids.find(facts.specType);
            if (type == ids.end() || type->second.width != 32)
                use.wideSpecConstants |= uint64_t(1) << facts.specId;
        }
        if (!facts.variable || !facts.used)
            continue;
        // Push constants have no set or binding, so they are handled before the checks that demand
        // both.
        if (facts.storage == kStoragePushConstant)
        {
            use.pushConstants = true;
            continue;
        }
        // Inputs, outputs and workgroup memory take no descriptor.
        if (facts.storage != kStorageUniform && facts.storage != kStorageUniformConstant)
            continue;
        const int32_t type = DescriptorTypeOf(words, ids, facts);
        // The table covers sets 0 to 3 and bindings 0 to 15. A used variable outside it,
        // undecorated or of a type such as an array flags the module, while the loop goes on so
        // that the remaining uses are still recorded.
        if (type < 0 || facts.set < 0 || facts.set >= 4 || facts.binding < 0 || facts.binding >= 16)
        {
            use.unsupported = true;
            continue;
        }
        use.types[facts.set][facts.binding] = int8_t(type);
    }
    return use;
}

// The test runs one way. A shader's code looks the same whether its buffer is bound with a dynamic
// offset or not, so the dynamic layout types serve the plain uses; a uniform buffer layout does
// not serve a storage use, nor the reverse.
bool LayoutTypeServesUse(int32_t layoutType, int32_t usedType)
{
    if (layoutType == usedType)
        return true;
    if (usedType == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER)
        return layoutType == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
    if (usedType == VK_DESCRIPTOR_TYPE_STORAGE_BUFFER)
        return layoutType == VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC;
    return false;
}
