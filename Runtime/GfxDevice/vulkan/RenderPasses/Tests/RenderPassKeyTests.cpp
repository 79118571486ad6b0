/*
 * Checks how a render pass setup is packed into the byte key that a render pass cache looks passes
 * up by. The cases describe surfaces and subpasses as short lists, the fixture expands them into
 * its shared setup, and the builder turns that setup into a key whose bytes or fields are compared
 * with expected values. Together they cover what enters the key, what is left out, how resolve
 * targets are appended behind their sources, and which setups are refused with a zeroed key and a
 * logged message.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/RenderPasses/PackedAttachmentTarget.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/RenderPassCache.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/RenderPassKey.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/RenderPassTestSupport.h"

namespace
{
class RenderPassKeyTest : public ::testing::Test
{
protected:
    // Fills the shared setup, builds a key from it and returns the key by value, leaving success
    // in m_Built. The next call overwrites both m_Setup and m_Built, so a test has to look at
    // m_Built before it builds again. The default depth of -1 means no depth attachment.
    RenderPassKey Build(const std::vector<TestAttachment>& attachments, const std::vector<TestSubpass>& subpasses,
        int32_t depth = -1)
    {
        FillTestSetup(m_Setup, attachments, subpasses, depth);
        RenderPassKey key;
        // The key starts as 0xCD bytes, so a byte the builder forgets to write shows up as
        // garbage. A builder that relied on the caller to clear the key would fail the byte
        // checks.
        std::memset(&key, 0xCD, sizeof(key));
        m_Built = BuildRenderPassKey(m_Setup, key);
        return key;
    }
    // Walks the raw bytes instead of the fields, so padding and unused records count too.
    static bool IsAllZero(const RenderPassKey& key)
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&key);
        for (size_t i = 0; i < sizeof(key); ++i)
        {
            if (bytes[i] != 0)
                return false;
        }
        return true;
    }

    ScopedTestRenderSurfaces m_Surfaces;
    RenderPassSetup m_Setup;
    bool m_Built = false;
};

// Pins the byte layout: attachment count at 0, first attachment's format at 2, subpass count at
// 56, first subpass record from 57 with its colour indices at +3 and its resolve slots at +21.
// Moving or resizing a field shifts these offsets, which then have to be changed here as well.
TEST_F(RenderPassKeyTest, AColourAttachmentFillsItsRecordAndTheSubpassAndLeavesEveryOtherByteZero)
{
    TestRenderSurface color;
    const RenderPassKey key = Build({{&color, kRenderLoadActionClear, kRenderStoreActionStore}}, {{{0}, {}}});
    ASSERT_TRUE(m_Built);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&key);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[2], VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(bytes[3], 0);                                // one sample, no resolve, colour
    // CLEAR is 1. The load sits in bits 0 and 1 and the stencil load in bits 2 and 3, so 1 * 5 =
    // 0b0101 sets both fields at once. STORE is 0 and adds nothing.
    EXPECT_EQ(bytes[4], VK_ATTACHMENT_LOAD_OP_CLEAR * 5);  // load and stencil load CLEAR, store STORE
    EXPECT_EQ(bytes[56], 1);                               // subpass count
    EXPECT_EQ(bytes[57], 1);                               // colour count
    EXPECT_EQ(bytes[57 + 3], 0);                           // colour index 0
    for (int slot = 0; slot < 9; ++slot)
        EXPECT_EQ(bytes[57 + 21 + slot], 255) << slot;     // resolve slots and their end marker
    size_t nonZero = 0;
    for (size_t i = 0; i < sizeof(key); ++i)
        nonZero += bytes[i] != 0 ? 1 : 0;
    // The five are the attachment count, the format, the operations, the subpass count and the
    // colour count; the nine are the resolve bytes holding 255. A stray nonzero byte anywhere
    // makes the sum differ from 14.
    EXPECT_EQ(nonZero, 5u + 9u);
}

// Clear values are handed over when a pass begins, and the mip belongs to the image view, so
// neither should split the cache into more passes.
TEST_F(RenderPassKeyTest, SetupsThatDifferOnlyInClearValuesOrMipGiveTheSameKey)
{
    TestRenderSurface color;
    FillTestSetup(m_Setup, {{&color, kRenderLoadActionClear}}, {{{0}, {}}});
    RenderPassKey first;
    ASSERT_TRUE(BuildRenderPassKey(m_Setup, first));
    m_Setup.attachments[0].clearColor[0] = 0.75f;
    m_Setup.attachments[0].clearColor[3] = 0.5f;
    m_Setup.attachments[0].target = PackAttachmentTarget(3, 0, 0);
    RenderPassKey second;
    // Leftovers of this fill would differ from the first key, so the comparison also checks that
    // the builder overwrites old contents.
    std::memset(&second, 0xAB, sizeof(second));
    ASSERT_TRUE(BuildRenderPassKey(m_Setup, second));
    EXPECT_EQ(first, second);
}

// The expected byte holds the load twice, in bits 0-1 and 2-3, and a dropped store as 0x10.
// DONT_CARE is 2 as a load, so 2 | 2 << 2 gives 0x0A. Unknown actions fall back to LOAD and STORE,
// which keep the contents instead of dropping them.
TEST_F(RenderPassKeyTest, LoadAndStoreActionsMapToTheirOperations)
{
    struct Case
    {
        int32_t loadAction;
        int32_t storeAction;
        uint8_t operations;
    };
    const Case cases[] = {
        {0, 0, 0x00},   // LOAD, STORE
        {1, 0, 0x05},   // CLEAR
        {2, 0, 0x0A},   // DONT_CARE
        {7, 0, 0x00},   // an unknown load action loads
        {0, kRenderStoreActionResolve, 0x10},   // the samples are not kept
        {0, kRenderStoreActionStoreAndResolve, 0x00},
        {0, kRenderStoreActionDontCare, 0x10},
        {0, 9, 0x00},   // an unknown store action stores
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.loadAction << " " << c.storeAction);
        TestRenderSurface color;
        const RenderPassKey key = Build({{&color, c.loadAction, c.storeAction}}, {{{0}, {}}});
        ASSERT_TRUE(m_Built);
        EXPECT_EQ(key.attachments[0].operations, c.operations);
    }
}

// The slice is stored low byte first: 0x1234 becomes 0x34 and then 0x12. A face of -1, meaning
// none, reads as 0x0F and so stays distinct from the real face 3.
TEST_F(RenderPassKeyTest, TheFaceAndTheLowSliceBitsOfThePackedWordEnterTheKey)
{
    TestRenderSurface color;
    const RenderPassKey key = Build({{&color, 0, 0, PackAttachmentTarget(5, 3, 0x1234)}}, {{{0}, {}}});
    ASSERT_TRUE(m_Built);
    EXPECT_EQ(key.attachments[0].targetFace, 3);
    EXPECT_EQ(key.attachments[0].targetSlice[0], 0x34);
    EXPECT_EQ(key.attachments[0].targetSlice[1], 0x12);
    const RenderPassKey noFace = Build({{&color, 0, 0, PackAttachmentTarget(5, -1, 0x1234)}}, {{{0}, {}}});
    EXPECT_EQ(noFace.attachments[0].targetFace, 0x0F);
    EXPECT_FALSE(key == noFace);
}

TEST_F(RenderPassKeyTest, AResolvedMultisampledAttachmentGetsASingleSampledResolveTargetInItsColourSlot)
{
    // A resolve target is appended when four things meet: more than one sample, a resolve target
    // on the surface, a device that resolves in the pass, and a store action that asks for a
    // resolve. Each row after the first two takes one of them away.
    struct Case
    {
        const char* name;
        int32_t samples;
        bool hasResolveTarget;
        bool deviceResolves;
        int32_t storeAction;
        bool appended;
        uint8_t primaryOperations;
    };
    const Case cases[] = {
        {"store and resolve", 4, true, true, kRenderStoreActionStoreAndResolve, true, 0x00},
        {"resolve only", 4, true, true, kRenderStoreActionResolve, true, 0x10},
        {"store without resolve", 4, true, true, kRenderStoreActionStore, false, 0x00},
        {"don't care", 4, true, true, kRenderStoreActionDontCare, false, 0x10},
        {"no resolve target", 4, false, true, kRenderStoreActionStoreAndResolve, false, 0x00},
        {"device does not resolve", 4, true, false, kRenderStoreActionStoreAndResolve, false, 0x00},
        {"single sample", 1, true, true, kRenderStoreActionStoreAndResolve, false, 0x00},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GetGpuCapabilities().vk.resolvesInRenderPass = c.deviceResolves;
        TestRenderSurface color(VK_FORMAT_R8G8B8A8_UNORM, c.samples);
        color.hasResolveTarget = c.hasResolveTarget;
        const RenderPassKey key = Build({{&color, kRenderLoadActionClear, c.storeAction}}, {{{0}, {}}});
        // The capability is global, so it is put back before the first assertion that can leave
        // the test. Otherwise a failure here would change the outcome of later tests.
        GetGpuCapabilities().vk.resolvesInRenderPass = true;
        ASSERT_TRUE(m_Built);
        // The key holds the base-2 logarithm of the sample count: 4 samples give 2, one sample
        // gives 0. The mask strips the flags that share the byte.
        const uint8_t sampleBits = c.samples == 4 ? 2 : 0;
        EXPECT_EQ(key.attachments[0].samples & kRenderPassKeySampleBitsMask, sampleBits);
        // The clear gives 0x05 and a dropped store adds 0x10, so the resolve-only row expects
        // 0x15: its samples may go once they have been resolved.
        EXPECT_EQ(key.attachments[0].operations, uint8_t(0x05 | c.primaryOperations));
        if (!c.appended)
        {
            EXPECT_EQ(key.attachmentCount, 1);
            EXPECT_EQ(key.subpasses[0].resolves[0], kRenderPassKeyUnused);
            continue;
        }
        // An ASSERT, because the checks below read record 1, which means nothing unless a resolve
        // target was appended.
        ASSERT_EQ(key.attachmentCount, 2);
        const RenderPassKeyAttachment& resolve = key.attachments[1];
        EXPECT_EQ(resolve.format, VK_FORMAT_R8G8B8A8_UNORM);
        EXPECT_EQ(resolve.samples, 0);  // one sample, not to be resolved itself
        EXPECT_EQ(resolve.operations, 0x05 | kRenderPassKeyResolveTarget);  // source's loads, STORE
        EXPECT_EQ(key.subpasses[0].resolves[0], 1);
    }
}

// A target set goes through the device layer's description on its way to the key: both must read
// one numbering of store actions.
TEST_F(RenderPassKeyTest, TheStoreActionsOfATargetSetKeepTheirMeaningInTheKey)
{
    struct Case
    {
        const char* name;
        int32_t samples;
        uint8_t storeAction;
        bool stored;
        bool resolved;
    };
    const Case cases[] = {
        {"store", 1, kRenderStoreActionStore, true, false},
        {"don't care", 1, kRenderStoreActionDontCare, false, false},
        {"multisampled store", 4, kRenderStoreActionStore, false, true},
        {"multisampled store and resolve", 4, kRenderStoreActionStoreAndResolve, false, true},
        {"multisampled don't care", 4, kRenderStoreActionDontCare, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestRenderSurface color(VK_FORMAT_R8G8B8A8_UNORM, c.samples);
        // Set in the single-sampled rows too: having a resolve target must not by itself bring in
        // a second attachment.
        color.hasResolveTarget = true;
        RenderTargetSetup targets;
        targets.color[0] = &color.surface;
        targets.colorCount = 1;
        targets.colorStoreAction[0] = c.storeAction;
        // For a multisampled colour with a resolve target, this conversion turns a plain store
        // into a resolve: the resolved image is kept and the samples are not. The "multisampled
        // store" row therefore expects stored false and resolved true, while a setup filled
        // directly with the Store action keeps its samples and gets no resolve target.
        RenderPassSetupFromRenderTargets(m_Setup, targets);
        RenderPassKey key;
        ASSERT_TRUE(BuildRenderPassKey(m_Setup, key));
        EXPECT_EQ((key.attachments[0].operations & kRenderPassKeyStoreDontCare) == 0, c.stored);
        EXPECT_EQ(key.attachmentCount, c.resolved ? 2 : 1);
    }
}

// Attachment 1 is drawn by subpasses 0 and 1 and only read as an input by subpass 2. Its resolve
// target is appended as attachment 2 and lands in subpass 1 at slot 1, the place of the source in
// the list {0, 1}. Resolving in subpass 0 would miss what subpass 1 draws.
TEST_F(RenderPassKeyTest, TheResolveGoesToTheLastSubpassDrawingTheSourceAtTheSlotThatDrawsIt)
{
    TestRenderSurface plain;
    TestRenderSurface multisampled(VK_FORMAT_R8G8B8A8_UNORM, 4);
    multisampled.hasResolveTarget = true;
    const RenderPassKey key = Build({{&plain}, {&multisampled, kRenderLoadActionLoad, kRenderStoreActionStoreAndResolve}},
        {{{1}, {}}, {{0, 1}, {}}, {{0}, {1}}});
    ASSERT_TRUE(m_Built);
    ASSERT_EQ(key.attachmentCount, 3);
    EXPECT_EQ(key.subpasses[0].resolves[0], kRenderPassKeyUnused);
    EXPECT_EQ(key.subpasses[1].resolves[0], kRenderPassKeyUnused);
    EXPECT_EQ(key.subpasses[1].resolves[1], 2);
    EXPECT_EQ(key.subpasses[2].resolves[0], kRenderPassKeyUnused);
    EXPECT_EQ(key.subpasses[2].inputCount, 1);
    EXPECT_EQ(key.subpasses[2].inputs[0], 1);
}

TEST_F(RenderPassKeyTest, TheDepthAttachmentIsMarkedAndNamedByEverySubpass)
{
    TestRenderSurface color;
    TestRenderSurface depth(VK_FORMAT_D32_SFLOAT_S8_UINT);
    // The final argument makes attachment 1 the depth, so both subpasses get it without listing it
    // as such. The second one also reads it as an input and asks for read-only depth, which must
    // reach its own record and not the first one's.
    const RenderPassKey key = Build({{&color}, {&depth, kRenderLoadActionClear, kRenderStoreActionDontCare}},
        {{{0}, {}, 0}, {{0}, {1}, 1}}, 1);
    ASSERT_TRUE(m_Built);
    EXPECT_EQ(key.attachments[0].samples & kRenderPassKeyDepth, 0);
    EXPECT_EQ(key.attachments[1].samples & kRenderPassKeyDepth, kRenderPassKeyDepth);
    EXPECT_EQ(key.attachments[1].operations, 0x05 | kRenderPassKeyStoreDontCare);
    for (int s = 0; s < 2; ++s)
    {
        // An equality and not a mask test: the byte shares the depth flag with the preserve count,
        // so this also says that nothing is preserved.
        EXPECT_EQ(key.subpasses[s].preserveCountAndDepth, kRenderPassKeySubpassHasDepth) << s;
        EXPECT_EQ(key.subpasses[s].depth, 1) << s;
    }
    EXPECT_EQ(key.subpasses[0].depthReadOnly, 0);
    EXPECT_EQ(key.subpasses[1].depthReadOnly, 1);
}

// Vulkan treats passes that differ only in load and store operations as compatible, so a
// framebuffer or pipeline made with one can be used with the other. The compatible key gives such
// passes one common value.
TEST_F(RenderPassKeyTest, TheCompatibleKeyNeutralisesLoadStoreAndResolveTargetChoices)
{
    TestRenderSurface multisampled(VK_FORMAT_R8G8B8A8_UNORM, 4);
    multisampled.hasResolveTarget = true;
    RenderPassKey keys[3];
    RenderPassKey compatible[3];
    const int32_t loads[3] = {kRenderLoadActionClear, kRenderLoadActionLoad, kRenderLoadActionDontCare};
    for (int i = 0; i < 3; ++i)
    {
        FillTestSetup(m_Setup, {{&multisampled, loads[i], kRenderStoreActionResolve}}, {{{0}, {}}});
        ASSERT_TRUE(BuildRenderPassKey(m_Setup, keys[i]));
        ASSERT_TRUE(BuildCompatibleRenderPassKey(m_Setup, compatible[i]));
    }
    // The ordinary keys have to differ first, or the equalities below would not show that the
    // compatible form removed anything.
    EXPECT_FALSE(keys[0] == keys[1]);
    EXPECT_EQ(compatible[0], compatible[1]);
    EXPECT_EQ(compatible[0], compatible[2]);
    ASSERT_EQ(compatible[0].attachmentCount, 2);
    EXPECT_EQ(compatible[0].attachments[0].operations, kRenderPassKeyCompatibleOperations);
    EXPECT_EQ(compatible[0].attachments[1].operations, kRenderPassKeyCompatibleOperations);
    // What the pass draws with stays: samples and resolve slot.
    EXPECT_EQ(compatible[0].attachments[0].samples, keys[0].attachments[0].samples);
    EXPECT_EQ(compatible[0].subpasses[0].resolves[0], 1);
}

TEST_F(RenderPassKeyTest, SetupsTheKeyCannotHoldOrThatNameMissingAttachmentsAreRefused)
{
    // The attachment lists hold pointers into these vectors, so the vectors must not be resized
    // once a list is built and must outlive the cases.
    std::vector<TestRenderSurface> plain(10);
    std::vector<TestRenderSurface> multisampled(9, TestRenderSurface(VK_FORMAT_R8G8B8A8_UNORM, 4));
    for (TestRenderSurface& surface : multisampled)
        surface.hasResolveTarget = true;
    // Lists the first count surfaces with load action 0 and one shared store action. The count
    // must not exceed the size of the vector.
    auto attachments = [](std::vector<TestRenderSurface>& surfaces, int count, int32_t store) {
        std::vector<TestAttachment> list;
        for (int i = 0; i < count; ++i)
            list.push_back({&surfaces[i], 0, store});
        return list;
    };
    TestRenderSurface multisampledDepth(VK_FORMAT_D32_SFLOAT, 4);
    multisampledDepth.hasResolveTarget = true;
    TestRenderSurface extensionFormat(VK_FORMAT_G8B8G8R8_422_UNORM);
    // Eight colours and a depth make nine, which would fit; the depth's resolve target is the
    // tenth. The limit therefore has to be tested with the resolve targets counted in.
    std::vector<TestAttachment> eightColoursAndDepth = attachments(plain, 8, 0);
    eightColoursAndDepth.push_back({&multisampledDepth, kRenderLoadActionLoad, kRenderStoreActionStoreAndResolve});
    struct Case
    {
        const char* name;
        std::vector<TestAttachment> attachments;
        std::vector<TestSubpass> subpasses;
        int32_t depth;
        const char* message;
    };
    const Case cases[] = {
        {"ten attachments", attachments(plain, 10, 0), {{{0}, {}}}, -1, "10 attachments"},
        {"eight colours, a depth and its resolve", eightColoursAndDepth,
            {{{0, 1, 2, 3, 4, 5, 6, 7}, {}}}, 8, "10 attachments with their resolve targets"},
        {"five resolved colours", attachments(multisampled, 5, kRenderStoreActionResolve), {{{0, 1, 2, 3, 4}, {}}}, -1,
            "10 attachments with their resolve targets"},
        {"nine subpasses", attachments(plain, 1, 0), std::vector<TestSubpass>(9, TestSubpass {{0}, {}}), -1,
            "9 subpasses"},
        {"nine colours in a subpass", attachments(plain, 9, 0), {{{0, 1, 2, 3, 4, 5, 6, 7, 8}, {}}}, -1,
            "9 colour and 0 input"},
        {"nine inputs in a subpass", attachments(plain, 9, 0), {{{}, {0, 1, 2, 3, 4, 5, 6, 7, 8}}}, -1,
            "0 colour and 9 input"},
        {"colour index past the list", attachments(plain, 2, 0), {{{0}, {}}, {{2}, {}}}, -1,
            "subpass 1 names attachment 2, outside its 2"},
        {"negative input index", attachments(plain, 2, 0), {{{0}, {-1}}}, -1, "subpass 0 names attachment -1"},
        {"depth index past the list", attachments(plain, 2, 0), {{{0}, {}}}, 2, "depth attachment 2 is outside"},
        {"depth index below -1", attachments(plain, 2, 0), {{{0}, {}}}, -2, "depth attachment -2 is outside"},
        {"depth drawn as colour", attachments(plain, 2, 0), {{{0}, {}}, {{0, 1}, {}}}, 1,
            "subpass 1 draws the depth attachment 1 as a colour"},
        // The driver is never handed a render pass without a subpass.
        {"attachments without a subpass", attachments(plain, 2, 0), {}, -1, "2 attachments and no subpass"},
        // A format past the byte of the record would name another format.
        {"a format the record cannot hold", {{&plain[0]}, {&extensionFormat}}, {{{0, 1}, {}}}, -1,
            "attachment 1 has format 1000156000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        const RenderPassKey key = Build(c.attachments, c.subpasses, c.depth);
        EXPECT_FALSE(m_Built);
        // Build fills the key with 0xCD, so zeros here come from the builder, which clears the key
        // on refusal rather than leaving it half written.
        EXPECT_TRUE(IsAllZero(key));
        // Matching part of the message ties a refusal to its own reason; without it a row could
        // pass because some other check refused the setup.
        EXPECT_TRUE(capture.Contains(c.message)) << testing::PrintToString(capture.Messages());
    }
    // Nine with their resolve targets still fit.
    FillTestSetup(m_Setup, attachments(multisampled, 4, kRenderStoreActionStoreAndResolve), {{{0, 1, 2, 3}, {}}});
    // Four colours bring four resolve targets, and this plain attachment makes 4 + 1 + 4 = 9, the
    // largest count accepted. No subpass names it, which is allowed.
    m_Setup.attachments.push_back(RenderPassAttachment());
    m_Setup.attachments.back().surface = &plain[0].surface;
    RenderPassKey key;
    EXPECT_TRUE(BuildRenderPassKey(m_Setup, key));
    EXPECT_EQ(key.attachmentCount, 9);
}

// A setup without attachments is valid as long as it has a subpass, so the build succeeds with a
// count of zero. The cache answers such a key with a null handle and stores nothing, which is why
// a null device is enough here.
TEST_F(RenderPassKeyTest, ASetupWithoutAttachmentsNamesNoRenderPass)
{
    const RenderPassKey key = Build({}, {{{}, {}}});
    EXPECT_TRUE(m_Built);
    EXPECT_EQ(key.attachmentCount, 0);
    RenderPassCache cache(VK_NULL_HANDLE);
    EXPECT_EQ(cache.GetOrCreate(key), VK_NULL_HANDLE);
    EXPECT_EQ(cache.GetSize(), 0u);
}

TEST_F(RenderPassKeyTest, WithoutSurfaceServicesAttachmentsHaveNoFormat)
{
    // Without the services the format and the resolve target cannot be looked up. The format
    // becomes 0 and no second attachment is appended, despite four samples and a resolving store
    // action, yet the build still succeeds.
    SetVKRenderSurfaceServices(nullptr);
    TestRenderSurface color(VK_FORMAT_R8G8B8A8_UNORM, 4);
    color.hasResolveTarget = true;
    const RenderPassKey key = Build({{&color, kRenderLoadActionLoad, kRenderStoreActionStoreAndResolve}}, {{{0}, {}}});
    ASSERT_TRUE(m_Built);
    EXPECT_EQ(key.attachmentCount, 1);
    EXPECT_EQ(key.attachments[0].format, 0);
    EXPECT_EQ(key.attachments[0].samples, 2);  // the sample count is the surface's own
}
} // namespace
