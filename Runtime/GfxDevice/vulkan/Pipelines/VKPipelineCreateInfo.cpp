/*
 * Turns a pipeline key, a view of the bound program and a render pass into the structure Vulkan
 * creates a graphics pipeline from. BuildPipelineCreateInfo leads: it picks the shader stages,
 * then has one helper per fixed-function block fill its part of the builder and links that part
 * into the main structure. The result points into the builder itself, so the builder must neither
 * move nor die before the pipeline is created. Engine numbers become Vulkan values through tables
 * indexed by the engine's own numbering. A vertex stride above the device limit stops the build,
 * and the builder is then left half filled.
 */
#include "Runtime/GfxDevice/vulkan/Pipelines/VKPipelineCreateInfo.h"

#include <cstring>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Geometry/VertexChannelLayout.h"
#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKDrawState.h"
#include "Runtime/GfxDevice/vulkan/Images/VKFormatCapabilities.h"

namespace
{
// Indexed by the engine's blend number, whose order differs from Vulkan's: 5 is SRC_ALPHA and 10
// is ONE_MINUS_SRC_ALPHA. Entries 0 and 1 must stay ZERO and ONE, because BuildBlendState compares
// the raw engine numbers with 0 and 1.
constexpr VkBlendFactor kPipelineBlendFactors[] = {
    VK_BLEND_FACTOR_ZERO,
    VK_BLEND_FACTOR_ONE,
    VK_BLEND_FACTOR_DST_COLOR,
    VK_BLEND_FACTOR_SRC_COLOR,
    VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR,
    VK_BLEND_FACTOR_SRC_ALPHA,
    VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
    VK_BLEND_FACTOR_DST_ALPHA,
    VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,
    VK_BLEND_FACTOR_SRC_ALPHA_SATURATE,
    VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
};

// Covers engine operations 0 to 4, so its length has to agree with kFirstLogicBlendOp.
constexpr VkBlendOp kPipelineBlendOps[] = {
    VK_BLEND_OP_ADD, VK_BLEND_OP_SUBTRACT, VK_BLEND_OP_REVERSE_SUBTRACT, VK_BLEND_OP_MIN, VK_BLEND_OP_MAX,
};

// Blend operations from 5 on are logic operations.
constexpr int kFirstLogicBlendOp = 5;
// Indexed by the engine operation minus kFirstLogicBlendOp: operation 5 is CLEAR, 11 is AND (entry
// 6) and 20 is OR_INVERTED (entry 15).
constexpr VkLogicOp kPipelineLogicOps[] = {
    VK_LOGIC_OP_CLEAR,
    VK_LOGIC_OP_SET,
    VK_LOGIC_OP_COPY,
    VK_LOGIC_OP_COPY_INVERTED,
    VK_LOGIC_OP_NO_OP,
    VK_LOGIC_OP_INVERT,
    VK_LOGIC_OP_AND,
    VK_LOGIC_OP_NAND,
    VK_LOGIC_OP_OR,
    VK_LOGIC_OP_NOR,
    VK_LOGIC_OP_XOR,
    VK_LOGIC_OP_EQUIVALENT,
    VK_LOGIC_OP_AND_REVERSE,
    VK_LOGIC_OP_AND_INVERTED,
    VK_LOGIC_OP_OR_REVERSE,
    VK_LOGIC_OP_OR_INVERTED,
};

// The device renders with reversed depth, so depth comparisons are mirrored; stencil values are
// not reversed.
constexpr VkCompareOp kPipelineDepthCompare[] = {
    VK_COMPARE_OP_ALWAYS,
    VK_COMPARE_OP_NEVER,
    VK_COMPARE_OP_GREATER,
    VK_COMPARE_OP_EQUAL,
    VK_COMPARE_OP_GREATER_OR_EQUAL,
    VK_COMPARE_OP_LESS,
    VK_COMPARE_OP_NOT_EQUAL,
    VK_COMPARE_OP_LESS_OR_EQUAL,
    VK_COMPARE_OP_ALWAYS,
};

// Uses the same engine numbering as the depth table but without the mirroring: function 2 is LESS
// here and GREATER there. Entry 0 lets everything pass, like entry 8.
constexpr VkCompareOp kPipelineStencilCompare[] = {
    VK_COMPARE_OP_ALWAYS,
    VK_COMPARE_OP_NEVER,
    VK_COMPARE_OP_LESS,
    VK_COMPARE_OP_EQUAL,
    VK_COMPARE_OP_LESS_OR_EQUAL,
    VK_COMPARE_OP_GREATER,
    VK_COMPARE_OP_NOT_EQUAL,
    VK_COMPARE_OP_GREATER_OR_EQUAL,
    VK_COMPARE_OP_ALWAYS,
};

// Used for the fail, pass and depth-fail operations of both faces.
constexpr VkStencilOp kPipelineStencilOps[] = {
    VK_STENCIL_OP_KEEP,
    VK_STENCIL_OP_ZERO,
    VK_STENCIL_OP_REPLACE,
    VK_STENCIL_OP_INCREMENT_AND_CLAMP,
    VK_STENCIL_OP_DECREMENT_AND_CLAMP,
    VK_STENCIL_OP_INVERT,
    VK_STENCIL_OP_INCREMENT_AND_WRAP,
    VK_STENCIL_OP_DECREMENT_AND_WRAP,
};

// Indexed by the key's topology. Vulkan has no quad topology, so 2 (quads) becomes a triangle list
// here; quads stay whole only with tessellation, as patches of four points.
constexpr VkPrimitiveTopology kPipelineTopologies[] = {
    VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST,
    VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP,
    VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST,
    VK_PRIMITIVE_TOPOLOGY_LINE_LIST,
    VK_PRIMITIVE_TOPOLOGY_LINE_STRIP,
    VK_PRIMITIVE_TOPOLOGY_POINT_LIST,
};
// Control points per patch for the same topology index, read only for programs with tessellation:
// 3 for triangles, 4 for quads, 2 for lines, 1 for points.
constexpr uint32_t kPipelinePatchControlPoints[] = {3, 0, 4, 2, 0, 1};

// Entry i is the Vulkan bit of the program's stage slot i, so the order here must follow the slot
// numbering. Hull is Vulkan's tessellation control stage and domain its evaluation stage.
constexpr VkShaderStageFlagBits kPipelineStageBits[kVKGraphicsStageCount] = {
    VK_SHADER_STAGE_VERTEX_BIT,
    VK_SHADER_STAGE_FRAGMENT_BIT,
    VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT,
    VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT,
    VK_SHADER_STAGE_GEOMETRY_BIT,
};

// Engine values come from interned state objects; anything past a table is read as its
// neutral first entry rather than off the end.
template <typename T, size_t N>
T Lookup(const T (&table)[N], int32_t index, T fallback)
{
    // What comes back for an index outside the table is the caller's fallback, which can differ
    // from entry 0: source blend factors fall back to ONE, while their table starts with ZERO.
    return index >= 0 && size_t(index) < N ? table[index] : fallback;
}

// The engine's mask runs in the opposite bit order to Vulkan's: red is 8 and alpha 1 here, red is
// 1 and alpha 8 there. Passed on unconverted, it would swap red with alpha and green with blue.
// Example: 14 writes red, green and blue but leaves alpha alone.
VkColorComponentFlags ColorWriteMask(uint8_t engineMask)
{
    VkColorComponentFlags mask = 0;
    mask |= (engineMask & 8) ? VK_COLOR_COMPONENT_R_BIT : 0;
    mask |= (engineMask & 4) ? VK_COLOR_COMPONENT_G_BIT : 0;
    mask |= (engineMask & 2) ? VK_COLOR_COMPONENT_B_BIT : 0;
    mask |= (engineMask & 1) ? VK_COLOR_COMPONENT_A_BIT : 0;
    return mask;
}

// Builds one face's stencil state. The operations and the comparison are per face, while the read
// and write masks come from the shared state, so front and back get the same masks.
VkStencilOpState StencilFace(const GfxStencilState& stencil, const GfxStencilFaceState& face)
{
    VkStencilOpState op = {};
    op.failOp = Lookup(kPipelineStencilOps, face.failOperation, VK_STENCIL_OP_KEEP);
    op.passOp = Lookup(kPipelineStencilOps, face.passOperation, VK_STENCIL_OP_KEEP);
    op.depthFailOp = Lookup(kPipelineStencilOps, face.depthFailOperation, VK_STENCIL_OP_KEEP);
    op.compareOp = Lookup(kPipelineStencilCompare, face.compareFunction, VK_COMPARE_OP_ALWAYS);
    op.compareMask = stencil.readMask;
    op.writeMask = stencil.writeMask;
    // Ignored by Vulkan, since the stencil reference is listed as dynamic state; a new reference
    // therefore needs no new pipeline.
    op.reference = 0;
    return op;
}
} // namespace

