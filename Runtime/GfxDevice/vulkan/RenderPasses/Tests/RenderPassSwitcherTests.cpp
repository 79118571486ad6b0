// Render-pass switching on lavapipe, counted through the function table: lazy begins, setups
// compared without their actions, clears folded into CLEAR loads or recorded in the pass, the
// reversed depth of clear values, and mip chains generated after the pass. Every case reads the
// pixels back where a clear is at stake.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/vulkan/RenderPasses/Tests/RenderSurfaceTestSupport.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ScopedVulkanEntry.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKMappedRangeFlusher.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderPassSwitcher.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKTaskExecutor.h"
#include "Runtime/GfxDevice/vulkan/Images/VKTexture.h"

namespace
{
constexpr float kSwitchClearColor[4] = {0.2f, 0.4f, 0.6f, 1.0f};
// kSwitchClearColor in 8 bits per channel: 0.2 * 255 = 51, 0.4 * 255 = 102, 0.6 * 255 = 153, and
// 1.0 gives 255. The two constants have to change together.
const std::vector<uint8_t> kSwitchClearTexel = {51, 102, 153, 255};
// What a target reads back as where nothing cleared it; the tests count on fresh surfaces holding
// zeros. The alpha of 0 also sets it apart from an opaque black.
const std::vector<uint8_t> kSwitchBlackTexel = {0, 0, 0, 0};
// The viewports, texel positions and mip counts in the tests are worked out from this size, so
// changing it means changing them too.
constexpr int32_t kSwitchSize = 32;

class RenderPassSwitcherTest : public RenderSurfaceDeviceTest
{
protected:
    VKCommandBuffer& Recorder() { return *m_CommandBuffer; }
};

// Takes bits 0 and 1 of the operations byte, the load of the colour or depth. The stencil load in
// the two bits above has to be masked off: 0x05 gives 1, which is CLEAR.
uint8_t SwitchLoadOpOf(const RenderPassKey& key, int attachment)
{
    return key.attachments[attachment].operations & 0x03;
}

// SetSetup only notes new targets as pending; Begin ends the open pass and starts the next. The
// counters therefore stand still after SetSetup and move after Begin, which is how the test tells
// a lazy switch from an eager one.
TEST_F(RenderPassSwitcherTest, SameTargetsSetTwiceKeepOnePassOpen)
{
    RenderSurfaceVK* color = MakeColorSurface(101, kSwitchSize, kSwitchSize);
    RenderSurfaceVK* other = MakeColorSurface(102, kSwitchSize, kSwitchSize);
    ScopedVulkanEntry<vkCmdBeginRenderPass> begins;
    ScopedVulkanEntry<vkCmdEndRenderPass> ends;
    RenderPassSetup setup;
    FillSetup(setup, color);
    m_Switcher->SetSetup(Recorder(), setup);
    EXPECT_TRUE(m_Switcher->IsPending());
    EXPECT_EQ(begins.Calls(), 0) << "a pass begins only when something needs it";
    ASSERT_TRUE(m_Switcher->Begin(Recorder()));

    // Actions and clear values are not part of the comparison.
    RenderPassSetup again;
    // The same surface with another store action, load action and clear colour. If these counted
    // as a change, one pass would be split in two, with the target stored and loaded again in
    // between.
    FillSetup(again, color, nullptr, kRenderStoreActionDontCare);
    again.attachments[0].loadAction = kRenderLoadActionClear;
    again.attachments[0].clearColor[0] = 1.0f;
    m_Switcher->SetSetup(Recorder(), again);
    EXPECT_FALSE(m_Switcher->IsPending());
    EXPECT_TRUE(m_Switcher->IsBegun());
    EXPECT_EQ(begins.Calls(), 1);
    EXPECT_EQ(ends.Calls(), 0);

    // Other targets wait; the open pass ends only when they begin.
    RenderPassSetup changed;
    FillSetup(changed, other);
    m_Switcher->SetSetup(Recorder(), changed);
    EXPECT_TRUE(m_Switcher->IsPending());
    // Pending and begun hold at the same time here: the new targets wait while the old pass is
    // still open. IsBegun alone does not say that the latest setup is the one being drawn to.
    EXPECT_TRUE(m_Switcher->IsBegun());
    EXPECT_EQ(ends.Calls(), 0);
    ASSERT_TRUE(m_Switcher->Begin(Recorder()));
    EXPECT_EQ(begins.Calls(), 2);
    EXPECT_EQ(ends.Calls(), 1);

    // The same targets on another mip are another pass.
    RenderPassSetup otherMip;
    // Mip 1 of the surface now in use. This setup is only compared and not handed to the switcher,
    // so the end counted below belongs to the pass on the second surface.
    FillSetup(otherMip, other, nullptr, kRenderStoreActionStore, PackAttachmentTarget(1, -1, 0));
    EXPECT_FALSE(SameRenderPassTargets(otherMip, changed));
    m_Switcher->Finish(Recorder(), true, 0, 3, false);
    EXPECT_EQ(ends.Calls(), 2);
    EXPECT_FALSE(m_Switcher->HasSetup());
}

// One viewport tried against 32 x 32 targets. expectedLoad holds for colour and depth alike, and
// an expectedInPassClears of 0 also tells the test that the whole target was cleared.
struct SwitchClearCase
{
    const char* name;
    RectInt viewport;
    uint8_t expectedLoad;
    int expectedInPassClears;
};

// A CLEAR load ignores the viewport, so a clear may be folded into it only when the viewport
// covers the whole target; otherwise pixels outside would be lost. The third row has the full size
// but starts at x = 1, so column 0 must survive, and comparing sizes alone would not be enough.
TEST_F(RenderPassSwitcherTest, FullViewportClearsBecomeLoadsSmallerOnesClearInThePass)
{
    const SwitchClearCase cases[] = {
        {"full viewport", {0, 0, kSwitchSize, kSwitchSize}, VK_ATTACHMENT_LOAD_OP_CLEAR, 0},
        {"smaller viewport", {8, 8, 16, 16}, VK_ATTACHMENT_LOAD_OP_LOAD, 1},
        {"viewport off the origin", {1, 0, kSwitchSize, kSwitchSize}, VK_ATTACHMENT_LOAD_OP_LOAD, 1},
    };
    uint32_t id = 200;
    for (const SwitchClearCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        RenderSurfaceVK* color = MakeColorSurface(++id, kSwitchSize, kSwitchSize);
        RenderSurfaceVK* depth = MakeDepthSurface(0, kSwitchSize, kSwitchSize);
        // Run before the counter is installed, so that earlier work stays out of the count.
        RunAndWait();
        ScopedVulkanEntry<vkCmdClearAttachments> inPass;
        RenderPassSetup setup;
        FillSetup(setup, color, depth);
        m_Switcher->SetSetup(Recorder(), setup);
        // DeferClear decides by this viewport, so it has to be set before that call.
        SetViewport(test.viewport.x, test.viewport.y, test.viewport.width, test.viewport.height);
        // As the device clears: folded in when it can be, else begun and cleared in the pass.
        if (!m_Switcher->DeferClear(kVKClearColor | kVKClearDepth, kSwitchClearColor, 0, 1.0f))
        {
            ASSERT_TRUE(m_Switcher->Begin(Recorder()));
            EXPECT_TRUE(m_Switcher->ClearInPass(Recorder(), kVKClearColor | kVKClearDepth, kSwitchClearColor, 0, 1.0f));
        }
        else
        {
            ASSERT_TRUE(m_Switcher->Begin(Recorder()));
        }
        EXPECT_EQ(SwitchLoadOpOf(m_Switcher->GetKey(), 0), test.expectedLoad);
        EXPECT_EQ(SwitchLoadOpOf(m_Switcher->GetKey(), 1), test.expectedLoad);
        EXPECT_EQ(inPass.Calls(), test.expectedInPassClears);
        m_Switcher->Finish(Recorder(), true, 0, 3, false);

        const std::vector<uint8_t> pixels = ReadNow(*color->texture->PeekImage());
        const bool whole = test.expectedInPassClears == 0;
        // Texel (12, 12) lies inside all three viewports. Texel (0, 31) lies inside the full one
        // only, since the others start at x = 8 and x = 1, so in those rows it must still be zero.
        EXPECT_EQ(Texel(pixels, kSwitchSize, 12, 12), kSwitchClearTexel);
        EXPECT_EQ(Texel(pixels, kSwitchSize, 0, kSwitchSize - 1), whole ? kSwitchClearTexel : kSwitchBlackTexel);
    }
}

// A folded clear exists only as a load action until its pass begins. If new targets simply
// replaced the setup, the clear would be lost, so SetSetup first begins a pass on the old targets.
TEST_F(RenderPassSwitcherTest, NewTargetsAfterADeferredClearStillClearTheOldOnes)
{
    RenderSurfaceVK* first = MakeColorSurface(301, kSwitchSize, kSwitchSize);
    RenderSurfaceVK* second = MakeColorSurface(302, kSwitchSize, kSwitchSize);
    RunAndWait();
    ScopedVulkanEntry<vkCmdBeginRenderPass> begins;
    RenderPassSetup setup;
    FillSetup(setup, first);
    m_Switcher->SetSetup(Recorder(), setup);
    SetViewport(0, 0, kSwitchSize, kSwitchSize);
    ASSERT_TRUE(m_Switcher->DeferClear(kVKClearColor, kSwitchClearColor, 0, 1.0f));
    EXPECT_TRUE(m_Switcher->NeedsBeginForClear());
    RenderPassSetup next;
    FillSetup(next, second);
    m_Switcher->SetSetup(Recorder(), next);
    EXPECT_EQ(begins.Calls(), 1) << "the old targets were begun for their clear";
    EXPECT_FALSE(m_Switcher->NeedsBeginForClear());
    m_Switcher->Finish(Recorder(), true, 0, 3, false);
    EXPECT_EQ(begins.Calls(), 1) << "targets without clears or draws are never begun";

    const std::vector<uint8_t> cleared = ReadNow(*first->texture->PeekImage());
    const std::vector<uint8_t> untouched = ReadNow(*second->texture->PeekImage());
    EXPECT_EQ(Texel(cleared, kSwitchSize, 0, 0), kSwitchClearTexel);
    EXPECT_EQ(Texel(cleared, kSwitchSize, kSwitchSize - 1, kSwitchSize - 1), kSwitchClearTexel);
    EXPECT_EQ(Texel(untouched, kSwitchSize, 0, 0), kSwitchBlackTexel);
}

// What the driver was given as the depth clear value.
float g_SwitchBeginDepth = -1.0f;
// Both values rest at -1, outside the 0 to 1 range of depth, so a clear that was not observed
// cannot be taken for a real one. They are globals because the observers are plain functions with
// no object to keep a result in.
float g_SwitchInPassDepth = -1.0f;

// Reads clear value 1, because the setup of the depth test puts the colour at attachment 0 and the
// depth at 1. A begin with fewer than two clear values sets the result to -1 instead of reading
// past the array.
void ObserveSwitchBegin(VkCommandBuffer, const VkRenderPassBeginInfo* info, VkSubpassContents)
{
    g_SwitchBeginDepth = info->clearValueCount >= 2 ? info->pClearValues[1].depthStencil.depth : -1.0f;
}

// Keeps the depth of the last entry with the depth aspect. Colour entries have to be skipped,
// since clearValue is a union and their bytes would read as a meaningless depth.
void ObserveSwitchClear(VkCommandBuffer, uint32_t count, const VkClearAttachment* attachments, uint32_t, const VkClearRect*)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (attachments[i].aspectMask & VK_IMAGE_ASPECT_DEPTH_BIT)
            g_SwitchInPassDepth = attachments[i].clearValue.depthStencil.depth;
    }
}

