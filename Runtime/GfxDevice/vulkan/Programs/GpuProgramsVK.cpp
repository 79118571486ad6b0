/*
 * Builds graphics programs from a blob of per-stage SPIR-V and a parameter description.
 * CreateVulkanGpuProgram checks both, makes one shader module per stage present and fills a
 * program object; BuildVulkanProgramFromSPIRV then derives everything the pipelines need from the
 * description: expressions, specialization data, set layouts, push-constant range and pipeline
 * layout. Bindings are first collected in plain tables and checked against the device limits and
 * the stages' own use, and only then become Vulkan objects. A failure at either level ends in a
 * placeholder program, so callers get an object back in place of null.
 */
#include "Runtime/GfxDevice/vulkan/Programs/GpuProgramsVK.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/Programs/GraphicsProgramVK.h"
#include "Runtime/GfxDevice/vulkan/ShaderExpression/InputNameTable.h"
#include "Runtime/GfxDevice/vulkan/ShaderExpression/ShaderExpression.h"
#include "Runtime/GfxDevice/vulkan/Programs/SpirvPushConstants.h"
#include "Runtime/GfxDevice/vulkan/Programs/SpirvVertexInputs.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"
#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"
#include "Runtime/GfxDevice/vulkan/Context/VKResultNames.h"
#include "Runtime/GfxDevice/vulkan/Programs/VKSpirvValidation.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

static const char* const kGpuProgramsUnit = "Runtime/GfxDevice/vulkan/Programs/GpuProgramsVK";
static constexpr uint32_t kInputFilterSeed = 0x8f37154b;
static constexpr uint32_t kShaderCapsCubeArray = 0x2000;
static constexpr uint32_t kShaderCapsGeometry = 0x1000;
static constexpr uint32_t kShaderCapsTessellation = 0x20000;
static const char kFramebufferInputPrefix[] = "hlslcc_fbinput";
// The terminator is not counted, so the length is 14.
static constexpr size_t kFramebufferInputPrefixLength = sizeof(kFramebufferInputPrefix) - 1;

// Indexed by the blob's stage number: 0 vertex, 1 fragment, 2 tessellation control, 3 tessellation
// evaluation, 4 geometry. The model table below and the stage tests in CreateVulkanGpuProgram rely
// on the same order.
static const VkShaderStageFlagBits kProgramStageBits[kVKProgramStageCount] = {VK_SHADER_STAGE_VERTEX_BIT,
    VK_SHADER_STAGE_FRAGMENT_BIT, VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT, VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT,
    VK_SHADER_STAGE_GEOMETRY_BIT};

static const SpirvExecutionModel kProgramStageModels[kVKProgramStageCount] = {kSpirvModelVertex, kSpirvModelFragment,
    kSpirvModelTessellationControl, kSpirvModelTessellationEvaluation, kSpirvModelGeometry};

// Maps a property id to one of 32 filter bits through the low 5 bits of its hash. Different ids
// can share a bit, so a set bit means only "maybe" while a clear bit rules the id out. Filling and
// testing both go through here, which keeps the seed the same on both sides.
static uint32_t InputFilterBit(int32_t propertyId)
{
    return 1u << (XXH32(&propertyId, sizeof(propertyId), kInputFilterSeed) & 31u);
}

// The index counts words, not bytes. Copying avoids an unaligned read when the blob does not start
// on a 4-byte boundary.
static uint32_t ReadBlobWord(const void* blob, size_t index)
{
    uint32_t word;
    std::memcpy(&word, static_cast<const uint8_t*>(blob) + index * 4, 4);
    return word;
}

// Every stage range lies inside the blob and has a size the compiler pads to 4 bytes.
static bool StageRangesFitBlob(const void* blob, size_t size)
{
    for (size_t stage = 0; stage < kVKProgramStageCount; ++stage)
    {
        // Word 0 holds the flags and each stage then has an offset and a length in bytes, so the
        // fragment stage (1) has words 3 and 4. A zero in either word means the stage is absent.
        const uint32_t offset = ReadBlobWord(blob, 1 + 2 * stage);
        const uint32_t length = ReadBlobWord(blob, 2 + 2 * stage);
        if (offset == 0 || length == 0)
            continue;
        // The offset is compared first so that the subtraction cannot wrap. With size 100 and
        // offset 80, a length of 24 is refused because only 20 bytes remain.
        if (length % 4 != 0 || offset > size || length > size - offset)
            return false;
    }
    return true;
}