// The row is the engine's vertex format and the column the component count minus one: format 0
// with 3 components gives R32G32B32_SFLOAT, format 5 with 2 gives R16G16_UNORM. Formats 2 and 3
// share the same unsigned normalized bytes.
VkFormat VertexAttributeFormat(int vertexFormat, int dimension)
{
    static constexpr VkFormat kFormats[13][4] = {
        {VK_FORMAT_R32_SFLOAT, VK_FORMAT_R32G32_SFLOAT, VK_FORMAT_R32G32B32_SFLOAT, VK_FORMAT_R32G32B32A32_SFLOAT},
        {VK_FORMAT_R16_SFLOAT, VK_FORMAT_R16G16_SFLOAT, VK_FORMAT_R16G16B16_SFLOAT, VK_FORMAT_R16G16B16A16_SFLOAT},
        {VK_FORMAT_R8_UNORM, VK_FORMAT_R8G8_UNORM, VK_FORMAT_R8G8B8_UNORM, VK_FORMAT_R8G8B8A8_UNORM},
        {VK_FORMAT_R8_UNORM, VK_FORMAT_R8G8_UNORM, VK_FORMAT_R8G8B8_UNORM, VK_FORMAT_R8G8B8A8_UNORM},
        {VK_FORMAT_R8_SNORM, VK_FORMAT_R8G8_SNORM, VK_FORMAT_R8G8B8_SNORM, VK_FORMAT_R8G8B8A8_SNORM},
        {VK_FORMAT_R16_UNORM, VK_FORMAT_R16G16_UNORM, VK_FORMAT_R16G16B16_UNORM, VK_FORMAT_R16G16B16A16_UNORM},
        {VK_FORMAT_R16_SNORM, VK_FORMAT_R16G16_SNORM, VK_FORMAT_R16G16B16_SNORM, VK_FORMAT_R16G16B16A16_SNORM},
        {VK_FORMAT_R8_UINT, VK_FORMAT_R8G8_UINT, VK_FORMAT_R8G8B8_UINT, VK_FORMAT_R8G8B8A8_UINT},
        {VK_FORMAT_R8_SINT, VK_FORMAT_R8G8_SINT, VK_FORMAT_R8G8B8_SINT, VK_FORMAT_R8G8B8A8_SINT},
        {VK_FORMAT_R16_UINT, VK_FORMAT_R16G16_UINT, VK_FORMAT_R16G16B16_UINT, VK_FORMAT_R16G16B16A16_UINT},
        {VK_FORMAT_R16_SINT, VK_FORMAT_R16G16_SINT, VK_FORMAT_R16G16B16_SINT, VK_FORMAT_R16G16B16A16_SINT},
        {VK_FORMAT_R32_UINT, VK_FORMAT_R32G32_UINT, VK_FORMAT_R32G32B32_UINT, VK_FORMAT_R32G32B32A32_UINT},
        {VK_FORMAT_R32_SINT, VK_FORMAT_R32G32_SINT, VK_FORMAT_R32G32B32_SINT, VK_FORMAT_R32G32B32A32_SINT},
    };
    // The 13 repeats the table's row count, so a new row means changing both. A dimension of 0 is
    // rejected too, as it would index column -1.
    if (vertexFormat < 0 || vertexFormat >= 13 || dimension < 1 || dimension > 4)
        return VK_FORMAT_UNDEFINED;
    return kFormats[vertexFormat][dimension - 1];
}

