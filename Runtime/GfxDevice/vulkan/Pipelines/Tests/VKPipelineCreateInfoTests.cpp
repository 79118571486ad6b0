// The create-info builder over hand-made keys: no device needed, the capabilities and format
// features it reads are forced for each case.
#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Geometry/VertexChannelLayout.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanImageTestSupport.h"
#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKDrawState.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKPipelineCreateInfo.h"

namespace
{
// Stands in for real modules: the builder only tests them against null.
VkShaderModule FakeModule(uintptr_t value) { return reinterpret_cast<VkShaderModule>(value); }

// Starts each test from a key and program that build: one RGBA8 colour attachment, one subpass
// that writes it, and a vertex and a fragment stage. A test changes the one part it is about,
// calls Build or a single builder function, and reads the result from m_Builder.
class PipelineCreateInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The capabilities are global, so they are copied before the first change. The restore in
        // TearDown also takes away the pointer to m_Limits, which dies with the fixture.
        m_Saved = GetVulkanCapabilities();
        m_Limits.maxVertexInputBindingStride = 2048;
        GetVulkanCapabilities().limits = &m_Limits;
        GetVulkanCapabilities().isQualcomm = false;
        GetVulkanCapabilities().logicOp = true;
        GetVulkanCapabilities().independentBlend = true;
        m_State.key.renderPass.attachmentCount = 1;
        m_State.key.renderPass.attachments[0].format = VK_FORMAT_R8G8B8A8_UNORM;
        m_State.key.renderPass.subpassCount = 1;
        m_State.key.renderPass.subpasses[0].colorCount = 1;
        m_State.key.renderPass.subpasses[0].colors[0] = 0;
        // Each module gets a number of its own, so that a test can tell which one ended up in
        // which stage.
        m_Stages[kVKStageVertex].module = FakeModule(1);
        m_Stages[kVKStageFragment].module = FakeModule(2);
        // The program view points at the fixture's arrays, so later changes to m_Stages or
        // m_Locations are seen by the next Build without setting it again.
        m_Program.stages = m_Stages;
        m_Program.inputLocations = m_Locations;
    }
    void TearDown() override { GetVulkanCapabilities() = m_Saved; }

    // The builder is not cleared between calls. Tests that build twice reset it themselves where a
    // value from the first call could pass for a result of the second.
    bool Build() { return BuildPipelineCreateInfo(m_Builder, m_State.key, m_Program, VK_NULL_HANDLE); }

    VKCapabilities m_Saved;
    VkPhysicalDeviceLimits m_Limits = {};
    VKDrawState m_State;
    VkPipelineShaderStageCreateInfo m_Stages[kVKGraphicsStageCount] = {};
    // Channel i goes to shader location i unless a test changes the entry.
    int32_t m_Locations[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    VKPipelineProgramView m_Program;
    VKPipelineCreateInfoBuilder m_Builder = {};
};

TEST_F(PipelineCreateInfoTest, ReplacingBlendFactorsTurnBlendingOffWithoutAskingTheFormat)
{
    // The attachment's format cannot blend: only a blend that is really on would be refused.
    ScopedFormatFeatures noBlend(VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT);
    DeviceBlendState blend;
    // In order: write mask, colour source and destination factors, alpha source and destination
    // factors, colour operation, alpha operation. Source times 1 plus target times 0 is a plain
    // overwrite in both pairs, so blending would change nothing.
    blend.sourceState.renderTarget[0] = {15, 1, 0, 1, 0, 0, 0, 0};
    SetBlendState(m_State, &blend);
    ConsoleCapture console;
    ASSERT_TRUE(Build());
    EXPECT_EQ(m_Builder.blendAttachments[0].blendEnable, VK_FALSE);
    EXPECT_EQ(console.Text(), "");

    // The state refers to this object, so the change reaches the next Build without another
    // SetBlendState. Factors 5 and 10 are source alpha and one minus source alpha, which really
    // read the target.
    blend.sourceState.renderTarget[0] = {15, 5, 10, 1, 0, 0, 0, 0};
    ASSERT_TRUE(Build());
    // A format that cannot blend costs the blending and a message, but the pipeline is still
    // built.
    EXPECT_EQ(m_Builder.blendAttachments[0].blendEnable, VK_FALSE);
    EXPECT_EQ(console.Text(), "Vulkan: Blending not supported for format 37\n");
}

