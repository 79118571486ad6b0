/*
 * Checks that equal keys share one render pass, that a key is translated into the expected Vulkan
 * create info, and, by reading pixels back, that the resulting passes clear and resolve. Most
 * tests go through PassFor, which fills m_Setup, builds the full key and asks the cache for its
 * pass. Where the create info matters, Observe is hooked into vkCreateRenderPass and copies it
 * into the static s_Seen, which the test then inspects. The pixel tests also use the framebuffer
 * cache and record real commands, so they need explicit layout barriers around each pass.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/RenderPassCache.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/RenderPassTestSupport.h"

namespace
{
// What the last vkCreateRenderPass was asked for, copied while the call runs.
struct SeenRenderPass
{
    std::vector<VkAttachmentDescription> attachments;
    std::vector<VkAttachmentReference> inputs;
    std::vector<VkAttachmentReference> resolves;
    VkAttachmentReference depth = {};
    // Keeps a null resolve array apart from one that is present but names no target.
    bool hasResolves = false;
    std::vector<VkSubpassDependency> dependencies;
};

// Uses the full key, not the compatible one, so load and store choices do lead to different render
// passes here.
class RenderPassCacheTest : public RenderPassDeviceTest
{
protected:
    VkRenderPass PassFor(const std::vector<TestAttachment>& attachments, const std::vector<TestSubpass>& subpasses,
        int32_t depth = -1)
    {
        FillTestSetup(m_Setup, attachments, subpasses, depth);
        RenderPassKey key;
        EXPECT_TRUE(BuildRenderPassKey(m_Setup, key));
        return m_RenderPasses->GetOrCreate(key);
    }

    // Static because Observe is installed as a plain function pointer and has no object to write
    // to. It describes the latest creation; a cache hit does not refresh it.
    static inline SeenRenderPass s_Seen;
    static VkResult VKAPI_CALL Observe(VkDevice, const VkRenderPassCreateInfo* info, const VkAllocationCallbacks*,
        VkRenderPass*)
    {
        // Starts from an empty record, so a pass without resolves does not keep the list of the
        // one before.
        s_Seen = SeenRenderPass();
        s_Seen.attachments.assign(info->pAttachments, info->pAttachments + info->attachmentCount);
        // References are kept for the last subpass only, so a test places the subpass it wants to
        // inspect at the end.
        const VkSubpassDescription& last = info->pSubpasses[info->subpassCount - 1];
        s_Seen.inputs.assign(last.pInputAttachments, last.pInputAttachments + last.inputAttachmentCount);
        s_Seen.hasResolves = last.pResolveAttachments != nullptr;
        // Vulkan gives the resolve array no count of its own: when present, it has one entry for
        // each colour attachment.
        if (s_Seen.hasResolves)
            s_Seen.resolves.assign(last.pResolveAttachments, last.pResolveAttachments + last.colorAttachmentCount);
        // Read without a null test. This relies on the pass supplying a depth reference even for a
        // subpass without depth, in which case it names VK_ATTACHMENT_UNUSED.
        s_Seen.depth = *last.pDepthStencilAttachment;
        s_Seen.dependencies.assign(info->pDependencies, info->pDependencies + info->dependencyCount);
        return VK_SUCCESS;
    }

    RenderPassSetup m_Setup;
};

// Asking again with an equal setup costs no driver call, while changing just the load action from
// clear to load gives a second pass.
TEST_F(RenderPassCacheTest, TheSameKeyTwiceCreatesOneRenderPassAndAnotherKeyAnother)
{
    ScopedVulkanEntry<vkCreateRenderPass> creates;
    TestRenderSurface color;
    const VkRenderPass first = PassFor({{&color, kRenderLoadActionClear}}, {{{0}, {}}});
    ASSERT_NE(first, VK_NULL_HANDLE);
    EXPECT_EQ(PassFor({{&color, kRenderLoadActionClear}}, {{{0}, {}}}), first);
    EXPECT_EQ(creates.Calls(), 1);
    const VkRenderPass loading = PassFor({{&color, kRenderLoadActionLoad}}, {{{0}, {}}});
    EXPECT_NE(loading, VK_NULL_HANDLE);
    EXPECT_NE(loading, first);
    EXPECT_EQ(creates.Calls(), 2);
    EXPECT_EQ(m_RenderPasses->GetSize(), 2u);
}

// Null results are not cached. Each request during the failure reaches the driver and is reported
// anew, and the first request after it succeeds.
TEST_F(RenderPassCacheTest, AFailedCreationIsReportedYieldsNoRenderPassAndIsTriedAgain)
{
    ScopedVulkanEntry<vkCreateRenderPass> creates;
    TestRenderSurface color;
    creates.Inject(VK_ERROR_OUT_OF_HOST_MEMORY);
    {
        ScopedVulkanErrorCount errors;
        EXPECT_EQ(PassFor({{&color}}, {{{0}, {}}}), VK_NULL_HANDLE);
        EXPECT_EQ(errors.Count(), 1);
        EXPECT_EQ(PassFor({{&color}}, {{{0}, {}}}), VK_NULL_HANDLE);
        EXPECT_EQ(errors.Count(), 2);
    }
    creates.StopInjecting();
    EXPECT_NE(PassFor({{&color}}, {{{0}, {}}}), VK_NULL_HANDLE);
    // Two failed calls and one successful one; only the last left an entry in the cache.
    EXPECT_EQ(creates.Calls(), 3);
    EXPECT_EQ(m_RenderPasses->GetSize(), 1u);
}

// Follows one two-subpass key through to the driver: attachments are 0 colour, 1 depth, 2 a colour
// that resolves and 3 a colour that does not.
TEST_F(RenderPassCacheTest, ARenderPassIsCreatedFromItsKeyWithItsLayoutsResolvesAndDependencies)
{
    ScopedVulkanEntry<vkCreateRenderPass> creates;
    creates.Observe(&Observe);
    TestRenderSurface color(VK_FORMAT_R8G8B8A8_UNORM, 4);
    TestRenderSurface multisampled(VK_FORMAT_R8G8B8A8_UNORM, 4);
    multisampled.hasResolveTarget = true;
    TestRenderSurface multisampledToo(VK_FORMAT_R8G8B8A8_UNORM, 4);
    TestRenderSurface depth(VK_FORMAT_D32_SFLOAT, 4);
    // Subpass 1 reads the first colour and the depth attachment and draws the other two colours,
    // of which only the first resolves. Every subpass shares the depth attachment, so all draw
    // with 4 samples.
    ASSERT_NE(PassFor({{&color, kRenderLoadActionClear, kRenderStoreActionDontCare}, {&depth, kRenderLoadActionDontCare, kRenderStoreActionStore},
                  {&multisampled, kRenderLoadActionLoad, kRenderStoreActionResolve}, {&multisampledToo}},
                  {{{0}, {}}, {{2, 3}, {0, 1}, 1}}, 1),
        VK_NULL_HANDLE);
    // The four described attachments plus the resolve target of attachment 2, appended at index 4.
    ASSERT_EQ(s_Seen.attachments.size(), 5u);
    const VkAttachmentDescription& first = s_Seen.attachments[0];
    EXPECT_EQ(first.loadOp, VK_ATTACHMENT_LOAD_OP_CLEAR);
    // The colour's clear and discard choices are applied to the stencil operations as well.
    EXPECT_EQ(first.stencilLoadOp, VK_ATTACHMENT_LOAD_OP_CLEAR);
    EXPECT_EQ(first.storeOp, VK_ATTACHMENT_STORE_OP_DONT_CARE);
    EXPECT_EQ(first.stencilStoreOp, VK_ATTACHMENT_STORE_OP_DONT_CARE);
    // The initial layout is already the attachment layout, so the pass does not bring the image
    // there. Whoever begins it must have moved the image into that layout first.
    EXPECT_EQ(first.initialLayout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    EXPECT_EQ(s_Seen.attachments[1].initialLayout, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
    EXPECT_EQ(s_Seen.attachments[1].finalLayout, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
    EXPECT_EQ(s_Seen.attachments[1].loadOp, VK_ATTACHMENT_LOAD_OP_DONT_CARE);
    EXPECT_EQ(s_Seen.attachments[2].samples, VK_SAMPLE_COUNT_4_BIT);
    // Plain resolve keeps only the resolved result: the 4-sample contents may be dropped, and the
    // single-sampled target at index 4 is the one stored.
    EXPECT_EQ(s_Seen.attachments[2].storeOp, VK_ATTACHMENT_STORE_OP_DONT_CARE);
    EXPECT_EQ(s_Seen.attachments[4].samples, VK_SAMPLE_COUNT_1_BIT);
    EXPECT_EQ(s_Seen.attachments[4].storeOp, VK_ATTACHMENT_STORE_OP_STORE);

    ASSERT_EQ(s_Seen.inputs.size(), 2u);
    // Attachment 0 is read as an ordinary shader input. The depth attachment is read and
    // depth-tested in the same subpass, so it needs the read-only depth layout in both of its
    // references.
    EXPECT_EQ(s_Seen.inputs[0].layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(s_Seen.inputs[1].layout, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL);
    ASSERT_TRUE(s_Seen.hasResolves);
    ASSERT_EQ(s_Seen.resolves.size(), 2u);
    // Resolve entries go by colour slot. Slot 0 draws attachment 2, which resolves into 4; slot 1
    // draws attachment 3, which has no resolve target and must be marked unused.
    EXPECT_EQ(s_Seen.resolves[0].attachment, 4u);
    EXPECT_EQ(s_Seen.resolves[0].layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    EXPECT_EQ(s_Seen.resolves[1].attachment, VK_ATTACHMENT_UNUSED);
    EXPECT_EQ(s_Seen.depth.attachment, 1u);
    EXPECT_EQ(s_Seen.depth.layout, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL);

    ASSERT_EQ(s_Seen.dependencies.size(), 1u);
    const VkSubpassDependency& dependency = s_Seen.dependencies[0];
    EXPECT_EQ(dependency.srcSubpass, 0u);
    EXPECT_EQ(dependency.dstSubpass, 1u);
    // The source side is colour output with late fragment tests and the writes to colour and
    // depth. The destination side is the fragment shader with early fragment tests and the reads
    // of input attachments and depth. Subpass 1 therefore waits until what subpass 0 drew can be
    // read.
    EXPECT_EQ(dependency.srcStageMask, 0x600u);
    EXPECT_EQ(dependency.dstStageMask, 0x180u);
    EXPECT_EQ(dependency.srcAccessMask, 0x500u);
    EXPECT_EQ(dependency.dstAccessMask, 0x210u);
    // By region lets the wait apply per screen area instead of to the whole framebuffer. That is
    // enough here because an input attachment is read at the fragment's own position.
    EXPECT_EQ(dependency.dependencyFlags, VkDependencyFlags(VK_DEPENDENCY_BY_REGION_BIT));
}

// The key itself can be built, with format 0 for the second attachment; it is the creation step
// that refuses it. The message gives the attachment's index.
TEST_F(RenderPassCacheTest, AnAttachmentWithoutAnImageFormatIsRefusedBeforeTheDriverSeesIt)
{
    ScopedVulkanEntry<vkCreateRenderPass> creates;
    TestRenderSurface color;
    TestRenderSurface imageless(VK_FORMAT_UNDEFINED);
    LogCapture capture;
    EXPECT_EQ(PassFor({{&color}, {&imageless}}, {{{0, 1}, {}}}), VK_NULL_HANDLE);
    EXPECT_TRUE(capture.Contains("attachment 1 has no image format")) << testing::PrintToString(capture.Messages());
    EXPECT_EQ(creates.Calls(), 0);
}

// What a subpass passes depends on its own colours: the pass as a whole has a resolve target, but
// the last subpass resolves nothing and must hand over a null array.
TEST_F(RenderPassCacheTest, ASubpassWithoutResolvesOrDepthPassesNone)
{
    ScopedVulkanEntry<vkCreateRenderPass> creates;
    creates.Observe(&Observe);
    TestRenderSurface color;
    TestRenderSurface multisampled(VK_FORMAT_R8G8B8A8_UNORM, 4);
    multisampled.hasResolveTarget = true;
    // Resolved in subpass 0; subpass 1 draws only the plain colour.
    ASSERT_NE(PassFor({{&color}, {&multisampled, kRenderLoadActionLoad, kRenderStoreActionStoreAndResolve}}, {{{1}, {}}, {{0}, {}}}), VK_NULL_HANDLE);
    EXPECT_FALSE(s_Seen.hasResolves);
    EXPECT_EQ(s_Seen.depth.attachment, VK_ATTACHMENT_UNUSED);
    // Two described attachments and the appended resolve target, which belongs to the pass even
    // though only subpass 0 writes it.
    EXPECT_EQ(s_Seen.attachments.size(), 3u);
}

// A cached render pass clearing a cached framebuffer's image gives what a plain clear of the
// same colour gives.
TEST_F(RenderPassCacheTest, AClearingRenderPassOnACachedFramebufferMatchesAPlainImageClear)
{
    constexpr uint32_t kSize = 64;
    // Transfer source is needed to read the pixels back, and transfer destination for the plain
    // clear of the reference image.
    const VkImageUsageFlags usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
        VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    VKImage* target = MakeImage(VK_FORMAT_R8G8B8A8_UNORM, kSize, kSize, usage);
    VKImage* reference = MakeImage(VK_FORMAT_R8G8B8A8_UNORM, kSize, kSize, usage);
    TestRenderSurface surface(VK_FORMAT_UNDEFINED, 1, kSize, kSize);
    surface.image = target;
    FillTestSetup(m_Setup, {{&surface, kRenderLoadActionClear, kRenderStoreActionStore}}, {{{0}, {}}});
    const float clear[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // The colour in the setup does not enter the key. What the driver clears with is the value in
    // the begin info below, so both are filled from the same array.
    std::memcpy(m_Setup.attachments[0].clearColor, clear, sizeof(clear));

    ScopedVulkanEntry<vkCreateRenderPass> passCreates;
    ScopedVulkanEntry<vkCreateFramebuffer> framebufferCreates;
    VkClearValue clearValue = {};
    std::memcpy(clearValue.color.float32, clear, sizeof(clear));
    // The second frame repeats the same requests, and the call counts at the end show that it was
    // served from both caches.
    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        RenderPassKey key;
        RenderPassKey compatibleKey;
        ASSERT_TRUE(BuildRenderPassKey(m_Setup, key));
        ASSERT_TRUE(BuildCompatibleRenderPassKey(m_Setup, compatibleKey));
        const VkRenderPass pass = m_RenderPasses->GetOrCreate(key);
        const VkRenderPass compatible = m_RenderPasses->GetOrCreate(compatibleKey);
        ASSERT_NE(pass, VK_NULL_HANDLE);
        ASSERT_NE(compatible, VK_NULL_HANDLE);
        FramebufferSetup framebuffer;
        // The framebuffer is made against the compatible pass but used with the real one. Vulkan
        // allows this because the two differ only in load and store operations.
        m_Framebuffers->GetOrCreate(framebuffer, *m_CommandBuffer, m_Setup, compatible, 0);
        ASSERT_NE(framebuffer.framebuffer, VK_NULL_HANDLE);
        ASSERT_EQ(framebuffer.attachmentCount, 1u);
        EXPECT_EQ(framebuffer.width, kSize);
        EXPECT_EQ(framebuffer.height, kSize);

        // In frame 1 the image is still in the transfer source layout from the readback of frame
        // 0. In frame 0 it has no contents worth keeping.
        const VkImageLayout before = frame == 0 ? VK_IMAGE_LAYOUT_UNDEFINED : VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        Barrier(*target, before, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT, 0,
            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
        VkRenderPassBeginInfo begin = {};
        begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        begin.renderPass = pass;
        begin.framebuffer = framebuffer.framebuffer;
        begin.renderArea.extent = {framebuffer.width, framebuffer.height};
        begin.clearValueCount = 1;
        begin.pClearValues = &clearValue;
        // Nothing is drawn between begin and end; the clear comes from the load operation alone.
        m_CommandBuffer->BeginRenderPass(begin, VK_SUBPASS_CONTENTS_INLINE);
        m_CommandBuffer->EndRenderPass(pass, VK_NULL_HANDLE);
        framebuffer.Release(*m_CommandBuffer);
        EXPECT_EQ(framebuffer.attachmentCount, 0u);
        const ComparedImage rendered = ReadPixels(*target, kSize, kSize, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
        ASSERT_EQ(rendered.rgba.size(), size_t(kSize) * kSize * 4);
        // Each channel is scaled by 255: 0.25 gives 63.75 and so 64, 0.5 gives 127.5 with 128
        // expected, 0.75 gives 191.25 and so 191, and 1.0 gives 255.
        EXPECT_EQ(std::vector<uint8_t>(rendered.Pixel(17, 40), rendered.Pixel(17, 40) + 4),
            (std::vector<uint8_t> {64, 128, 191, 255}));

        // One comparison with the reference is enough; frame 1 is still covered by the pixel check
        // above.
        if (frame == 0)
        {
            Barrier(*reference, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0, VK_PIPELINE_STAGE_TRANSFER_BIT);
            const VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            vkCmdClearColorImage(m_CommandBuffer->GetCommandBuffer(), reference->m_Image,
                VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &clearValue.color, 1, &range);
            const ComparedImage expected = ReadPixels(*reference, kSize, kSize,
                VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
            const ImageCompareResult compared = CompareImages(rendered, expected, ImageCompareOptions());
            EXPECT_EQ(compared.status, kImagesMatch) << compared.message;
        }
    }
    EXPECT_EQ(passCreates.Calls(), 2);        // the pass and its compatible twin, once each
    // Releasing the record in frame 0 empties the caller's copy but leaves the framebuffer cached,
    // so frame 1 creates nothing.
    EXPECT_EQ(framebufferCreates.Calls(), 1);
}

// The pass resolves its 4-sample attachment into the single-sampled image it appended.
TEST_F(RenderPassCacheTest, AMultisampledClearResolvesIntoTheAppendedTarget)
{
    constexpr uint32_t kSize = 16;
    VKImage* samples = MakeImage(VK_FORMAT_R8G8B8A8_UNORM, kSize, kSize, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
        VK_SAMPLE_COUNT_4_BIT);
    VKImage* resolved = MakeImage(VK_FORMAT_R8G8B8A8_UNORM, kSize, kSize,
        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
    TestRenderSurface surface(VK_FORMAT_UNDEFINED, 4, kSize, kSize);
    surface.image = samples;
    surface.resolveImage = resolved;
    FillTestSetup(m_Setup, {{&surface, kRenderLoadActionClear, kRenderStoreActionStoreAndResolve}}, {{{0}, {}}});
    RenderPassKey key;
    ASSERT_TRUE(BuildRenderPassKey(m_Setup, key));
    // One described attachment plus its appended resolve target. The framebuffer must bind the
    // same two, in the same order.
    ASSERT_EQ(key.attachmentCount, 2);
    const VkRenderPass pass = m_RenderPasses->GetOrCreate(key);
    ASSERT_NE(pass, VK_NULL_HANDLE);
    FramebufferSetup framebuffer;
    m_Framebuffers->GetOrCreate(framebuffer, *m_CommandBuffer, m_Setup, pass, 0);
    ASSERT_NE(framebuffer.framebuffer, VK_NULL_HANDLE);
    ASSERT_EQ(framebuffer.attachmentCount, 2u);
    EXPECT_EQ(framebuffer.views[1].GetVkImageView(), resolved->m_MainView);

    // Both images have to be in the colour attachment layout before the pass begins, the resolve
    // target included, since the pass expects its attachments there.
    for (VKImage* image : {samples, resolved})
        Barrier(*image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
            VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
    // Clear values are indexed by attachment. Slot 0 is the multisampled image; slot 1, for the
    // resolve target, stays zero, so the colour read back can only have come from the resolve.
    VkClearValue clearValues[2] = {};
    clearValues[0].color = {{1.0f, 0.0f, 0.5f, 1.0f}};
    VkRenderPassBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = pass;
    begin.framebuffer = framebuffer.framebuffer;
    begin.renderArea.extent = {kSize, kSize};
    begin.clearValueCount = 2;
    begin.pClearValues = clearValues;
    m_CommandBuffer->BeginRenderPass(begin, VK_SUBPASS_CONTENTS_INLINE);
    m_CommandBuffer->EndRenderPass(pass, VK_NULL_HANDLE);
    framebuffer.Release(*m_CommandBuffer);
    // Reads the resolve target, not the multisampled image, so the check covers the resolve step
    // as well as the clear.
    const ComparedImage pixels = ReadPixels(*resolved, kSize, kSize, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
    const ImageCompareResult compared = CompareImages(pixels, ComparedImage::Filled(kSize, kSize, 255, 0, 128, 255),
        ImageCompareOptions {1, 0, "", ""});
    EXPECT_EQ(compared.status, kImagesMatch) << compared.message;
}
} // namespace

namespace
{
// Eight threads make 50 rounds over four keys, 1600 lookups in all, and only four of them may
// reach the driver.
TEST_F(RenderPassCacheTest, ConcurrencyThreadsAskingForTheSameKeysShareOneRenderPassEach)
{
    ScopedVulkanEntry<vkCreateRenderPass> creates;  // called under the cache's mutex only
    constexpr int kKeys = 4;
    TestRenderSurface color;
    RenderPassKey keys[kKeys];
    for (int k = 0; k < kKeys; ++k)
    {
        // The four keys must differ: k = 0, 1, 2 vary the load action with a plain store, and k =
        // 3 returns to load action 0 but with a different store action.
        FillTestSetup(m_Setup, {{&color, k % 3, k / 3 == 0 ? kRenderStoreActionStore : kRenderStoreActionDontCare}}, {{{0}, {}}});
        ASSERT_TRUE(BuildRenderPassKey(m_Setup, keys[k]));
    }
    constexpr int kThreads = 8;
    // Each thread writes only its own row, and the rows are read after the join, so no lock is
    // needed.
    VkRenderPass seen[kThreads][kKeys] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round)
            {
                for (int k = 0; k < kKeys; ++k)
                {
                    // Shifts the starting key by the thread number, so that different keys are
                    // requested at the same time. Thread 1, for example, asks for 1, 2, 3, 0.
                    const int key = (k + t) % kKeys;
                    const VkRenderPass pass = m_RenderPasses->GetOrCreate(keys[key]);
                    // The first round records the handle and later rounds compare with it. A
                    // mismatch stores null, which no later valid handle equals, so the failure
                    // lasts until the checks at the end.
                    if (round == 0)
                        seen[t][key] = pass;
                    else if (seen[t][key] != pass)
                        seen[t][key] = VK_NULL_HANDLE;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Had two threads both missed on the same key and both created a pass, this count would exceed
    // four.
    EXPECT_EQ(creates.Calls(), kKeys);
    for (int k = 0; k < kKeys; ++k)
    {
        EXPECT_NE(seen[0][k], VK_NULL_HANDLE) << k;
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(seen[t][k], seen[0][k]) << t << " " << k;
    }
}
} // namespace