// One of the two tessellation modules is enough to count. The answer decides between patches and
// plain primitives in BuildPipelineCreateInfo.
bool HasTessellation(const VKPipelineProgramView& program)
{
    return program.stages != nullptr &&
        (program.stages[kVKStageHull].module != VK_NULL_HANDLE || program.stages[kVKStageDomain].module != VK_NULL_HANDLE);
}

// Fills one blend attachment per colour target of the subpass. The render pass key is needed for
// more than the count: it also gives each target's format, which decides whether the device can
// blend into it.
void BuildBlendState(VKPipelineCreateInfoBuilder& builder, const RenderPassKey& renderPass, int subpass,
    const DeviceBlendState* blend)
{
    const RenderPassKeySubpass& pass = renderPass.subpasses[subpass];
    // Caps the index used below for the blend attachments, the subpass colours and the engine's
    // per-target states at 7.
    const uint32_t count = pass.colorCount <= 8 ? pass.colorCount : 8;
    VkPipelineColorBlendStateCreateInfo& info = builder.blend;
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    info.logicOpEnable = VK_FALSE;
    info.logicOp = VK_LOGIC_OP_NO_OP;
    info.attachmentCount = count;
    info.pAttachments = builder.blendAttachments;
    // No factor in kPipelineBlendFactors reads the blend constants, so their value does not affect
    // the result.
    for (float& constant : info.blendConstants)
        constant = 1.0f;

    const VKCapabilities& vk = GetVulkanCapabilities();
    for (uint32_t i = 0; i < count; ++i)
    {
        VkPipelineColorBlendAttachmentState& out = builder.blendAttachments[i];
        out = VkPipelineColorBlendAttachmentState();
        // Without a blend state the target is simply overwritten in all four channels: the cleared
        // record leaves blendEnable false, so the factors have no effect.
        if (blend == nullptr)
        {
            out.srcColorBlendFactor = out.dstColorBlendFactor = VK_BLEND_FACTOR_ONE;
            out.srcAlphaBlendFactor = out.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
            out.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
            continue;
        }
        const GfxBlendState& state = blend->sourceState;
        // Vulkan lets attachments differ only with the independentBlend feature. Without it, or
        // when the state does not ask for separate targets, target 0's settings serve each
        // attachment.
        const bool separate = vk.independentBlend && (state.flags & kVKBlendSeparateTargets) != 0;
        const GfxBlendTargetState& target = state.renderTarget[separate ? i : 0];
        out.colorWriteMask = ColorWriteMask(target.writeMask);
        // The logic operation is one setting for the whole pipeline: a single target asking for it
        // turns it on, and the last such target decides which one is used. On a device without the
        // feature, operation 5 or higher goes on to the ordinary path, where the lookup falls back
        // to ADD.
        if (target.blendOperation >= kFirstLogicBlendOp && vk.logicOp)
        {
            info.logicOpEnable = VK_TRUE;
            info.logicOp = Lookup(kPipelineLogicOps, target.blendOperation - kFirstLogicBlendOp, VK_LOGIC_OP_NO_OP);
            out.blendEnable = VK_FALSE;
            continue;
        }
        out.srcColorBlendFactor = Lookup(kPipelineBlendFactors, target.sourceBlend, VK_BLEND_FACTOR_ONE);
        out.dstColorBlendFactor = Lookup(kPipelineBlendFactors, target.destinationBlend, VK_BLEND_FACTOR_ZERO);
        out.srcAlphaBlendFactor = Lookup(kPipelineBlendFactors, target.sourceBlendAlpha, VK_BLEND_FACTOR_ONE);
        out.dstAlphaBlendFactor = Lookup(kPipelineBlendFactors, target.destinationBlendAlpha, VK_BLEND_FACTOR_ZERO);
        out.colorBlendOp = Lookup(kPipelineBlendOps, target.blendOperation, VK_BLEND_OP_ADD);
        out.alphaBlendOp = Lookup(kPipelineBlendOps, target.blendOperationAlpha, VK_BLEND_OP_ADD);
        const bool replaces = target.sourceBlend == 1 && target.destinationBlend == 0 && target.sourceBlendAlpha == 1 &&
            target.destinationBlendAlpha == 0;
        out.blendEnable = replaces ? VK_FALSE : VK_TRUE;
        if (out.blendEnable)
        {
            // A colour slot holds an index into the pass's attachment list. An index past the list
            // yields VK_FORMAT_UNDEFINED instead of a read beyond the array.
            const uint8_t index = pass.colors[i];
            const VkFormat format = index < kRenderPassKeyMaxAttachments ? VkFormat(renderPass.attachments[index].format) : VK_FORMAT_UNDEFINED;
            // Vulkan forbids blending into a format that lacks this feature, integer formats for
            // instance. The pipeline is still made, and the source then replaces the target's
            // contents under the same write mask.
            if (!FormatSupports(format, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT))
            {
                PrintConsole("Vulkan: Blending not supported for format %d\n", int(format));
                out.blendEnable = VK_FALSE;
            }
        }
    }
}