// Depth is reversed on its way to Vulkan, so the recorded value is 1 - depth: 1.0 becomes 0.0 and
// 0.25 becomes 0.75. Every route tried here has to flip the value exactly once; a missing or a
// second flip would record 1.0 where 0.0 is expected.
TEST_F(RenderPassSwitcherTest, ADepthClearOfOneIsRecordedAsZero)
{
    // kDeferred folds the clear in through DeferClear, kSetupsOwn asks for it with the setup's
    // load action, and kInPass records it after the begin.
    enum Way { kDeferred, kSetupsOwn, kInPass };
    const struct
    {
        const char* name;
        Way way;
        float depth;
        float recorded;
    } cases[] = {
        {"deferred clear of 1", kDeferred, 1.0f, 0.0f},
        {"deferred clear of 0.25", kDeferred, 0.25f, 0.75f},
        {"the setup's own clear of 1", kSetupsOwn, 1.0f, 0.0f},
        {"clear in the pass of 1", kInPass, 1.0f, 0.0f},
    };
    RenderSurfaceVK* color = MakeColorSurface(401, kSwitchSize, kSwitchSize);
    RenderSurfaceVK* depth = MakeDepthSurface(0, kSwitchSize, kSwitchSize);
    RunAndWait();
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        ScopedVulkanEntry<vkCmdBeginRenderPass> begins;
        ScopedVulkanEntry<vkCmdClearAttachments> clears;
        begins.Observe(&ObserveSwitchBegin);
        clears.Observe(&ObserveSwitchClear);
        // Reset for each row, or a value left by the previous row could satisfy the check.
        g_SwitchBeginDepth = g_SwitchInPassDepth = -1.0f;
        RenderPassSetup setup;
        FillSetup(setup, color, depth);
        if (test.way == kSetupsOwn)
        {
            setup.attachments[1].loadAction = kRenderLoadActionClear;
            // For a depth attachment the first component of clearColor carries the clear depth.
            setup.attachments[1].clearColor[0] = test.depth;
        }
        m_Switcher->SetSetup(Recorder(), setup);
        SetViewport(0, 0, kSwitchSize, kSwitchSize);
        if (test.way == kDeferred)
        {
            ASSERT_TRUE(m_Switcher->DeferClear(kVKClearDepth | kVKClearStencil, kSwitchClearColor, 0, test.depth));
        }
        ASSERT_TRUE(m_Switcher->Begin(Recorder()));
        if (test.way == kInPass)
        {
            ASSERT_TRUE(m_Switcher->ClearInPass(Recorder(), kVKClearDepth, kSwitchClearColor, 0, test.depth));
            EXPECT_EQ(g_SwitchInPassDepth, test.recorded);
        }
        else
        {
            EXPECT_EQ(g_SwitchBeginDepth, test.recorded);
        }
        m_Switcher->Finish(Recorder(), true, 0, 3, false);
        RunAndWait();
    }
}