// The binding words, set numbers and expression slots of the description fit the program's
// 4 x 16 tables and its expression arrays.
static bool ParametersFitProgramTables(const GpuProgramParameters& parameters)
{
    for (const ConstantBuffer& buffer : parameters.m_ConstantBuffers)
        if (!BindingWordFitsTables(uint32_t(buffer.m_BindIndex)) || buffer.m_Size < 0)
            return false;
    for (const BufferParameter& buffer : parameters.m_BufferParams)
        if (!BindingWordFitsTables(uint32_t(buffer.m_Index)))
            return false;
    for (const TextureParameter& texture : parameters.m_TextureParams)
        if (!BindingWordFitsTables(uint32_t(texture.m_Index)))
            return false;
    // The original index later sizes and indexes m_RandomWriteBindings, so it is bounded on both
    // sides here.
    for (const UAVParameter& target : parameters.m_UAVParams)
        if (!BindingWordFitsTables(uint32_t(target.m_Index)) || target.m_OriginalIndex < 0 ||
            target.m_OriginalIndex >= kMaxRandomWriteTargets)
            return false;
    // BuildExpressions makes its arrays exactly this long and writes by slot, so with 3
    // expressions only slots 0 to 2 are accepted.
    const size_t expressionCount = parameters.m_ExpressionParams.size();
    for (const ShaderExpressionParameter& expression : parameters.m_ExpressionParams)
        if (BindingWordBinding(expression.m_Word) >= expressionCount)
            return false;
    return true;
}

// Whether the description's constant buffer at the block's set and binding (if any) is read by
// the fragment stage alone, so that its descriptor can give way to push constants.
static bool IsFragmentOnlyBlock(const GpuProgramParameters& parameters, uint32_t blockWord)
{
    for (const ConstantBuffer& buffer : parameters.m_ConstantBuffers)
    {
        const uint32_t word = uint32_t(buffer.m_BindIndex);
        if (BindingWordBinding(word) == BindingWordBinding(blockWord) && BindingWordSet(word) == BindingWordSet(blockWord))
            return BindingWordStages(word) == kBindingStageFragment;
    }
    // No buffer of the description uses this set and binding, so no other stage is known to need
    // its descriptor.
    return true;
}

// Lacking the capability matters only to a program that samples a cube array, so the textures are
// searched before the program is turned down.
static bool DeviceLacksCubeArrays(const GpuProgramParameters& parameters)
{
    if ((GetGpuCapabilities().shaderCaps & kShaderCapsCubeArray) != 0)
        return false;
    for (const TextureParameter& texture : parameters.m_TextureParams)
        if (texture.m_Dimension == kTextureDimensionCubeArray)
            return true;
    return false;
}

// Stands in for a program that could not be made. The flag is false only for a null blob or one
// shorter than its header; the other failures pass true.
static GpuProgram* MakePlaceholder(bool notSupported)
{
    return new GraphicsProgramVK(notSupported);
}

