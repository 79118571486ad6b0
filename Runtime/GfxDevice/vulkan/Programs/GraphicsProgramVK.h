#pragma once
// A shader variant on the Vulkan device: up to five shader modules (vertex, fragment, hull,
// domain, geometry) with their prepared stage descriptions, the layouts of VKProgramBase, the
// pipelines made for it, and the parameter and expression data the program builder fills and
// the render-state block reads when the program is bound.
//
// A placeholder owns no Vulkan object: an empty blob (status 0) or a variant the device cannot
// run (status 1, unusable). Destroying one makes no Vulkan call.
//
//     GraphicsProgramVK* program = static_cast<GraphicsProgramVK*>(CreateVulkanGpuProgram(blob, size, parameters));
//     if (program->IsSupported()) ... ; delete program;   // after the GPU is done with it
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/vulkan/Programs/SpirvVertexInputs.h"
#include "Runtime/GfxDevice/vulkan/Programs/VKProgramBase.h"
#include "Runtime/GfxDevice/vulkan/Programs/VKSpirvValidation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

class GpuProgramParameters;
class InputNameTable;
class ShaderExpression;
class VKConstantBufferSet;
struct ExpressionValue;

constexpr int kVKProgramStageCount = 5;
/// Specialization constants one stage can take from expressions (the bits of its mask).
constexpr uint32_t kMaxExpressionSlots = 64;

/// Pipelines made for one program; the pipeline code derives it and the program destroys it
/// (and with it every pipeline) when the program goes.
class VKProgramPipelines
{
public:
    virtual ~VKProgramPipelines() = default;
    /// Destroys every pipeline still held; called once, before the object is deleted.
    virtual void DestroyPipelines(VkDevice device) = 0;
};

/// Value kinds of an expression input.
enum VKExpressionInputKind : uint8_t
{
    kVKExpressionInputNone = 0,
    kVKExpressionInputBool = 1,
    kVKExpressionInputInt = 2,
    kVKExpressionInputFloat = 3,
};

/// Where the value of one expression input name is read from when the program is bound.
struct VKExpressionInput
{
    int32_t propertyId = -1;
    /// Constant buffer holding the value and its byte offset there; -1 when no member matched.
    int32_t constantBuffer = -1;
    int32_t offset = -1;
    /// Index in the program's input-name table.
    int32_t index = 0;
    uint8_t kind = kVKExpressionInputNone;
    uint8_t flags = 0;
    /// Components read (the member's column count, 1-4).
    uint8_t components = 1;
};

/// A texture the fragment stage reads from the framebuffer (input attachment).
struct VKFramebufferInput
{
    /// BindingWordRecordFlags of the texture's binding word; 0 for an unused entry.
    uint16_t flags = 0;
    uint16_t binding = 0;
};
constexpr int kMaxFramebufferInputs = 9;

class GraphicsProgramVK : public GpuProgram, public VKProgramBase
{
public:
    /// Placeholder: no device, no Vulkan object. `notSupported` 1 for a variant the device cannot
    /// run, 0 for an empty program; it is also the status value.
    explicit GraphicsProgramVK(bool notSupported);
    /// Takes ownership of the modules; the stage descriptions are copied.
    GraphicsProgramVK(VkDevice device, const VkPipelineShaderStageCreateInfo (&stages)[kVKProgramStageCount],
        const VkShaderModule (&modules)[kVKProgramStageCount], uint32_t blobFlags, uint32_t pushConstantWord);
    ~GraphicsProgramVK() override;

    bool IsPlaceholder() const { return m_Placeholder; }
    VkShaderModule GetModule(int stage) const { return m_Modules[stage]; }
    const VkPipelineShaderStageCreateInfo& GetStage(int stage) const { return m_Stages[stage]; }
    uint32_t GetBlobFlags() const { return m_BlobFlags; }
    /// Whether pipelines for subpasses without a colour attachment keep the fragment stage:
    /// either of the two low blob flags asks for it, and the device description's Qualcomm flag
    /// (VKCapabilities::isQualcomm) forces it for every program.
    bool KeepsFragmentStageWithoutColor() const;