// Begin lists an automatically mipmapped colour target by itself, and Finish generates the chain
// after ending the pass. Vulkan does not allow vkCmdBlitImage inside a render pass, and generating
// any earlier would miss later draws to level 0.
TEST_F(RenderPassSwitcherTest, MipMappedRenderTextureGetsItsMipsOncePerPass)
{
    RenderSurfaceVK* color = MakeColorSurface(501, kSwitchSize, kSwitchSize, 1, kVKSurfaceMipmapped | kVKSurfaceAutoMips);
    VKImage* image = color->texture->PeekImage();
    ASSERT_NE(image, nullptr);
    // The levels are 32, 16, 8, 4, 2 and 1 texels wide. Each level after the first takes one blit,
    // hence the 5 expected below.
    ASSERT_EQ(image->m_MipCount, 6);
    RunAndWait();
    ScopedVulkanEntry<vkCmdBlitImage> blits;
    RenderPassSetup setup;
    FillSetup(setup, color);
    m_Switcher->SetSetup(Recorder(), setup);
    SetViewport(0, 0, kSwitchSize, kSwitchSize);
    ASSERT_TRUE(m_Switcher->DeferClear(kVKClearColor, kSwitchClearColor, 0, 1.0f));
    ASSERT_TRUE(m_Switcher->Begin(Recorder()));
    ASSERT_EQ(m_Switcher->GetMipTargets().size(), 1u);
    EXPECT_EQ(m_Switcher->GetMipTargets()[0], image);
    // Adding an image that is already listed, or null, changes nothing. A duplicate entry would
    // double the blits to 10.
    m_Switcher->AddMipTarget(Recorder(), image);
    m_Switcher->AddMipTarget(Recorder(), nullptr);
    EXPECT_EQ(m_Switcher->GetMipTargets().size(), 1u);
    EXPECT_EQ(blits.Calls(), 0) << "nothing is generated inside the pass";
    m_Switcher->Finish(Recorder(), true, 0, 3, false);
    EXPECT_EQ(blits.Calls(), 5) << "one blit per level, once";
    EXPECT_TRUE(m_Switcher->GetMipTargets().empty());
    // Level 3 is 32 >> 3 = 4 texels wide, so (1, 2) is in range. It holds the clear colour only if
    // the blits ran after the clear and carried it down the levels.
    EXPECT_EQ(Texel(ReadNow(*image, 3), kSwitchSize >> 3, 1, 2), kSwitchClearTexel);

    // Outside a pass the chain is generated at once.
    m_Switcher->AddMipTarget(Recorder(), image);
    // Five more blits on top of the first five, recorded by AddMipTarget itself because no pass is
    // open.
    EXPECT_EQ(blits.Calls(), 10);
    RunAndWait();
}

