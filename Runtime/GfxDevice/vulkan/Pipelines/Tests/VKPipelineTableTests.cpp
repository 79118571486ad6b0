// The per-program pipeline table on lavapipe: creations counted through the function table.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/GfxDevice/Geometry/VertexChannelLayout.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/PipelineTestSupport.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanCallSeam.h"
#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"

namespace
{
using PipelineTableTest = PipelineDeviceTest;

// Creations are counted from line to line to tell a table hit from a miss: a repeated key must
// return the same handle with no new creation, while each changed field must add exactly one.
TEST_F(PipelineTableTest, IdenticalDrawsShareOnePipelineAndEveryChangedFieldMakesAnother)
{
    SetProgram(m_State, Program());
    ScopedVulkanEntry<vkCreateGraphicsPipelines> creates;
    const VkPipeline first = GetGraphicsPipeline(m_State.key, *m_RenderPasses);
    ASSERT_NE(first, VK_NULL_HANDLE);
    EXPECT_EQ(GetGraphicsPipeline(m_State.key, *m_RenderPasses), first);
    EXPECT_EQ(creates.Calls(), 1);

    // The untouched key is kept so that every case below starts from it and differs in one field
    // only. Without the restore, the changes would pile up and a field that the lookup ignored
    // could hide behind an earlier one.
    const VKPipelineKey original = m_State.key;
    struct Change
    {
        const char* name;
        void (*apply)(VKDrawState&);
    };
    const Change changes[] = {
        {"subpass index", [](VKDrawState& s) { SetSubpassIndex(s, 1); }},
        {"specialization bit", [](VKDrawState& s) { SetSpecializationBits(s, 1); }},
        {"projection flip", [](VKDrawState& s) { SetProjectionFlip(s, true); }},
    };
    // One creation has already happened for the original key, so the three changes bring the count
    // to 2, 3 and 4.
    int expected = 1;
    for (const Change& change : changes)
    {
        m_State.key = original;
        change.apply(m_State);
        const VkPipeline other = GetGraphicsPipeline(m_State.key, *m_RenderPasses);
        EXPECT_NE(other, VK_NULL_HANDLE) << change.name;
        EXPECT_NE(other, first) << change.name;
        EXPECT_EQ(creates.Calls(), ++expected) << change.name;
    }
    // Going back to the original key must hit the entry made first, even though three others were
    // added since.
    m_State.key = original;
    EXPECT_EQ(GetGraphicsPipeline(m_State.key, *m_RenderPasses), first);
    EXPECT_EQ(creates.Calls(), expected);
    // Four entries: the original key and one for each of the three changes. The repeated lookups
    // added none.
    EXPECT_EQ(PipelineTableOf(*m_State.key.program).GetSize(), 4u);
}

// A failed key stays in the table as a failure, so later draws with it neither ask the driver
// again nor repeat the message. ApplyStateAndPipeline returns false for them and the caller has to
// skip the draw.
TEST_F(PipelineTableTest, AFailedCreationIsReportedOnceAndItsDrawsAreSkipped)
{
    SetProgram(m_State, Program());
    ScopedVulkanEntry<vkCreateGraphicsPipelines> creates;
    ScopedVulkanEntry<vkCmdBindPipeline> binds;
    creates.Inject(VK_ERROR_OUT_OF_DEVICE_MEMORY);
    // Two records take part: m_State holds what the draw wants, and applied remembers what the
    // command buffer was last sent. ResetSentState comes first so that nothing counts as sent yet.
    VKDrawState applied;
    applied.ResetSentState();
    m_State.viewport = {0, 0, int32_t(kSize), int32_t(kSize)};
    m_State.scissor = m_State.viewport;
    ConsoleCapture console;
    for (int draw = 0; draw < 3; ++draw)
        EXPECT_FALSE(applied.ApplyStateAndPipeline(*m_CommandBuffer, m_State, *m_RenderPasses));
    // The whole console text is compared, so a second report from draw two or three would fail
    // here. The -2 is the value of VK_ERROR_OUT_OF_DEVICE_MEMORY.
    EXPECT_EQ(console.Text(), "Vulkan: could not create a pipeline object [-2]\n");
    EXPECT_EQ(creates.Calls(), 1);
    EXPECT_EQ(binds.Calls(), 0);
    // Another key of the same program is still made.
    creates.StopInjecting();
    // The new topology gives a key with no remembered failure, so it is created now that the
    // driver call succeeds again. The old key would still be refused.
    SetTopology(m_State, 3);
    EXPECT_TRUE(applied.ApplyStateAndPipeline(*m_CommandBuffer, m_State, *m_RenderPasses));
    EXPECT_EQ(binds.Calls(), 1);
}

// Viewport, scissor and stencil reference are dynamic state: each is compared with what was last
// sent and goes out alone when it differs. None of them needs another pipeline.
TEST_F(PipelineTableTest, ApplyingSendsDynamicStateAndBindsOnlyOnChange)
{
    SetProgram(m_State, Program());
    ScopedVulkanEntry<vkCmdBindPipeline> binds;
    ScopedVulkanEntry<vkCmdSetViewport> viewports;
    ScopedVulkanEntry<vkCmdSetScissor> scissors;
    ScopedVulkanEntry<vkCmdSetStencilReference> references;
    VKDrawState applied;
    applied.ResetSentState();
    m_State.viewport = {0, 0, 32, 32};
    m_State.scissor = {0, 0, 16, 16};
    // The first draw sends everything and the second finds nothing changed, so each counter stops
    // at 1.
    for (int draw = 0; draw < 2; ++draw)
        ASSERT_TRUE(applied.ApplyStateAndPipeline(*m_CommandBuffer, m_State, *m_RenderPasses));
    EXPECT_EQ(binds.Calls(), 1);
    EXPECT_EQ(viewports.Calls(), 1);
    EXPECT_EQ(scissors.Calls(), 1);
    EXPECT_EQ(references.Calls(), 1);
    m_State.scissor = {8, 8, 16, 16};
    // Only the reference value 3 is new here, the state pointer being null. The reference is sent
    // by its own command, which is why the bind count stays at 1 below.
    SetStencilState(m_State, nullptr, 3);
    ASSERT_TRUE(applied.ApplyStateAndPipeline(*m_CommandBuffer, m_State, *m_RenderPasses));
    EXPECT_EQ(scissors.Calls(), 2);
    EXPECT_EQ(references.Calls(), 2);
    EXPECT_EQ(viewports.Calls(), 1);
    EXPECT_EQ(binds.Calls(), 1);
    // A render pass begins: everything is sent again.
    applied.ResetSentState();
    ASSERT_TRUE(applied.ApplyStateAndPipeline(*m_CommandBuffer, m_State, *m_RenderPasses));
    EXPECT_EQ(binds.Calls(), 2);
    EXPECT_EQ(viewports.Calls(), 2);
}

// A repeated key keeps its bound pipeline without a lookup, until pipelines are destroyed: a
// program made at a destroyed one's address would repeat the key with other pipelines.
TEST_F(PipelineTableTest, ARepeatedKeyIsLookedUpAgainOncePipelinesWereDestroyed)
{
    SetProgram(m_State, Program());
    m_State.viewport = {0, 0, int32_t(kSize), int32_t(kSize)};
    m_State.scissor = m_State.viewport;
    // Nothing is recorded: the command buffer must not hold the pipeline destroyed below.
    ScopedVulkanCommandNoOps noOps;
    ScopedVulkanEntry<vkCreateGraphicsPipelines> creates;
    ScopedVulkanEntry<vkCmdBindPipeline> binds;
    VKDrawState applied;
    applied.ResetSentState();
    for (int draw = 0; draw < 3; ++draw)
        ASSERT_TRUE(applied.ApplyStateAndPipeline(*m_CommandBuffer, m_State, *m_RenderPasses));
    EXPECT_EQ(creates.Calls(), 1);
    EXPECT_EQ(binds.Calls(), 1);
    // Only the handle's value is kept, for comparison; the pipeline itself is destroyed two lines
    // on.
    const VkPipeline first = applied.boundPipeline;

    // The key in m_State is left as it was, so the destruction alone must make the next draw look
    // the key up again. A draw that trusted the equal key would go on using a destroyed handle.
    PipelineTableOf(*m_State.key.program).DestroyPipelines(GetVulkanDeviceHandle());
    ASSERT_TRUE(applied.ApplyStateAndPipeline(*m_CommandBuffer, m_State, *m_RenderPasses));
    EXPECT_EQ(creates.Calls(), 2) << "the key's pipeline is made again";
    EXPECT_EQ(binds.Calls(), 2) << "and bound, not the destroyed one";
    EXPECT_NE(applied.boundPipeline, first);
    // The remade pipeline is now the one remembered, so the following draw is back to no lookup
    // miss and no bind.
    ASSERT_TRUE(applied.ApplyStateAndPipeline(*m_CommandBuffer, m_State, *m_RenderPasses));
    EXPECT_EQ(creates.Calls(), 2);
    EXPECT_EQ(binds.Calls(), 2);
}

// A lookup tries the bucket of the program's latest hit first; keys taking turns must each still
// find their own pipeline, and a key whose creation failed must stay without one.
TEST_F(PipelineTableTest, KeysTakingTurnsEachFindTheirOwnPipeline)
{
    SetProgram(m_State, Program());
    ScopedVulkanEntry<vkCreateGraphicsPipelines> creates;
    VkPipeline pipelines[3] = {};
    for (uint8_t topology = 0; topology < 3; ++topology)
    {
        SetTopology(m_State, topology);
        pipelines[topology] = GetGraphicsPipeline(m_State.key, *m_RenderPasses);
        ASSERT_NE(pipelines[topology], VK_NULL_HANDLE);
    }
    creates.Inject(VK_ERROR_OUT_OF_HOST_MEMORY);
    // Topology 5 is the key that fails. Its entry holds no pipeline, and must be told apart both
    // from a key never seen and from the neighbours that have one.
    SetTopology(m_State, 5);
    {
        ConsoleCapture console;
        EXPECT_EQ(GetGraphicsPipeline(m_State.key, *m_RenderPasses), VK_NULL_HANDLE);
    }
    // Creation works again from here on, so a lookup that wrongly retried the failed key would
    // return a real pipeline and raise the count, and the loop would notice.
    creates.StopInjecting();
    // The order mixes direct repeats (0, 0), switches between good keys (2, 1) and steps into and
    // out of the failed key (1, 5, 2), so the latest hit is right for some lookups and wrong for
    // others.
    const uint8_t turns[] = {0, 0, 1, 5, 2, 1, 1, 0, 5, 5, 2};
    for (const uint8_t topology : turns)
    {
        SetTopology(m_State, topology);
        EXPECT_EQ(GetGraphicsPipeline(m_State.key, *m_RenderPasses), topology == 5 ? VK_NULL_HANDLE : pipelines[topology])
            << int(topology);
    }
    // Three successful creations and one failed attempt make 4; the eleven turns add nothing.
    EXPECT_EQ(creates.Calls(), 4) << "nothing is made again, the failed key included";
}

// The table is kept at most half full: 16 entries fit in 32 buckets and the next one doubles it to
// 64. Growth must carry the existing entries over, not make their pipelines again.
TEST_F(PipelineTableTest, TheSeventeenthEntryGrowsTheTableAndEveryEarlierKeyStillHits)
{
    SetProgram(m_State, Program());
    // The holder stays where it is while the table inside it is replaced, so this reference
    // remains good across the growth.
    VKPipelineTableHolder& table = PipelineTableOf(*m_State.key.program);
    std::vector<VkPipeline> pipelines;
    ScopedVulkanEntry<vkCreateGraphicsPipelines> creates;
    for (uint64_t bits = 0; bits < 17; ++bits)
    {
        SetSpecializationBits(m_State, bits);
        pipelines.push_back(GetGraphicsPipeline(m_State.key, *m_RenderPasses));
        ASSERT_NE(pipelines.back(), VK_NULL_HANDLE);
        EXPECT_EQ(table.GetBucketCount(), bits < 16 ? 32u : 64u) << bits;
        // Growing does not free the old table at once. It goes to the release queue, so the count
        // is 0 for bits 0 to 15 and 1 when bits reaches 16.
        EXPECT_EQ(m_Queue->GetQueuedCount(), bits < 16 ? 0u : 1u) << "the old table waits in the release queue";
    }
    // Every key is looked up again in the grown table. A key lost in the move would be created
    // anew, giving an 18th call below.
    for (uint64_t bits = 0; bits < 17; ++bits)
    {
        SetSpecializationBits(m_State, bits);
        EXPECT_EQ(GetGraphicsPipeline(m_State.key, *m_RenderPasses), pipelines[bits]);
    }
    EXPECT_EQ(creates.Calls(), 17);
    // Collect is what finally lets go of the replaced table, leaving the queue empty.
    m_Queue->Collect();
    EXPECT_EQ(m_Queue->GetQueuedCount(), 0u);
}

// The writers every draw calls store only what changed; a change must still reach the key (a new
// pipeline is bound) and a repeat must leave it as it is (nothing is bound again).
TEST_F(PipelineTableTest, EachPerDrawWriterChangesTheBoundPipelineOnlyWhenItsValueChanges)
{
    SetProgram(m_State, Program());
    m_State.viewport = {0, 0, int32_t(kSize), int32_t(kSize)};
    m_State.scissor = m_State.viewport;
    // The layouts are static because the steps are plain function pointers: a lambda that captured
    // a local could not convert to one.
    static const VertexChannelLayout s_Layout = [] {
        VertexChannelLayout layout{};
        layout.channels[0].dimension = 3;
        return layout;
    }();
    static const VertexChannelLayout s_OtherLayout = [] {
        VertexChannelLayout layout{};
        layout.channels[0].dimension = 4;
        return layout;
    }();
    struct Step
    {
        const char* name;
        void (*apply)(VKDrawState&);
    };
    // The steps run in order on one record, so each is measured against the key the previous one
    // left. Turning the flip or the bias off returns to an earlier key, yet still counts a bind,
    // because another pipeline was bound in between.
    const Step steps[] = {
        {"five streams", [](VKDrawState& s) {
             const uint32_t strides[5] = {12, 32, 16, 8, 24};
             SetVertexStreams(s, strides, 5, &s_Layout);
         }},
        {"only the fifth stride changes", [](VKDrawState& s) {
             // Only stride five moves, from 24 to 40. A writer that compared just the first few
             // strides would miss it.
             const uint32_t strides[5] = {12, 32, 16, 8, 40};
             SetVertexStreams(s, strides, 5, &s_Layout);
         }},
        {"three streams", [](VKDrawState& s) {
             // The third stride does not fit 16 bits: 0x10010 is kept as 0x0010, which is 16, the
             // value already there. The key changes here because strides four and five fall back
             // to 0.
             const uint32_t strides[3] = {12, 32, 0x10010};
             SetVertexStreams(s, strides, 3, &s_Layout);
         }},
        {"one stream: the later strides return to 0", [](VKDrawState& s) {
             // The count is 1, so the two 99s must be ignored and not stored; the key ends with 12
             // followed by zeros.
             const uint32_t strides[3] = {12, 99, 99};
             SetVertexStreams(s, strides, 1, &s_Layout);
         }},
        {"another layout", [](VKDrawState& s) {
             const uint32_t strides[1] = {12};
             SetVertexStreams(s, strides, 1, &s_OtherLayout);
         }},
        {"no streams", [](VKDrawState& s) { SetVertexStreams(s, nullptr, 0, nullptr); }},
        {"topology", [](VKDrawState& s) { SetTopology(s, 3); }},
        {"projection flip on", [](VKDrawState& s) { SetProjectionFlip(s, true); }},
        {"projection flip off", [](VKDrawState& s) { SetProjectionFlip(s, false); }},
        {"topology back", [](VKDrawState& s) { SetTopology(s, 0); }},
        {"depth bias", [](VKDrawState& s) { SetGlobalDepthBias(s, 1.0f, 2.0f); }},
        {"depth bias off", [](VKDrawState& s) { SetGlobalDepthBias(s, 0.0f, 0.0f); }},
    };
    ScopedVulkanCommandNoOps noOps;
    ScopedVulkanEntry<vkCmdBindPipeline> binds;
    VKDrawState applied;
    applied.ResetSentState();
    ASSERT_TRUE(applied.ApplyStateAndPipeline(*m_CommandBuffer, m_State, *m_RenderPasses));
    int expected = 1;
    for (const Step& step : steps)
    {
        // Each step is applied twice. The first time, the key must change and one bind must
        // follow; the second time, with the same values, the key must stay equal and the bind
        // count must hold.
        const VKPipelineKey before = m_State.key;
        step.apply(m_State);
        EXPECT_FALSE(m_State.key == before) << step.name;
        ASSERT_TRUE(applied.ApplyStateAndPipeline(*m_CommandBuffer, m_State, *m_RenderPasses)) << step.name;
        EXPECT_EQ(binds.Calls(), ++expected) << step.name;
        // Every byte is kept with the bound pipeline, the last ones too: a key kept short would
        // still bind nothing again, but look its pipeline up on every draw.
        EXPECT_TRUE(applied.boundKey == m_State.key) << step.name;
        const VKPipelineKey changed = m_State.key;
        step.apply(m_State);
        EXPECT_TRUE(m_State.key == changed) << step.name << " repeated";
        ASSERT_TRUE(applied.ApplyStateAndPipeline(*m_CommandBuffer, m_State, *m_RenderPasses)) << step.name;
        EXPECT_EQ(binds.Calls(), expected) << step.name << " repeated";
    }
    const uint32_t strides[3] = {12, 32, 0x10010};
    SetVertexStreams(m_State, strides, 3, &s_Layout);
    // Compared as raw memory over all the slots, so that both the cut to 16 bits and the zeros in
    // unused slots are checked.
    const uint16_t wanted[kPipelineKeyMaxStreams] = {12, 32, 0x0010, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(m_State.key.vertexStrides, wanted, sizeof(wanted)), 0) << "strides are kept as 16 bits";
    SetVertexStreams(m_State, strides, 1, &s_Layout);
    const uint16_t one[kPipelineKeyMaxStreams] = {12, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(m_State.key.vertexStrides, one, sizeof(one)), 0);
}

// A draw skips comparing the key when its record counted no change since the bind, so a writer
// that changed the key without counting it would leave the old pipeline bound. Every writer is
// here; a repeated value counts nothing, or the skip would never happen.
TEST_F(PipelineTableTest, EveryKeyWriterCountsItsChangeAndARepeatedValueNone)
{
    // The state writers need distinct non-null pointers. This test runs the writers alone and
    // never looks up a pipeline, so none is built from these objects.
    alignas(8) static const uint8_t s_KeyWriterStateObjects[4][8] = {};
    static const VertexChannelLayout s_KeyWriterLayout{};
    static GraphicsProgramVK* s_KeyWriterProgram;
    s_KeyWriterProgram = Program();
    struct Writer
    {
        const char* name;
        void (*apply)(VKDrawState&);
        // True when a repeated call advances the counter although the key stays equal. That costs
        // one needless compare and never a wrong pipeline, and holds here for the render pass and
        // the key reset.
        bool repeatCounts;
    };
    // Order matters, since each writer starts from the key left by the one before. The slope bias
    // goes from 0.0 to -0.0, which are equal as floats but must still count as a change. The key
    // reset comes last because it undoes the others.
    const Writer writers[] = {
        {"program", [](VKDrawState& s) { SetProgram(s, s_KeyWriterProgram); }, false},
        {"specialization bits", [](VKDrawState& s) { SetSpecializationBits(s, 5); }, false},
        {"blend state", [](VKDrawState& s) { SetBlendState(s, reinterpret_cast<const DeviceBlendState*>(s_KeyWriterStateObjects[0])); }, false},
        {"raster state", [](VKDrawState& s) { SetRasterState(s, reinterpret_cast<const DeviceRasterState*>(s_KeyWriterStateObjects[1])); }, false},
        {"depth state", [](VKDrawState& s) { SetDepthState(s, reinterpret_cast<const DeviceDepthState*>(s_KeyWriterStateObjects[2])); }, false},
        {"stencil state", [](VKDrawState& s) { SetStencilState(s, reinterpret_cast<const DeviceStencilState*>(s_KeyWriterStateObjects[3]), 2); }, false},
        {"cull override", [](VKDrawState& s) { SetForceCullMode(s, 1); }, false},
        {"user backface", [](VKDrawState& s) { SetUserBackfaceMode(s, true); }, false},
        {"odd negative scale", [](VKDrawState& s) { SetOddNegativeScale(s, true); }, false},
        {"wireframe", [](VKDrawState& s) { SetWireframe(s, true); }, false},
        {"depth bias", [](VKDrawState& s) { SetGlobalDepthBias(s, 1.0f, 0.0f); }, false},
        {"slope depth bias", [](VKDrawState& s) { SetGlobalDepthBias(s, 1.0f, -0.0f); }, false},
        {"projection flip", [](VKDrawState& s) { SetProjectionFlip(s, true); }, false},
        {"topology", [](VKDrawState& s) { SetTopology(s, 4); }, false},
        {"vertex strides", [](VKDrawState& s) {
             const uint32_t strides[2] = {12, 20};
             SetVertexStreams(s, strides, 2, nullptr);
         }, false},
        {"vertex layout", [](VKDrawState& s) {
             // The strides repeat those of the previous writer, so the layout pointer is the only
             // difference and must be enough to count.
             const uint32_t strides[2] = {12, 20};
             SetVertexStreams(s, strides, 2, &s_KeyWriterLayout);
         }, false},
        {"subpass index", [](VKDrawState& s) { SetSubpassIndex(s, 1); }, false},
        {"render pass", [](VKDrawState& s) { UpdateRenderTargetState(s, RenderPassSetup(), 0); }, true},
        {"key reset", [](VKDrawState& s) { s.ResetKey(); }, true},
    };
    // The capabilities are shared by the whole device, so the value is put back after the loop.
    // With nonSolidFill off, the wireframe writer would leave the key alone and its check would
    // fail.
    VKCapabilities& vk = GetVulkanCapabilities();
    const bool savedNonSolidFill = vk.nonSolidFill;
    vk.nonSolidFill = true;
    for (const Writer& writer : writers)
    {
        const VKPipelineKey before = m_State.key;
        // The counter is only compared for being different, not for growing by one: a writer may
        // advance it by more than a single step.
        const uint64_t changes = m_State.keyChanges.value;
        writer.apply(m_State);
        EXPECT_FALSE(m_State.key == before) << writer.name;
        EXPECT_NE(m_State.keyChanges.value, changes) << writer.name;
        const VKPipelineKey changed = m_State.key;
        const uint64_t counted = m_State.keyChanges.value;
        writer.apply(m_State);
        EXPECT_TRUE(m_State.key == changed) << writer.name << " repeated";
        EXPECT_EQ(m_State.keyChanges.value != counted, writer.repeatCounts) << writer.name << " repeated";
    }
    vk.nonSolidFill = savedNonSolidFill;
}

// The skip is taken only for the record that was bound, as it was: a record assigned another
// one's state, or made where a freed one was, binds its own pipeline.
TEST_F(PipelineTableTest, ADrawSkipsTheKeyCompareOnlyForTheBoundRecordUnchanged)
{
    SetProgram(m_State, Program());
    m_State.viewport = {0, 0, int32_t(kSize), int32_t(kSize)};
    m_State.scissor = m_State.viewport;
    ScopedVulkanCommandNoOps noOps;
    ScopedVulkanEntry<vkCmdBindPipeline> binds;
    VKDrawState applied;
    applied.ResetSentState();
    ASSERT_TRUE(applied.ApplyStateAndPipeline(*m_CommandBuffer, m_State, *m_RenderPasses));
    ASSERT_TRUE(applied.ApplyStateAndPipeline(*m_CommandBuffer, m_State, *m_RenderPasses));
    EXPECT_EQ(binds.Calls(), 1);
    // The skip rests on this pair, the address of the bound record and its change count at that
    // time. Both must match before the key compare is left out.
    EXPECT_EQ(applied.boundSource, &m_State);
    EXPECT_EQ(applied.boundKeyChanges, m_State.keyChanges.value);

    SetSpecializationBits(m_State, 1);
    ASSERT_TRUE(applied.ApplyStateAndPipeline(*m_CommandBuffer, m_State, *m_RenderPasses));
    EXPECT_EQ(binds.Calls(), 2) << "a program's new bits";

    // Another record with the same key: compared, the same pipeline, nothing bound.
    VKDrawState copy = m_State;
    // A copied record gets a count of its own although its key is equal, so a count taken from one
    // record can't match another by accident.
    EXPECT_NE(copy.keyChanges.value, m_State.keyChanges.value);
    ASSERT_TRUE(applied.ApplyStateAndPipeline(*m_CommandBuffer, copy, *m_RenderPasses));
    EXPECT_EQ(binds.Calls(), 2);
    // Nothing was bound, but the copy becomes the remembered source, so its next unchanged draw
    // can take the skip.
    EXPECT_EQ(applied.boundSource, &copy);

    // m_State is made the bound source again first. The assignment below then changes the bound
    // record in place, at the same address, where only the count can reveal it.
    ASSERT_TRUE(applied.ApplyStateAndPipeline(*m_CommandBuffer, m_State, *m_RenderPasses));
    EXPECT_EQ(applied.boundSource, &m_State);
    SetTopology(copy, 3);
    m_State = copy;
    ASSERT_TRUE(applied.ApplyStateAndPipeline(*m_CommandBuffer, m_State, *m_RenderPasses));
    EXPECT_EQ(binds.Calls(), 3) << "an assigned record's key";

    // The optional keeps its value in its own storage, so destroying the record and making another
    // puts the new one at the same address.
    std::optional<VKDrawState> record;
    record.emplace(m_State);
    ASSERT_TRUE(applied.ApplyStateAndPipeline(*m_CommandBuffer, *record, *m_RenderPasses));
    EXPECT_EQ(binds.Calls(), 3);
    const VKDrawState* const address = &*record;
    record.reset();
    record.emplace();
    // Without the same address, the case under test would not arise, so the test stops here
    // instead of passing for the wrong reason.
    ASSERT_EQ(&*record, address);
    // The new record gets the same targets and program but not the specialization bit 1 and
    // topology 3 of the bound key. Its pipeline therefore differs, and a skip based on the address
    // alone would leave the old one bound.
    UpdateRenderTargetState(*record, m_Setup, 0);
    SetProgram(*record, m_State.key.program);
    record->viewport = m_State.viewport;
    record->scissor = m_State.scissor;
    ASSERT_TRUE(applied.ApplyStateAndPipeline(*m_CommandBuffer, *record, *m_RenderPasses));
    EXPECT_EQ(binds.Calls(), 4) << "a record made where the bound one was";
}

// Drawing polygons as lines is an optional Vulkan feature. SetWireframe checks the capability
// itself, so on a device without it the request leaves the key untouched and the draw stays
// filled.
TEST_F(PipelineTableTest, WireframeNeedsNonSolidFill)
{
    VKCapabilities& vk = GetVulkanCapabilities();
    const bool saved = vk.nonSolidFill;
    vk.nonSolidFill = false;
    const VKPipelineKey before = m_State.key;
    SetWireframe(m_State, true);
    EXPECT_TRUE(m_State.key == before);
    vk.nonSolidFill = true;
    SetWireframe(m_State, true);
    EXPECT_EQ(m_State.key.flags & kPipelineKeyWireframe, kPipelineKeyWireframe);
    vk.nonSolidFill = saved;
}

TEST_F(PipelineTableTest, ADestroyedProgramDestroysEachOfItsPipelinesOnce)
{
    SetProgram(m_State, Program());
    ScopedVulkanEntry<vkCreateGraphicsPipelines> creates;
    std::vector<VkPipeline> made;
    for (uint8_t topology = 0; topology < 3; ++topology)
    {
        SetTopology(m_State, topology);
        made.push_back(GetGraphicsPipeline(m_State.key, *m_RenderPasses));
    }
    creates.Inject(VK_ERROR_OUT_OF_HOST_MEMORY);
    SetTopology(m_State, 5);
    {
        ConsoleCapture console;
        EXPECT_EQ(GetGraphicsPipeline(m_State.key, *m_RenderPasses), VK_NULL_HANDLE);
    }
    // Static so that the observer, a lambda without captures, can reach it. It is cleared first
    // because it outlives the test and would keep handles from a repeated run.
    static std::vector<VkPipeline> s_Destroyed;
    s_Destroyed.clear();
    ScopedVulkanEntry<vkDestroyPipeline> destroys;
    destroys.Observe([](VkDevice, VkPipeline pipeline, const VkAllocationCallbacks*) { s_Destroyed.push_back(pipeline); });
    // Dropping the programs destroys the pipeline table along with them. From here on the program
    // pointer in m_State.key must not be used.
    m_Programs.clear();
    // The table has four entries, but the failed one holds no pipeline, so three are destroyed.
    EXPECT_EQ(destroys.Calls(), 3);
    // The order of destruction is not promised, so both lists are sorted. Equal lists then show
    // that each handle was destroyed once and none was left over.
    std::sort(made.begin(), made.end());
    std::sort(s_Destroyed.begin(), s_Destroyed.end());
    EXPECT_EQ(s_Destroyed, made);
}

// The stride is checked before the driver is called, so no creation is counted. The refusal is
// remembered like a failed creation, and the second lookup returns null without another message.
TEST_F(PipelineTableTest, AStrideAboveTheDeviceLimitSkipsTheDrawWithOneReport)
{
    SetProgram(m_State, Program());
    VertexChannelLayout layout;
    layout.channels[0] = {0, 0, 0, 3};
    const uint32_t limit = GetVulkanCapabilities().limits->maxVertexInputBindingStride;
    // Four bytes past the limit is refused while keeping the stride's alignment to 4 whenever the
    // limit has it.
    const uint32_t strides[] = {limit + 4};
    SetVertexStreams(m_State, strides, 1, &layout);
    ScopedVulkanEntry<vkCreateGraphicsPipelines> creates;
    ConsoleCapture console;
    EXPECT_EQ(GetGraphicsPipeline(m_State.key, *m_RenderPasses), VK_NULL_HANDLE);
    EXPECT_EQ(GetGraphicsPipeline(m_State.key, *m_RenderPasses), VK_NULL_HANDLE);
    EXPECT_EQ(creates.Calls(), 0);
    EXPECT_EQ(console.Text(), "Error: Vertex input binding stride (" + std::to_string(limit + 4) +
            ") is above the device limit (" + std::to_string(limit) + ")\n");
}

// Targets the key cannot describe (here: none at all) have no render pass to build against; the
// driver must not be asked for a pipeline without one.
TEST_F(PipelineTableTest, AKeyWithoutARenderPassMakesNoPipeline)
{
    SetProgram(m_State, Program());
    UpdateRenderTargetState(m_State, RenderPassSetup(), 0);
    ASSERT_EQ(m_State.key.renderPass.attachmentCount, 0);
    ScopedVulkanEntry<vkCreateGraphicsPipelines> creates;
    EXPECT_EQ(GetGraphicsPipeline(m_State.key, *m_RenderPasses), VK_NULL_HANDLE);
    // The second lookup must give the same answer without reaching the driver either.
    EXPECT_EQ(GetGraphicsPipeline(m_State.key, *m_RenderPasses), VK_NULL_HANDLE);
    EXPECT_EQ(creates.Calls(), 0);
    // The targets described again: the same program draws.
    UpdateRenderTargetState(m_State, m_Setup, 0);
    EXPECT_NE(GetGraphicsPipeline(m_State.key, *m_RenderPasses), VK_NULL_HANDLE);
    EXPECT_EQ(creates.Calls(), 1);
}

// A placeholder program gives a null pipeline without a driver call, so a draw using it can be
// skipped like one whose creation failed.
TEST_F(PipelineTableTest, APlaceholderProgramHasNoPipelines)
{
    GraphicsProgramVK placeholder(true);
    SetProgram(m_State, &placeholder);
    ScopedVulkanEntry<vkCreateGraphicsPipelines> creates;
    EXPECT_EQ(GetGraphicsPipeline(m_State.key, *m_RenderPasses), VK_NULL_HANDLE);
    EXPECT_EQ(creates.Calls(), 0);
}

// The pipeline device brought up inside a plain test: the concurrency suite is shared with the
// other caches' cases, which keep no fixture.
class PipelineConcurrencyDevice : public PipelineDeviceTest
{
public:
    // SetUp and TearDown are protected in the test framework and are called by it only for tests
    // it runs itself. A device built by hand needs these two calls, Stop after Start.
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    // The framework's base class leaves this pure virtual, so the class could not be instantiated
    // without a body.
    void TestBody() override {}
    using PipelineDeviceTest::Program;
    using PipelineDeviceTest::m_RenderPasses;
    using PipelineDeviceTest::m_State;
};
} // namespace

