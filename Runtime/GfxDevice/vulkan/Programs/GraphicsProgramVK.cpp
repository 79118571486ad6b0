/*
 * Runs the life of a Vulkan shader variant: it takes ownership of the modules, releases them with
 * the layouts and pipelines, and turns constant-buffer contents into specialization constants.
 * EvaluateSpecializationBits gathers the expression inputs and hands them to EvaluateExpressions,
 * which packs one bit per expression; SetSpecializationValues unpacks such bits into the 32-bit
 * words. Bit i, expression i and value i must therefore keep the same index. Two free functions
 * create a shader module and decode stored expression text.
 */
#include "Runtime/GfxDevice/vulkan/Programs/GraphicsProgramVK.h"

#include <cstring>

#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/vulkan/ShaderExpression/ExpressionValue.h"
#include "Runtime/GfxDevice/vulkan/ShaderExpression/InputNameTable.h"
#include "Runtime/GfxDevice/vulkan/ShaderExpression/ShaderExpression.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKConstantBufferSet.h"
#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"

GraphicsProgramVK::GraphicsProgramVK(bool notSupported)
    : GpuProgram(notSupported), VKProgramBase(VK_NULL_HANDLE), m_ExpressionInputs(kMemGfxDevice),
      m_Expressions(kMemGfxDevice), m_SpecializationValues(kMemGfxDevice), m_RandomWriteBindings(kMemGfxDevice)
{
    m_DeviceValue = notSupported ? 1 : 0;
    m_Placeholder = true;
}

GraphicsProgramVK::GraphicsProgramVK(VkDevice device, const VkPipelineShaderStageCreateInfo (&stages)[kVKProgramStageCount],
    const VkShaderModule (&modules)[kVKProgramStageCount], uint32_t blobFlags, uint32_t pushConstantWord)
    : VKProgramBase(device), m_ExpressionInputs(kMemGfxDevice), m_Expressions(kMemGfxDevice),
      m_SpecializationValues(kMemGfxDevice), m_RandomWriteBindings(kMemGfxDevice)
{
    // Both parameters are references to arrays of fixed length, so sizeof of the member covers all
    // five stages. An absent stage keeps whatever null entry the caller passed.
    std::memcpy(m_Stages, stages, sizeof(m_Stages));
    std::memcpy(m_Modules, modules, sizeof(m_Modules));
    m_BlobFlags = blobFlags;
    m_PushConstantWord = pushConstantWord;
    m_DeviceValue = 0;
    m_Placeholder = false;
}

GraphicsProgramVK::~GraphicsProgramVK()
{
    // The deletes after this block also run for a placeholder, whose parameters and pipelines may
    // be null; delete on null does nothing.
    if (!m_Placeholder && m_Device != VK_NULL_HANDLE)
    {
        for (ShaderExpression* expression : m_Expressions)
            delete expression;
        m_Expressions.clear();
        for (VkShaderModule& module : m_Modules)
        {
            if (module != VK_NULL_HANDLE)
                vkDestroyShaderModule(m_Device, module, nullptr);
            module = VK_NULL_HANDLE;
        }
        DestroySetLayouts();
        if (m_PipelineLayout != VK_NULL_HANDLE)
            vkDestroyPipelineLayout(m_Device, m_PipelineLayout, nullptr);
        m_PipelineLayout = VK_NULL_HANDLE;
        // DestroyPipelines needs the device, so it runs here, under the mutex that guards pipeline
        // creation. The holder object itself is deleted by the exchange at the end, once its
        // pipelines are gone.
        if (VKProgramPipelines* pipelines = m_Pipelines.load(std::memory_order_acquire))
        {
            m_PipelineMutex.Lock();
            pipelines->DestroyPipelines(m_Device);
            m_PipelineMutex.Unlock();
        }
    }
    delete m_InputNames;
    m_InputNames = nullptr;
    delete m_Parameters;
    m_Parameters = nullptr;
    delete m_Pipelines.exchange(nullptr);
}

bool GraphicsProgramVK::KeepsFragmentStageWithoutColor() const
{
    return (m_BlobFlags & 3u) != 0 || GetVulkanCapabilities().isQualcomm;
}

void GraphicsProgramVK::SetSpecializationValues(uint64_t bits)
{
    const size_t count = m_SpecializationValues.size();
    // With four values, bits 0b101 gives 1, 0, 1, 0. The i < 64 test comes first because shifting
    // a 64-bit value by 64 or more is undefined.
    for (size_t i = 0; i < count; ++i)
        m_SpecializationValues[i] = (i < 64 && ((bits >> i) & 1u) != 0) ? 1u : 0u;
}