TEST_F(PipelineCreateInfoTest, BlendFactorsOperationsAndMaskFollowTheEngineTables)
{
    ScopedFormatFeatures blends(VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT);
    DeviceBlendState blend;
    // Mask 8 | 1 is red and alpha; source alpha over one-minus-source-alpha, reverse subtract.
    blend.sourceState.renderTarget[0] = {9, 5, 10, 2, 8, 2, 4, 0};
    SetBlendState(m_State, &blend);
    ASSERT_TRUE(Build());
    const VkPipelineColorBlendAttachmentState& out = m_Builder.blendAttachments[0];
    EXPECT_EQ(out.blendEnable, VK_TRUE);
    EXPECT_EQ(out.srcColorBlendFactor, VK_BLEND_FACTOR_SRC_ALPHA);
    EXPECT_EQ(out.dstColorBlendFactor, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA);
    // Alpha uses other factors than colour, 2 and 8 against 5 and 10, so mixing up the two pairs
    // would show. The operations differ for the same reason, 2 for colour and 4 for alpha.
    EXPECT_EQ(out.srcAlphaBlendFactor, VK_BLEND_FACTOR_DST_COLOR);
    EXPECT_EQ(out.dstAlphaBlendFactor, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA);
    EXPECT_EQ(out.colorBlendOp, VK_BLEND_OP_REVERSE_SUBTRACT);
    EXPECT_EQ(out.alphaBlendOp, VK_BLEND_OP_MAX);
    EXPECT_EQ(out.colorWriteMask, VkColorComponentFlags(VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_A_BIT));
    // The engine state has no blend constants here; the builder fills in 1 for all four.
    for (float constant : m_Builder.blend.blendConstants)
        EXPECT_EQ(constant, 1.0f);
}

TEST_F(PipelineCreateInfoTest, LogicOperationsNeedTheDeviceFeature)
{
    DeviceBlendState blend;
    blend.sourceState.renderTarget[0] = {15, 1, 0, 1, 0, 15, 0, 0};  // operation 15: XOR
    SetBlendState(m_State, &blend);
    ASSERT_TRUE(Build());
    EXPECT_EQ(m_Builder.blend.logicOpEnable, VK_TRUE);
    EXPECT_EQ(m_Builder.blend.logicOp, VK_LOGIC_OP_XOR);
    // The factors are one and zero, so only the logic operation is active.
    EXPECT_EQ(m_Builder.blendAttachments[0].blendEnable, VK_FALSE);

    GetVulkanCapabilities().logicOp = false;
    // Clears the enabled logic operation of the first Build, so that the second result is known to
    // be new.
    m_Builder = {};
    ASSERT_TRUE(Build());
    // Without the feature the operation is left out and the build still succeeds.
    EXPECT_EQ(m_Builder.blend.logicOpEnable, VK_FALSE);
}

TEST_F(PipelineCreateInfoTest, SeparateTargetsNeedIndependentBlending)
{
    // The second target has the same format as the first, so the write masks are the only
    // difference between them.
    m_State.key.renderPass.attachmentCount = 2;
    m_State.key.renderPass.attachments[1].format = VK_FORMAT_R8G8B8A8_UNORM;
    m_State.key.renderPass.subpasses[0].colorCount = 2;
    m_State.key.renderPass.subpasses[0].colors[1] = 1;
    DeviceBlendState blend;
    blend.sourceState.flags = kVKBlendSeparateTargets;
    blend.sourceState.renderTarget[0].writeMask = 8;
    blend.sourceState.renderTarget[1].writeMask = 4;
    SetBlendState(m_State, &blend);
    ASSERT_TRUE(Build());
    EXPECT_EQ(m_Builder.blend.attachmentCount, 2u);
    // The engine's mask bits run opposite to Vulkan's: 8 is red, which is 1 in Vulkan, and 4 is
    // green, which is 2.
    EXPECT_EQ(m_Builder.blendAttachments[1].colorWriteMask, VkColorComponentFlags(VK_COLOR_COMPONENT_G_BIT));
    GetVulkanCapabilities().independentBlend = false;
    ASSERT_TRUE(Build());
    // Without independent blending Vulkan requires the same state for all attachments, so target 1
    // takes the mask of target 0: 8, red, instead of its own 4.
    EXPECT_EQ(m_Builder.blendAttachments[1].colorWriteMask, VkColorComponentFlags(VK_COLOR_COMPONENT_R_BIT));
}