TEST(VulkanPipelineConcurrency, TwoThreadsMissingOnOneKeyMakeOnePipeline)
{
    PipelineConcurrencyDevice device;
    device.Start();
    // A fatal assertion inside SetUp only returns from SetUp, so the caller has to ask whether it
    // failed before touching the device.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    VKDrawState& m_State = device.m_State;
    RenderPassCache& renderPasses = *device.m_RenderPasses;
    SetProgram(m_State, device.Program());
    ScopedVulkanEntry<vkCreateGraphicsPipelines> creates;
    for (uint64_t round = 0; round < 20; ++round)
    {
        VKPipelineKey key = m_State.key;
        // Each round uses new bits, so both threads start from a real miss. The key is a local
        // that neither thread writes.
        key.specializationBits = round;
        std::atomic<int> ready {0};
        VkPipeline results[2] = {};
        auto miss = [&](int index) {
            ready.fetch_add(1);
            // Both threads spin until the other has arrived, so that they enter the lookup as
            // close together as possible. Started without this, the first could finish before the
            // second began and the race would seldom occur.
            while (ready.load() < 2)
            {
            }
            // Each thread writes its own slot, and the slots are read only after both joins, so
            // they need no lock.
            results[index] = GetGraphicsPipeline(key, renderPasses);
        };
        std::thread a(miss, 0);
        std::thread b(miss, 1);
        a.join();
        b.join();
        EXPECT_NE(results[0], VK_NULL_HANDLE);
        EXPECT_EQ(results[0], results[1]);
        // One creation per round: 1 after round 0 and 20 after round 19. A second creation for the
        // same key would show even if both threads returned the same handle.
        EXPECT_EQ(creates.Calls(), int(round) + 1);
    }
    device.Stop();
}