uint64_t GraphicsProgramVK::EvaluateExpressions(dynamic_array<ExpressionValue>& inputs) const
{
    uint64_t bits = 0;
    const size_t count = m_Expressions.size() < 64 ? m_Expressions.size() : 64;
    for (size_t i = 0; i < count; ++i)
    {
        // A slot without an expression leaves its bit 0 but keeps its place, so later expressions
        // do not move down.
        if (m_Expressions[i] == nullptr)
            continue;
        ExpressionValue result;
        result.SetNone();
        m_Expressions[i]->Evaluate(result, inputs);
        // The boolean result sits in the first byte of the payload.
        const uint8_t truth = uint8_t(result.m_Components[0].bits & 0xFFu);
        // For a truth of 0 or 1 the addition sets just bit i: expressions 0 and 2 true give 1 + 4
        // = 5.
        bits += uint64_t(truth) << i;
    }
    return bits;
}

uint64_t GraphicsProgramVK::EvaluateSpecializationBits(const VKConstantBufferSet& buffers) const
{
    if (m_Expressions.empty())
        return 0;
    ExpressionValue none;
    none.SetNone();
    const size_t inputCount = m_InputNames != nullptr ? m_InputNames->size() : 0;
    // Each input starts as none, so one skipped by the loop below reaches the expressions as none
    // and not as a stale value.
    dynamic_array<ExpressionValue> inputs(inputCount, none, kMemTempAlloc);
    for (const VKExpressionInput& input : m_ExpressionInputs)
    {
        if (input.constantBuffer < 0 || uint32_t(input.constantBuffer) >= buffers.GetCount() || input.offset < 0 ||
            input.kind == kVKExpressionInputNone || input.index < 0 || size_t(input.index) >= inputCount)
            continue;
        const VKConstantBufferEntry& entry = buffers.GetEntry(uint32_t(input.constantBuffer));
        const uint32_t bytes = 4u * input.components;
        // The sum is made in 64 bits so that it cannot wrap. Three components at offset 16 need
        // bytes 16 to 27, so the buffer must hold at least 28.
        if (entry.data == nullptr || uint64_t(input.offset) + bytes > entry.size)
            continue;
        const ExpressionBaseType type = input.kind == kVKExpressionInputBool ? kBaseTypeBool
            : input.kind == kVKExpressionInputInt                           ? kBaseTypeInt
                                                                            : kBaseTypeFloat;
        ExpressionValue& value = inputs[size_t(input.index)];
        // The type and component count are set before the raw bytes are copied into the payload.
        value.Reset(type, input.components);
        std::memcpy(value.m_Components, entry.data + input.offset, bytes);
    }
    return EvaluateExpressions(inputs);
}

VkShaderModule CreateShaderModule(VkDevice device, const uint32_t* code, size_t size)
{
    VkShaderModuleCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.codeSize = size;
    info.pCode = code;
    VkShaderModule module = VK_NULL_HANDLE;
    if (vkCreateShaderModule(device, &info, nullptr, &module) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return module;
}

static int Base64DigitValue(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

core::string DecodeExpressionText(const char* text, size_t length)
{
    core::string out(kMemString);
    uint32_t group = 0;
    int held = 0;
    for (size_t i = 0; i < length; ++i)
    {
        char c = text[i];
        if (c == 'X')
        {
            // A lone X at the end escapes nothing; the text ends there.
            if (++i >= length)
                break;
            const char escaped = text[i];
            c = escaped == 'A' ? '+' : escaped == 'B' ? '/' : escaped == 'C' ? '=' : escaped;
        }
        // The test follows the unescaping, so "XC" ends the text just as a plain "=" does.
        if (c == '=')
            break;
        const int value = Base64DigitValue(c);
        if (value < 0)
            continue;
        // Each digit adds six bits at the bottom, so four digits make 24 bits, or three bytes:
        // "TWFu" gives "Man".
        group = (group << 6) | uint32_t(value);
        if (++held == 4)
        {
            const char bytes[3] = {char(group >> 16), char(group >> 8), char(group)};
            out.append(bytes, 3);
            group = 0;
            held = 0;
        }
    }
    // Two digits hold 12 bits: one byte and four spare bits, shifted out here. Three hold 18 bits,
    // two bytes and two spare ones. A single leftover digit is less than a byte and is dropped.
    if (held == 2)
    {
        const char byte = char(group >> 4);
        out.append(&byte, 1);
    }
    else if (held == 3)
    {
        const char bytes[2] = {char(group >> 10), char(group >> 2)};
        out.append(bytes, 2);
    }
    return out;
}