// Combines the interned raster state with the key's per-draw changes. With no raster state the
// function returns early, so the key's biases, cull override, wireframe bit and winding flips are
// then ignored.
void BuildRasterState(VKPipelineCreateInfoBuilder& builder, const VKPipelineKey& key, const DeviceRasterState* raster)
{
    VkPipelineRasterizationStateCreateInfo& info = builder.raster;
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    info.depthClampEnable = VK_FALSE;
    info.rasterizerDiscardEnable = VK_FALSE;
    info.lineWidth = 1.0f;
    // Stays on even for zero bias, where the zero factors add nothing. The bias is not dynamic
    // state, so each different bias value needs its own pipeline, which is why the key carries it.
    info.depthBiasEnable = VK_TRUE;
    info.depthBiasClamp = 0.0f;
    if (raster == nullptr)
    {
        info.polygonMode = VK_POLYGON_MODE_FILL;
        info.cullMode = VK_CULL_MODE_NONE;
        info.frontFace = VK_FRONT_FACE_CLOCKWISE;
        info.depthBiasConstantFactor = 0.0f;
        info.depthBiasSlopeFactor = 0.0f;
        return;
    }
    const GfxRasterState& state = raster->sourceState;
    // Each of these mirrors the winding once, so only an odd number changes the front face.
    // Backface mode with an odd negative scale makes 2 and cancels out; a projection flip on top
    // makes 3 and gives clockwise.
    const int flips = ((key.flags & kPipelineKeyUserBackface) != 0) + ((key.flags & kPipelineKeyOddNegativeScale) != 0) +
        ((key.flags & kPipelineKeyProjectionFlip) != 0);
    // Front faces are clockwise in clip space (x right, y up), as on the GL device. The
    // framebuffer's y runs down, so unflipped that is counter-clockwise here.
    info.frontFace = flips % 2 == 0 ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
    // Reversed depth: a bias towards the viewer is a negative one.
    info.depthBiasConstantFactor = -(float(state.depthBias) + key.depthBias);
    // The state's slope and the key's are added before the sign changes: 1 and 0.5 give -1.5.
    info.depthBiasSlopeFactor = -(state.slopeScaledDepthBias + key.slopeDepthBias);
    // Line mode needs a device feature that is not checked here; this relies on SetWireframe
    // leaving the bit alone on devices without it.
    info.polygonMode = (key.flags & kPipelineKeyWireframe) != 0 ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL;
    // In Vulkan, clamping depth also turns off clipping at the near and far planes, so it is the
    // inverse of the engine's clip setting.
    info.depthClampEnable = state.depthClip ? VK_FALSE : VK_TRUE;
    static constexpr VkCullModeFlags kCullModes[] = {VK_CULL_MODE_NONE, VK_CULL_MODE_FRONT_BIT, VK_CULL_MODE_BACK_BIT};
    // An override of 0 is a real request for no culling, which is why "no override" needs a value
    // of its own. With a state that culls back faces (2), override 0 gives NONE and 255 keeps
    // BACK.
    const int32_t cull = key.cullOverride != kPipelineKeyNoCullOverride ? key.cullOverride : state.cullMode;
    info.cullMode = Lookup(kCullModes, cull, VkCullModeFlags(VK_CULL_MODE_NONE));
}