// After the first Finish, Resume brings the last setup back, here with a CLEAR load. An ordinary
// Finish has to begin that setup or its clear would be lost; a forced one drops it, so the target
// keeps its zeros.
TEST_F(RenderPassSwitcherTest, FinishBeginsResumedSetupsThatClearUnlessForced)
{
    const struct
    {
        const char* name;
        bool force;
        int begins;
        std::vector<uint8_t> texel;
    } cases[] = {
        {"not forced", false, 1, kSwitchClearTexel},
        {"forced", true, 0, kSwitchBlackTexel},
    };
    uint32_t id = 600;
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        RenderSurfaceVK* color = MakeColorSurface(++id, kSwitchSize, kSwitchSize);
        RunAndWait();
        RenderPassSetup setup;
        FillSetup(setup, color);
        // The colour goes into the setup itself, because the resumed clear takes its value from
        // there and not from a DeferClear call.
        std::copy(kSwitchClearColor, kSwitchClearColor + 4, setup.attachments[0].clearColor);
        m_Switcher->SetSetup(Recorder(), setup);
        m_Switcher->Finish(Recorder(), true, 0, 3, false);
        // Installed after the first Finish, so that only begins caused by the resumed setup are
        // counted.
        ScopedVulkanEntry<vkCmdBeginRenderPass> begins;
        m_Switcher->Resume(-1, kRenderLoadActionClear);
        EXPECT_TRUE(m_Switcher->NeedsBeginForClear());
        m_Switcher->Finish(Recorder(), true, 0, 3, test.force);
        EXPECT_EQ(begins.Calls(), test.begins);
        EXPECT_FALSE(m_Switcher->HasSetup());
        EXPECT_EQ(Texel(ReadNow(*color->texture->PeekImage()), kSwitchSize, 5, 5), test.texel);
    }
}