TEST_F(PipelineCreateInfoTest, DepthOnlySubpassesDropTheFragmentStageUnlessKept)
{
    // With no colour output the fragment stage has nothing to write unless the shader does
    // something else.
    m_State.key.renderPass.subpasses[0].colorCount = 0;
    struct Case
    {
        const char* name;
        uint32_t blobFlags;
        bool qualcomm;
        uint32_t stages;
    };
    // The fragment module is present in every row. Either blob flag is enough to keep the stage,
    // and so is the device, even when the program has no flag set.
    const Case cases[] = {
        {"plain program", 0, false, 1},
        {"blob flag bit 0", 1, false, 2},
        {"blob flag bit 1", 2, false, 2},
        {"device that needs the stage", 0, true, 2},
    };
    for (const Case& c : cases)
    {
        m_Program.blobFlags = c.blobFlags;
        GetVulkanCapabilities().isQualcomm = c.qualcomm;
        m_Builder = {};
        ASSERT_TRUE(Build()) << c.name;
        ASSERT_EQ(m_Builder.info.stageCount, c.stages) << c.name;
        EXPECT_EQ(m_Builder.stages[0].stage, VK_SHADER_STAGE_VERTEX_BIT) << c.name;
        // Keeping the fragment stage does not bring back any blend attachments; those follow the
        // subpass's colour count.
        EXPECT_EQ(m_Builder.blend.attachmentCount, 0u) << c.name;
    }
}

TEST_F(PipelineCreateInfoTest, StagesComeInPipelineOrderAndTessellationMakesPatches)
{
    // With the fixture's 1 and 2 the modules are now numbered in the order in which the stages are
    // expected, so the stage at index i must hold module i + 1.
    m_Stages[kVKStageGeometry].module = FakeModule(5);
    m_Stages[kVKStageDomain].module = FakeModule(4);
    m_Stages[kVKStageHull].module = FakeModule(3);
    const uint32_t points[] = {3, 0, 4, 2, 0, 1};
    for (uint8_t topology = 0; topology < 6; ++topology)
    {
        SetTopology(m_State, topology);
        ASSERT_TRUE(Build());
        // With tessellation stages the input is a patch list whatever the topology; the topology
        // only sets the patch size.
        EXPECT_EQ(m_Builder.inputAssembly.topology, VK_PRIMITIVE_TOPOLOGY_PATCH_LIST);
        ASSERT_NE(m_Builder.info.pTessellationState, nullptr);
        EXPECT_EQ(m_Builder.tessellation.patchControlPoints, points[topology]);
    }
    // Looks at the last Build of the loop; the stages were the same in each of them.
    ASSERT_EQ(m_Builder.info.stageCount, 5u);
    const VkShaderStageFlagBits order[] = {VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT,
        VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT, VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT, VK_SHADER_STAGE_GEOMETRY_BIT};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(m_Builder.stages[i].stage, order[i]);
        EXPECT_EQ(m_Builder.stages[i].module, FakeModule(uintptr_t(i + 1)));
    }
}

TEST_F(PipelineCreateInfoTest, TopologiesWithoutTessellation)
{
    // Topology 2, which makes patches of four points under tessellation, is assembled as a plain
    // triangle list here.
    const VkPrimitiveTopology expected[] = {VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP,
        VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_PRIMITIVE_TOPOLOGY_LINE_LIST, VK_PRIMITIVE_TOPOLOGY_LINE_STRIP,
        VK_PRIMITIVE_TOPOLOGY_POINT_LIST};
    for (uint8_t topology = 0; topology < 6; ++topology)
    {
        SetTopology(m_State, topology);
        ASSERT_TRUE(Build());
        EXPECT_EQ(m_Builder.inputAssembly.topology, expected[topology]);
        EXPECT_EQ(m_Builder.info.pTessellationState, nullptr);
    }
    EXPECT_EQ(m_Builder.dynamic.dynamicStateCount, 3u);
    EXPECT_EQ(m_Builder.dynamicStates[2], VK_DYNAMIC_STATE_STENCIL_REFERENCE);
    // Vulkan's value for a pipeline that is not derived from another one by index.
    EXPECT_EQ(m_Builder.info.basePipelineIndex, -1);
}

