// The render-state block: viewport and scissor on flipped and upright targets, the value stream
// written into constant buffers, and a program from a blob drawing red or green as a constant
// buffer value selects through its expression, compared with the test's own pipelines.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Geometry/VertexChannelLayout.h"
#include "Runtime/GfxDevice/vulkan/Programs/GpuProgramsVK.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ColorRenderPass.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/PipelineTestSupport.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ProgramBlobWriter.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/SquareTargetPipelineState.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKConstantBufferSet.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorSetProvider.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKMappedRangeFlusher.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKRenderStateBlock.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKScratchBufferAllocator.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
// Turns a property name into its interned id. The id starts at -1 and InternPropertyName fills it
// through the reference. The tests compare ids instead of text, so they rely on the same text
// giving the same id each time.
int32_t InternName(const std::string& text)
{
    int32_t id = -1;
    InternPropertyName(id, text.c_str());
    return id;
}

// A stream as the device receives it, written entry by entry.
class ValueStream
{
public:
    // Appends one header word and then the raw payload. The payload size is passed separately and
    // is not derived from count, because the bytes per element depend on the parameter: two
    // scalars take 8 bytes, two vectors of three take 32.
    void Entry(uint16_t index, uint16_t count, const void* data, size_t bytes)
    {
        // The index goes into the low half of the header and the count into the high half, so
        // index 1 with count 2 becomes the word 0x00020001.
        Word16(index, count);
        const uint8_t* from = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), from, from + bytes);
    }
    // Closes a block of entries with the word 0x0000FFFF. This reserves index 0xFFFF, which no
    // entry can use.
    void EndBlock() { Word16(0xFFFF, 0); }
    // Words are copied in the byte order of the host and without padding, so every header, count
    // and handle takes exactly 4 bytes.
    void Word(uint32_t value)
    {
        const uint8_t* from = reinterpret_cast<const uint8_t*>(&value);
        m_Bytes.insert(m_Bytes.end(), from, from + 4);
    }
    // No textures, no buffers, no samplers.
    void EmptyBindingSections()
    {
        // The first word is a texture count of zero. The buffer section has no count: it is a list
        // of pairs ended by 0xFFFFFFFF, so an empty one is just that terminator. The last word is
        // an empty sampler section.
        Word(0);
        Word(0xFFFFFFFFu);
        Word(0);
    }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    // Both halves are widened to 32 bits before the shift, so a count of 0x8000 or more does not
    // shift into the sign bit of an int.
    void Word16(uint16_t a, uint16_t b) { Word(uint32_t(a) | (uint32_t(b) << 16)); }
    std::vector<uint8_t> m_Bytes;
};

// The fixture builds a chain in which each object refers to the one before: flusher, scratch
// allocator, constant-buffer set, render-state block. Tests drive the block and look at its draw
// state, its descriptor state or the bytes in the constant buffers.
class RenderStateBlockTest : public PipelineDeviceTest
{
protected:
    void SetUp() override
    {
        PipelineDeviceTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so this check stops
        // the code below from using a device or allocator that was never created.
        if (HasFatalFailure())
            return;
        // Construction follows the references: the scratch allocator takes the flusher, the
        // constant-buffer set takes the scratch allocator, and the block takes the set.
        m_Flusher = std::make_unique<VKMappedRangeFlusher>(0, Device());
        m_Scratch = std::make_unique<VKScratchBufferAllocator>(*m_Allocator, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, 64 * 1024,
            false, 256, 0, *m_Flusher);
        m_ConstantBuffers = std::make_unique<VKConstantBufferSet>(*m_Scratch, 256);
        m_Block = std::make_unique<VKRenderStateBlock>(*m_ConstantBuffers);
    }
    void ReleaseAll() override
    {
        // The block and the constant-buffer set go first, because they refer to the scratch
        // allocator. That allocator is released after the base has released its own objects, and
        // the flusher it refers to goes last.
        m_Block.reset();
        m_ConstantBuffers.reset();
        PipelineDeviceTest::ReleaseAll();
        m_Scratch.reset();
        m_Flusher.reset();
    }

    // One colour surface 600 high, drawn upside down or not.
    void Target(bool flipped)
    {
        // The surface and the setup are members rather than locals because the setup is filled
        // with the address of the surface, and the block may be asked about the target after this
        // function returns.
        m_Tall = TestRenderSurface(VK_FORMAT_R8G8B8A8_UNORM, 1, 800, 600);
        FillTestSetup(m_TallSetup, {{&m_Tall, kRenderLoadActionClear, kRenderStoreActionStore}}, {{{0}, {}}});
        // The last argument turns mirroring on. On this target a rectangle at y with height h then
        // lands at 600 - y - h, so y 100 with height 200 becomes y 300.
        m_Block->UpdateRenderTargetState(m_TallSetup, flipped ? 1u : 0u);
    }

    // The frame the red-green program draws, made with the test's own Vulkan objects: its own
    // modules, layouts, buffers, descriptor sets and a pipeline whose constant 0 is set directly.
    ComparedImage DrawReference(bool green);
    // One draw of three vertices into a 64 x 64 target through the test's own render pass,
    // framebuffer and pipeline.
    struct OwnPipelineDraw
    {
        // Names of the test shader modules: index 0 is the vertex stage and index 1 the fragment
        // stage. Both must be set, since each is loaded without a check.
        const char* shaders[2] = {};
        // Reaches the fragment stage only. Null leaves the constants at the defaults compiled into
        // the module.
        const VkSpecializationInfo* fragmentSpecialization = nullptr;
        // Used both to create the pipeline and to bind the sets, so the sets must match it. The
        // caller creates and destroys it.
        VkPipelineLayout layout = VK_NULL_HANDLE;
        const VkDescriptorSet* sets = nullptr;
        // Zero skips the descriptor bind altogether, which suits a layout without sets.
        uint32_t setCount = 0;
        /// Null: no vertex input.
        const VkPipelineVertexInputStateCreateInfo* vertexInput = nullptr;
        // Bound at binding 0 with offset 0. When null, no vertex buffer is bound and the vertex
        // shader has to produce its positions by itself.
        VkBuffer vertexBuffer = VK_NULL_HANDLE;
    };
    // Returns the pixels after the draw has been read back, so the caller can destroy the layout,
    // sets and buffers it passed in as soon as this returns.
    ComparedImage DrawOwnPipeline(const OwnPipelineDraw& draw);