TEST(VulkanPipelineConcurrency, ReadersProbingDuringGrowthStillFindTheirKeys)
{
    PipelineConcurrencyDevice device;
    device.Start();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    VKDrawState& m_State = device.m_State;
    RenderPassCache& renderPasses = *device.m_RenderPasses;
    SetProgram(m_State, device.Program());
    VKPipelineTableHolder& table = PipelineTableOf(*m_State.key.program);
    // Filled before any reader starts and not changed afterwards, so the threads can read it
    // without a lock.
    std::vector<VkPipeline> known;
    for (uint64_t bits = 0; bits < 8; ++bits)
    {
        SetSpecializationBits(m_State, bits);
        known.push_back(GetGraphicsPipeline(m_State.key, renderPasses));
    }
    std::atomic<bool> done {false};
    std::atomic<int> wrong {0};
    std::vector<std::thread> readers;
    // Readers copy this key and not m_State, which the main thread goes on changing while they
    // run.
    const VKPipelineKey base = m_State.key;
    for (int reader = 0; reader < 4; ++reader)
    {
        readers.emplace_back([&, reader] {
            VKPipelineKey key = base;
            uint64_t probe = uint64_t(reader);
            while (!done.load(std::memory_order_acquire))
            {
                // The index wraps over the eight known keys, and each reader starts at its own
                // number: reader 3 asks for 3, 4, 5, 6, 7, then 0.
                key.specializationBits = probe++ % known.size();
                // Find only looks and never creates, so a key that was briefly missing during a
                // table swap would be counted as wrong and not quietly made again.
                if (table.Find(key) != known[key.specializationBits])
                    wrong.fetch_add(1);
            }
        });
    }
    // From 8 entries to 70: the table is replaced at the 17th and the 33rd.
    for (uint64_t bits = 8; bits < 70; ++bits)
    {
        SetSpecializationBits(m_State, bits);
        EXPECT_NE(GetGraphicsPipeline(m_State.key, renderPasses), VK_NULL_HANDLE);
    }
    // The readers are stopped only after the last insertion, so they probe through every growth
    // step.
    done.store(true, std::memory_order_release);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0);
    // At most half full, 128 buckets hold 64 entries, so the 65th brings the table to 256 and the
    // 70 entries end there.
    EXPECT_EQ(table.GetBucketCount(), 256u);
    device.Stop();
}