TEST_F(PipelineCreateInfoTest, MissingChannelsReadAConstantFromAnExtraInstanceBinding)
{
    // Position and colour in stream 0; the shader also reads normals, which the mesh lacks.
    VertexChannelLayout layout;
    // Each entry is stream, byte offset, format and dimension. Channel 0 is three floats at byte
    // 0; channel 2 is four normalized bytes at byte 12, which ends the vertex at the stride of 16.
    layout.channels[0] = {0, 0, 0, 3};
    layout.channels[2] = {0, 12, 2, 4};
    const uint32_t strides[] = {16};
    SetVertexStreams(m_State, strides, 1, &layout);
    // Bits 0 to 2 ask for channels 0, 1 and 2, and the layout leaves channel 1 unset.
    m_Program.inputMask = 0x7;
    // A location unlike the channel's number shows that the attribute takes it from the program's
    // table.
    m_Locations[1] = 5;
    ASSERT_TRUE(Build());
    ASSERT_EQ(m_Builder.vertexInput.vertexBindingDescriptionCount, 2u);
    EXPECT_EQ(m_Builder.bindings[0].stride, 16u);
    EXPECT_EQ(m_Builder.bindings[0].inputRate, VK_VERTEX_INPUT_RATE_VERTEX);
    // The constant's binding takes the first number after the mesh's own streams.
    EXPECT_EQ(m_Builder.bindings[1].binding, 1u);
    // With a stride of 0 the position in the buffer never advances, so every vertex and instance
    // reads the same bytes.
    EXPECT_EQ(m_Builder.bindings[1].stride, 0u);
    EXPECT_EQ(m_Builder.bindings[1].inputRate, VK_VERTEX_INPUT_RATE_INSTANCE);
    ASSERT_EQ(m_Builder.vertexInput.vertexAttributeDescriptionCount, 3u);
    EXPECT_EQ(m_Builder.attributes[0].format, VK_FORMAT_R32G32B32_SFLOAT);
    EXPECT_EQ(m_Builder.attributes[1].location, 5u);
    EXPECT_EQ(m_Builder.attributes[1].binding, 1u);
    EXPECT_EQ(m_Builder.attributes[1].offset, 0u);
    // The constant is always read as four floats, since a missing channel has no format of its
    // own.
    EXPECT_EQ(m_Builder.attributes[1].format, VK_FORMAT_R32G32B32A32_SFLOAT);
    EXPECT_EQ(m_Builder.attributes[2].offset, 12u);
    EXPECT_EQ(m_Builder.attributes[2].format, VK_FORMAT_R8G8B8A8_UNORM);
}

TEST_F(PipelineCreateInfoTest, TheFirstZeroStrideEndsTheBindings)
{
    VertexChannelLayout layout;
    layout.channels[0] = {0, 0, 0, 3};
    // The 0 ends the list, so the 16 behind it gets no binding. The only channel the shader reads
    // is in stream 0, so no constant binding is added either.
    const uint32_t strides[] = {32, 0, 16};
    SetVertexStreams(m_State, strides, 3, &layout);
    m_Program.inputMask = 0x1;
    ASSERT_TRUE(Build());
    ASSERT_EQ(m_Builder.vertexInput.vertexBindingDescriptionCount, 1u);
    EXPECT_EQ(m_Builder.bindings[0].stride, 32u);
}