// Runs the cheap refusals first, while there is nothing to release, then creates the modules stage
// by stage, and last hands them to a program and builds its layouts. The description is copied
// into the program, so the caller's copy is not needed afterwards.
GpuProgram* CreateVulkanGpuProgram(const void* blob, size_t size, const GpuProgramParameters& parameters)
{
    if (blob == nullptr || size < kVulkanProgramBlobHeaderSize)
        return MakePlaceholder(false);
    const uint32_t flags = ReadBlobWord(blob, 0);
    const VKCapabilities& vk = GetVulkanCapabilities();
    const uint32_t shaderCaps = GetGpuCapabilities().shaderCaps;
    if (DeviceLacksCubeArrays(parameters))
        return MakePlaceholder(true);
    if ((flags & kVulkanProgramBlobClipDistances) != 0 && !vk.clipDistance)
        return MakePlaceholder(true);
    // Later code indexes the blob and the fixed tables without checking again, so both tests must
    // pass before anything reads a stage or a binding word.
    if (!StageRangesFitBlob(blob, size) || !ParametersFitProgramTables(parameters))
        return MakePlaceholder(true);
    const VkDevice device = GetVulkanContext().device;
    if (device == VK_NULL_HANDLE)
        return MakePlaceholder(true);

    // Indexed by stage number, not packed: an absent stage keeps a zeroed entry and a null module,
    // which later code uses to recognise it.
    VkPipelineShaderStageCreateInfo stages[kVKProgramStageCount] = {};
    VkShaderModule modules[kVKProgramStageCount] = {};
    SpirvResourceUse resources[kVKProgramStageCount];
    SpirvVertexInputs vertexInputs;
    // Vulkan guarantees 16 attributes; a device description without limits gets no more.
    const uint32_t attributeLimit = vk.limits != nullptr ? vk.limits->maxVertexInputAttributes : 16u;
    uint32_t pushConstantWord = kBindingWordNone;
    uint32_t pushConstantBlockSize = 0;
    bool failed = false;
    // One scratch array serves all stages in turn; the modules are created from it before the next
    // stage clears it.
    dynamic_array<uint32_t> words(kMemTempAlloc);
    for (int stage = 0; stage < kVKProgramStageCount && !failed; ++stage)
    {
        words.clear();
        if (!ExtractStageSpirv(blob, size, stage, words))
        {
            failed = true;
            break;
        }
        // Extraction worked but the blob has no code for this stage, which is not an error.
        if (words.empty())
            continue;
        const bool tessellation = stage == 2 || stage == 3;
        if ((tessellation && (shaderCaps & kShaderCapsTessellation) == 0) ||
            (stage == 4 && (shaderCaps & kShaderCapsGeometry) == 0))
        {
            failed = true;
            break;
        }
        // Only the fragment stage may trade a uniform block for push constants, and only when the
        // limits are known, since the conversion needs the device's maximum size.
        if (stage == 1 && vk.pushConstantMode != 0 && vk.limits != nullptr)
        {
            // The conversion rewrites the words in place, so a copy is needed to go back when the
            // block turns out to be shared with another stage.
            dynamic_array<uint32_t> original(words);
            const int32_t converted = ConvertUniformBlockToPushConstants(words, vk.limits->maxPushConstantsSize, &pushConstantBlockSize);
            pushConstantWord = uint32_t(converted);
            if (converted == -1 || !IsFragmentOnlyBlock(parameters, pushConstantWord))
            {
                // Another stage reads the block through its descriptor, which must stay.
                if (converted != -1)
                    words = std::move(original);
                // Word and size are reset together: a size left over would give the pipeline
                // layout a push-constant range for a block that still uses its descriptor.
                pushConstantWord = kBindingWordNone;
                pushConstantBlockSize = 0;
            }
        }
        // Checked after the conversion, so that what is tested here, and scanned for resources
        // below, is the very code the module is made from.
        if (!IsSpirvUsableOnDevice(words.data(), words.size(), GetVulkanContext().enabledFeatures, kProgramStageModels[stage]))
        {
            failed = true;
            break;
        }
        // Kept per stage for LayoutsServeStages, which compares it with the finished bindings.
        resources[stage] = FindSpirvResourceUse(words.data(), words.size());
        if (resources[stage].unsupported)
        {
            failed = true;
            break;
        }
        // The pipelines bind each vertex channel at the input location the vertex stage gave it.
        if (stage == 0)
        {
            vertexInputs = FindSpirvVertexInputs(words.data(), words.size(), attributeLimit);
            if (vertexInputs.unsupported)
            {
                failed = true;
                break;
            }
        }
        modules[stage] = CreateShaderModule(device, words.data(), words.size() * 4);
        if (modules[stage] == VK_NULL_HANDLE)
        {
            failed = true;
            break;
        }
        VkPipelineShaderStageCreateInfo& info = stages[stage];
        info.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        info.stage = kProgramStageBits[stage];
        info.module = modules[stage];
        info.pName = "main";
    }
    // Every failure in the loop ends here, so the modules of earlier stages are released in one
    // place; stages not reached are still null.
    if (failed)
    {
        for (VkShaderModule module : modules)
            if (module != VK_NULL_HANDLE)
                vkDestroyShaderModule(device, module, nullptr);
        return MakePlaceholder(true);
    }

    // From here the modules belong to the program: when the build below fails, deleting the
    // program is the only cleanup.
    GraphicsProgramVK* program = new GraphicsProgramVK(device, stages, modules, flags, pushConstantWord);
    if (program == nullptr)
    {
        for (VkShaderModule module : modules)
            if (module != VK_NULL_HANDLE)
                vkDestroyShaderModule(device, module, nullptr);
        return MakePlaceholder(true);
    }
    // The build reads the range size, the stage resources, the parameters and the device slots
    // from the program, so all of them are filled in before it is called.
    program->m_PushConstantRangeSize = pushConstantBlockSize;
    for (int stage = 0; stage < kVKProgramStageCount; ++stage)
        program->m_StageResources[stage] = resources[stage];
    std::memcpy(program->m_InputLocations, vertexInputs.locations, sizeof(program->m_InputLocations));
    program->m_InputChannelMask = vertexInputs.channelMask;
    program->m_Parameters = new GpuProgramParameters(parameters);
    for (int i = 0; i < kGpuProgramBuiltinBufferCount; ++i)
        program->m_DeviceSlots[i] = parameters.m_BuiltinConstantBuffers[i];
    if (!BuildVulkanProgramFromSPIRV(*program))
    {
        delete program;
        return MakePlaceholder(true);
    }
    return program;
}