    // A 64 x 64 colour image the block draws into through the fixture's setup, with a viewport
    // over all of it.
    VKImage* DrawIntoNewTarget()
    {
        // The transfer-source usage is needed because the test copies the image back to compare
        // its pixels.
        const VkImageUsageFlags usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
        VKImage* target = MakeImage(VK_FORMAT_R8G8B8A8_UNORM, kSize, kSize, usage);
        // The surface is a fixture member, so the address stored in the setup stays valid while
        // later passes are begun from the same setup.
        m_Surface.image = target;
        FillTestSetup(m_Setup, {{&m_Surface, kRenderLoadActionClear, kRenderStoreActionStore}}, {{{0}, {}}});
        // The target comes before the viewport, because the block works out the viewport of the
        // draw state from the current target and its flip. Here the flip is off.
        m_Block->UpdateRenderTargetState(m_Setup, 0);
        m_Block->SetViewport({0, 0, int32_t(kSize), int32_t(kSize)});
        return target;
    }
    // Carries the render pass and framebuffer from BeginTargetPass to EndTargetPass, which needs
    // the first to end the pass and releases the second.
    struct TargetPass
    {
        // The pass with the real load and store actions, not the compatible one the framebuffer is
        // created with.
        VkRenderPass pass = VK_NULL_HANDLE;
        FramebufferSetup framebuffer;
    };
    // The setup's render pass and framebuffer from the caches, the target moved from `layout` to a
    // colour attachment and the pass begun, cleared. Call it under ASSERT_NO_FATAL_FAILURE.
    void BeginTargetPass(const VKImage& target, VkImageLayout layout, TargetPass& pass)
    {
        // Two keys are built from one setup. The framebuffer is made against the compatible pass,
        // which lets it serve any pass that differs only in load and store actions, while the pass
        // that is begun comes from the full key. Vulkan accepts the pair because the two passes
        // are compatible.
        RenderPassKey compatible;
        ASSERT_TRUE(BuildCompatibleRenderPassKey(m_Setup, compatible));
        RenderPassKey key;
        ASSERT_TRUE(BuildRenderPassKey(m_Setup, key));
        pass.pass = m_RenderPasses->GetOrCreate(key);
        m_Framebuffers->GetOrCreate(pass.framebuffer, *m_CommandBuffer, m_Setup, m_RenderPasses->GetOrCreate(compatible), 0);
        // The barrier must be recorded before the render pass begins. Starting from an undefined
        // layout discards the old contents, which does no harm because the pass clears the target.
        Barrier(target, layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT, 0,
            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
        VkRenderPassBeginInfo begin = {};
        begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        begin.renderPass = pass.pass;
        begin.framebuffer = pass.framebuffer.framebuffer;
        begin.renderArea.extent = {kSize, kSize};
        // All zero, so pixels no triangle covers read back as {0, 0, 0, 0}, with alpha zero as
        // well. The vertex channel test checks this at a corner.
        const VkClearValue clear = {};
        begin.clearValueCount = 1;
        begin.pClearValues = &clear;
        m_CommandBuffer->BeginRenderPass(begin, VK_SUBPASS_CONTENTS_INLINE);
    }
    // Ends the pass, releases its framebuffer and reads the target back.
    ComparedImage EndTargetPass(const VKImage& target, TargetPass& pass)
    {
        // The pass has to be closed before the readback is recorded, since a copy from an image is
        // not allowed inside a render pass.
        m_CommandBuffer->EndRenderPass(pass.pass, VK_NULL_HANDLE);
        pass.framebuffer.Release(*m_CommandBuffer);
        // The layout, stage and access given here describe the last use of the image as a colour
        // attachment, so the copy waits for those writes. The image is left as a transfer source,
        // which is why later frames begin from that layout.
        return ReadPixels(target, kSize, kSize, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
    }

    // Members are destroyed in reverse order of declaration, so keeping these four in dependency
    // order also gives a correct teardown when ReleaseAll has not reset them.
    std::unique_ptr<VKMappedRangeFlusher> m_Flusher;
    std::unique_ptr<VKScratchBufferAllocator> m_Scratch;
    std::unique_ptr<VKConstantBufferSet> m_ConstantBuffers;
    std::unique_ptr<VKRenderStateBlock> m_Block;
    TestRenderSurface m_Tall;
    RenderPassSetup m_TallSetup;
};

// Builds every Vulkan object by direct calls, so the image does not depend on the pipeline, render
// pass or descriptor caches under test. Checks are EXPECT rather than ASSERT because the function
// returns a value, and a fatal assertion can only return from a void function.
ComparedImage RenderStateBlockTest::DrawOwnPipeline(const OwnPipelineDraw& draw)
{
    const VkDevice device = Device();
    VKImage* target = MakeImage(VK_FORMAT_R8G8B8A8_UNORM, kSize, kSize,
        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
    const VkRenderPass pass = CreateColorRenderPass(device);
    EXPECT_NE(pass, VK_NULL_HANDLE);
    // The view is obtained from the image, not created here, which is why it is missing from the
    // destroy calls at the end.
    VkImageView view = target->GetView(kVKImageViewSampleOrAttachment, -1, -1, 0);
    VkFramebufferCreateInfo framebufferInfo = {};
    framebufferInfo.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    framebufferInfo.renderPass = pass;
    framebufferInfo.attachmentCount = 1;
    framebufferInfo.pAttachments = &view;
    framebufferInfo.width = kSize;
    framebufferInfo.height = kSize;
    framebufferInfo.layers = 1;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    EXPECT_EQ(vkCreateFramebuffer(device, &framebufferInfo, nullptr, &framebuffer), VK_SUCCESS);

    VkShaderModule modules[2] = {};
    VkPipelineShaderStageCreateInfo stages[2] = {};
    // Pass 0 makes the vertex stage and pass 1 the fragment stage, in the order of draw.shaders.
    for (int i = 0; i < 2; ++i)
    {
        const std::vector<uint32_t> words = LoadTestShaderModule(draw.shaders[i]);
        VkShaderModuleCreateInfo module = {};
        module.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
        // Vulkan wants the size in bytes while the module is held as 32-bit words, hence the
        // factor of 4. The words may go out of scope after the call, because the module keeps what
        // it needs.
        module.codeSize = words.size() * 4;
        module.pCode = words.data();
        EXPECT_EQ(vkCreateShaderModule(device, &module, nullptr, &modules[i]), VK_SUCCESS);
        stages[i].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stages[i].stage = i == 0 ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
        stages[i].module = modules[i];
        stages[i].pName = "main";
        // Only the fragment stage gets the constants. The vertex stage is always compiled with its
        // defaults.
        stages[i].pSpecializationInfo = i == 1 ? draw.fragmentSpecialization : nullptr;
    }
    // Kept as a named local until the pipeline has been created, because the create info refers to
    // its state structures by pointer.
    const SquareTargetPipelineState state(kSize, VK_SAMPLE_COUNT_1_BIT);
    // Everything but the type stays zero, which turns off the depth test, depth writes and the
    // stencil test.
    VkPipelineDepthStencilStateCreateInfo depth = {};
    depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    VkGraphicsPipelineCreateInfo pipelineInfo = {};
    // Fill runs before the assignments below, which replace or add single fields. Calling it later
    // could overwrite the stages, vertex input or depth state chosen here.
    state.Fill(pipelineInfo);
    pipelineInfo.pStages = stages;
    // Without this the pipeline keeps the vertex input set by Fill, which serves shaders that read
    // no attributes.
    if (draw.vertexInput != nullptr)
        pipelineInfo.pVertexInputState = draw.vertexInput;
    pipelineInfo.pDepthStencilState = &depth;
    pipelineInfo.layout = draw.layout;
    pipelineInfo.renderPass = pass;
    VkPipeline pipeline = VK_NULL_HANDLE;
    EXPECT_EQ(vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &pipeline), VK_SUCCESS);

    // The draw is recorded into the fixture's own command buffer, so it follows whatever the test
    // recorded earlier and is carried out with the readback.
    const VkCommandBuffer commands = m_CommandBuffer->GetCommandBuffer();
    BeginColorRenderPass(commands, pass, framebuffer, kSize);
    vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    // Sets are bound from set 0 upwards without dynamic offsets, so the buffer offsets written
    // into the descriptors are the ones used.
    if (draw.setCount != 0)
        vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, draw.layout, 0, draw.setCount, draw.sets, 0, nullptr);
    if (draw.vertexBuffer != VK_NULL_HANDLE)
    {
        const VkDeviceSize offset = 0;
        vkCmdBindVertexBuffers(commands, 0, 1, &draw.vertexBuffer, &offset);
    }
    vkCmdDraw(commands, 3, 1, 0, 0);
    vkCmdEndRenderPass(commands);
    const ComparedImage image = ReadPixels(*target, kSize, kSize, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);

    // ReadPixels has already returned the pixels, so the GPU has finished with these objects and
    // they can be destroyed at once.
    vkDestroyPipeline(device, pipeline, nullptr);
    for (VkShaderModule module : modules)
        vkDestroyShaderModule(device, module, nullptr);
    vkDestroyFramebuffer(device, framebuffer, nullptr);
    vkDestroyRenderPass(device, pass, nullptr);
    return image;
}

// Sets up the same layouts and data as RedGreenProgram, but sets the specialization constant
// directly instead of getting it from an expression. It is the expected image for a threshold
// above 0.5 when green is true, and below when false.
ComparedImage RenderStateBlockTest::DrawReference(bool green)
{
    const VkDevice device = Device();
    // Sets 0 and 2 hold one uniform buffer each; set 1 is empty.
    VkDescriptorSetLayout setLayouts[3] = {};
    // The zero for set 1 is never used, since that set is created without bindings.
    const VkShaderStageFlags stageOfSet[3] = {VK_SHADER_STAGE_VERTEX_BIT, 0, VK_SHADER_STAGE_FRAGMENT_BIT};
    for (int set = 0; set < 3; ++set)
    {
        const VkDescriptorSetLayoutBinding binding = {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, stageOfSet[set], nullptr};
        VkDescriptorSetLayoutCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        // Set 1 gets a count of zero, in which case Vulkan does not look at pBindings. The layout
        // still has to exist, because the fragment buffer sits in set 2 and a pipeline layout has
        // no gaps.
        info.bindingCount = set == 1 ? 0 : 1;
        info.pBindings = &binding;
        EXPECT_EQ(vkCreateDescriptorSetLayout(device, &info, nullptr, &setLayouts[set]), VK_SUCCESS);
    }
    VkPipelineLayoutCreateInfo layoutInfo = {};
    layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layoutInfo.setLayoutCount = 3;
    layoutInfo.pSetLayouts = setLayouts;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    EXPECT_EQ(vkCreatePipelineLayout(device, &layoutInfo, nullptr, &layout), VK_SUCCESS);
    // Two descriptors are enough for three sets: the empty set takes none, but it still counts
    // towards maxSets.
    const VkDescriptorPoolSize poolSize = {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2};
    VkDescriptorPoolCreateInfo poolInfo = {};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = 3;
    poolInfo.poolSizeCount = 1;
    poolInfo.pPoolSizes = &poolSize;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    EXPECT_EQ(vkCreateDescriptorPool(device, &poolInfo, nullptr, &pool), VK_SUCCESS);
    VkDescriptorSetAllocateInfo allocate = {};
    allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocate.descriptorPool = pool;
    allocate.descriptorSetCount = 3;
    allocate.pSetLayouts = setLayouts;
    VkDescriptorSet sets[3] = {};
    EXPECT_EQ(vkAllocateDescriptorSets(device, &allocate, sets), VK_SUCCESS);
    // The vertex block: a zero offset; the fragment block: a white tint (the threshold is not
    // read by the shader, only by the expression).
    const float vertexData[4] = {};
    // Five floats make 20 bytes, the size RedGreenProgram declares for its fragment buffer: the
    // tint in the first 16 and the threshold at 16.
    const float fragmentData[5] = {1, 1, 1, 1, 0};
    VKBufferResource* buffers[2] = {
        m_Allocator->CreateBuffer(sizeof(vertexData), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT),
        m_Allocator->CreateBuffer(sizeof(fragmentData), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT),
    };
    // The memory is host coherent, so a plain copy is visible to the GPU without a flush.
    std::memcpy(buffers[0]->GetAllocation().mapped, vertexData, sizeof(vertexData));
    std::memcpy(buffers[1]->GetAllocation().mapped, fragmentData, sizeof(fragmentData));
    VkDescriptorBufferInfo bufferInfos[2] = {{buffers[0]->GetBuffer(), 0, sizeof(vertexData)},
        {buffers[1]->GetBuffer(), 0, sizeof(fragmentData)}};
    VkWriteDescriptorSet writes[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        // Maps the two writes onto the two sets that hold a buffer: write 0 goes to set 0 and
        // write 1 to set 2. The binding stays 0 in both.
        writes[i].dstSet = sets[i * 2];
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        writes[i].pBufferInfo = &bufferInfos[i];
    }
    vkUpdateDescriptorSets(device, 2, writes, 0, nullptr);

    // Constant id 0 is read from offset 0 and is 4 bytes long, the size of one 32-bit value. The
    // entry, the value and the info are all locals that stay alive until DrawOwnPipeline has
    // returned.
    const VkSpecializationMapEntry entry = {0, 0, 4};
    const uint32_t constant = green ? 1u : 0u;
    const VkSpecializationInfo specialization = {1, &entry, 4, &constant};
    OwnPipelineDraw draw;
    draw.shaders[0] = "ProgramVertex.vert";
    draw.shaders[1] = "ProgramFragment.frag";
    draw.fragmentSpecialization = &specialization;
    draw.layout = layout;
    draw.sets = sets;
    draw.setCount = 3;
    const ComparedImage image = DrawOwnPipeline(draw);

    for (VKBufferResource* buffer : buffers)
        VKReleasable::Destroy(buffer);
    // Destroying the pool also frees the three sets allocated from it, so they are not freed one
    // by one.
    vkDestroyDescriptorPool(device, pool, nullptr);
    vkDestroyPipelineLayout(device, layout, nullptr);
    for (VkDescriptorSetLayout setLayout : setLayouts)
        vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
    return image;
}

// Checks that the draw state holds mirrored rectangles while the block's own getters return them
// as they were given, and that the scissor follows the viewport only while scissoring is off.
TEST_F(RenderStateBlockTest, AFlippedTargetMirrorsViewportAndScissor)
{
    Target(true);
    m_Block->SetViewport({0, 100, 800, 200});
    // 600 - 100 - 200 = 300. Only y changes: x, width and height stay as given.
    EXPECT_EQ(m_Block->GetDrawState().viewport, (RectInt {0, 300, 800, 200}));
    // Scissoring is off: the scissor follows the viewport.
    EXPECT_EQ(m_Block->GetDrawState().scissor, (RectInt {0, 300, 800, 200}));
    m_Block->SetScissorRect({10, 0, 100, 50});
    // 600 - 0 - 50 = 550. The scissor is mirrored by its own height, not by that of the viewport.
    EXPECT_EQ(m_Block->GetDrawState().scissor, (RectInt {10, 550, 100, 50}));
    m_Block->SetViewport({0, 0, 800, 600});
    EXPECT_EQ(m_Block->GetDrawState().scissor, (RectInt {10, 550, 100, 50})) << "scissoring on keeps the scissor";
    m_Block->DisableScissor();
    // With scissoring off the scissor returns to the current viewport, the full 800 x 600 set just
    // above, and not to the one that was current when scissoring was turned on.
    EXPECT_EQ(m_Block->GetDrawState().scissor, (RectInt {0, 0, 800, 600}));
    EXPECT_EQ(m_Block->GetViewport(), (RectInt {0, 0, 800, 600}));
    // The stored scissor survives DisableScissor and is still in unflipped coordinates.
    EXPECT_EQ(m_Block->GetScissor(), (RectInt {10, 0, 100, 50}));
}

TEST_F(RenderStateBlockTest, AnUprightTargetTakesTheRectanglesAsGiven)
{
    Target(false);
    m_Block->SetViewport({0, 100, 800, 200});
    EXPECT_EQ(m_Block->GetDrawState().viewport, (RectInt {0, 100, 800, 200}));
    m_Block->SetSRGBWrite(true);
    // The flag is masked out because other bits of the flags may be set. Turning the write off
    // must clear the bit again, as the last check shows.
    EXPECT_EQ(m_Block->GetDrawState().flags & kDrawStateSRGBWrite, kDrawStateSRGBWrite);
    m_Block->SetSRGBWrite(false);
    EXPECT_EQ(m_Block->GetDrawState().flags & kDrawStateSRGBWrite, 0);
}

TEST_F(RenderStateBlockTest, ReapplyingAfterTheTargetTurnedFlipsTheStoredRectangles)
{
    Target(false);
    m_Block->SetViewport({0, 100, 800, 200});
    // Both rectangles are stored as given, so they can be mirrored afterwards without first
    // undoing an earlier flip.
    m_Block->SetScissorRect({0, 0, 10, 10});
    Target(true);
    // The new orientation is applied to the stored rectangles here: the viewport goes to 600 - 100
    // - 200 = 300 and the scissor to 600 - 0 - 10 = 590.
    m_Block->ReapplyViewportAndScissor();
    EXPECT_EQ(m_Block->GetDrawState().viewport, (RectInt {0, 300, 800, 200}));
    EXPECT_EQ(m_Block->GetDrawState().scissor, (RectInt {0, 590, 10, 10}));
    // A non-zero attachment count shows that updating the target also filled the render pass part
    // of the pipeline key.
    EXPECT_NE(m_Block->GetDrawState().key.renderPass.attachmentCount, 0);
}

TEST_F(RenderStateBlockTest, ACopiedBlockTakesTheStateButNoProgram)
{
    Target(true);
    m_Block->BindProgram(1, Program(), nullptr, nullptr, 0);
    m_Block->SetViewport({0, 100, 800, 200});
    // The topology and the specialization bits are given values of their own so that the key
    // comparison below would notice if either were not copied.
    SetTopology(m_Block->GetDrawState(), 4);
    SetSpecializationBits(m_Block->GetDrawState(), 6);
    VKRenderStateBlock copy(*m_ConstantBuffers);
    // The viewport and scissor are passed as the getters return them, unflipped, next to the draw
    // state that holds the mirrored ones.
    CopyRenderStateBlock(copy, m_Block->GetViewport(), m_Block->GetScissor(), *m_ConstantBuffers, m_Block->GetDrawState(),
        m_Block->GetDescriptorState());
    EXPECT_EQ(copy.GetProgram(), nullptr);
    EXPECT_EQ(copy.GetDrawState().key.program, nullptr);
    // The expected key is the source key with only the program cleared, so every other field of
    // the key has to match.
    VKPipelineKey expected = m_Block->GetDrawState().key;
    expected.program = nullptr;
    EXPECT_TRUE(copy.GetDrawState().key == expected);
    EXPECT_EQ(copy.GetDrawState().viewport, (RectInt {0, 300, 800, 200}));
    EXPECT_EQ(copy.GetViewport(), (RectInt {0, 100, 800, 200}));
    // The copy flips on its own: it took the render targets too.
    copy.SetViewport({0, 0, 800, 100});
    // 600 - 0 - 100 = 500, which the copy can only work out if it knows the height and the flip of
    // the target.
    EXPECT_EQ(copy.GetDrawState().viewport, (RectInt {0, 500, 800, 100}));
}

TEST_F(RenderStateBlockTest, ShaderStagesAreActiveOnlyWhereTheProgramHasAModule)
{
    // Before any program is bound every query has to answer false without touching a program
    // pointer.
    EXPECT_FALSE(m_Block->IsShaderActive(kVKEngineStageVertex));
    m_Block->BindProgram(1, Program(), nullptr, nullptr, 0);
    EXPECT_TRUE(m_Block->IsShaderActive(kVKEngineStageVertex));
    EXPECT_TRUE(m_Block->IsShaderActive(kVKEngineStageFragment));
    EXPECT_FALSE(m_Block->IsShaderActive(kVKEngineStageGeometry));
    EXPECT_FALSE(m_Block->IsShaderActive(kVKEngineStageHull));
    // Stage 9 lies past the engine stages. The answer is false, so callers need not check the
    // range first.
    EXPECT_FALSE(m_Block->IsShaderActive(9));
    // Binding also puts the program into the pipeline key, so two programs with otherwise equal
    // state get different pipelines.
    EXPECT_EQ(m_Block->GetDrawState().key.program, m_Block->GetProgram());
}

TEST_F(RenderStateBlockTest, RandomWriteTargetsAreRecordedAndCleared)
{
    // Only the address of this variable is used, as an opaque handle for a texture or buffer.
    // Nothing in this test binds the target, so the handle is never followed.
    int texture = 0;
    EXPECT_FALSE(m_Block->HasRandomWriteTargets());
    // A null texture does not count as a recorded target, so the block still reports none.
    m_Block->SetRandomWriteTargetTexture(2, nullptr);
    EXPECT_FALSE(m_Block->HasRandomWriteTargets());
    m_Block->SetRandomWriteTargetTexture(2, &texture);
    m_Block->SetRandomWriteTargetBuffer(9, &texture);  // past the eight slots: ignored
    EXPECT_TRUE(m_Block->HasRandomWriteTargets());
    EXPECT_EQ(m_Block->GetDrawState().randomWrites[2].kind, kVKRandomWriteTexture);
    m_Block->ClearRandomWriteTargets();
    EXPECT_FALSE(m_Block->HasRandomWriteTargets());
    EXPECT_EQ(m_Block->GetDrawState().randomWrites[2].kind, kVKRandomWriteNone);
}

// The binding writers as the device will install them: known textures bind, buffers and the
// last section are recorded.
std::vector<std::pair<int32_t, uint32_t>> g_BoundBuffers;
// The writers below capture nothing, so what they observe goes into globals. A test that reads
// these has to reset them first.
size_t g_LastSectionBytes = 0;
const VKRenderStateBindingServices kTestBindings = {
    [](uint32_t textureId, uint32_t, VkDescriptorImageInfo& out) {
        // Texture 5 is the only known one. Returning false tells the block that no descriptor
        // exists, and the slot is then left unbound.
        if (textureId != 5)
            return false;
        out = {VK_NULL_HANDLE, reinterpret_cast<VkImageView>(uintptr_t(0x50)), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        return true;
    },
    [](VKRenderStateBlock&, int32_t parameter, uint32_t handle) { g_BoundBuffers.push_back({parameter, handle}); },
    [](VKRenderStateBlock&, const uint8_t* position, const uint8_t* end) { g_LastSectionBytes = size_t(end - position); },
    [](const void*, uint32_t, VkDescriptorImageInfo& out) {
        out = {VK_NULL_HANDLE, reinterpret_cast<VkImageView>(uintptr_t(0x60)), VK_IMAGE_LAYOUT_GENERAL};
        return true;
    },
};

TEST_F(RenderStateBlockTest, RandomWriteTargetsBindAtTheProgramsWordsOnlyWhenRecorded)
{
    // The services are installed globally rather than per block, so the test takes them out again
    // at its end to keep them from reaching other tests.
    SetVKRenderStateBindingServices(&kTestBindings);
    GfxBufferDesc desc;
    desc.m_Size = 256;
    desc.m_Target = 0x4;
    VKBuffer buffer(*m_Allocator, desc, nullptr, m_CommandBuffer.get());
    int texture = 0;
    // One word per random-write slot, giving the set, binding and stage where the program expects
    // it: slot 0 at set 1 binding 2, slot 1 at set 1 binding 5, and slot 2 nowhere.
    const uint32_t words[kVKRandomWriteTargetCount] = {MakeBindingWord(1, 2, kBindingStageFragment),
        MakeBindingWord(1, 5, kBindingStageFragment), kBindingWordNone, 0, 0, 0, 0, 0};
    // The program's words exist here but no target has been recorded, so nothing may be bound.
    // This is the first half of the rule in the test's name.
    m_Block->BindRandomWriteTargets(words, *m_CommandBuffer);
    EXPECT_EQ(m_Block->GetDescriptorState().GetBinding(1, 5).type, VKDescriptorState::kNoType);

    m_Block->SetRandomWriteTargetTexture(0, &texture);
    m_Block->SetRandomWriteTargetBuffer(1, &buffer);
    m_Block->SetRandomWriteTargetBuffer(2, &buffer);  // no word for slot 2: not bound
    // Now slots 0 and 1 have both a word and a target and are bound, the texture as a storage
    // image and the buffer as a storage buffer.
    m_Block->BindRandomWriteTargets(words, *m_CommandBuffer);
    const VKDescriptorState::Binding& image = m_Block->GetDescriptorState().GetBinding(1, 2);
    EXPECT_EQ(image.type, uint32_t(VK_DESCRIPTOR_TYPE_STORAGE_IMAGE));
    EXPECT_EQ(image.descriptor.image.imageView, reinterpret_cast<VkImageView>(uintptr_t(0x60)));
    const VKDescriptorState::Binding& storage = m_Block->GetDescriptorState().GetBinding(1, 5);
    EXPECT_EQ(storage.type, uint32_t(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER));
    EXPECT_EQ(storage.descriptor.buffer.buffer, buffer.GetVkBuffer());
    SetVKRenderStateBindingServices(nullptr);
    // The buffer is a local that was created with this command buffer, so the recorded commands
    // are run to completion before it is destroyed.
    RunAndWait();
}

TEST_F(RenderStateBlockTest, TexturesBuffersAndTheLastSectionGoThroughTheBindingServices)
{
    SetVKRenderStateBindingServices(&kTestBindings);
    g_BoundBuffers.clear();
    g_LastSectionBytes = 0;
    const uint32_t word = MakeBindingWord(1, 3, kBindingStageFragment);
    // Both entries aim at the same slot. Texture 9 is unknown and texture 5 comes after it, so the
    // slot has to end up with the view of texture 5.
    const VKTextureBindingEntry textures[2] = {{word, 9}, {word, 5}};
    m_Block->SetTextures(2, textures);
    EXPECT_EQ(m_Block->GetDescriptorState().GetBinding(1, 3).descriptor.image.imageView, reinterpret_cast<VkImageView>(uintptr_t(0x50)));

    // A program and a stream with no values: one texture (unknown), two buffers, a sampler section.
    m_Block->BindProgram(1, Program(), nullptr, nullptr, 0);
    GpuProgramParameters parameters;
    parameters.MakeReady();
    ValueStream stream;
    // An empty value block comes ahead of the binding sections. The sections follow in a fixed
    // order: textures, buffers, then the rest.
    stream.EndBlock();
    // The texture section starts with its count. The single entry takes the next three words, and
    // since neither 0 nor 77 is the known texture id 5, it binds nothing but must still be stepped
    // over.
    stream.Word(1);
    stream.Word(MakeBindingWord(0, 0, kBindingStageFragment));
    stream.Word(0);
    stream.Word(77);
    // Buffers come as pairs of parameter and handle, here (2, 0x1234) and (5, 0x5678), until the
    // parameter reads 0xFFFFFFFF.
    stream.Word(2);
    stream.Word(0x1234);
    stream.Word(5);
    stream.Word(0x5678);
    stream.Word(0xFFFFFFFFu);
    // One word remains after the buffer terminator, so the writer of the last section must be
    // given a range of exactly 4 bytes.
    stream.Word(0);
    m_Block->BindProgram(1, m_Block->GetProgram(), &parameters, stream.Bytes().data(), stream.Bytes().size());
    EXPECT_EQ(g_BoundBuffers, (std::vector<std::pair<int32_t, uint32_t>> {{2, 0x1234}, {5, 0x5678}}));
    EXPECT_EQ(g_LastSectionBytes, 4u);
    SetVKRenderStateBindingServices(nullptr);
}

// When the device cannot describe a texture at all, the slot is left unbound rather than keeping
// the texture bound before.
TEST_F(RenderStateBlockTest, ATextureWithoutADescriptorLeavesItsSlotUnbound)
{
    SetVKRenderStateBindingServices(&kTestBindings);
    const uint32_t word = MakeBindingWord(1, 3, kBindingStageFragment);
    const VKTextureBindingEntry known = {word, 5};
    const VKTextureBindingEntry unknown = {word, 9};
    m_Block->SetTextures(1, &known);
    // Binding 3 of set 1 appears as bit 3 of the mask for that set. It is asserted, because the
    // unbinding below proves nothing if the slot was never bound.
    ASSERT_EQ(m_Block->GetDescriptorState().GetBoundMask(1), 1u << 3);
    m_Block->SetTextures(1, &unknown);
    EXPECT_EQ(m_Block->GetDescriptorState().GetBoundMask(1), 0u);
    m_Block->SetTextures(1, &known);
    EXPECT_EQ(m_Block->GetDescriptorState().GetBoundMask(1), 1u << 3) << "bound again";
    SetVKRenderStateBindingServices(nullptr);
}

TEST_F(RenderStateBlockTest, InputAttachmentsBindTheViewsOfTheCurrentSubpassInputs)
{
    GraphicsProgramVK* program = Program();
    // Input 1 of the program, in set 0 at binding 4; input 0 is not read.
    const uint32_t word = MakeBindingWord(0, 4, kBindingStageFragment);
    // The table is indexed by the program's input number. The count of 2 covers entries 0 and 1,
    // and entry 0 is left alone to stand for an input that the shader does not read.
    program->m_FramebufferInputs[1] = {BindingWordRecordFlags(word), 4};
    program->m_FramebufferInputCount = 2;
    m_Block->BindProgram(1, program, nullptr, nullptr, 0);
    TestRenderSurface first(VK_FORMAT_R8G8B8A8_UNORM);
    TestRenderSurface second(VK_FORMAT_R8G8B8A8_UNORM);
    RenderPassSetup setup;
    // Subpass 0 writes attachment 0 and reads nothing. Subpass 1 writes attachment 1 and lists its
    // inputs as {1, 0}, so its input 1 is attachment 0. The swapped order tells an input number
    // from an attachment number.
    FillTestSetup(setup, {{&first}, {&second}}, {{{0}, {}}, {{1}, {1, 0}}});
    m_Block->UpdateRenderTargetState(setup, 0);
    FramebufferSetup framebuffer;
    // Made-up handles, one per attachment, that are only compared and never given to Vulkan.
    framebuffer.views[0].view = reinterpret_cast<VkImageView>(uintptr_t(0xA0));
    framebuffer.views[1].view = reinterpret_cast<VkImageView>(uintptr_t(0xA1));
    framebuffer.attachmentCount = 2;

    m_Block->BindInputAttachments(framebuffer);
    EXPECT_EQ(m_Block->GetDescriptorState().GetBinding(0, 4).type, VKDescriptorState::kNoType) << "subpass 0 reads no input";
    // The inputs are looked up by the subpass index in the draw state, so changing it and binding
    // again is enough. The target setup stays the same.
    SetSubpassIndex(m_Block->GetDrawState(), 1);
    m_Block->BindInputAttachments(framebuffer);
    const VKDescriptorState::Binding& bound = m_Block->GetDescriptorState().GetBinding(0, 4);
    EXPECT_EQ(bound.type, uint32_t(VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT));
    // Input 1 of subpass 1 names attachment 0, whose view is 0xA0. Using the input number directly
    // as the attachment would give 0xA1.
    EXPECT_EQ(bound.descriptor.image.imageView, reinterpret_cast<VkImageView>(uintptr_t(0xA0)));
    EXPECT_EQ(bound.descriptor.image.imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
}

// One constant buffer of 96 bytes: an int scalar array, a float, a vec3 array and a matrix.
struct ValueCase
{
    GpuProgramParameters tables;
    // Array elements are 16 bytes apart, so _Counts has its elements at 0 and 16 and leaves room
    // for _Scale at 28. _Points has its vectors at 32 and 48, and the matrix fills 96 to 160, the
    // end of the buffer.
    ValueCase()
    {
        ConstantBuffer buffer;
        buffer.m_NameID = InternName("ValueCaseBuffer");
        buffer.m_Size = 160;
        buffer.m_BindIndex = int32_t(MakeBindingWord(0, 0, kBindingStageFragment));
        tables.m_ConstantBuffers.push_back(buffer);
        tables.AddVectorParam("_Counts", 0, 2, kShaderParamDataInt, 1, 0, nullptr);
        tables.AddVectorParam("_Scale", 28, 0, kShaderParamDataFloat, 1, 0, nullptr);
        tables.AddVectorParam("_Points", 32, 2, kShaderParamDataFloat, 3, 0, nullptr);
        tables.AddMatrixParam("_Matrix", 96, 0, kShaderParamDataFloat, 4, 4, 0, nullptr);
        // Called after all parameters have been added. The order in the finished table can differ
        // from the order of the calls above, which is why the tests ask Position for an index.
        tables.MakeReady();
    }
    // Looks a parameter up by interned name. An unknown name gives -1, which as a 16-bit stream
    // index is 0xFFFF, the end-of-block marker, so a misspelt name would end the block early.
    int32_t Position(const char* name) const
    {
        const dynamic_array<ValueParameter>& values = tables.m_ConstantBuffers[0].m_ValueParams;
        for (size_t i = 0; i < values.size(); ++i)
            if (values[i].m_NameID == InternName(name))
                return int32_t(i);
        return -1;
    }
};

TEST_F(RenderStateBlockTest, ValuesLandAtStd140StridesWithIntegersConverted)
{
    ValueCase values;
    const VKConstantBufferDesc desc = {uint32_t(values.tables.m_ConstantBuffers[0].m_BindIndex), 160};
    ASSERT_TRUE(m_ConstantBuffers->Setup(1, &desc, 1, 256));
    ValueStream stream;
    // The stream packs these two floats into 8 bytes, while the buffer keeps them 16 bytes apart
    // as integers. The value 7.9 shows that the conversion truncates to 7 instead of rounding to
    // 8.
    const float counts[2] = {3.0f, 7.9f};
    const float scale = 2.5f;
    // Vectors of three take four floats each in the stream. The 99 marks the unused fourth
    // component so the test can see where it ends up.
    const float points[8] = {1, 2, 3, 99, 4, 5, 6, 99};
    float matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = float(i);
    stream.Entry(uint16_t(values.Position("_Counts")), 2, counts, sizeof(counts));
    stream.Entry(uint16_t(values.Position("_Scale")), 1, &scale, 4);
    stream.Entry(uint16_t(values.Position("_Points")), 2, points, sizeof(points));
    stream.Entry(uint16_t(values.Position("_Matrix")), 1, matrix, sizeof(matrix));
    stream.EndBlock();
    const uint8_t* begin = stream.Bytes().data();
    const uint8_t* end = begin + stream.Bytes().size();
    // A fully read block returns the position just behind its end marker, from which the next
    // block could be read.
    EXPECT_EQ(ApplyConstantBufferValues(*m_ConstantBuffers, 1, values.tables, 0, begin, end), end);

    const uint8_t* data = m_ConstantBuffers->GetEntry(0).data;
    int32_t first, second;
    std::memcpy(&first, data + 0, 4);
    std::memcpy(&second, data + 16, 4);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 7);
    float written;
    std::memcpy(&written, data + 28, 4);
    EXPECT_EQ(written, 2.5f);
    // Seven floats cover bytes 32 to 60: the whole first vector with its padding and the three
    // components of the last. The fourth component of the last vector is left out on purpose, as
    // nothing is expected of it.
    float vector[7];
    std::memcpy(vector, data + 32, sizeof(vector));
    EXPECT_EQ(vector[0], 1.0f);
    EXPECT_EQ(vector[2], 3.0f);
    EXPECT_EQ(vector[3], 99.0f) << "vectors before the last keep their fourth component";
    EXPECT_EQ(vector[4], 4.0f);
    EXPECT_EQ(vector[6], 6.0f);
    EXPECT_EQ(std::memcmp(data + 96, matrix, sizeof(matrix)), 0);
}

TEST_F(RenderStateBlockTest, EntriesThatWouldWritePastTheBufferAreSkipped)
{
    ValueCase values;
    // The description says the buffer is 160 bytes; the set's entry is only that large too.
    values.tables.m_ConstantBuffers[0].m_ValueParams[size_t(values.Position("_Matrix"))].m_Index = 120;
    const VKConstantBufferDesc desc = {uint32_t(values.tables.m_ConstantBuffers[0].m_BindIndex), 160};
    ASSERT_TRUE(m_ConstantBuffers->Setup(1, &desc, 1, 256));
    // A snapshot of the buffer before the stream is applied, because freshly set-up memory has no
    // known contents to compare with.
    std::vector<uint8_t> before(m_ConstantBuffers->GetEntry(0).data, m_ConstantBuffers->GetEntry(0).data + 160);
    ValueStream stream;
    float matrix[16] = {};
    matrix[0] = 42.0f;
    // At offset 120 the matrix would run to 120 + 64 = 184, past the 160 bytes of the buffer, so
    // the entry has to be dropped. Its payload must still be stepped over, or the next header
    // would be read from the middle of the matrix.
    stream.Entry(uint16_t(values.Position("_Matrix")), 1, matrix, sizeof(matrix));
    // A second matrix entry counting two elements from offset 120 again, then a scalar.
    const float scale = 9.0f;
    stream.Entry(uint16_t(values.Position("_Scale")), 1, &scale, 4);
    stream.EndBlock();
    const uint8_t* begin = stream.Bytes().data();
    const uint8_t* end = begin + stream.Bytes().size();
    EXPECT_EQ(ApplyConstantBufferValues(*m_ConstantBuffers, 1, values.tables, 0, begin, end), end);
    const uint8_t* data = m_ConstantBuffers->GetEntry(0).data;
    // The 40 bytes from 120 to 160 are the part of the matrix that would have fitted. They must be
    // unchanged too: an entry is skipped whole, not cut short.
    EXPECT_EQ(std::memcmp(data + 120, before.data() + 120, 40), 0);
    float written;
    std::memcpy(&written, data + 28, 4);
    EXPECT_EQ(written, 9.0f) << "the entries after a skipped one still apply";

    // An index past the buffer's table ends the block's reading: nothing is written.
    ValueStream past;
    // With an unknown index the size of the payload cannot be worked out, so the reader cannot
    // find the next entry. It returns null, unlike the skipped matrix, whose size is known.
    past.Entry(200, 1, &scale, 4);
    past.EndBlock();
    EXPECT_EQ(ApplyConstantBufferValues(*m_ConstantBuffers, 1, values.tables, 0, past.Bytes().data(),
                  past.Bytes().data() + past.Bytes().size()),
        nullptr);
    // A buffer index past the set.
    EXPECT_EQ(ApplyConstantBufferValues(*m_ConstantBuffers, 1, values.tables, 3, begin, end), nullptr);
}

TEST_F(RenderStateBlockTest, EachStagesConstantBuffersAreResolvedByIdentityWhenParametersAreBound)
{
    GpuProgramParameters tables;
    const int32_t names[3] = {InternName("StageBufferA"), InternName("StageBufferB"), InternName("StageBufferC")};
    // The position in this list is what the records must end up holding: A is 0, B is 1 and C is
    // 2.
    for (int32_t name : names)
    {
        ConstantBuffer buffer;
        buffer.m_NameID = name;
        buffer.m_Size = 16;
        tables.m_ConstantBuffers.push_back(buffer);
    }
    // This name has a valid id but no buffer in the list, which tests a failed lookup rather than
    // an unset field.
    const int32_t unknown = InternName("StageBufferNotInTheList");
    GpuProgramStageConstantBuffers& vertex = tables.m_StageConstantBuffers[0];
    // The stage's own buffer is B, so the record must hold index 1. Its other buffers, A and C,
    // resolve to 0 and 2.
    vertex.constantBuffer = names[1];
    vertex.bindings[0] = 0;
    vertex.buffers[0] = names[0];
    vertex.bindings[1] = 3;
    vertex.buffers[1] = names[2];
    // Ended early: what follows the first negative binding is not read.
    vertex.bindings[2] = -1;
    vertex.bindings[3] = 7;
    vertex.buffers[3] = names[0];
    GpuProgramStageConstantBuffers& fragment = tables.m_StageConstantBuffers[1];
    fragment.constantBuffer = unknown;
    for (int i = 0; i < 4; ++i)
    {
        fragment.bindings[i] = 10 + i;
        // Gives C, B, unknown and C for i from 0 to 3, which must resolve to 2, 1, -1 and 2. All
        // four slots are used, so there is no negative binding to end the list.
        fragment.buffers[i] = i == 2 ? unknown : names[2 - i % 3];
    }
    // A stage with bindings but no buffer of its own stays unused.
    tables.m_StageConstantBuffers[4].bindings[0] = 1;
    // Only the stage's own constantBuffer decides whether it is used. It is left unset here, so
    // stage 4 is among those expected to be empty below.
    tables.m_StageConstantBuffers[4].buffers[0] = names[0];

    // The program is null: the records are resolved from the parameters alone.
    m_Block->BindProgram(1, nullptr, &tables, nullptr, 0);
    const VKStageConstantBufferRecord& first = m_Block->GetStageConstantBuffers(0);
    EXPECT_EQ(first.flags, kVKStageConstantBuffersUsed);
    // The record points into the parameters instead of copying them, so the parameters have to
    // outlive the binding.
    EXPECT_EQ(first.description, &tables.m_StageConstantBuffers[0]);
    EXPECT_EQ(first.constantBuffer, 1);
    // The binding 7 set behind the terminator must not show up: the rest of the record is filled
    // with -1.
    EXPECT_EQ(std::vector<int32_t>(first.bindings, first.bindings + 4), (std::vector<int32_t> {0, 3, -1, -1}));
    EXPECT_EQ(std::vector<int32_t>(first.buffers, first.buffers + 2), (std::vector<int32_t> {0, 2}));
    const VKStageConstantBufferRecord& second = m_Block->GetStageConstantBuffers(1);
    EXPECT_EQ(second.flags, kVKStageConstantBuffersUsed);
    EXPECT_EQ(second.constantBuffer, -1) << "an identity not in the list";
    EXPECT_EQ(std::vector<int32_t>(second.bindings, second.bindings + 4), (std::vector<int32_t> {10, 11, 12, 13}));
    // An unresolved buffer keeps its place as -1 and the entries after it are still resolved, so
    // each buffer stays paired with its binding.
    EXPECT_EQ(std::vector<int32_t>(second.buffers, second.buffers + 4), (std::vector<int32_t> {2, 1, -1, 2}));
    for (int stage : {2, 3, 4, 5})
    {
        const VKStageConstantBufferRecord& none = m_Block->GetStageConstantBuffers(stage);
        EXPECT_EQ(none.flags, 0u) << stage;
        EXPECT_EQ(none.description, nullptr) << stage;
        EXPECT_EQ(none.bindings[0], -1) << stage;
    }

    // Parameters that use other stages leave nothing of the previous records behind.
    GpuProgramParameters other;
    // This list holds only A, so A must resolve to index 0 from the new list, and no index from
    // the previous parameters may remain.
    other.m_ConstantBuffers.push_back(tables.m_ConstantBuffers[0]);
    other.m_StageConstantBuffers[3].constantBuffer = names[0];
    other.m_StageConstantBuffers[3].bindings[0] = 5;
    other.m_StageConstantBuffers[3].buffers[0] = names[0];
    m_Block->BindProgram(2, nullptr, &other, nullptr, 0);
    // Every record is checked, not just those used before, so stages 0 and 1 must have been
    // cleared as well.
    for (int stage = 0; stage < kVKStageConstantBufferRecordCount; ++stage)
    {
        const VKStageConstantBufferRecord& record = m_Block->GetStageConstantBuffers(stage);
        if (stage == 3)
        {
            EXPECT_EQ(record.flags, kVKStageConstantBuffersUsed);
            EXPECT_EQ(record.constantBuffer, 0);
            EXPECT_EQ(std::vector<int32_t>(record.bindings, record.bindings + 4), (std::vector<int32_t> {5, -1, -1, -1}));
            continue;
        }
        EXPECT_EQ(record.flags, 0u) << stage;
        EXPECT_EQ(record.description, nullptr) << stage;
        EXPECT_EQ(record.constantBuffer, -1) << stage;
        EXPECT_EQ(std::vector<int32_t>(record.bindings, record.bindings + 4), (std::vector<int32_t> {-1, -1, -1, -1})) << stage;
        EXPECT_EQ(std::vector<int32_t>(record.buffers, record.buffers + 4), (std::vector<int32_t> {-1, -1, -1, -1})) << stage;
    }

    // Binding without parameters clears every record.
    m_Block->BindProgram(3, nullptr, nullptr, nullptr, 0);
    // Flags and the own buffer index go back to the unused state even though the call before had
    // filled stage 3.
    for (int stage = 0; stage < kVKStageConstantBufferRecordCount; ++stage)
    {
        EXPECT_EQ(m_Block->GetStageConstantBuffers(stage).flags, 0u) << stage;
        EXPECT_EQ(m_Block->GetStageConstantBuffers(stage).constantBuffer, -1) << stage;
    }
}

TEST_F(RenderStateBlockTest, OneColumnMatricesTakeOnlyTheBytesTheStreamHolds)
{
    // With only one-column parameters in a table, its matrices sort among the scalars: the stream
    // carries 4 bytes per element for them, not a whole matrix.
    GpuProgramParameters tables;
    ConstantBuffer buffer;
    buffer.m_NameID = InternName("OneColumnBuffer");
    buffer.m_Size = 160;
    buffer.m_BindIndex = int32_t(MakeBindingWord(0, 0, kBindingStageFragment));
    tables.m_ConstantBuffers.push_back(buffer);
    tables.AddVectorParam("_Before", 16, 0, kShaderParamDataFloat, 1, 0, nullptr);
    tables.AddMatrixParam("_OneByOne", 0, 0, kShaderParamDataFloat, 1, 1, 0, nullptr);
    tables.AddMatrixParam("_FourByOne", 64, 0, kShaderParamDataFloat, 4, 1, 0, nullptr);
    tables.MakeReady();
    // The order of the table decides the stream index of each parameter, so the test walks the
    // table instead of assuming the order of the calls above.
    const dynamic_array<ValueParameter>& params = tables.m_ConstantBuffers[0].m_ValueParams;
    const VKConstantBufferDesc desc = {uint32_t(buffer.m_BindIndex), 160};
    ASSERT_TRUE(m_ConstantBuffers->Setup(1, &desc, 1, 256));
    uint8_t* data = m_ConstantBuffers->GetEntry(0).data;
    // Zeroed so that any byte written outside the three expected places makes the final comparison
    // fail.
    std::memset(data, 0, 160);

    ValueStream stream;
    for (size_t i = 0; i < params.size(); ++i)
    {
        const float value = float(i + 1) * 10.0f;
        // Each entry carries just 4 bytes, including the one for the 4 x 1 matrix. Reading a whole
        // column for it would swallow the entries behind it.
        stream.Entry(uint16_t(i), 1, &value, 4);
    }
    stream.EndBlock();
    // Exactly the stream's bytes on the heap, so reading past them is caught.
    const std::vector<uint8_t> bytes = stream.Bytes();
    EXPECT_EQ(ApplyConstantBufferValues(*m_ConstantBuffers, 1, tables, 0, bytes.data(), bytes.data() + bytes.size()),
        bytes.data() + bytes.size());

    std::vector<uint8_t> expected(160, 0);
    // Each value is expected at the offset of the parameter with the same table index. For
    // _FourByOne only the 4 bytes at 64 change, and the rest of its column stays zero.
    for (size_t i = 0; i < params.size(); ++i)
    {
        const float value = float(i + 1) * 10.0f;
        std::memcpy(expected.data() + params[i].m_Index, &value, 4);
    }
    EXPECT_EQ(std::vector<uint8_t>(data, data + 160), expected);
}

// A descriptor-set provider over the program's own caches.
class ProgramSets final : public VKDescriptorSetProvider
{
public:
    // Holds a reference only, so the program must outlive this provider.
    explicit ProgramSets(VKProgramBase& program) : m_Program(program) {}
    // Passes the request on unchanged: the program decides whether a set for this key already
    // exists.
    VkDescriptorSet GetDescriptorSet(uint32_t set, const VKDescriptorSetKey& key) override { return m_Program.GetDescriptorSet(set, key); }

private:
    VKProgramBase& m_Program;
};

// The program of the blob tests: a full-target triangle moved by VertexParams (set 0), green or
// red by specialization constant 0, tinted by FragmentParams (set 2). Expression 0 reads the
// fragment buffer's threshold.
struct RedGreenProgram
{
    GpuProgramParameters tables;
    // A raw pointer that this struct does not delete. Each test puts it into a unique_ptr once it
    // has been checked for null.
    GraphicsProgramVK* program = nullptr;

    // Describes the two buffers and the expression first and creates the program last, because
    // CreateVulkanGpuProgram receives the finished tables. The expression text can be replaced to
    // get a program whose expression reads nothing.
    explicit RedGreenProgram(const char* expressionText = "threshold > 0.5")
    {
        ConstantBuffer vertex;
        vertex.m_NameID = InternName("VertexParams");
        vertex.m_Size = 16;
        vertex.m_BindIndex = int32_t(MakeBindingWord(0, 0, kBindingStageVertex));
        tables.m_ConstantBuffers.push_back(vertex);
        tables.AddVectorParam("offset", 0, 0, kShaderParamDataFloat, 4, 0, nullptr);
        ConstantBuffer fragment;
        fragment.m_NameID = InternName("FragmentParams");
        // The tint takes 16 bytes and the threshold 4 more at offset 16.
        fragment.m_Size = 20;
        fragment.m_BindIndex = int32_t(MakeBindingWord(2, 0, kBindingStageFragment));
        tables.m_ConstantBuffers.push_back(fragment);
        tables.AddVectorParam("tint", 0, 0, kShaderParamDataFloat, 4, 1, nullptr);
        tables.AddVectorParam("threshold", 16, 0, kShaderParamDataFloat, 1, 1, nullptr);
        ShaderExpressionParameter expression;
        // The expression travels as a property name: the encoded text is interned and the
        // parameter holds only its id.
        expression.m_NameID = InternName(EncodeExpressionText(expressionText));
        // The low part of the word is 0, for specialization constant 0, and the stage sits in the
        // bits above it.
        expression.m_Word = 0u | (kBindingStageFragment << kBindingWordStageShift);
        tables.m_ExpressionParams.push_back(expression);
        tables.MakeReady();
        ProgramBlobStages stages;
        stages[0] = LoadTestShaderModule("ProgramVertex.vert");
        stages[1] = LoadTestShaderModule("ProgramFragment.frag");
        const std::vector<uint8_t> blob = WriteProgramBlob(0, stages);
        program = static_cast<GraphicsProgramVK*>(CreateVulkanGpuProgram(blob.data(), blob.size(), tables));
    }

    // The stream setting the offset to zero, the tint to white and the threshold.
    std::vector<uint8_t> Values(float threshold) const
    {
        ValueStream stream;
        // The stream has three blocks for the two buffers: an empty one first, then the vertex
        // values, then the fragment values. Leaving the first out would shift each block onto the
        // wrong buffer.
        stream.EndBlock();
        const float offset[4] = {};
        // The vertex buffer has a single parameter, so its index is 0 without a lookup.
        stream.Entry(0, 1, offset, sizeof(offset));
        stream.EndBlock();
        const dynamic_array<ValueParameter>& fragment = tables.m_ConstantBuffers[1].m_ValueParams;
        // Writes the fragment values in table order and picks each payload by name, since the
        // order after MakeReady is not assumed. The threshold takes 4 bytes and the tint 16.
        for (size_t i = 0; i < fragment.size(); ++i)
        {
            const float tint[4] = {1, 1, 1, 1};
            if (fragment[i].m_NameID == InternName("threshold"))
                stream.Entry(uint16_t(i), 1, &threshold, 4);
            else
                stream.Entry(uint16_t(i), 1, tint, sizeof(tint));
        }
        stream.EndBlock();
        stream.EmptyBindingSections();
        return stream.Bytes();
    }
};

TEST_F(RenderStateBlockTest, AProgramWhoseExpressionsReadNothingGetsItsOwnBits)
{
    // A device-wide capability, so it is set before the programs are created and bound.
    GetVulkanCapabilities().pushConstantMode = 0;
    RedGreenProgram reads;
    // A constant expression that is false, so its bit must be 0 whatever the buffers hold.
    RedGreenProgram constant("2 < 1");
    ASSERT_NE(reads.program, nullptr);
    ASSERT_NE(constant.program, nullptr);
    std::unique_ptr<GraphicsProgramVK> ownedReads(reads.program);
    std::unique_ptr<GraphicsProgramVK> ownedConstant(constant.program);
    // Makes sure the expression really has no inputs, because that is the case in which a block
    // could wrongly keep the bits of the program before.
    ASSERT_TRUE(constant.program->m_ExpressionInputs.empty());
    // 0.75 > 0.5 is true, so the reading program gets bit 0 set and its bits are 1. Both programs
    // declare the same buffers, so one stream fits both.
    const std::vector<uint8_t> values = reads.Values(0.75f);
    m_Block->BindProgram(1, reads.program, &reads.tables, values.data(), values.size());
    EXPECT_EQ(m_Block->GetDrawState().key.specializationBits, 1u);
    m_Block->BindProgram(1, constant.program, &constant.tables, values.data(), values.size());
    EXPECT_EQ(m_Block->GetDrawState().key.specializationBits, 0u) << "not the previous program's bits";
    // Brings the bits back to 1, so the zero after binding a program without expressions is a real
    // change and not left over from the constant program.
    m_Block->BindProgram(1, reads.program, &reads.tables, values.data(), values.size());
    m_Block->BindProgram(1, Program(), nullptr, nullptr, 0);
    EXPECT_EQ(m_Block->GetDrawState().key.specializationBits, 0u) << "a program without expressions has none";
}

TEST_F(RenderStateBlockTest, AConstantBufferValueSelectsThePipelineThroughTheExpression)
{
    GetVulkanCapabilities().pushConstantMode = 0;
    RedGreenProgram redGreen;
    ASSERT_NE(redGreen.program, nullptr);
    ASSERT_FALSE(redGreen.program->IsPlaceholder());
    std::unique_ptr<GraphicsProgramVK> owned(redGreen.program);
    // Given before the first draw, so that what the program releases goes through the same queue
    // as the fixture's other objects.
    redGreen.program->SetReleaseQueue(m_Queue.get());
    ProgramSets sets(*redGreen.program);

    VKImage* target = DrawIntoNewTarget();

    // Counts the calls to vkCreateGraphicsPipelines while it is in scope.
    ScopedVulkanEntry<vkCreateGraphicsPipelines> creates;
    VKDrawState applied;
    std::vector<ComparedImage> frames;
    for (int draw = 0; draw < 10; ++draw)
    {
        // Odd draws use 0.75 and are green, even draws 0.25 and are red. Switching on every draw
        // means each pipeline has to be found again after the other was used.
        const bool green = draw % 2 == 1;
        const std::vector<uint8_t> values = redGreen.Values(green ? 0.75f : 0.25f);
        m_Block->BindProgram(uint64_t(draw + 1), redGreen.program, &redGreen.tables, values.data(), values.size());
        EXPECT_EQ(m_Block->GetDrawState().key.specializationBits, green ? 1u : 0u) << draw;

        TargetPass pass;
        ASSERT_NO_FATAL_FAILURE(
            BeginTargetPass(*target, draw == 0 ? VK_IMAGE_LAYOUT_UNDEFINED : VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, pass));
        // Each frame is read back before the next, so this draw cannot count on state bound
        // earlier. Resetting makes ApplyStateAndPipeline send all of it again.
        applied.ResetSentState();
        m_Block->GetDescriptorState().Reset();
        // Bound a second time because the descriptor state has just been reset. The order that
        // follows matters: Commit puts the constant buffers into the descriptor state, Flush turns
        // that into bound sets, and the pipeline is applied before the draw.
        m_Block->BindProgram(uint64_t(draw + 1), redGreen.program, &redGreen.tables, values.data(), values.size());
        m_ConstantBuffers->Commit(m_Block->GetDescriptorState());
        ASSERT_TRUE(m_Block->GetDescriptorState().Flush(*m_CommandBuffer, sets));
        ASSERT_TRUE(applied.ApplyStateAndPipeline(*m_CommandBuffer, m_Block->GetDrawState(), *m_RenderPasses));
        vkCmdDraw(m_CommandBuffer->GetCommandBuffer(), 3, 1, 0, 0);
        frames.push_back(EndTargetPass(*target, pass));
    }
    // Ten draws with two different keys may create only two pipelines. This is checked before
    // DrawReference runs, because that creates pipelines through the same Vulkan function.
    EXPECT_EQ(creates.Calls(), 2);
    ASSERT_EQ(frames.size(), 10u);
    // The triangle covers the whole target, so the centre pixel shows the colour picked by the
    // constant. The white tint leaves it unchanged.
    EXPECT_EQ(std::vector<uint8_t>(frames[0].Pixel(32, 32), frames[0].Pixel(32, 32) + 4), (std::vector<uint8_t> {255, 0, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(frames[1].Pixel(32, 32), frames[1].Pixel(32, 32) + 4), (std::vector<uint8_t> {0, 255, 0, 255}));
    // Frames are compared with frame 0 or 1 of the same colour in full, so a reused pipeline must
    // give exactly the same image.
    for (size_t i = 2; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].rgba, frames[i % 2].rgba) << i;
    for (int green = 0; green < 2; ++green)
    {
        const ComparedImage reference = DrawReference(green != 0);
        const ImageCompareResult compared = CompareImages(frames[size_t(green)], reference, ImageCompareOptions());
        EXPECT_EQ(compared.status, kImagesMatch) << green << ": " << compared.message;
    }
}
// A triangle whose corners carry red, green and blue, 32 bytes a vertex: position at 0, colour at 16.
const float kColouredTriangle[3][8] = {
    {-0.75f, -0.75f, 0, 1, 1, 0, 0, 1},
    {0.75f, -0.5f, 0, 1, 0, 1, 0, 1},
    {-0.25f, 0.8f, 0, 1, 0, 0, 1, 1},
};

TEST_F(RenderStateBlockTest, VertexChannelsReachTheLocationsTheProgramsVertexStageReads)
{
    GetVulkanCapabilities().pushConstantMode = 0;
    GpuProgramParameters tables;
    tables.MakeReady();
    ProgramBlobStages stages;
    stages[0] = LoadTestShaderModule("PositionColor.vert");
    stages[1] = LoadTestShaderModule("VertexColor.frag");
    const std::vector<uint8_t> blob = WriteProgramBlob(0, stages);
    std::unique_ptr<GraphicsProgramVK> program(
        static_cast<GraphicsProgramVK*>(CreateVulkanGpuProgram(blob.data(), blob.size(), tables)));
    ASSERT_NE(program, nullptr);
    ASSERT_FALSE(program->IsPlaceholder());
    program->SetReleaseQueue(m_Queue.get());
    // 0x5 has bits 0 and 2 set: the vertex stage reads channel 0, the position, and channel 2, the
    // colour, but not channel 1, the normals.
    ASSERT_EQ(program->m_InputChannelMask, 0x5u);
    ProgramSets sets(*program);

    VKBufferResource* vertices = m_Allocator->CreateBuffer(sizeof(kColouredTriangle), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    ASSERT_NE(vertices, nullptr);
    std::memcpy(vertices->GetAllocation().mapped, kColouredTriangle, sizeof(kColouredTriangle));

    VKImage* target = DrawIntoNewTarget();
    // Float position and colour of four components in stream 0; the mesh also has normals the
    // program does not read.
    VertexChannelLayout layout;
    layout.channels[0] = {0, 0, 0, 4};
    // The normals overlap the position at offset 0. That has no effect, because the program's
    // channel mask leaves this channel out.
    layout.channels[1] = {0, 0, 0, 3};
    // The colour is channel 2 of the mesh but location 1 in the shader, so the block has to
    // translate the number rather than pass it through.
    layout.channels[2] = {0, 16, 0, 4};
    // Eight floats per vertex, 32 bytes.
    const uint32_t stride = sizeof(kColouredTriangle[0]);
    SetVertexStreams(m_Block->GetDrawState(), &stride, 1, &layout);

    // The tables have no constant buffers, so the stream consists of the binding sections alone.
    const std::vector<uint8_t> values = [] {
        ValueStream stream;
        stream.EmptyBindingSections();
        return stream.Bytes();
    }();
    TargetPass pass;
    ASSERT_NO_FATAL_FAILURE(BeginTargetPass(*target, VK_IMAGE_LAYOUT_UNDEFINED, pass));
    VKDrawState applied;
    m_Block->BindProgram(1, program.get(), &tables, values.data(), values.size());
    m_ConstantBuffers->Commit(m_Block->GetDescriptorState());
    ASSERT_TRUE(m_Block->GetDescriptorState().Flush(*m_CommandBuffer, sets));
    ASSERT_TRUE(applied.ApplyStateAndPipeline(*m_CommandBuffer, m_Block->GetDrawState(), *m_RenderPasses));
    const VkBuffer vertexBuffer = vertices->GetBuffer();
    const VkDeviceSize offset = 0;
    // ApplyStateAndPipeline is given the vertex layout but no buffer, so the test binds the buffer
    // itself at binding 0, which serves stream 0.
    vkCmdBindVertexBuffers(m_CommandBuffer->GetCommandBuffer(), 0, 1, &vertexBuffer, &offset);
    vkCmdDraw(m_CommandBuffer->GetCommandBuffer(), 3, 1, 0, 0);
    const ComparedImage frame = EndTargetPass(*target, pass);
    // The corners' colours reach the image: near the red corner red dominates, outside it is clear.
    const uint8_t* nearRed = frame.Pixel(10, 10);
    EXPECT_GT(nearRed[0], nearRed[1]);
    EXPECT_GT(nearRed[0], nearRed[2]);
    // The bottom right pixel lies outside the triangle and must still hold the clear value.
    EXPECT_EQ(std::vector<uint8_t>(frame.Pixel(63, 63), frame.Pixel(63, 63) + 4), (std::vector<uint8_t> {0, 0, 0, 0}));

    // The reference binds the same two attributes at the shader's locations with its own pipeline.
    VkPipelineLayoutCreateInfo layoutInfo = {};
    // No sets and no push constants: these shaders are fed through vertex attributes only.
    layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    VkPipelineLayout ownLayout = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreatePipelineLayout(Device(), &layoutInfo, nullptr, &ownLayout), VK_SUCCESS);
    const VkVertexInputBindingDescription binding = {0, stride, VK_VERTEX_INPUT_RATE_VERTEX};
    // Location 0 takes the position at offset 0 and location 1 the colour at 16. This is the
    // mapping the block is expected to have worked out from the channels.
    const VkVertexInputAttributeDescription attributes[2] = {
        {0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0},
        {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 16},
    };
    VkPipelineVertexInputStateCreateInfo vertexInput = {};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    vertexInput.vertexBindingDescriptionCount = 1;
    vertexInput.pVertexBindingDescriptions = &binding;
    vertexInput.vertexAttributeDescriptionCount = 2;
    vertexInput.pVertexAttributeDescriptions = attributes;
    OwnPipelineDraw draw;
    draw.shaders[0] = "PositionColor.vert";
    draw.shaders[1] = "VertexColor.frag";
    draw.layout = ownLayout;
    draw.vertexInput = &vertexInput;
    draw.vertexBuffer = vertexBuffer;
    // Uses the same vertex buffer as the first draw, so the buffer can only be destroyed once this
    // has returned.
    const ComparedImage reference = DrawOwnPipeline(draw);
    vkDestroyPipelineLayout(Device(), ownLayout, nullptr);
    VKReleasable::Destroy(vertices);
    const ImageCompareResult compared = CompareImages(frame, reference, ImageCompareOptions());
    EXPECT_EQ(compared.status, kImagesMatch) << compared.message;
}
} // namespace