// A channel in a stream past the first zero stride has no binding to read from; an attribute
// naming one would make an invalid pipeline, so it reads the constant like a missing channel.
TEST_F(PipelineCreateInfoTest, AChannelInAStreamWithoutABindingReadsTheConstant)
{
    VertexChannelLayout layout;
    layout.channels[0] = {0, 0, 0, 3};
    // Stream 2 has a stride of 16, but it comes after the zero and so has no binding.
    layout.channels[1] = {2, 0, 0, 3};
    const uint32_t strides[] = {32, 0, 16};
    SetVertexStreams(m_State, strides, 3, &layout);
    m_Program.inputMask = 0x3;
    ASSERT_TRUE(Build());
    ASSERT_EQ(m_Builder.vertexInput.vertexBindingDescriptionCount, 2u);
    // The real bindings ended after stream 0, so the constant gets number 1 and not 3, the number
    // of strides passed in.
    EXPECT_EQ(m_Builder.bindings[1].binding, 1u);
    EXPECT_EQ(m_Builder.bindings[1].stride, 0u);
    EXPECT_EQ(m_Builder.bindings[1].inputRate, VK_VERTEX_INPUT_RATE_INSTANCE);
    ASSERT_EQ(m_Builder.vertexInput.vertexAttributeDescriptionCount, 2u);
    EXPECT_EQ(m_Builder.attributes[0].binding, 0u);
    EXPECT_EQ(m_Builder.attributes[1].binding, 1u);
    EXPECT_EQ(m_Builder.attributes[1].offset, 0u);
    // The channel's own format of three floats is dropped with its stream; the attribute describes
    // the constant instead.
    EXPECT_EQ(m_Builder.attributes[1].format, VK_FORMAT_R32G32B32A32_SFLOAT);
}

TEST_F(PipelineCreateInfoTest, AStrideAboveTheLimitGivesNoPipeline)
{
    VertexChannelLayout layout;
    layout.channels[0] = {0, 0, 0, 3};
    // Twice the 2048 that the fixture sets as the device's limit.
    const uint32_t strides[] = {4096};
    SetVertexStreams(m_State, strides, 1, &layout);
    ConsoleCapture console;
    // Unlike unsupported blending, which is switched off, a stride that is too large fails the
    // whole build, because no smaller stride would read the mesh correctly.
    EXPECT_FALSE(Build());
    EXPECT_EQ(console.Text(), "Error: Vertex input binding stride (4096) is above the device limit (2048)\n");
}

TEST_F(PipelineCreateInfoTest, WithoutALayoutThereIsNoVertexInput)
{
    // The shader asks for two channels, but no streams were set. Without a layout not even the
    // constant binding is added, so both lists stay empty.
    m_Program.inputMask = 0x3;
    ASSERT_TRUE(Build());
    EXPECT_EQ(m_Builder.vertexInput.vertexBindingDescriptionCount, 0u);
    EXPECT_EQ(m_Builder.vertexInput.vertexAttributeDescriptionCount, 0u);
}