TEST_F(RenderPassSwitcherTest, ClearsAndBeginsWithoutASetupAreRefused)
{
    // With no setup there is nothing to begin or clear, so these calls return false. Finish may
    // still be called in that state and leaves no pass open.
    EXPECT_FALSE(m_Switcher->Begin(Recorder()));
    EXPECT_FALSE(m_Switcher->DeferClear(kVKClearColor, kSwitchClearColor, 0, 1.0f));
    EXPECT_FALSE(m_Switcher->ClearInPass(Recorder(), kVKClearColor, kSwitchClearColor, 0, 1.0f));
    EXPECT_FALSE(m_Switcher->NeedsBeginForClear());
    m_Switcher->Finish(Recorder(), true, 0, 3, false);
    EXPECT_FALSE(m_Switcher->IsBegun());

    // A stencil clear alone cannot become a load of a depth attachment that loads both.
    RenderSurfaceVK* color = MakeColorSurface(701, kSwitchSize, kSwitchSize);
    RenderSurfaceVK* depth = MakeDepthSurface(0, kSwitchSize, kSwitchSize);
    RunAndWait();
    RenderPassSetup setup;
    FillSetup(setup, color, depth);
    m_Switcher->SetSetup(Recorder(), setup);
    SetViewport(0, 0, kSwitchSize, kSwitchSize);
    EXPECT_FALSE(m_Switcher->DeferClear(kVKClearStencil, kSwitchClearColor, 3, 1.0f));
    // Two clears before the begin both happen.
    EXPECT_TRUE(m_Switcher->DeferClear(kVKClearColor, kSwitchClearColor, 0, 1.0f));
    EXPECT_TRUE(m_Switcher->DeferClear(kVKClearDepth | kVKClearStencil, kSwitchClearColor, 0, 1.0f));
    // The flags add up: the colour clear deferred first is kept beside the depth-stencil one, and
    // Begin turns both into loads of a single pass.
    EXPECT_EQ(m_Switcher->GetDeferredClear().flags, kVKClearColor | kVKClearDepth | kVKClearStencil);
    ASSERT_TRUE(m_Switcher->Begin(Recorder()));
    EXPECT_EQ(SwitchLoadOpOf(m_Switcher->GetKey(), 0), VK_ATTACHMENT_LOAD_OP_CLEAR);
    EXPECT_EQ(SwitchLoadOpOf(m_Switcher->GetKey(), 1), VK_ATTACHMENT_LOAD_OP_CLEAR);
}
TEST_F(RenderPassSwitcherTest, PassesInSecondaryCommandBuffersClearThroughTheReplay)
{
    RenderSurfaceVK* color = MakeColorSurface(801, kSwitchSize, kSwitchSize);
    RunAndWait();
    // Declared before the executor that takes it, so it is destroyed after it.
    VKMappedRangeFlusher flusher(0, Device());
    VKTaskExecutor executor(Context(), 0, flusher);
    executor.Start();
    VKCommandBuffer primary(Device(), Context().queueFamilyIndex);
    primary.Reset(m_CommandBuffer->GetFenceValue());
    executor.SetCurrentCommandBuffer(&primary);
    VKCommandBuffer job(Device(), Context().queueFamilyIndex);
    job.Reset(m_CommandBuffer->GetFenceValue());
    // No render pass is named here, because the pass is opened later, within the job itself.
    job.Begin(kVKCommandBufferSecondaryRecorded, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);

    // Shares the fixture's draw state and its framebuffer and render pass caches but keeps its own
    // pass state, so it can record into another command buffer without disturbing m_Switcher.
    RenderPassSwitcher secondary(m_DrawState, *m_Framebuffers, *m_RenderPasses, true);
    RenderPassSetup setup;
    FillSetup(setup, color);
    secondary.SetSetup(job, setup);
    // Covers x and y from 4 to 11, less than the target, so the clear cannot be folded and is
    // recorded in the pass. Texel (6, 6) lies inside and (20, 20) outside.
    SetViewport(4, 4, 8, 8);
    EXPECT_FALSE(secondary.DeferClear(kVKClearColor, kSwitchClearColor, 0, 1.0f));
    ASSERT_TRUE(secondary.Begin(job));
    EXPECT_EQ(job.GetCurrentRenderPass(), secondary.GetRenderPass()) << "a secondary inherits the pass";
    EXPECT_TRUE(secondary.ClearInPass(job, kVKClearColor, kSwitchClearColor, 0, 1.0f));

    // What another recorder needs to continue inside the pass.
    RenderPassSwitcherSnapshot snapshot;
    // Taken between Begin and Finish, since the snapshot has to describe a pass that is still
    // open.
    secondary.Save(snapshot);
    EXPECT_TRUE(snapshot.begun);
    EXPECT_EQ(snapshot.renderPass, secondary.GetRenderPass());
    EXPECT_EQ(snapshot.binding.framebuffer, secondary.GetFramebufferBinding().framebuffer);

    secondary.Finish(job, true, 0, 3, false);
    EXPECT_EQ(job.GetCommandBuffer(), VK_NULL_HANDLE) << "the pass's secondary ended with it";
    VKCommandBuffer* jobs[] = {&job};
    // The executor replays the job into its current command buffer, so primary had to be set
    // before this call, and Submit has to follow it.
    executor.ExecuteCommandBuffers(jobs, 1);
    VkFenceCreateInfo fenceInfo = {};
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    VkFence fence = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateFence(Device(), &fenceInfo, nullptr, &fence), VK_SUCCESS);
    executor.Submit(fence);
    // primary and job are declared after the executor and destroyed before it, so their work has
    // to be finished by the end of the test. The fence, too, may be destroyed only once its
    // submission has completed.
    executor.WaitUntilIdle();
    EXPECT_EQ(vkWaitForFences(Device(), 1, &fence, VK_TRUE, UINT64_MAX), VK_SUCCESS);
    executor.Stop();
    vkDestroyFence(Device(), fence, nullptr);

    const std::vector<uint8_t> pixels = ReadNow(*color->texture->PeekImage());
    EXPECT_EQ(Texel(pixels, kSwitchSize, 6, 6), kSwitchClearTexel);
    EXPECT_EQ(Texel(pixels, kSwitchSize, 20, 20), kSwitchBlackTexel);
}
TEST_F(RenderPassSwitcherTest, EndingAPassWithAMemorylessDepthKeepsNoStoreChoicesForTheReplay)
{
    const struct
    {
        const char* name;
        uint32_t depthFlags;
        size_t newRenderPasses;
    } cases[] = {
        // The pass that continues this one loads the colour cleared without the depth: one more pass.
        {"stored depth", 0, 1},
        // Nothing of a memoryless depth can be kept: the pass ends without store choices.
        {"memoryless depth", kVKSurfaceMemoryless, 0},
    };
    uint32_t id = 900;
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        RenderSurfaceVK* color = MakeColorSurface(++id, kSwitchSize, kSwitchSize);
        RenderSurfaceVK* depth = MakeDepthSurface(0, kSwitchSize, kSwitchSize, 1, test.depthFlags);
        RunAndWait();
        RenderPassSetup setup;
        FillSetup(setup, color, depth);
        m_Switcher->SetSetup(Recorder(), setup);
        SetViewport(0, 0, kSwitchSize, kSwitchSize);
        ASSERT_TRUE(m_Switcher->DeferClear(kVKClearColor, kSwitchClearColor, 0, 1.0f));
        ASSERT_TRUE(m_Switcher->Begin(Recorder()));
        EXPECT_EQ(m_Switcher->GetFramebufferBinding().HasFlaggedAttachment(), test.depthFlags != 0);
        // Taken after Begin, so the pass in use is already counted and the difference shows only
        // what ending it adds to the cache.
        const size_t before = m_RenderPasses->GetSize();
        m_Switcher->FinishForEndRenderPass(Recorder(), true, 0, 3);
        EXPECT_EQ(m_RenderPasses->GetSize() - before, test.newRenderPasses);
        EXPECT_FALSE(m_Switcher->IsBegun());
        // The colour has to keep its clear in both rows: giving up the store choices on account of
        // the depth must not lose the colour.
        EXPECT_EQ(Texel(ReadNow(*color->texture->PeekImage()), kSwitchSize, 1, 1), kSwitchClearTexel);
    }
}
TEST_F(RenderPassSwitcherTest, AClearInALaterSubpassClearsThatSubpassesColours)
{
    RenderSurfaceVK* first = MakeColorSurface(1001, kSwitchSize, kSwitchSize);
    RenderSurfaceVK* second = MakeColorSurface(1002, kSwitchSize, kSwitchSize);
    RunAndWait();
    RenderPassSetup setup;
    FillSetup(setup, first);
    // The second surface becomes attachment 1 and is drawn by the added subpass 1 alone. A clear
    // that still used the colour list of subpass 0 would hit the first surface instead, which the
    // two readbacks would show.
    RenderPassAttachment attachment;
    attachment.surface = second;
    setup.attachments.push_back(attachment);
    setup.subPasses.resize_initialized(2);
    setup.subPasses[1].colorAttachments.push_back(1);
    m_Switcher->SetSetup(Recorder(), setup);
    ASSERT_TRUE(m_Switcher->Begin(Recorder()));
    m_Switcher->NextSubpass(Recorder(), 1);
    EXPECT_EQ(m_Switcher->GetSubpassIndex(), 1);
    SetViewport(0, 0, kSwitchSize, kSwitchSize);
    // vkCmdClearAttachments addresses colours by their slot in the current subpass, so slot 0
    // means attachment 1 here.
    EXPECT_TRUE(m_Switcher->ClearInPass(Recorder(), kVKClearColor, kSwitchClearColor, 0, 1.0f));
    m_Switcher->Finish(Recorder(), true, 0, 3, false);
    EXPECT_EQ(Texel(ReadNow(*first->texture->PeekImage()), kSwitchSize, 4, 4), kSwitchBlackTexel);
    EXPECT_EQ(Texel(ReadNow(*second->texture->PeekImage()), kSwitchSize, 4, 4), kSwitchClearTexel);
}
TEST_F(RenderPassSwitcherTest, ARestoredSnapshotContinuesThePassInAnotherRecordersSecondary)
{
    RenderSurfaceVK* color = MakeColorSurface(1101, kSwitchSize, kSwitchSize);
    RunAndWait();
    VKCommandBuffer core(Device(), Context().queueFamilyIndex);
    core.Reset(m_CommandBuffer->GetFenceValue());
    core.Begin(kVKCommandBufferSecondaryRecorded, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
    // This switcher begins the pass and ends it; the job switchers below only continue it from the
    // snapshot.
    RenderPassSwitcher coreSwitcher(m_DrawState, *m_Framebuffers, *m_RenderPasses, true);
    RenderPassSetup setup;
    FillSetup(setup, color);
    coreSwitcher.SetSetup(core, setup);
    SetViewport(0, 0, kSwitchSize, kSwitchSize);
    ASSERT_TRUE(coreSwitcher.DeferClear(kVKClearColor, kSwitchClearColor, 0, 1.0f));
    ASSERT_TRUE(coreSwitcher.Begin(core));
    RenderPassSwitcherSnapshot snapshot;
    coreSwitcher.Save(snapshot);
    EXPECT_EQ(snapshot.beginClearFlags, kVKClearColor);

    // Restore takes the state over as it was, with the CLEAR load and the clear flags of the
    // begin. RestoreForResume continues after that clear has been done, so the flags become 0 and
    // the load becomes LOAD; a CLEAR kept there would wipe earlier drawing if the pass were begun
    // again.
    const struct
    {
        const char* name;
        bool forResume;
        uint32_t beginClearFlags;
        int32_t loadAction;
    } cases[] = {
        {"restore", false, kVKClearColor, kRenderLoadActionClear},
        {"restore for resume", true, 0, kRenderLoadActionLoad},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        VKCommandBuffer job(Device(), Context().queueFamilyIndex);
        job.Reset(m_CommandBuffer->GetFenceValue());
        RenderPassSwitcher jobSwitcher(m_DrawState, *m_Framebuffers, *m_RenderPasses, true);
        if (test.forResume)
            jobSwitcher.RestoreForResume(snapshot, job, 0);
        else
            jobSwitcher.Restore(snapshot, job, 0);
        EXPECT_TRUE(jobSwitcher.IsBegun());
        // Begun and not pending, although this switcher's Begin was not called: the restored setup
        // counts as already open, so no second begin is due.
        EXPECT_FALSE(jobSwitcher.IsPending());
        EXPECT_TRUE(job.IsRenderPassOpenInStream());
        EXPECT_NE(job.GetCommandBuffer(), VK_NULL_HANDLE) << "a secondary inheriting the pass is begun";
        EXPECT_EQ(job.GetCurrentRenderPass(), coreSwitcher.GetRenderPass());
        EXPECT_EQ(job.GetCurrentFramebuffer(), coreSwitcher.GetFramebufferBinding().framebuffer);
        EXPECT_EQ(jobSwitcher.GetBeginClearFlags(), test.beginClearFlags);
        EXPECT_EQ(jobSwitcher.GetSetup().attachments[0].loadAction, test.loadAction);
        // The job draws and ends its own command buffer; the pass stays the core's.
        EXPECT_TRUE(jobSwitcher.ClearInPass(job, kVKClearColor, kSwitchClearColor, 0, 1.0f));
        job.End();
    }
    // Ends the pass after both rows, because they compare against the render pass and framebuffer
    // this switcher still holds.
    coreSwitcher.Finish(core, true, 0, 3, false);
}
} // namespace