// Either state may be null: no depth state means no depth test and no write, and no stencil state
// means the stencil stays untouched.
void BuildDepthStencilState(VKPipelineCreateInfoBuilder& builder, const DeviceDepthState* depth,
    const DeviceStencilState* stencil)
{
    VkPipelineDepthStencilStateCreateInfo& info = builder.depthStencil;
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    info.depthBoundsTestEnable = VK_FALSE;
    info.minDepthBounds = 0.0f;
    info.maxDepthBounds = 1.0f;
    if (depth != nullptr)
    {
        // Must be on even when the comparison passes everything, because Vulkan writes depth only
        // while the depth test is enabled.
        info.depthTestEnable = VK_TRUE;
        info.depthWriteEnable = depth->sourceState.depthWrite ? VK_TRUE : VK_FALSE;
        info.depthCompareOp = Lookup(kPipelineDepthCompare, depth->sourceState.depthFunction, VK_COMPARE_OP_ALWAYS);
    }
    else
    {
        info.depthTestEnable = VK_FALSE;
        info.depthWriteEnable = VK_FALSE;
        info.depthCompareOp = VK_COMPARE_OP_ALWAYS;
    }
    if (stencil != nullptr)
    {
        const GfxStencilState& state = stencil->sourceState;
        info.stencilTestEnable = state.stencilEnable ? VK_TRUE : VK_FALSE;
        info.front = StencilFace(state, state.front);
        info.back = StencilFace(state, state.back);
    }
    else
    {
        info.stencilTestEnable = VK_FALSE;
        const VkStencilOpState keep = {VK_STENCIL_OP_KEEP, VK_STENCIL_OP_KEEP, VK_STENCIL_OP_KEEP, VK_COMPARE_OP_ALWAYS, 255, 255, 0};
        info.front = keep;
        info.back = keep;
    }
}