TEST_F(PipelineCreateInfoTest, DepthComparesAreMirroredAndStencilComparesAreNot)
{
    // Indexed by the engine's compare value. Mirroring swaps less with greater, also in their
    // or-equal forms: value 2 is GREATER for depth and LESS for stencil. Never, equal, not equal
    // and always are their own mirror images. Values 0 and 8 both mean always.
    const VkCompareOp depth[] = {VK_COMPARE_OP_ALWAYS, VK_COMPARE_OP_NEVER, VK_COMPARE_OP_GREATER, VK_COMPARE_OP_EQUAL,
        VK_COMPARE_OP_GREATER_OR_EQUAL, VK_COMPARE_OP_LESS, VK_COMPARE_OP_NOT_EQUAL, VK_COMPARE_OP_LESS_OR_EQUAL,
        VK_COMPARE_OP_ALWAYS};
    const VkCompareOp stencil[] = {VK_COMPARE_OP_ALWAYS, VK_COMPARE_OP_NEVER, VK_COMPARE_OP_LESS, VK_COMPARE_OP_EQUAL,
        VK_COMPARE_OP_LESS_OR_EQUAL, VK_COMPARE_OP_GREATER, VK_COMPARE_OP_NOT_EQUAL, VK_COMPARE_OP_GREATER_OR_EQUAL,
        VK_COMPARE_OP_ALWAYS};
    for (int compare = 0; compare < 9; ++compare)
    {
        DeviceDepthState depthState;
        depthState.sourceState.depthWrite = false;
        depthState.sourceState.depthFunction = compare;
        DeviceStencilState stencilState;
        stencilState.sourceState.stencilEnable = true;
        stencilState.sourceState.readMask = 0x0F;
        // In order: compare, pass, fail and depth-fail operation. Front and back use different
        // numbers, so a side that took the other's operations would show.
        stencilState.sourceState.front = {compare, 2, 1, 6};
        stencilState.sourceState.back = {compare, 7, 3, 0};
        BuildDepthStencilState(m_Builder, &depthState, &stencilState);
        const VkPipelineDepthStencilStateCreateInfo& out = m_Builder.depthStencil;
        // The test is on for every compare value, including those that always pass, although depth
        // writes are off.
        EXPECT_EQ(out.depthTestEnable, VK_TRUE);
        EXPECT_EQ(out.depthWriteEnable, VK_FALSE);
        EXPECT_EQ(out.depthCompareOp, depth[compare]) << compare;
        EXPECT_EQ(out.front.compareOp, stencil[compare]) << compare;
        EXPECT_EQ(out.back.compareOp, stencil[compare]) << compare;
        EXPECT_EQ(out.front.passOp, VK_STENCIL_OP_REPLACE);
        EXPECT_EQ(out.front.failOp, VK_STENCIL_OP_ZERO);
        EXPECT_EQ(out.front.depthFailOp, VK_STENCIL_OP_INCREMENT_AND_WRAP);
        EXPECT_EQ(out.back.passOp, VK_STENCIL_OP_DECREMENT_AND_WRAP);
        EXPECT_EQ(out.back.failOp, VK_STENCIL_OP_INCREMENT_AND_CLAMP);
        EXPECT_EQ(out.front.compareMask, 0x0Fu);
        // The write mask was not set, so this is its default; the read mask of 0x0F must not spill
        // over into it.
        EXPECT_EQ(out.front.writeMask, 0xFFu);
    }
    // The builder still holds the last row's enabled tests and its mask of 0x0F, so this also
    // shows that null states overwrite what was there.
    BuildDepthStencilState(m_Builder, nullptr, nullptr);
    EXPECT_EQ(m_Builder.depthStencil.depthTestEnable, VK_FALSE);
    EXPECT_EQ(m_Builder.depthStencil.depthCompareOp, VK_COMPARE_OP_ALWAYS);
    EXPECT_EQ(m_Builder.depthStencil.stencilTestEnable, VK_FALSE);
    EXPECT_EQ(m_Builder.depthStencil.front.compareMask, 255u);
}