    /// Value i becomes 1 for each set bit i below the number of values, every other value 0.
    /// Called with a pipeline key's bits before the pipeline is created.
    void SetSpecializationValues(uint64_t bits);
    const dynamic_array<uint32_t>& GetSpecializationValues() const { return m_SpecializationValues; }

    /// The specialization bits of the expressions over the constant buffers' current contents
    /// (bit i set when expression i gives true). Each input is read at its offset in its buffer;
    /// one whose bytes lie outside the buffer reads as none. A program without inputs evaluates
    /// its constant expressions, so it never inherits the bits of the program bound before it.
    uint64_t EvaluateSpecializationBits(const VKConstantBufferSet& buffers) const;
    /// The same over inputs given directly, one value per input name.
    uint64_t EvaluateExpressions(dynamic_array<ExpressionValue>& inputs) const;

    bool m_Placeholder = true;
    VkShaderModule m_Modules[kVKProgramStageCount] = {};
    VkPipelineShaderStageCreateInfo m_Stages[kVKProgramStageCount] = {};
    uint32_t m_BlobFlags = 0;

    /// Pipelines made for this program (null until the first); made under m_PipelineMutex.
    std::atomic<VKProgramPipelines*> m_Pipelines {nullptr};
    Mutex m_PipelineMutex;

    // Filled by the program builder, read when the program is bound.
    /// The program's own copy of its parameter description (owned); null for a placeholder.
    GpuProgramParameters* m_Parameters = nullptr;
    dynamic_array<VKExpressionInput> m_ExpressionInputs;
    /// Bit (XXH32 of the 4-byte property id, seed 0x8f37154b) & 31 of every input's id.
    uint32_t m_ExpressionInputFilter = 0;
    InputNameTable* m_InputNames = nullptr;
    /// Owned; indexed by expression slot, null where the slot's text could not be made.
    dynamic_array<ShaderExpression*> m_Expressions;
    /// Per stage (engine order): bit N set when the stage reads specialization constant N.
    uint64_t m_StageExpressionMasks[kVKProgramStageCount] = {};
    /// One 32-bit 0 or 1 per expression; the stages' specialization data.
    dynamic_array<uint32_t> m_SpecializationValues;
    VkSpecializationInfo m_Specialization[kVKProgramStageCount] = {};
    dynamic_array<VkSpecializationMapEntry> m_SpecializationEntries[kVKProgramStageCount];
    /// Bytes of all constant buffers of one draw, each aligned to minUniformBufferOffsetAlignment.
    uint32_t m_PerDrawConstantSize = 0;
    /// Bytes of the push-constant buffer the device pushes (at most the range).
    uint32_t m_PushConstantSize = 0;
    VkShaderStageFlags m_PushConstantStages = 0;
    /// Size of the block the fragment stage's rewrite made (the layout's range), 0 without one.
    uint32_t m_PushConstantRangeSize = 0;
    /// Binding word of each random-write target by slot (kBindingWordNone where none).
    dynamic_array<uint32_t> m_RandomWriteBindings;
    VKFramebufferInput m_FramebufferInputs[kMaxFramebufferInputs] = {};
    /// Highest framebuffer input index + 1.
    uint32_t m_FramebufferInputCount = 0;
    /// Input location of each vertex channel the vertex stage reads, -1 for the others, and the
    /// mask of the channels read (bit i: channel i).
    int32_t m_InputLocations[kSpirvVertexChannelCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    uint32_t m_InputChannelMask = 0;
    /// Bit i set when built-in constant buffer i is present.
    uint32_t m_BuiltinMask = 0;
    /// What each stage's code uses, which the layouts must provide.
    SpirvResourceUse m_StageResources[kVKProgramStageCount];
};

/// One vkCreateShaderModule over `size` bytes of SPIR-V; VK_NULL_HANDLE when it fails (not reported).
VkShaderModule CreateShaderModule(VkDevice device, const uint32_t* code, size_t size);

/// The source of one expression as a program blob stores it: Base64 (RFC 4648) in which "X"
/// escapes the next character ("XA" "+", "XB" "/", "XC" "=", "X" + any other character that
/// character). Characters outside the alphabet are skipped; "=" or the end of the text ends the
/// decoding. Pure; any thread.
core::string DecodeExpressionText(const char* text, size_t length);