// Describes the vertex buffers and the attributes read from them. Without a layout both counts
// stay 0 and the build goes on; false comes back only for a stride above the limit.
bool BuildVertexInputState(VKPipelineCreateInfoBuilder& builder, const VKPipelineKey& key,
    const VKPipelineProgramView& program)
{
    VkPipelineVertexInputStateCreateInfo& info = builder.vertexInput;
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    info.pVertexBindingDescriptions = builder.bindings;
    info.pVertexAttributeDescriptions = builder.attributes;
    info.vertexBindingDescriptionCount = 0;
    info.vertexAttributeDescriptionCount = 0;
    const VertexChannelLayout* layout = key.vertexLayout;
    if (layout == nullptr)
        return true;

    const VkPhysicalDeviceLimits* limits = GetVulkanCapabilities().limits;
    // 2048 is the smallest limit Vulkan allows a device to have, so it holds when the device's
    // limits are not known.
    const uint32_t maxStride = limits != nullptr ? limits->maxVertexInputBindingStride : 2048;
    uint32_t bindings = 0;
    // Stops at the first zero stride, which keeps binding numbers equal to stream numbers. Strides
    // 32, 0, 16 give binding 0 alone, and stream 2 is not bound.
    for (int stream = 0; stream < kPipelineKeyMaxStreams && key.vertexStrides[stream] != 0; ++stream)
    {
        const uint32_t stride = key.vertexStrides[stream];
        if (stride > maxStride)
        {
            // The driver may not survive such a pipeline: none is made and the draw is skipped.
            PrintConsole("Error: Vertex input binding stride (%d) is above the device limit (%d)\n", int(stride), int(maxStride));
            return false;
        }
        builder.bindings[bindings++] = {uint32_t(stream), stride, VK_VERTEX_INPUT_RATE_VERTEX};
    }

    // The first number after the real streams: with two streams it is binding 2. Whoever records
    // the draw has to bind the default attributes at this number.
    const uint32_t constantBinding = bindings;
    bool needsConstant = false;
    uint32_t attributes = 0;
    for (int channel = 0; channel < VertexChannelLayout::kChannelCount; ++channel)
    {
        // Only channels the program reads become attributes; extra mesh channels are dropped, and
        // attributes are packed without gaps.
        if ((program.inputMask & (1u << channel)) == 0)
            continue;
        VkVertexInputAttributeDescription& out = builder.attributes[attributes++];
        // Without a location table the channel number serves as the shader location.
        out.location = program.inputLocations != nullptr ? uint32_t(program.inputLocations[channel]) : uint32_t(channel);
        const ChannelInfo& source = layout->channels[channel];
        // A stream past the first zero stride has no binding: its channels have no data either.
        if (source.dimension != 0 && source.stream < bindings)
        {
            out.binding = source.stream;
            out.offset = source.offset;
            out.format = VertexAttributeFormat(source.format, source.dimension);
        }
        else
        {
            // A channel the mesh lacks (or gives no data for) reads one constant value from the
            // binding the caller fills with default attributes.
            out.binding = constantBinding;
            out.offset = 0;
            out.format = VK_FORMAT_R32G32B32A32_SFLOAT;
            needsConstant = true;
        }
    }
    // Added once, however many channels share it. With a stride of 0 each vertex and instance
    // reads the same bytes. It can be the ninth binding, after eight streams.
    if (needsConstant)
        builder.bindings[bindings++] = {constantBinding, 0, VK_VERTEX_INPUT_RATE_INSTANCE};
    info.vertexBindingDescriptionCount = bindings;
    info.vertexAttributeDescriptionCount = attributes;
    return true;
}