namespace
{
// The bindings one set collects while the description is walked.
struct SetBindings
{
    // Sixteen entries are enough because binding numbers were checked to be below that and
    // AddSetBinding keeps one entry per number.
    VkDescriptorSetLayoutBinding bindings[kMaxSetBindings];
    uint32_t count = 0;
    uint32_t highest = 0;
};

// Adds one binding; the same binding number again must name the same type and only widens the
// stages. False on a conflict.
bool AddSetBinding(SetBindings (&sets)[kMaxDescriptorSets], uint32_t word, VkDescriptorType type, VkShaderStageFlags stages)
{
    SetBindings& set = sets[BindingWordSet(word)];
    const uint32_t binding = BindingWordBinding(word);
    for (uint32_t i = 0; i < set.count; ++i)
    {
        if (set.bindings[i].binding != binding)
            continue;
        if (set.bindings[i].descriptorType != type)
            return false;
        // A uniform buffer named once for the vertex and once for the fragment stage ends as a
        // single entry with both stage bits.
        set.bindings[i].stageFlags |= stages;
        return true;
    }
    VkDescriptorSetLayoutBinding& added = set.bindings[set.count++];
    added = {};
    added.binding = binding;
    added.descriptorType = type;
    added.descriptorCount = 1;
    added.stageFlags = stages;
    set.highest = std::max(set.highest, binding);
    return true;
}

// Descriptor limits of the device: per type across the layout and per stage.
bool BindingsFitDeviceLimits(const SetBindings (&sets)[kMaxDescriptorSets], const VkPhysicalDeviceLimits& limits)
{
    // Counted by descriptor type over all sets, because the maxDescriptorSet limits apply to the
    // whole pipeline layout and not to a single set.
    uint32_t total[kVKDescriptorTypeCount] = {};
    // Per stage: samplers, uniform buffers, storage buffers, sampled images, storage images,
    // input attachments, and everything together.
    uint32_t perStage[6][7] = {};
    const VkShaderStageFlags stageBits[6] = {VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT,
        VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT, VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT, VK_SHADER_STAGE_GEOMETRY_BIT,
        VK_SHADER_STAGE_COMPUTE_BIT};
    for (const SetBindings& set : sets)
    {
        for (uint32_t i = 0; i < set.count; ++i)
        {
            const VkDescriptorSetLayoutBinding& binding = set.bindings[i];
            total[binding.descriptorType] += 1;
            // Columns of perStage this binding counts in. Two are needed because a combined image
            // sampler uses up a sampler and a sampled image at once.
            int kinds[2] = {-1, -1};
            switch (binding.descriptorType)
            {
                case VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER: kinds[0] = 0; kinds[1] = 3; break;
                case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER:
                case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC: kinds[0] = 1; break;
                case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER:
                case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC: kinds[0] = 2; break;
                case VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER: kinds[0] = 3; break;
                case VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER:
                case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE: kinds[0] = 4; break;
                case VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT: kinds[0] = 5; break;
                default: break;
            }
            // A binding visible to several stages counts in full for each of them.
            for (int stage = 0; stage < 6; ++stage)
            {
                if ((binding.stageFlags & stageBits[stage]) == 0)
                    continue;
                for (int kind : kinds)
                    if (kind >= 0)
                        perStage[stage][kind] += 1;
                // The last column counts bindings, so a combined image sampler adds one here
                // although it added one to two other columns.
                perStage[stage][6] += 1;
            }
        }
    }
    // Types that share a limit are added up. With 10 combined samplers and 3 uniform texel
    // buffers, 10 is held against the sampler limit and 13 against the sampled-image limit.
    // Dynamic uniform buffers are tested twice, against their own limit and within the total of
    // all uniform buffers.
    const uint32_t samplers = total[VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER];
    if (samplers > limits.maxDescriptorSetSamplers ||
        samplers + total[VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER] > limits.maxDescriptorSetSampledImages ||
        total[VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC] > limits.maxDescriptorSetUniformBuffersDynamic ||
        total[VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER] + total[VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC] >
            limits.maxDescriptorSetUniformBuffers ||
        total[VK_DESCRIPTOR_TYPE_STORAGE_BUFFER] > limits.maxDescriptorSetStorageBuffers ||
        total[VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER] + total[VK_DESCRIPTOR_TYPE_STORAGE_IMAGE] >
            limits.maxDescriptorSetStorageImages ||
        total[VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT] > limits.maxDescriptorSetInputAttachments)
        return false;
    for (const uint32_t (&stage)[7] : perStage)
    {
        if (stage[0] > limits.maxPerStageDescriptorSamplers || stage[1] > limits.maxPerStageDescriptorUniformBuffers ||
            stage[2] > limits.maxPerStageDescriptorStorageBuffers || stage[3] > limits.maxPerStageDescriptorSampledImages ||
            stage[4] > limits.maxPerStageDescriptorStorageImages ||
            stage[5] > limits.maxPerStageDescriptorInputAttachments || stage[6] > limits.maxPerStageResources)
            return false;
    }
    return true;
}

// Every descriptor a stage's code uses is in its set for that stage with a type that serves it,
// and push constants have the range: a pipeline over less is not valid, and drivers may crash
// creating it.
bool LayoutsServeStages(const GraphicsProgramVK& program, const SetBindings (&sets)[kMaxDescriptorSets])
{
    for (int stage = 0; stage < kVKProgramStageCount; ++stage)
    {
        if (program.m_Modules[stage] == VK_NULL_HANDLE)
            continue;
        const VkShaderStageFlags flag = kProgramStageBits[stage];
        const SpirvResourceUse& use = program.m_StageResources[stage];
        // The fragment bit is added because the pipeline layout's range always includes that
        // stage, even when no constant buffer matched the pushed block.
        if (use.pushConstants &&
            (program.m_PushConstantRangeSize == 0 || ((program.m_PushConstantStages | VK_SHADER_STAGE_FRAGMENT_BIT) & flag) == 0))
            return false;
        for (uint32_t s = 0; s < kMaxDescriptorSets; ++s)
        {
            for (uint32_t b = 0; b < kMaxSetBindings; ++b)
            {
                // A negative type means the stage's code does not use this binding.
                if (use.types[s][b] < 0)
                    continue;
                const SetBindings& set = sets[s];
                bool served = false;
                // One entry must meet all three conditions: same binding number, visible to this
                // stage, and a type that serves the use.
                for (uint32_t i = 0; i < set.count && !served; ++i)
                    served = set.bindings[i].binding == b && (set.bindings[i].stageFlags & flag) != 0 &&
                        LayoutTypeServesUse(int32_t(set.bindings[i].descriptorType), use.types[s][b]);
                if (!served)
                    return false;
            }
        }
    }
    return true;
}

// Rounds up to a multiple of the alignment, which need not be a power of two: 300 at 256 gives 555
// / 256 = 2, so 512. The sum is made in 64 bits so that adding the alignment cannot wrap. An
// alignment of 0 or 1 returns the value unchanged, which also avoids dividing by zero.
uint32_t AlignUp(uint32_t value, uint32_t alignment)
{
    if (alignment <= 1)
        return value;
    return uint32_t((uint64_t(value) + alignment - 1) / alignment * alignment);
}

// Member types without an expression kind keep the kind the input had before.
uint8_t ExpressionKindOfMemberType(int32_t type, uint8_t previous)
{
    switch (type)
    {
        case kShaderParamDataFloat: return kVKExpressionInputFloat;
        case kShaderParamDataInt:
        case kShaderParamDataUInt: return kVKExpressionInputInt;
        case kShaderParamDataBool: return kVKExpressionInputBool;
        default: return previous;
    }
}

// Parses the description's expressions into their slots, lists the inputs they name and prepares
// the specialization data of each stage that reads a result. It has to run before the constant
// buffers are walked, since MatchExpressionInputs fills in the inputs listed here.
void BuildExpressions(GraphicsProgramVK& program, const GpuProgramParameters& parameters)
{
    const size_t count = parameters.m_ExpressionParams.size();
    // Cleared even when there are no expressions, because the build tests the masks of every stage
    // afterwards.
    std::memset(program.m_StageExpressionMasks, 0, sizeof(program.m_StageExpressionMasks));
    program.m_Expressions.resize_initialized(count, nullptr);
    // Sized once, here: the specialization infos below keep a pointer into this array, which a
    // later resize could leave dangling.
    program.m_SpecializationValues.resize_initialized(count, 0u);
    if (count == 0)
        return;
    // One name table is shared by all expressions, so an input named by several of them gets one
    // index and one entry in m_ExpressionInputs.
    program.m_InputNames = new InputNameTable(kMemUtility);
    for (const ShaderExpressionParameter& parameter : parameters.m_ExpressionParams)
    {
        const uint32_t slot = BindingWordBinding(parameter.m_Word);
        const char* encoded = GetPropertyName(parameter.m_NameID);
        // A name that cannot be found becomes an empty text, so the slot is still filled.
        const core::string text = encoded != nullptr ? DecodeExpressionText(encoded, std::strlen(encoded)) : core::string();
        ShaderExpression* expression = new ShaderExpression(text, kMemUtility);
        // A text that does not parse stays in its slot and evaluates to nothing.
        expression->Parse(*program.m_InputNames, nullptr);
        // Two parameters may name the same slot; the later one replaces the earlier, which is
        // freed here. For a first use this deletes null, which does nothing.
        delete program.m_Expressions[slot];
        program.m_Expressions[slot] = expression;
        const uint32_t stages = BindingWordStages(parameter.m_Word);
        // Slot 5 read by the vertex and fragment stages sets bit 5 in masks 0 and 1.
        for (int stage = 0; stage < kVKProgramStageCount; ++stage)
            if (stages & (1u << stage))
                program.m_StageExpressionMasks[stage] |= uint64_t(1) << (slot % kMaxExpressionSlots);
    }

    // Inputs, in input-name order.
    for (size_t i = 0; i < program.m_InputNames->size(); ++i)
    {
        VKExpressionInput input;
        InternPropertyName(input.propertyId, (*program.m_InputNames)[i].c_str());
        // The index is the input's position in the name table, tying the entry to the name the
        // parsed expressions refer to.
        input.index = int32_t(i);
        program.m_ExpressionInputs.push_back(input);
        program.m_ExpressionInputFilter |= InputFilterBit(input.propertyId);
    }

    // One specialization per stage that reads results: entry N at 4N over all the values.
    for (int stage = 0; stage < kVKProgramStageCount; ++stage)
    {
        const uint64_t mask = program.m_StageExpressionMasks[stage];
        if (mask == 0 || program.m_Modules[stage] == VK_NULL_HANDLE)
            continue;
        dynamic_array<VkSpecializationMapEntry>& entries = program.m_SpecializationEntries[stage];
        // The constant id equals the slot, and gaps are skipped: a mask with bits 0 and 3 gives
        // the entries {0, 0, 4} and {3, 12, 4}.
        for (uint32_t n = 0; n < kMaxExpressionSlots; ++n)
            if (mask & (uint64_t(1) << n))
                entries.push_back(VkSpecializationMapEntry {n, 4 * n, 4});
        VkSpecializationInfo& info = program.m_Specialization[stage];
        info.mapEntryCount = uint32_t(entries.size());
        // Taken only after the last push_back, since growing the array may move its entries.
        info.pMapEntries = entries.data();
        info.dataSize = 4 * count;
        // Points at the program's own values rather than a copy, so what is stored in them later
        // is what a pipeline created afterwards sees.
        info.pData = program.m_SpecializationValues.data();
        // The stage info now points into the program object itself, which therefore has to stay at
        // its address while the stage infos are in use.
        program.m_Stages[stage].pSpecializationInfo = &info;
    }
}

// Points every expression input a member of buffer `index` satisfies at that member.
void MatchExpressionInputs(GraphicsProgramVK& program, const ConstantBuffer& buffer, int32_t index)
{
    if (program.m_ExpressionInputs.empty())
        return;
    for (const ValueParameter& member : buffer.m_ValueParams)
    {
        // A clear bit proves that no expression wants this member and saves the search; a set bit
        // may be a collision, so the ids are still compared below.
        if ((program.m_ExpressionInputFilter & InputFilterBit(member.m_NameID)) == 0)
            continue;
        for (VKExpressionInput& input : program.m_ExpressionInputs)
        {
            if (input.propertyId != member.m_NameID)
                continue;
            // A property found in several buffers ends up at the last one walked, because each
            // match overwrites the one before.
            input.constantBuffer = index;
            input.offset = member.m_Index;
            input.flags = member.m_Flags;
            input.kind = ExpressionKindOfMemberType(member.m_Type, input.kind);
            // Held to 1 to 4 components: a column count of 0 becomes 1 and a count of 6 becomes 4.
            input.components = uint8_t(std::min<int>(std::max<int>(member.m_ColCount, 1), 4));
        }
    }
}

// Chooses between an ordinary sampled texture and a framebuffer input by the texture's name, and
// for the latter also records the binding in the program. A texture without a name is treated as
// an ordinary one.
VkDescriptorType TextureDescriptorType(GraphicsProgramVK& program, const TextureParameter& texture)
{
    const char* name = GetPropertyName(texture.m_NameID);
    if (name == nullptr)
        return VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    const size_t length = std::strlen(name);
    if (length <= kFramebufferInputPrefixLength || std::strstr(name, kFramebufferInputPrefix) == nullptr)
        return VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    // Framebuffer fetch: the character after the prefix's position names the input, when there is one.
    if (length > kFramebufferInputPrefixLength + 1)
    {
        // The position is fixed, one character past the prefix length: in "hlslcc_fbinput_2" index
        // 15 holds '2'. That records input 2 and raises the count to 3. Names with another
        // character there still become input attachments but are not recorded.
        const char digit = name[kFramebufferInputPrefixLength + 1];
        if (digit >= '0' && digit <= '8')
        {
            const uint32_t index = uint32_t(digit - '0');
            const uint32_t word = uint32_t(texture.m_Index);
            program.m_FramebufferInputs[index].flags = BindingWordRecordFlags(word);
            program.m_FramebufferInputs[index].binding = uint16_t(BindingWordBinding(word));
            program.m_FramebufferInputCount = std::max(program.m_FramebufferInputCount, index + 1);
        }
    }
    return VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT;
}

// Sorted layouts for every set up to the highest used; a set without bindings gets an empty one.
// A failed creation is reported and leaves the slot's layout null.
void CreateSetLayouts(GraphicsProgramVK& program, SetBindings (&sets)[kMaxDescriptorSets])
{
    // Stays -1 when no set has bindings, which gives a set count of 0 and no layouts. With sets 0
    // and 2 in use the count is 3, and set 1 gets the empty layout, because a pipeline layout
    // finds its sets by position.
    int32_t highestSet = -1;
    for (uint32_t s = 0; s < kMaxDescriptorSets; ++s)
        if (sets[s].count != 0)
            highestSet = int32_t(s);
    for (int32_t s = 0; s <= highestSet; ++s)
    {
        SetBindings& set = sets[s];
        VKProgramSetSlot& slot = program.m_Sets[s];
        std::sort(set.bindings, set.bindings + set.count,
            [](const VkDescriptorSetLayoutBinding& a, const VkDescriptorSetLayoutBinding& b) { return a.binding < b.binding; });
        VkDescriptorSetLayoutCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        info.bindingCount = set.count;
        info.pBindings = set.count != 0 ? set.bindings : nullptr;
        const VkResult result = vkCreateDescriptorSetLayout(program.m_Device, &info, nullptr, &slot.layout);
        if (result != VK_SUCCESS)
        {
            ReportVkError(result, kGpuProgramsUnit, set.count != 0 ? 740 : 767);
            slot.layout = VK_NULL_HANDLE;
        }
        // 0 is a real descriptor type (VK_DESCRIPTOR_TYPE_SAMPLER), so unused bindings need -1 to
        // stand apart.
        for (int32_t& type : slot.bindingTypes)
            type = -1;
        for (uint32_t i = 0; i < set.count; ++i)
        {
            slot.bindingTypes[set.bindings[i].binding] = int32_t(set.bindings[i].descriptorType);
            slot.typeCounts[set.bindings[i].descriptorType] += set.bindings[i].descriptorCount;
        }
        slot.highestBinding = set.highest;
    }
    program.m_SetCount = uint32_t(highestSet + 1);
}
} // namespace

