/*
 * Checks how the framebuffer cache shares, sizes, layers, evicts and refuses framebuffers. Most
 * tests wrap images in TestRenderSurface objects, let Describe write them into m_Setup and return
 * a compatible render pass, then call Get, which looks up a framebuffer for whatever m_Setup holds
 * at that moment, so the setup has to be filled before the lookup it is meant for.
 * ScopedVulkanEntry objects count, observe or fail the driver calls, which is how a cache hit is
 * told from a new creation. One test compares bare keys without a device, and another runs lookups
 * against view removal on several threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/RenderPasses/PackedAttachmentTarget.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/FramebufferCache.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/RenderPassTestSupport.h"

namespace
{
constexpr VkImageUsageFlags kColorUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;

// Layer count of the latest vkCreateFramebuffer call that ObserveLayers saw. A cache hit makes no
// such call and leaves the old value here.
uint32_t s_SeenLayers = 0;
// Records the layer count and does not write the framebuffer handle. The test that installs it
// still expects non-null framebuffers, so the handle has to come from the observed call itself.
VkResult VKAPI_CALL ObserveLayers(VkDevice, const VkFramebufferCreateInfo* info, const VkAllocationCallbacks*, VkFramebuffer*)
{
    s_SeenLayers = info->layers;
    return VK_SUCCESS;
}

// Pairs a render pass with the setup it came from. Describe and Get share m_Setup, so a second
// Describe changes what a later Get looks up, even when that Get is handed an older pass.
class FramebufferCacheTest : public RenderPassDeviceTest
{
protected:
    /// The compatible render pass of the described setup, which stays in m_Setup.
    VkRenderPass Describe(const std::vector<TestAttachment>& attachments, const std::vector<TestSubpass>& subpasses)
    {
        FillTestSetup(m_Setup, attachments, subpasses);
        // The compatible key drops the load and store choices, so setups that differ only in those
        // get the same render pass handle, and with it the same part of the framebuffer key.
        RenderPassKey key;
        EXPECT_TRUE(BuildCompatibleRenderPassKey(m_Setup, key));
        return m_RenderPasses->GetOrCreate(key);
    }
    FramebufferSetup Get(VkRenderPass pass)
    {
        FramebufferSetup result;
        // Uses m_Setup as it stands and does not check that the pass was described from it. Some
        // tests rely on this to pair a pass with a different setup.
        m_Framebuffers->GetOrCreate(result, *m_CommandBuffer, m_Setup, pass, 0);
        return result;
    }
    TestRenderSurface Surface(VKImage* image, int32_t samples = 1)
    {
        // The format is left undefined because the image set below supplies it: render passes
        // described from such surfaces are still created. Width and height are copied from the
        // image so that both agree.
        TestRenderSurface surface(VK_FORMAT_UNDEFINED, samples, int32_t(image->m_Extent.width),
            int32_t(image->m_Extent.height));
        surface.image = image;
        return surface;
    }

    RenderPassSetup m_Setup;
};

// The second lookup must be a hit: the handles are equal and the driver was called once.
TEST_F(FramebufferCacheTest, TheSamePassAndAttachmentsTwiceCreateOneFramebuffer)
{
    ScopedVulkanEntry<vkCreateFramebuffer> creates;
    TestRenderSurface first = Surface(MakeImage(VK_FORMAT_R8G8B8A8_UNORM, 32, 32, kColorUsage));
    TestRenderSurface second = Surface(MakeImage(VK_FORMAT_R8G8B8A8_UNORM, 32, 32, kColorUsage));
    // One subpass that draws attachments 0 and 1 as colours and has no input attachments. The
    // subpass lists hold indices into the attachment list before them.
    const VkRenderPass pass = Describe({{&first}, {&second}}, {{{0, 1}, {}}});
    ASSERT_NE(pass, VK_NULL_HANDLE);
    FramebufferSetup a = Get(pass);
    FramebufferSetup b = Get(pass);
    ASSERT_NE(a.framebuffer, VK_NULL_HANDLE);
    EXPECT_EQ(a.framebuffer, b.framebuffer);
    EXPECT_EQ(creates.Calls(), 1);
    ASSERT_EQ(a.attachmentCount, 2u);
    EXPECT_EQ(a.views[0].GetVkImageView(), first.image->m_MainView);
    EXPECT_EQ(a.views[1].GetVkImageView(), second.image->m_MainView);
    EXPECT_FALSE(a.HasFlaggedAttachment());

    // Another order of the same views is another framebuffer.
    const VkRenderPass swapped = Describe({{&second}, {&first}}, {{{0, 1}, {}}});
    // Both images have the same format and sample count, and a render pass key holds no image
    // identity, so swapping the surfaces gives the same key bytes and the same pass. Only the
    // order of the views separates the two framebuffers.
    EXPECT_EQ(swapped, pass);
    EXPECT_NE(Get(swapped).framebuffer, a.framebuffer);
    EXPECT_EQ(creates.Calls(), 2);
    EXPECT_EQ(m_Framebuffers->GetSize(), 2u);

    a.Release(*m_CommandBuffer);
    EXPECT_EQ(a.attachmentCount, 0u);
    EXPECT_EQ(a.framebuffer, VK_NULL_HANDLE);
    EXPECT_EQ(a.views[0].view, VK_NULL_HANDLE);
}

// Covers the size a framebuffer gets when its first attachment targets a mip, and that mip, face
// and slice survive being packed into the setup and unpacked for the surface.
TEST_F(FramebufferCacheTest, TheSizeIsTheFirstAttachmentsShiftedByItsMipAndItsTargetReachesTheSurface)
{
    struct Case
    {
        int32_t mip;
        uint32_t width;
        uint32_t height;
    };
    // The size is shifted right by the mip and kept at 1 or more. Mip 2 gives 512 >> 2 = 128 and
    // 256 >> 2 = 64; at mip 9 the width is 512 >> 9 = 1, while 256 >> 9 = 0 is raised to 1,
    // because Vulkan does not allow a framebuffer dimension of zero.
    const Case cases[] = {{0, 512, 256}, {2, 128, 64}, {9, 1, 1}};
    VKImage* image = MakeImage(VK_FORMAT_R8G8B8A8_UNORM, 512, 256, kColorUsage);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mip);
        // A new surface for each case, so the asked values checked below cannot be left over from
        // the case before.
        TestRenderSurface surface = Surface(image);
        const VkRenderPass pass = Describe({{&surface, 0, 0, PackAttachmentTarget(c.mip, 3, 0)}}, {{{0}, {}}});
        const FramebufferSetup result = Get(pass);
        EXPECT_NE(result.framebuffer, VK_NULL_HANDLE);
        EXPECT_EQ(result.width, c.width);
        EXPECT_EQ(result.height, c.height);
        EXPECT_EQ(surface.askedMip, c.mip);
        EXPECT_EQ(surface.askedFace, 3);
        EXPECT_EQ(surface.askedSlice, 0);
    }
}

// The layer count depends on the slice in the packed target: -1 takes all the layers the surface
// has, a slice number takes one.
TEST_F(FramebufferCacheTest, AllSlicesTakeTheSurfacesLayersAndOneSliceOneLayer)
{
    ScopedVulkanEntry<vkCreateFramebuffer> creates;
    creates.Observe(&ObserveLayers);
    VKImage* image = MakeImage(VK_FORMAT_R8G8B8A8_UNORM, 16, 16, kColorUsage, VK_SAMPLE_COUNT_1_BIT, 6);
    TestRenderSurface surface = Surface(image);
    // Slice -1 on the six-layer image asks for a layered framebuffer, so the driver must be told 6
    // layers.
    const VkRenderPass all = Describe({{&surface, 0, 0, PackAttachmentTarget(0, -1, -1)}}, {{{0}, {}}});
    const VkFramebuffer allLayers = Get(all).framebuffer;
    EXPECT_EQ(s_SeenLayers, 6u);
    // Slice 2 of the same image has a view of its own. That makes this lookup a miss, which
    // creates a second framebuffer with 1 layer and refreshes s_SeenLayers.
    const VkRenderPass one = Describe({{&surface, 0, 0, PackAttachmentTarget(0, -1, 2)}}, {{{0}, {}}});
    const FramebufferSetup oneLayer = Get(one);
    EXPECT_EQ(s_SeenLayers, 1u);
    EXPECT_NE(allLayers, VK_NULL_HANDLE);
    EXPECT_NE(oneLayer.framebuffer, allLayers);
    EXPECT_EQ(oneLayer.views[0].GetVkImageView(), image->GetView(kVKImageViewSampleOrAttachment, -1, 2, 0));
    EXPECT_EQ(creates.Calls(), 2);

    // All slices with an attachment of fewer layers: no more layers than that one has.
    VKImage* single = MakeImage(VK_FORMAT_R8G8B8A8_UNORM, 16, 16, kColorUsage, VK_SAMPLE_COUNT_1_BIT);
    TestRenderSurface flat = Surface(single);
    // The surfaces offer 6 layers and 1 layer, and the framebuffer takes the smaller number.
    // Vulkan requires each attachment view to have at least as many layers as the framebuffer.
    const VkRenderPass mixed = Describe({{&surface, 0, 0, PackAttachmentTarget(0, -1, -1)}, {&flat, 0, 0, PackAttachmentTarget(0, -1, -1)}},
        {{{0, 1}, {}}});
    EXPECT_NE(Get(mixed).framebuffer, VK_NULL_HANDLE);
    EXPECT_EQ(s_SeenLayers, 1u);
}

// Views have to be bound in the order in which the render pass numbers its attachments, and the
// pass appends its resolve targets after all the described attachments.
TEST_F(FramebufferCacheTest, ResolveViewsFollowAllPrimaryViewsForStoreActionsThatResolve)
{
    VKImage* samples = MakeImage(VK_FORMAT_R8G8B8A8_UNORM, 16, 16, kColorUsage, VK_SAMPLE_COUNT_4_BIT);
    VKImage* resolved = MakeImage(VK_FORMAT_R8G8B8A8_UNORM, 16, 16, kColorUsage);
    VKImage* other = MakeImage(VK_FORMAT_R8G8B8A8_UNORM, 16, 16, kColorUsage, VK_SAMPLE_COUNT_4_BIT);
    for (int32_t storeAction : {kRenderStoreActionStore, kRenderStoreActionResolve, kRenderStoreActionStoreAndResolve, kRenderStoreActionDontCare})
    {
        SCOPED_TRACE(storeAction);
        TestRenderSurface multisampled = Surface(samples, 4);
        // The resolve image is present for all four store actions, so the store action alone
        // decides whether its view is bound.
        multisampled.resolveImage = resolved;
        TestRenderSurface plain = Surface(other, 4);
        const VkRenderPass pass = Describe({{&multisampled, 0, storeAction}, {&plain}}, {{{0, 1}, {}}});
        ASSERT_NE(pass, VK_NULL_HANDLE);
        const FramebufferSetup result = Get(pass);
        EXPECT_NE(result.framebuffer, VK_NULL_HANDLE);
        const bool resolves = storeAction == kRenderStoreActionResolve || storeAction == kRenderStoreActionStoreAndResolve;
        // With a resolving action the list is samples, other, resolved: the target of attachment 0
        // sits at index 2, not next to its source at index 1.
        ASSERT_EQ(result.attachmentCount, resolves ? 3u : 2u);
        EXPECT_EQ(result.views[0].GetVkImageView(), samples->m_MainView);
        EXPECT_EQ(result.views[1].GetVkImageView(), other->m_MainView);
        if (resolves)
        {
            EXPECT_EQ(result.views[2].GetVkImageView(), resolved->m_MainView);
        }
    }
}

// Three framebuffers are made, for {A}, {A, B} and {C}, and views are then removed one at a time.
// Handles and call counts show which framebuffers survived.
TEST_F(FramebufferCacheTest, RemovingAViewDestroysExactlyTheFramebuffersThatUseIt)
{
    ScopedVulkanEntry<vkCreateFramebuffer> creates;
    ScopedVulkanEntry<vkDestroyFramebuffer> destroys;
    VKImage* imageA = MakeImage(VK_FORMAT_R8G8B8A8_UNORM, 16, 16, kColorUsage);
    VKImage* imageB = MakeImage(VK_FORMAT_R8G8B8A8_UNORM, 16, 16, kColorUsage);
    VKImage* imageC = MakeImage(VK_FORMAT_R8G8B8A8_UNORM, 16, 16, kColorUsage);
    TestRenderSurface a = Surface(imageA);
    TestRenderSurface b = Surface(imageB);
    TestRenderSurface c = Surface(imageC);
    const VkRenderPass single = Describe({{&a}}, {{{0}, {}}});
    const VkFramebuffer onlyA = Get(single).framebuffer;
    const VkRenderPass pair = Describe({{&a}, {&b}}, {{{0, 1}, {}}});
    EXPECT_NE(Get(pair).framebuffer, VK_NULL_HANDLE);
    // The returned pass is not needed: image C has the format and sample count of image A, so the
    // pass in single fits it too. The call is made to put C into m_Setup.
    Describe({{&c}}, {{{0}, {}}});
    const VkFramebuffer onlyC = Get(single).framebuffer;
    ASSERT_EQ(creates.Calls(), 3);
    ASSERT_EQ(m_Framebuffers->GetSize(), 3u);

    // Only {A, B} binds this view, so one framebuffer goes and two stay. The lookups below find
    // {A} and {C} under their old handles without a further creation.
    m_Framebuffers->RemoveImageView(imageB->m_MainView);
    EXPECT_EQ(destroys.Calls(), 1);
    EXPECT_EQ(m_Framebuffers->GetSize(), 2u);
    Describe({{&a}}, {{{0}, {}}});
    EXPECT_EQ(Get(single).framebuffer, onlyA);
    Describe({{&c}}, {{{0}, {}}});
    EXPECT_EQ(Get(single).framebuffer, onlyC);
    EXPECT_EQ(creates.Calls(), 3);
    Describe({{&a}, {&b}}, {{{0, 1}, {}}});
    const VkFramebuffer remade = Get(pair).framebuffer;
    EXPECT_NE(remade, VK_NULL_HANDLE);
    EXPECT_EQ(creates.Calls(), 4);

    // Destroying image A removes both framebuffers that bind its view, and only those.
    DestroyImage(imageA);
    // A running total: one destroyed with B's view, then {A} and the remade {A, B} with A's image.
    // Of the three framebuffers cached before the image went, {C} is left.
    EXPECT_EQ(destroys.Calls(), 3);
    EXPECT_EQ(m_Framebuffers->GetSize(), 1u);
    // A null view, or one that no cached framebuffer uses any more, removes nothing, so the caller
    // need not know whether a view was ever bound.
    m_Framebuffers->RemoveImageView(VK_NULL_HANDLE);
    m_Framebuffers->RemoveImageView(imageB->m_MainView);
    EXPECT_EQ(destroys.Calls(), 3);
    Describe({{&c}}, {{{0}, {}}});
    EXPECT_EQ(Get(single).framebuffer, onlyC);
}

// A failure must not be cached, or a passing shortage of memory would leave this setup without a
// framebuffer for good.
TEST_F(FramebufferCacheTest, AFailedCreationIsReportedYieldsNoFramebufferAndIsTriedAgain)
{
    ScopedVulkanEntry<vkCreateFramebuffer> creates;
    TestRenderSurface surface = Surface(MakeImage(VK_FORMAT_R8G8B8A8_UNORM, 16, 16, kColorUsage));
    const VkRenderPass pass = Describe({{&surface}}, {{{0}, {}}});
    creates.Inject(VK_ERROR_OUT_OF_DEVICE_MEMORY);
    {
        ScopedVulkanErrorCount errors;
        const FramebufferSetup failed = Get(pass);
        EXPECT_EQ(failed.framebuffer, VK_NULL_HANDLE);
        // The view is gathered before the driver is called, so the record still lists it after the
        // failure. A caller has to test the framebuffer handle, not the count.
        EXPECT_EQ(failed.attachmentCount, 1u);
        EXPECT_EQ(errors.Count(), 1);
    }
    creates.StopInjecting();
    EXPECT_NE(Get(pass).framebuffer, VK_NULL_HANDLE);
    // The injected failure counts as a call too: one failed and one successful creation.
    EXPECT_EQ(creates.Calls(), 2);
    EXPECT_EQ(m_Framebuffers->GetSize(), 1u);
}

TEST_F(FramebufferCacheTest, AMissingViewIsReportedOnceAndLeftOut)
{
    // Messages that are reported once are remembered beyond a single test. Without this reset the
    // counts below would depend on which tests ran earlier.
    ClearReportedMessages();
    VKImage* image = MakeImage(VK_FORMAT_R8G8B8A8_UNORM, 16, 16, kColorUsage);
    VKImage* samples = MakeImage(VK_FORMAT_R8G8B8A8_UNORM, 16, 16, kColorUsage, VK_SAMPLE_COUNT_4_BIT);
    TestRenderSurface present = Surface(image);
    TestRenderSurface missing(VK_FORMAT_R8G8B8A8_UNORM, 1, 16, 16);
    // The pass of what remains: the one view that exists.
    const VkRenderPass pass = Describe({{&present}}, {{{0}, {}}});
    LogCapture capture;
    // The second pass through the loop meets the same missing view again, yet the message count
    // checked afterwards stays at 1.
    for (int i = 0; i < 2; ++i)
    {
        // The setup now names two surfaces while the pass was described for one. The surface
        // without an image is dropped, so the single remaining view fits the pass.
        FillTestSetup(m_Setup, {{&present}, {&missing}}, {{{0, 1}, {}}});
        const FramebufferSetup result = Get(pass);
        EXPECT_NE(result.framebuffer, VK_NULL_HANDLE);
        EXPECT_EQ(result.attachmentCount, 1u);
    }
    EXPECT_EQ(capture.CountContaining("Missing Vulkan framebuffer attachment image?"), 1u);

    TestRenderSurface unresolved = Surface(samples, 4);
    unresolved.hasResolveTarget = true;  // but no view of it
    // Described before the resolving store action is put into the setup, so this pass expects one
    // attachment. The resolve view that is then asked for is missing and left out, which keeps the
    // view count at that one.
    const VkRenderPass storing = Describe({{&unresolved}}, {{{0}, {}}});
    FillTestSetup(m_Setup, {{&unresolved, kRenderLoadActionLoad, kRenderStoreActionStoreAndResolve}}, {{{0}, {}}});
    const FramebufferSetup result = Get(storing);
    EXPECT_NE(result.framebuffer, VK_NULL_HANDLE);
    EXPECT_EQ(result.attachmentCount, 1u);
    EXPECT_EQ(capture.CountContaining("Missing Vulkan framebuffer attachment resolve image?"), 1u);

    // With no view at all nothing is made.
    ScopedVulkanEntry<vkCreateFramebuffer> creates;
    FillTestSetup(m_Setup, {{&missing}}, {{{0}, {}}});
    const FramebufferSetup none = Get(pass);
    EXPECT_EQ(none.framebuffer, VK_NULL_HANDLE);
    EXPECT_EQ(none.attachmentCount, 0u);
    EXPECT_EQ(creates.Calls(), 0);
}

// Two kinds of setup are turned away before any view is requested: one whose first attachment has
// no surface, and one that would need more than 17 views.
TEST_F(FramebufferCacheTest, SetupsWithoutAFirstSurfaceOrWithMoreThanSeventeenViewsAreRefused)
{
    ScopedVulkanEntry<vkCreateFramebuffer> creates;
    // Sized up front and never grown, because the attachment lists keep pointers to the elements
    // and a reallocation would leave them dangling.
    std::vector<TestRenderSurface> surfaces(18);
    std::vector<TestAttachment> eighteen;
    for (TestRenderSurface& surface : surfaces)
        eighteen.push_back({&surface});
    std::vector<TestRenderSurface> multisampled(9, TestRenderSurface(VK_FORMAT_R8G8B8A8_UNORM, 4));
    std::vector<TestAttachment> nineResolved;
    for (TestRenderSurface& surface : multisampled)
    {
        surface.hasResolveTarget = true;
        nineResolved.push_back({&surface, kRenderLoadActionLoad, kRenderStoreActionResolve});
    }
    TestRenderSurface second;
    struct Case
    {
        const char* name;
        std::vector<TestAttachment> attachments;
        const char* message;
    };
    // In the second case a later attachment does have a surface, but the size comes from the
    // first, so that does not help. The last case has nine attachments, and with one resolve view
    // for each it reaches 9 + 9 = 18.
    const Case cases[] = {
        {"no attachments", {}, "needs a first attachment with a surface"},
        {"no first surface", {{nullptr}, {&second}}, "needs a first attachment with a surface"},
        {"eighteen attachments", eighteen, "18 views"},
        {"nine resolved attachments", nineResolved, "18 views"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FillTestSetup(m_Setup, c.attachments, {{{}, {}}});
        LogCapture capture;
        FramebufferSetup result;
        // Starts the record with a stale count, so the zero expected below shows that a refusal
        // resets the caller's record.
        result.attachmentCount = 5;
        // Called directly because Get would start from an empty record. The pass is null in all
        // the cases, and the expected messages show that the refusal reported is the one about the
        // setup.
        m_Framebuffers->GetOrCreate(result, *m_CommandBuffer, m_Setup, VK_NULL_HANDLE, 0);
        EXPECT_EQ(result.framebuffer, VK_NULL_HANDLE);
        EXPECT_EQ(result.attachmentCount, 0u);
        EXPECT_TRUE(capture.Contains(c.message)) << testing::PrintToString(capture.Messages());
        for (const TestRenderSurface& surface : surfaces)
            EXPECT_EQ(surface.askedMip, -2);  // no view was asked for
    }
    EXPECT_EQ(creates.Calls(), 0);
    EXPECT_EQ(m_Framebuffers->GetSize(), 0u);
}

// A render pass whose creation failed reaches the cache as a null handle; the driver must not see
// it, and no view is asked for (nothing would release it).
TEST_F(FramebufferCacheTest, ANullRenderPassGetsNoFramebuffer)
{
    ScopedVulkanEntry<vkCreateFramebuffer> creates;
    TestRenderSurface surface = Surface(MakeImage(VK_FORMAT_R8G8B8A8_UNORM, 16, 16, kColorUsage));
    FillTestSetup(m_Setup, {{&surface}}, {{{0}, {}}});
    const FramebufferSetup result = Get(VK_NULL_HANDLE);
    EXPECT_EQ(result.framebuffer, VK_NULL_HANDLE);
    EXPECT_EQ(result.attachmentCount, 0u);
    // The value a surface holds until a view is requested from it.
    EXPECT_EQ(surface.askedMip, -2);
    EXPECT_EQ(creates.Calls(), 0);
    EXPECT_EQ(m_Framebuffers->GetSize(), 0u);
}

// The flag of the second attachment is enough to mark the whole result, and releasing the result
// takes the mark away again.
TEST_F(FramebufferCacheTest, AMemorylessAttachmentFlagsTheResult)
{
    TestRenderSurface first = Surface(MakeImage(VK_FORMAT_R8G8B8A8_UNORM, 16, 16, kColorUsage));
    TestRenderSurface memoryless = Surface(MakeImage(VK_FORMAT_R8G8B8A8_UNORM, 16, 16, kColorUsage));
    memoryless.memoryless = 1;
    const VkRenderPass pass = Describe({{&first}, {&memoryless}}, {{{0, 1}, {}}});
    FramebufferSetup result = Get(pass);
    EXPECT_TRUE(result.HasFlaggedAttachment());
    result.Release(*m_CommandBuffer);
    EXPECT_FALSE(result.HasFlaggedAttachment());
}

// The order is lexicographic: attachment count, width, height, render pass, the used views, then
// layers. A sorted lookup finds the right framebuffer only if this order is consistent.
TEST(FramebufferKeyTest, KeysOrderByCountSizePassViewsAndLayers)
{
    FramebufferKey base;
    base.attachmentCount = 2;
    base.width = 64;
    base.height = 32;
    base.renderPass = 7;
    base.views[0] = 10;
    base.views[1] = 20;
    base.views[5] = 99;  // past the used slots: never compared
    base.layerCount = 1;
    FramebufferKey unusedSlot = base;
    unusedSlot.views[5] = 1;
    // Neither key is less than the other, so they are equivalent, although slot 5 holds 99 in one
    // and 1 in the other. With a count of 2, only slots 0 and 1 take part.
    EXPECT_FALSE(base < unusedSlot);
    EXPECT_FALSE(unusedSlot < base);

    struct Case
    {
        const char* name;
        void (*change)(FramebufferKey&);
    };
    // Each case but the last raises one field and lowers one that is compared later, so it passes
    // only if the raised field decides. For example, 65 x 0 must sort after 64 x 32 because the
    // width is compared first.
    const Case greater[] = {
        {"count", [](FramebufferKey& k) { k.attachmentCount = 3; k.width = 1; }},
        {"width", [](FramebufferKey& k) { k.width = 65; k.height = 0; }},
        {"height", [](FramebufferKey& k) { k.height = 33; k.renderPass = 0; }},
        {"render pass", [](FramebufferKey& k) { k.renderPass = 8; k.views[0] = 0; }},
        {"first view", [](FramebufferKey& k) { k.views[0] = 11; k.views[1] = 0; }},
        {"second view", [](FramebufferKey& k) { k.views[1] = 21; k.layerCount = 0; }},
        {"layers", [](FramebufferKey& k) { k.layerCount = 2; }},
    };
    for (const Case& c : greater)
    {
        SCOPED_TRACE(c.name);
        FramebufferKey changed = base;
        c.change(changed);
        // Tested in both directions, since a comparison that held both ways would break an ordered
        // container.
        EXPECT_TRUE(base < changed);
        EXPECT_FALSE(changed < base);
    }
}
} // namespace

namespace
{
// Recording threads share framebuffers while another thread keeps removing one of the views.
TEST_F(FramebufferCacheTest, ConcurrencyLookupsAndViewRemovalShareTheCache)
{
    ScopedVulkanEntry<vkCreateFramebuffer> creates;   // both entries run under the cache's mutex only
    ScopedVulkanEntry<vkDestroyFramebuffer> destroys;
    VKImage* kept = MakeImage(VK_FORMAT_R8G8B8A8_UNORM, 16, 16, kColorUsage);
    VKImage* removed = MakeImage(VK_FORMAT_R8G8B8A8_UNORM, 16, 16, kColorUsage);
    TestRenderSurface keptSurface = Surface(kept);
    TestRenderSurface removedSurface = Surface(removed);
    // The threads get two setups of their own that are filled before they start and are only read
    // afterwards. The shared m_Setup holds one description at a time and could not serve both
    // lookups.
    RenderPassSetup onlyKept;
    RenderPassSetup both;
    FillTestSetup(onlyKept, {{&keptSurface}}, {{{0}, {}}});
    FillTestSetup(both, {{&keptSurface}, {&removedSurface}}, {{{0, 1}, {}}});
    RenderPassKey key;
    ASSERT_TRUE(BuildCompatibleRenderPassKey(onlyKept, key));
    const VkRenderPass single = m_RenderPasses->GetOrCreate(key);
    ASSERT_TRUE(BuildCompatibleRenderPassKey(both, key));
    const VkRenderPass pair = m_RenderPasses->GetOrCreate(key);

    std::atomic<bool> stop {false};
    std::atomic<int> nullResults {0};
    std::vector<std::thread> threads;
    // Each thread makes 200 lookups that alternate between the two setups, so 100 of them want the
    // framebuffer that the remover keeps evicting.
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
            {
                FramebufferSetup result;
                m_Framebuffers->GetOrCreate(result, *m_CommandBuffer, i % 2 == 0 ? onlyKept : both,
                    i % 2 == 0 ? single : pair, 0);
                // The handle is compared with null and not used for anything else, because the
                // remover may evict and destroy a pair's framebuffer as soon as the lookup has
                // returned it.
                if (result.framebuffer == VK_NULL_HANDLE)
                    ++nullResults;
            }
        });
    }
    // Evicts without pause until told to stop. The flag is set only after the lookup threads have
    // been joined, so removal goes on for as long as they run.
    std::thread remover([&] {
        while (!stop.load())
            m_Framebuffers->RemoveImageView(removed->m_MainView);
    });
    for (std::thread& thread : threads)
        thread.join();
    stop = true;
    remover.join();
    // A lookup that finds its framebuffer evicted has to make a new one instead of returning
    // nothing.
    EXPECT_EQ(nullResults.load(), 0);
    // The framebuffer of the kept view alone was made once and never removed.
    EXPECT_EQ(size_t(creates.Calls() - destroys.Calls()), m_Framebuffers->GetSize());
    // Whether the pair's framebuffer is cached at this point depends on how the threads
    // interleaved. One more removal settles it, leaving the kept view's framebuffer alone.
    m_Framebuffers->RemoveImageView(removed->m_MainView);
    EXPECT_EQ(m_Framebuffers->GetSize(), 1u);
}
} // namespace

namespace
{
// A record made for an image sub-range takes its view from the surfaces and gives its layout back
// to them when released; a record with a view of its own does neither.
TEST_F(FramebufferCacheTest, SubRangeRecordsAskTheSurfacesForTheirViewAndRestoreOnRelease)
{
    // These are statics because the service table below is filled with lambdas that capture
    // nothing, which can reach only static state.
    static VKImage* s_Image = nullptr;
    static int s_ViewRequests = 0;
    static int s_Restores = 0;
    s_Image = MakeImage(VK_FORMAT_R8G8B8A8_UNORM, 16, 16, kColorUsage, VK_SAMPLE_COUNT_1_BIT, 2);
    // Statics keep their values when the test is repeated in one process, so the counters are set
    // back by hand.
    s_ViewRequests = 0;
    s_Restores = 0;
    // A replacement for the services through which the surfaces are queried. The entries are
    // matched by position, so their order must follow the members of VKRenderSurfaceServices.
    static const VKRenderSurfaceServices kSubRanges = {
        [](const RenderSurface&) { return VK_FORMAT_R8G8B8A8_UNORM; },
        [](const RenderSurface&) { return false; },
        [](const RenderSurface&, int32_t) { return 2u; },
        [](AttachmentView& out, const RenderSurface&, VKCommandBuffer&, int32_t face, int32_t slice, int32_t, int32_t mip) {
            // Fills in image, face, slice and mip but leaves the view null. That is what makes the
            // record a sub-range whose view has to be requested later.
            out = AttachmentView();
            out.image = s_Image;
            out.face = face;
            out.slice = slice;
            out.mip = mip;
        },
        [](AttachmentView& out, const RenderSurface&, VKCommandBuffer&, int32_t, int32_t, int32_t, int32_t) {
            out = AttachmentView();
        },
        [](const AttachmentView& view) {
            ++s_ViewRequests;
            return view.image->GetView(kVKImageViewSampleOrAttachment, view.face, view.slice, view.mip);
        },
        [](const AttachmentView& view, VKCommandBuffer&) { ++s_Restores; },
    };
    // Installed before Describe, because building the render pass key already asks for the
    // surface's format through these services.
    SetVKRenderSurfaceServices(&kSubRanges);
    TestRenderSurface surface(VK_FORMAT_R8G8B8A8_UNORM, 1, 16, 16);
    const VkRenderPass pass = Describe({{&surface, 0, 0, PackAttachmentTarget(0, -1, 1)}}, {{{0}, {}}});
    FramebufferSetup result = Get(pass);
    ASSERT_NE(result.framebuffer, VK_NULL_HANDLE);
    ASSERT_EQ(result.attachmentCount, 1u);
    EXPECT_EQ(result.views[0].GetVkImageView(), s_Image->GetView(kVKImageViewSampleOrAttachment, -1, 1, 0));
    // A lower bound, because a sub-range record may ask for its view each time GetVkImageView is
    // called on it, as in the line above.
    EXPECT_GE(s_ViewRequests, 1);
    result.Release(*m_CommandBuffer);
    // One record was released, so the layout is handed back exactly once.
    EXPECT_EQ(s_Restores, 1);
    EXPECT_EQ(result.views[0].image, nullptr);

    AttachmentView direct;
    direct.view = s_Image->m_MainView;
    EXPECT_EQ(direct.GetVkImageView(), s_Image->m_MainView);
    const int requests = s_ViewRequests;
    direct.Release(*m_CommandBuffer);
    EXPECT_EQ(s_Restores, 1);
    EXPECT_EQ(s_ViewRequests, requests);
    EXPECT_EQ(direct.view, VK_NULL_HANDLE);
    SetVKRenderSurfaceServices(nullptr);
}
} // namespace