void BuildMultisampleState(VKPipelineCreateInfoBuilder& builder, const RenderPassKey& renderPass,
    const DeviceBlendState* blend)
{
    VkPipelineMultisampleStateCreateInfo& info = builder.multisample;
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    // The key stores the sample count as a power of two in the masked low bits: 2 there means 1 <<
    // 2 = 4 samples. Attachment 0 speaks for the whole pass, whichever subpass is drawn.
    info.rasterizationSamples = SampleCountBits(1 << (renderPass.attachments[0].samples & kRenderPassKeySampleBitsMask));
    info.sampleShadingEnable = VK_FALSE;
    info.minSampleShading = 1.0f;
    info.pSampleMask = nullptr;
    // Vulkan keeps this switch with the multisample state, while the engine keeps it in the blend
    // state, hence the blend parameter.
    info.alphaToCoverageEnable = blend != nullptr && (blend->sourceState.flags & kVKBlendAlphaToCoverage) != 0 ? VK_TRUE : VK_FALSE;
    info.alphaToOneEnable = VK_FALSE;
}

// Fills the builder for one key and returns false when no pipeline may be made. Fields not set
// here, such as pNext and flags, keep the values they had, so the builder has to start out zeroed.
// The key's interned state objects are read through their pointers and must still be alive.
bool BuildPipelineCreateInfo(VKPipelineCreateInfoBuilder& builder, const VKPipelineKey& key,
    const VKPipelineProgramView& program, VkRenderPass renderPass)
{
    // The flag bits can hold 0 to 15, so an index beyond the key's subpass array reads subpass 0
    // rather than memory past the array.
    const int subpass = key.GetSubpassIndex() < kRenderPassKeyMaxSubpasses ? key.GetSubpassIndex() : 0;
    VkGraphicsPipelineCreateInfo& info = builder.info;
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.layout = program.layout;
    info.renderPass = renderPass;
    info.subpass = uint32_t(key.GetSubpassIndex());
    info.basePipelineHandle = VK_NULL_HANDLE;
    info.basePipelineIndex = -1;

    // A depth-only subpass needs no fragment stage, unless the program writes depth or discards
    // (its blob flags) or the driver mishandles pipelines without one.
    const bool keepFragment = key.renderPass.subpasses[subpass].colorCount != 0 || GetVulkanCapabilities().isQualcomm ||
        (program.blobFlags & 3) != 0;
    uint32_t stageCount = 0;
    // Packs the present stages together, since Vulkan takes a dense array: a vertex and geometry
    // program whose fragment stage is dropped fills entries 0 and 1.
    for (int stage = 0; stage < kVKGraphicsStageCount && program.stages != nullptr; ++stage)
    {
        const VkPipelineShaderStageCreateInfo& description = program.stages[stage];
        if (description.module == VK_NULL_HANDLE || (stage == kVKStageFragment && !keepFragment))
            continue;
        VkPipelineShaderStageCreateInfo& out = builder.stages[stageCount++];
        // The copy carries over the module and any specialization data. Type and stage bit are
        // then set from the slot, so the program's record need not have them right, and a missing
        // entry point name becomes "main".
        out = description;
        out.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        out.stage = kPipelineStageBits[stage];
        if (out.pName == nullptr)
            out.pName = "main";
    }
    info.stageCount = stageCount;
    info.pStages = builder.stages;

    if (!BuildVertexInputState(builder, key, program))
        return false;
    info.pVertexInputState = &builder.vertexInput;

    builder.inputAssembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    // With restart off, no index value cuts a strip; each strip needs its own draw.
    builder.inputAssembly.primitiveRestartEnable = VK_FALSE;
    // Vulkan accepts tessellation stages only with patch-list topology, so the key's topology then
    // decides just the patch size.
    if (HasTessellation(program))
    {
        builder.inputAssembly.topology = VK_PRIMITIVE_TOPOLOGY_PATCH_LIST;
        builder.tessellation.sType = VK_STRUCTURE_TYPE_PIPELINE_TESSELLATION_STATE_CREATE_INFO;
        builder.tessellation.patchControlPoints = Lookup(kPipelinePatchControlPoints, key.topology, 3u);
        info.pTessellationState = &builder.tessellation;
    }
    else
    {
        builder.inputAssembly.topology = Lookup(kPipelineTopologies, key.topology, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
        // Cleared explicitly so that a builder used before for a tessellated program does not pass
        // on its old state.
        info.pTessellationState = nullptr;
    }
    info.pInputAssemblyState = &builder.inputAssembly;

    builder.viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // Only the counts are fixed in the pipeline. The rectangles stay null because both are
    // dynamic.
    builder.viewport.viewportCount = 1;
    builder.viewport.scissorCount = 1;
    info.pViewportState = &builder.viewport;

    BuildMultisampleState(builder, key.renderPass, key.blendState);
    info.pMultisampleState = &builder.multisample;
    BuildBlendState(builder, key.renderPass, subpass, key.blendState);
    info.pColorBlendState = &builder.blend;
    BuildRasterState(builder, key, key.rasterState);
    info.pRasterizationState = &builder.raster;
    BuildDepthStencilState(builder, key.depthState, key.stencilState);
    info.pDepthStencilState = &builder.depthStencil;

    // These three are left out of the pipeline, so changing them costs no new one. In return they
    // must be set on the command buffer before a draw, which is the job of ApplyStateAndPipeline.
    builder.dynamicStates[0] = VK_DYNAMIC_STATE_VIEWPORT;
    builder.dynamicStates[1] = VK_DYNAMIC_STATE_SCISSOR;
    builder.dynamicStates[2] = VK_DYNAMIC_STATE_STENCIL_REFERENCE;
    builder.dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    // Must match the number of entries filled above.
    builder.dynamic.dynamicStateCount = 3;
    builder.dynamic.pDynamicStates = builder.dynamicStates;
    info.pDynamicState = &builder.dynamic;
    return true;
}