// Needs the modules, stage resources, parameters and push-constant fields already set. It collects
// and checks all bindings before creating the first Vulkan object. On false the program may be
// partly filled, and the caller is expected to delete it.
bool BuildVulkanProgramFromSPIRV(GraphicsProgramVK& program)
{
    if (program.m_Parameters == nullptr)
        return false;
    const GpuProgramParameters& parameters = *program.m_Parameters;
    const VKCapabilities& vk = GetVulkanCapabilities();
    // Without known limits 256 is used, the largest minimum alignment Vulkan lets a device ask
    // for.
    const uint32_t alignment = vk.limits != nullptr ? uint32_t(vk.limits->minUniformBufferOffsetAlignment) : 256u;

    BuildExpressions(program, parameters);
    // Each expression result is passed as a 4-byte specialization value, so a stage whose
    // wideSpecConstants mask overlaps its expression slots is refused.
    for (int stage = 0; stage < kVKProgramStageCount; ++stage)
        if ((program.m_StageExpressionMasks[stage] & program.m_StageResources[stage].wideSpecConstants) != 0)
            return false;

    SetBindings sets[kMaxDescriptorSets];
    // Copied because the loop replaces m_PushConstantWord with the description's own word once the
    // block is found.
    const uint32_t pushWord = program.m_PushConstantWord;
    for (size_t c = 0; c < parameters.m_ConstantBuffers.size(); ++c)
    {
        const ConstantBuffer& buffer = parameters.m_ConstantBuffers[c];
        const uint32_t word = uint32_t(buffer.m_BindIndex);
        // Adds up room for every buffer at its aligned size, the pushed one included: sizes 100
        // and 300 at alignment 256 add 256 + 512 = 768.
        program.m_PerDrawConstantSize += AlignUp(uint32_t(buffer.m_Size), alignment);
        // Comes before the push-constant test, whose continue would otherwise keep the members of
        // the pushed block from feeding expressions.
        MatchExpressionInputs(program, buffer, int32_t(c));
        // Only the first buffer at the block's set and binding is taken. It gets no descriptor, as
        // the fragment code now reads it from push constants.
        if (pushWord != kBindingWordNone && program.m_PushConstantBuffer < 0 &&
            BindingWordBinding(word) == BindingWordBinding(pushWord) && BindingWordSet(word) == BindingWordSet(pushWord))
        {
            program.m_PushConstantWord = word;
            program.m_PushConstantBuffer = int32_t(c);
            // Push-constant sizes must be multiples of 4, so 30 bytes become 32; the cap keeps the
            // update inside the range declared in the pipeline layout.
            program.m_PushConstantSize = std::min(AlignUp(uint32_t(buffer.m_Size), 4), program.m_PushConstantRangeSize);
            program.m_PushConstantStages = BindingWordShaderStages(word);
            continue;
        }
        // A range above the device's limit cannot be written into a descriptor.
        if (vk.limits != nullptr && uint32_t(buffer.m_Size) > vk.limits->maxUniformBufferRange)
            return false;
        // The dynamic type takes its offset when the set is bound, so one descriptor can serve
        // changing positions in a buffer.
        if (!AddSetBinding(sets, word, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, BindingWordShaderStages(word)))
            return false;
    }
    for (const BufferParameter& buffer : parameters.m_BufferParams)
    {
        const uint32_t word = uint32_t(buffer.m_Index);
        // The texel kind in the binding word decides whether the shader sees a formatted view or a
        // plain storage buffer.
        const VkDescriptorType type =
            BindingWordTexelKind(word) != 0 ? VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        if (!AddSetBinding(sets, word, type, BindingWordShaderStages(word)))
            return false;
    }
    for (const TextureParameter& texture : parameters.m_TextureParams)
    {
        const uint32_t word = uint32_t(texture.m_Index);
        const VkDescriptorType type = TextureDescriptorType(program, texture);
        VkShaderStageFlags stages = BindingWordShaderStages(word);
        // Input attachments exist for the fragment stage only.
        if (type == VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT)
            stages &= VK_SHADER_STAGE_FRAGMENT_BIT;
        if (!AddSetBinding(sets, word, type, stages))
            return false;
    }
    for (const UAVParameter& target : parameters.m_UAVParams)
    {
        const uint32_t word = uint32_t(target.m_Index);
        // The texel kind is tested before the storage flag, so a word with both becomes a texel
        // buffer; with neither it is an image.
        VkDescriptorType type = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
        if (BindingWordTexelKind(word) != 0)
            type = VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER;
        else if (BindingWordHasStorageFlag(word))
            type = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        if (!AddSetBinding(sets, word, type, BindingWordShaderStages(word)))
            return false;
        const size_t slot = size_t(target.m_OriginalIndex);
        // Slots may arrive in any order and with gaps: slot 3 first makes four entries, with 0 to
        // 2 holding kBindingWordNone until a target fills them.
        if (program.m_RandomWriteBindings.size() <= slot)
            program.m_RandomWriteBindings.resize_initialized(slot + 1, kBindingWordNone);
        program.m_RandomWriteBindings[slot] = word;
    }
    if (vk.limits != nullptr && !BindingsFitDeviceLimits(sets, *vk.limits))
        return false;
    // Must follow the whole collection, since a descriptor can come from any of the four parameter
    // lists.
    if (!LayoutsServeStages(program, sets))
        return false;

    CreateSetLayouts(program, sets);

    // A pipeline layout over a missing set layout is not valid: such a program cannot draw.
    VkDescriptorSetLayout layouts[kMaxDescriptorSets] = {};
    // CreateSetLayouts reports failures but returns nothing, so a null slot found here is how a
    // failed creation reaches the caller.
    for (uint32_t s = 0; s < program.m_SetCount; ++s)
    {
        layouts[s] = program.m_Sets[s].layout;
        if (layouts[s] == VK_NULL_HANDLE)
            return false;
    }
    // The fragment stage's rewritten block needs its range even when no constant buffer of the
    // description matched it; the pipeline would not be valid without it.
    VkPushConstantRange range = {};
    range.stageFlags = program.m_PushConstantStages | VK_SHADER_STAGE_FRAGMENT_BIT;
    range.offset = 0;
    range.size = program.m_PushConstantRangeSize;
    VkPipelineLayoutCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    info.setLayoutCount = program.m_SetCount;
    info.pSetLayouts = program.m_SetCount != 0 ? layouts : nullptr;
    // Vulkan does not allow a range of size 0, so a program without push constants passes none.
    info.pushConstantRangeCount = range.size != 0 ? 1 : 0;
    info.pPushConstantRanges = range.size != 0 ? &range : nullptr;
    const VkResult result = vkCreatePipelineLayout(program.m_Device, &info, nullptr, &program.m_PipelineLayout);
    if (result != VK_SUCCESS)
    {
        ReportVkError(result, kGpuProgramsUnit, 799);
        program.m_PipelineLayout = VK_NULL_HANDLE;
        return false;
    }
    // vkCmdPushConstants has to name every stage of the range it writes to, so the stored stages
    // are widened to those the layout was made with.
    if (program.m_PushConstantBuffer >= 0)
        program.m_PushConstantStages = range.stageFlags;

    program.m_BuiltinMask = 0;
    // Bit i is set when built-in buffer i has a slot: slots at 0 and 3 alone give 0b1001, or 9. A
    // negative slot means the program does not use that buffer.
    for (int i = 0; i < 8; ++i)
        if (program.m_DeviceSlots[i] >= 0)
            program.m_BuiltinMask |= 1u << i;
    return true;
}

// Despite the name, the data is read as the same binary blob; the unnamed arguments are ignored.
GpuProgram* CreateVulkanGpuProgramFromSource(int32_t, const void* data, size_t size, GpuProgramParameters* parameters,
    const char*, void*)
{
    // An empty description shared by all calls replaces a null pointer, so the creation code can
    // work with a reference throughout.
    static const GpuProgramParameters kNoParameters;
    return CreateVulkanGpuProgram(data, size, parameters != nullptr ? *parameters : kNoParameters);
}