TEST_F(PipelineCreateInfoTest, RasterBiasesAreNegatedSumsAndWindingFollowsTheFlipParity)
{
    DeviceRasterState raster;
    raster.sourceState.depthBias = 1;
    raster.sourceState.slopeScaledDepthBias = 2.0f;
    raster.sourceState.depthClip = false;
    SetGlobalDepthBias(m_State, 0.5f, 0.25f);
    BuildRasterState(m_Builder, m_State.key, &raster);
    // The state's own bias and the global one are added and the sign is turned: -(1 + 0.5) = -1.5,
    // and for the slope -(2 + 0.25) = -2.25. The sign fits the mirrored depth compares.
    EXPECT_EQ(m_Builder.raster.depthBiasConstantFactor, -1.5f);
    EXPECT_EQ(m_Builder.raster.depthBiasSlopeFactor, -2.25f);
    EXPECT_EQ(m_Builder.raster.depthBiasEnable, VK_TRUE);
    // Vulkan expresses this the other way round: depth that is not clipped is clamped.
    EXPECT_EQ(m_Builder.raster.depthClampEnable, VK_TRUE);
    EXPECT_EQ(m_Builder.raster.cullMode, VkCullModeFlags(VK_CULL_MODE_BACK_BIT));

    struct Case
    {
        bool backface, oddScale, flip;
        VkFrontFace face;
    };
    // Each of the three switches turns the winding over once, so only their number matters: none
    // or two give counter-clockwise, one or three give clockwise.
    const Case cases[] = {
        // Unflipped, the framebuffer's rows run down where clip space runs up: the clockwise
        // front face of clip space is counter-clockwise there.
        {false, false, false, VK_FRONT_FACE_COUNTER_CLOCKWISE},
        {true, false, false, VK_FRONT_FACE_CLOCKWISE},
        {false, false, true, VK_FRONT_FACE_CLOCKWISE},
        {false, true, true, VK_FRONT_FACE_COUNTER_CLOCKWISE},
        {true, true, true, VK_FRONT_FACE_CLOCKWISE},
    };
    for (const Case& c : cases)
    {
        SetUserBackfaceMode(m_State, c.backface);
        SetOddNegativeScale(m_State, c.oddScale);
        SetProjectionFlip(m_State, c.flip);
        BuildRasterState(m_Builder, m_State.key, &raster);
        EXPECT_EQ(m_Builder.raster.frontFace, c.face);
    }

    // The forced mode wins over the raster state's own culling, which gave back faces above.
    SetForceCullMode(m_State, 1);
    BuildRasterState(m_Builder, m_State.key, &raster);
    EXPECT_EQ(m_Builder.raster.cullMode, VkCullModeFlags(VK_CULL_MODE_FRONT_BIT));
    // Vulkan allows line polygons only with the feature for non-solid fill, so the capability is
    // switched on before wireframe is asked for.
    GetVulkanCapabilities().nonSolidFill = true;
    SetWireframe(m_State, true);
    BuildRasterState(m_Builder, m_State.key, &raster);
    EXPECT_EQ(m_Builder.raster.polygonMode, VK_POLYGON_MODE_LINE);

    // The key still carries the wireframe, the forced culling and the global bias of 0.5. Without
    // a raster state none of them is applied: filled, no culling, bias 0.
    BuildRasterState(m_Builder, m_State.key, nullptr);
    EXPECT_EQ(m_Builder.raster.polygonMode, VK_POLYGON_MODE_FILL);
    EXPECT_EQ(m_Builder.raster.cullMode, VkCullModeFlags(VK_CULL_MODE_NONE));
    EXPECT_EQ(m_Builder.raster.depthBiasConstantFactor, 0.0f);
}

TEST_F(PipelineCreateInfoTest, MultisampleTakesTheFirstAttachmentsSamplesAndAlphaToCoverage)
{
    // The sample count comes from the render pass's attachment; the blend state adds only the
    // alpha-to-coverage flag.
    m_State.key.renderPass.attachments[0].samples = 2;  // 4 samples
    DeviceBlendState blend;
    blend.sourceState.flags = kVKBlendAlphaToCoverage;
    BuildMultisampleState(m_Builder, m_State.key.renderPass, &blend);
    EXPECT_EQ(m_Builder.multisample.rasterizationSamples, VK_SAMPLE_COUNT_4_BIT);
    EXPECT_EQ(m_Builder.multisample.alphaToCoverageEnable, VK_TRUE);
    EXPECT_EQ(m_Builder.multisample.minSampleShading, 1.0f);
    // A missing blend state has to clear the flag that the call above left in the builder.
    BuildMultisampleState(m_Builder, m_State.key.renderPass, nullptr);
    EXPECT_EQ(m_Builder.multisample.alphaToCoverageEnable, VK_FALSE);
}

TEST(VertexAttributeFormat, EveryFormatAndDimension)
{
    // The row is the engine's format number and the column is the dimension minus 1. Formats 2 and
    // 3 share the same normalized byte formats.
    const VkFormat table[13][4] = {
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
    for (int format = 0; format < 13; ++format)
        for (int dimension = 1; dimension <= 4; ++dimension)
            EXPECT_EQ(VertexAttributeFormat(format, dimension), table[format][dimension - 1]) << format << "x" << dimension;
    // 13 is the first format past the table, 0 is below the smallest dimension, and the last call
    // is outside in both. Each has to give UNDEFINED instead of an entry beyond the table's edges.
    EXPECT_EQ(VertexAttributeFormat(13, 1), VK_FORMAT_UNDEFINED);
    EXPECT_EQ(VertexAttributeFormat(0, 0), VK_FORMAT_UNDEFINED);
    EXPECT_EQ(VertexAttributeFormat(-1, 5), VK_FORMAT_UNDEFINED);
}
} // namespace