// Takes bits 2 and 3 of the operations byte. For 0x05 the result is 1, CLEAR; for 0x01, a depth
// clear that keeps the stencil, it is 0, LOAD.
uint8_t SwitchStencilLoadOpOf(const RenderPassKey& key, int attachment)
{
    return (key.attachments[attachment].operations >> 2) & 0x03;
}

// Clearing only the depth of a depth-stencil target folds into a CLEAR load of the depth and
// keeps the stencil the earlier pass left.
TEST_F(RenderPassSwitcherTest, AFoldedDepthClearKeepsTheStencil)
{
    RenderSurfaceVK* color = MakeColorSurface(1101, kSwitchSize, kSwitchSize);
    RenderSurfaceVK* depth = MakeDepthSurface(0, kSwitchSize, kSwitchSize);
    VKImage* depthImage = *depth->ownImage;
    ASSERT_NE(depthImage, nullptr);
    // The readback below copies the stencil aspect, which a depth-only format does not have.
    ASSERT_TRUE(FormatHasStencil(depthImage->m_Format));
    RunAndWait();
    SetViewport(0, 0, kSwitchSize, kSwitchSize);
    RenderPassSetup setup;
    FillSetup(setup, color, depth);
    m_Switcher->SetSetup(Recorder(), setup);
    // The first pass leaves 5 in the stencil, a value that differs from the 0 passed along with
    // the second clear.
    ASSERT_TRUE(m_Switcher->DeferClear(kVKClearDepth | kVKClearStencil, kSwitchClearColor, 5, 1.0f));
    ASSERT_TRUE(m_Switcher->Begin(Recorder()));
    EXPECT_EQ(SwitchStencilLoadOpOf(m_Switcher->GetKey(), 1), VK_ATTACHMENT_LOAD_OP_CLEAR);
    m_Switcher->Finish(Recorder(), true, 0, 3, false);

    m_Switcher->SetSetup(Recorder(), setup);
    // Without the stencil flag the 0 passed here has to be ignored. Depth and stencil share one
    // attachment but have separate loads, so the depth's becomes CLEAR while the stencil's must
    // stay LOAD.
    ASSERT_TRUE(m_Switcher->DeferClear(kVKClearDepth, kSwitchClearColor, 0, 0.5f));
    ASSERT_TRUE(m_Switcher->Begin(Recorder()));
    EXPECT_EQ(SwitchLoadOpOf(m_Switcher->GetKey(), 1), VK_ATTACHMENT_LOAD_OP_CLEAR);
    EXPECT_EQ(SwitchStencilLoadOpOf(m_Switcher->GetKey(), 1), VK_ATTACHMENT_LOAD_OP_LOAD);
    m_Switcher->Finish(Recorder(), true, 0, 3, false);

    const VkExtent3D extent = depthImage->m_Extent;
    // A stencil copy yields one byte per texel, so width * height bytes are enough: 32 * 32 =
    // 1024. The width is widened to 64 bits before the multiplication.
    VKBufferResource* stencil = m_Allocator->CreateBuffer(uint64_t(extent.width) * extent.height,
        VK_BUFFER_USAGE_TRANSFER_DST_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    ASSERT_NE(stencil, nullptr);
    m_Readbacks.push_back(stencil);
    {
        VkBufferImageCopy region = {};
        region.imageSubresource = {VK_IMAGE_ASPECT_STENCIL_BIT, 0, 0, 1};
        region.imageExtent = extent;
        // Holds the image in the transfer source layout while the copy is recorded. The braces end
        // this scope before RunAndWait is called.
        VKImage::ScopedImageLayout scope(Recorder(), *depthImage, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        Recorder().CopyImageToBuffer(depthImage->m_Image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, stencil->GetBuffer(), 1, &region);
        // Makes the bytes written by the copy visible to the CPU. Host-coherent memory spares an
        // explicit invalidate, but not this dependency between the transfer write and the host
        // read.
        VkBufferMemoryBarrier hostRead = {};
        hostRead.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
        hostRead.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        hostRead.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
        hostRead.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        hostRead.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        hostRead.buffer = stencil->GetBuffer();
        hostRead.size = VK_WHOLE_SIZE;
        Recorder().BufferBarrier(VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 1, &hostRead);
    }
    RunAndWait();
    // The buffer may be read only now, after RunAndWait has waited for the copy.
    const std::vector<uint8_t> values = Pixels(stencil);
    ASSERT_FALSE(values.empty());
    // The first and last bytes are opposite corners of the target. A 5 shows that the second pass
    // loaded the stencil; a 0 would mean its clear had touched it.
    EXPECT_EQ(values[0], 5);
    EXPECT_EQ(values[values.size() - 1], 5);
}
