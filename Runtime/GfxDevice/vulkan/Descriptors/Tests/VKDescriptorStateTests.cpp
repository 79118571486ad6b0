/*
 * Checks the state that collects resource bindings and turns them into vkCmdBindDescriptorSets
 * calls at a flush. Binding calls compare the new descriptor with the stored one and mark the set
 * as current, moved in its offsets, or changed in its contents. Flush then asks the program for a
 * set where it needs one, binds the touched sets that are not current, and pushes constants whose
 * bytes differ. A program's layouts must be applied before its bindings, because they decide which
 * descriptor type a binding takes. An observer records each bind call in a global list that the
 * tests compare with the state's own answers; the last fixture repeats the purge check on real
 * program objects.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/vulkan/Descriptors/Tests/DescriptorTestProgram.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanBufferTestSupport.h"
#include "Runtime/GfxDevice/vulkan/Programs/VKProgramBase.h"

namespace
{
constexpr VkDeviceSize kRange = 256;
constexpr uint32_t kFragment = kBindingStageFragment;

// What each vkCmdBindDescriptorSets call bound.
struct BindCall
{
    uint32_t firstSet;
    std::vector<VkDescriptorSet> sets;
    std::vector<uint32_t> offsets;
};
// Global because the observer is a plain function and cannot reach the fixture. SetUp clears it,
// and tests with several rows or steps clear it again to look at one flush alone.
std::vector<BindCall> g_BindCalls;

// Copies both arrays, since the caller's pointers are good only during the call. With no dynamic
// offsets the count is 0 and the copy is empty.
void VKAPI_CALL ObserveBind(VkCommandBuffer, VkPipelineBindPoint, VkPipelineLayout, uint32_t firstSet, uint32_t count,
    const VkDescriptorSet* sets, uint32_t offsetCount, const uint32_t* offsets)
{
    g_BindCalls.push_back({firstSet, std::vector<VkDescriptorSet>(sets, sets + count), std::vector<uint32_t>(offsets, offsets + offsetCount)});
}

// The members are public because row functions in a test body reach them through a reference to
// this base class, which protected access would refuse.
class VKDescriptorStateTest : public VulkanBufferTest
{
public:
    void SetUp() override
    {
        VulkanBufferTest::SetUp();
        g_BindCalls.clear();
        // After the bring-up, which fills the function table.
        m_Binds = std::make_unique<ScopedVulkanEntry<vkCmdBindDescriptorSets>>();
        m_Binds->Observe(&ObserveBind);
    }
    void ReleaseAll() override
    {
        DropProgramAndBuffers();
        m_Binds.reset();
    }
    // Also called at the end of a row. Command buffers that use these objects must have finished
    // by then, so the rows call RunAndWait first. Buffers go before the program, whose cache is
    // then still there to hear of their destruction.
    void DropProgramAndBuffers()
    {
        for (VKBufferResource* buffer : m_Buffers)
            Release(buffer, false);
        m_Buffers.clear();
        m_Program.reset();
    }

    // Replaces the former program and applies the new layouts to the state at once, so tests can
    // bind straight after it. Without a push-constant word, no uniform binding is taken for the
    // push-constant block.
    DescriptorTestProgram& MakeProgram(const std::vector<std::vector<DescriptorTestBinding>>& sets, uint32_t pushConstantBytes = 0,
        uint32_t pushConstantWord = kBindingWordNone)
    {
        m_Program = std::make_unique<DescriptorTestProgram>(Device(), m_Queue.get(), sets, pushConstantBytes);
        m_Program->ApplyTo(m_State, pushConstantWord);
        return *m_Program;
    }
    VKBufferResource* MakeBuffer(VkBufferUsageFlags usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT)
    {
        VKBufferResource* buffer = m_Allocator->CreateBuffer(65536, usage, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        EXPECT_NE(buffer, nullptr);
        m_Buffers.push_back(buffer);
        return buffer;
    }
    // Passes no data pointer: the descriptor alone describes the binding. The range is fixed, so
    // two calls can differ only in buffer and offset.
    void BindUniform(uint32_t set, uint32_t binding, VKBufferResource* buffer, VkDeviceSize offset)
    {
        m_State.BindUniformBuffer(MakeBindingWord(set, binding, kFragment), {buffer->GetBuffer(), offset, kRange}, nullptr);
    }
    // True means the draw may go ahead, also when there was nothing to bind. False means a set
    // could not be made and the draw has to be skipped.
    bool Flush() { return m_State.Flush(*m_CommandBuffer, *m_Program); }

    std::unique_ptr<ScopedVulkanEntry<vkCmdBindDescriptorSets>> m_Binds;
    VKDescriptorState m_State{VK_PIPELINE_BIND_POINT_GRAPHICS};
    std::unique_ptr<DescriptorTestProgram> m_Program;
    std::vector<VKBufferResource*> m_Buffers;
};

TEST_F(VKDescriptorStateTest, BindingTheSameResourcesAgainBindsNothingAndLaterFindsTheSameSetUnwritten)
{
    DescriptorTestProgram& program = MakeProgram({{{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}, {1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER}}});
    VKBufferResource* uniform = MakeBuffer();
    VKBufferResource* storage = MakeBuffer(VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
    ScopedVulkanEntry<vkUpdateDescriptorSets> updates;
    auto bindAll = [&] {
        BindUniform(0, 0, uniform, 0);
        m_State.BindStorageBuffer(MakeBindingWord(0, 1, kFragment), *storage, *m_CommandBuffer);
    };
    bindAll();
    ASSERT_TRUE(Flush());
    ASSERT_EQ(g_BindCalls.size(), 1u);
    const VkDescriptorSet set = m_State.GetCurrentSet(0);
    EXPECT_EQ(g_BindCalls[0].sets, std::vector<VkDescriptorSet>{set});
    // Two bindings give two update calls for the one new set, after a single lookup.
    EXPECT_EQ(updates.Calls(), 2);
    EXPECT_EQ(program.Lookups(), 1);
    // Binding a storage buffer takes the command buffer in order to stamp its fence value on the
    // buffer, which tells how long the buffer is in use.
    EXPECT_EQ(storage->GetFenceValue(), m_CommandBuffer->GetFenceValue());

    // Equal descriptors leave the set current, so the flush neither asks the program nor records a
    // bind.
    bindAll();
    EXPECT_EQ(m_State.GetSetState(0), VKDescriptorState::kSetCurrent);
    ASSERT_TRUE(Flush());
    EXPECT_EQ(g_BindCalls.size(), 1u);
    EXPECT_EQ(program.Lookups(), 1);

    // The next command buffer starts with no current set: the cache gives the same set back.
    m_State.Reset();
    program.ApplyTo(m_State);
    bindAll();
    ASSERT_TRUE(Flush());
    ASSERT_EQ(g_BindCalls.size(), 2u);
    EXPECT_EQ(g_BindCalls[1].sets, std::vector<VkDescriptorSet>{set});
    // The second lookup is a cache hit: the lookup count rises, the update count does not.
    EXPECT_EQ(program.Lookups(), 2);
    EXPECT_EQ(updates.Calls(), 2);
}

TEST_F(VKDescriptorStateTest, SetsMarkedChangedAreBoundAgainWithWhatWasWrittenAndResetSetsForgetIt)
{
    // A render pass begun between a draw's bindings and the draw: the set is bound again, whole.
    DescriptorTestProgram& program = MakeProgram({{{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}, {1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}}});
    VKBufferResource* uniform = MakeBuffer();
    BindUniform(0, 0, uniform, 0);
    BindUniform(0, 1, uniform, kRange);
    ASSERT_TRUE(Flush());
    const VkDescriptorSet set = m_State.GetCurrentSet(0);

    // Unlike a binding call, this marks the sets without changing a descriptor. The flush looks
    // the set up once more, and the equal contents give the same handle from the cache.
    m_State.RebindSets();
    EXPECT_NE(m_State.GetSetState(0), VKDescriptorState::kSetCurrent);
    ASSERT_TRUE(Flush());
    ASSERT_EQ(g_BindCalls.size(), 2u);
    EXPECT_EQ(g_BindCalls[1].sets, std::vector<VkDescriptorSet>{set});
    EXPECT_EQ(program.Lookups(), 2);

    // Reset instead: only what is written again goes into the next set.
    m_State.ResetSet(0);
    // Binding 1 gets the same descriptor as before, but binding 0 is now missing from the key.
    // That is different content, so a different set is bound.
    BindUniform(0, 1, uniform, kRange);
    ASSERT_TRUE(Flush());
    ASSERT_EQ(g_BindCalls.size(), 3u);
    EXPECT_NE(g_BindCalls[2].sets, std::vector<VkDescriptorSet>{set});
}

// For a dynamic binding the offset travels with the bind call and is no part of the set's
// contents; for a plain one it is written into the set. The same move from 0 to 512 therefore
// costs a rebind in the first row, and a lookup and a write in the second.
TEST_F(VKDescriptorStateTest, AMovedUniformBufferRebindsItsSetWhenDynamicAndRebuildsItWhenPlain)
{
    struct Row
    {
        const char* name;
        VkDescriptorType layoutType;
        bool sameSet;
        int lookups;
        std::vector<uint32_t> offsets;
    };
    const Row rows[] = {
        {"dynamic: same set, new offset, no lookup", VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, true, 1, {512}},
        {"plain: the offset is in the key", VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, false, 2, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        g_BindCalls.clear();
        // Rows share the state, so the sets and bindings of the former row, whose objects are
        // gone, have to be dropped before the next program is applied.
        m_State.Reset();
        DescriptorTestProgram& program = MakeProgram({{{0, row.layoutType}}});
        VKBufferResource* buffer = MakeBuffer();
        BindUniform(0, 0, buffer, 0);
        ASSERT_TRUE(Flush());
        const VkDescriptorSet first = m_State.GetCurrentSet(0);

        ScopedVulkanEntry<vkUpdateDescriptorSets> updates;
        BindUniform(0, 0, buffer, 512);
        // The binding call notes only that an offset moved, for both layout types. Whether this
        // needs another set is settled in Flush.
        EXPECT_EQ(m_State.GetSetState(0), VKDescriptorState::kSetOffsetsChanged);
        ASSERT_TRUE(Flush());
        ASSERT_EQ(g_BindCalls.size(), 2u);
        EXPECT_EQ(g_BindCalls[1].sets.size(), 1u);
        EXPECT_EQ(g_BindCalls[1].sets[0] == first, row.sameSet);
        EXPECT_EQ(g_BindCalls[1].offsets, row.offsets);
        EXPECT_EQ(program.Lookups(), row.lookups);
        EXPECT_EQ(updates.Calls(), row.sameSet ? 0 : 1);
        // The command buffer names the row's sets and buffer, so it has to finish before they are
        // destroyed.
        RunAndWait();
        DropProgramAndBuffers();
    }
}

TEST_F(VKDescriptorStateTest, EveryDynamicBindingOfTheLayoutGetsItsOffsetInBindingOrder)
{
    // vkCmdBindDescriptorSets needs one offset per dynamic binding of the set's layout, whatever
    // is bound; one not bound passes 0, the one offset valid for whatever the set holds there.
    struct Row
    {
        const char* name;
        // A function pointer, so the row functions capture nothing and get the fixture and the
        // buffer as arguments.
        void (*bind)(VKDescriptorStateTest& test, VKBufferResource* buffer);
        std::vector<uint32_t> offsets;
    };
    const Row rows[] = {
        {"only the first written", [](VKDescriptorStateTest& t, VKBufferResource* b) { t.BindUniform(0, 0, b, 256); }, {256, 0}},
        {"only the second written", [](VKDescriptorStateTest& t, VKBufferResource* b) { t.BindUniform(0, 1, b, 512); }, {0, 512}},
        {"both, then one moved and everything forgotten",
            [](VKDescriptorStateTest& t, VKBufferResource* b) {
                t.BindUniform(0, 0, b, 256);
                t.BindUniform(0, 1, b, 512);
                ASSERT_TRUE(t.Flush());
                // Drops the record of the first flush, so the single call checked below is the one
                // made after the move.
                g_BindCalls.clear();
                t.BindUniform(0, 0, b, 768);
                // The moved offset 768 is forgotten before it was ever flushed. The set is bound
                // all the same, and it must pass 0 twice and neither 768 nor the old 512.
                t.m_State.ForgetUniformBuffers();
                t.m_State.ForgetOtherBindings();
            },
            {0, 0}},
        {"both, then one moved and the other forgotten",
            [](VKDescriptorStateTest& t, VKBufferResource* b) {
                t.BindUniform(0, 0, b, 256);
                t.BindUniform(0, 1, b, 512);
                ASSERT_TRUE(t.Flush());
                g_BindCalls.clear();
                // Here the forgetting comes before the move, so binding 0 counts as written again
                // with 768 while binding 1 falls back from 512 to 0.
                t.m_State.ForgetUniformBuffers();
                t.BindUniform(0, 0, b, 768);
            },
            {768, 0}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        g_BindCalls.clear();
        // A new state and not a Reset, so nothing is left from the former row. It has to come
        // before MakeProgram, which applies the layouts to the state.
        m_State = VKDescriptorState(VK_PIPELINE_BIND_POINT_GRAPHICS);
        MakeProgram({{{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC}, {1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC},
            {2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER}}});
        VKBufferResource* buffer = MakeBuffer(VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
        // Touches the set in each row whatever the row binds. A plain storage buffer has no
        // dynamic offset, so two offsets are expected and not three.
        m_State.BindStorageBuffer(MakeBindingWord(0, 2, kFragment), *buffer, *m_CommandBuffer);
        row.bind(*this, buffer);
        ASSERT_TRUE(Flush());
        ASSERT_EQ(g_BindCalls.size(), 1u);
        EXPECT_EQ(g_BindCalls[0].offsets, row.offsets);
        RunAndWait();
        DropProgramAndBuffers();
    }
}

TEST_F(VKDescriptorStateTest, OnlyBindingsWrittenSinceTheResetAreWrittenIntoANewSet)
{
    // What an earlier command buffer bound may be gone by now (its buffer destroyed and purged
    // from the caches, but still named in the state): a set made later must not be written with it.
    MakeProgram({{{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}, {1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}}});
    VKBufferResource* earlier = MakeBuffer();
    VKBufferResource* later = MakeBuffer();
    BindUniform(0, 0, earlier, 0);
    BindUniform(0, 1, earlier, 0);
    ASSERT_TRUE(Flush());

    m_State.Reset();
    m_Program->ApplyTo(m_State);
    ScopedVulkanEntry<vkUpdateDescriptorSets> updates;
    // Static because the observer below captures nothing. It outlives the test body, so it is
    // cleared before use.
    static std::vector<std::pair<uint32_t, VkBuffer>> s_Writes;
    s_Writes.clear();
    updates.Observe([](VkDevice, uint32_t count, const VkWriteDescriptorSet* writes, uint32_t, const VkCopyDescriptorSet*) {
        // Flattens the calls into pairs of binding and buffer, so the check does not depend on how
        // the writes are spread over calls. A write without buffer info is recorded with a null
        // buffer.
        for (uint32_t i = 0; i < count; ++i)
            s_Writes.emplace_back(writes[i].dstBinding, writes[i].pBufferInfo != nullptr ? writes[i].pBufferInfo->buffer : VK_NULL_HANDLE);
    });
    BindUniform(0, 1, later, 0);
    ASSERT_TRUE(Flush());
    // Binding 0 is absent: the state may still hold the earlier buffer there, but it was not
    // written since the Reset.
    EXPECT_EQ(s_Writes, (std::vector<std::pair<uint32_t, VkBuffer>>{{1, later->GetBuffer()}}));

    // Forgotten and not written again: left out as well.
    m_State.ForgetUniformBuffers();
    // Binding 1 was flushed a moment ago with a live buffer, and it is still left out once
    // forgotten. Only binding 0 goes into the new set.
    BindUniform(0, 0, later, kRange);
    s_Writes.clear();
    ASSERT_TRUE(Flush());
    EXPECT_EQ(s_Writes, (std::vector<std::pair<uint32_t, VkBuffer>>{{0, later->GetBuffer()}}));
}

TEST_F(VKDescriptorStateTest, AnotherProgramsLayoutsMakeItsSetsAgainForTheSameBindings)
{
    // Both programs get equal bindings but make their own layout objects, caches and pools, so a
    // set of one is never the answer for the other.
    const std::vector<std::vector<DescriptorTestBinding>> sets = {{{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}}};
    DescriptorTestProgram first(Device(), m_Queue.get(), sets);
    DescriptorTestProgram second(Device(), m_Queue.get(), sets);
    VKBufferResource* buffer = MakeBuffer();
    first.ApplyTo(m_State);
    // Binds through a local program, so the flush is called on the state directly and not through
    // the fixture's helper.
    BindUniform(0, 0, buffer, 0);
    ASSERT_TRUE(m_State.Flush(*m_CommandBuffer, first));
    const VkDescriptorSet firstSet = m_State.GetCurrentSet(0);

    // A new pipeline layout with new set layouts: the bindings stay, the set comes from the new
    // program's cache.
    second.ApplyTo(m_State);
    EXPECT_EQ(m_State.GetSetState(0), VKDescriptorState::kSetContentsChanged);
    // The descriptor is equal to the stored one, but that must not turn the set back to current:
    // the change of layout still has to be flushed.
    BindUniform(0, 0, buffer, 0);
    ASSERT_TRUE(m_State.Flush(*m_CommandBuffer, second));
    EXPECT_EQ(second.Lookups(), 1);
    EXPECT_NE(m_State.GetCurrentSet(0), firstSet);
    ASSERT_EQ(g_BindCalls.size(), 2u);
    EXPECT_EQ(g_BindCalls[1].sets, std::vector<VkDescriptorSet>{m_State.GetCurrentSet(0)});

    // The same pipeline layout again changes nothing; another set layout alone makes the set again.
    m_State.SetPipelineLayout(second.PipelineLayout(), 1);
    EXPECT_EQ(m_State.GetSetState(0), VKDescriptorState::kSetCurrent);
    // Gives set 0 a layout made for the other program while the pipeline layout stays. The current
    // set was allocated for the old layout, so it is dropped at once.
    m_State.SetLayoutInfo(0, first.EmptyKey(0).layout, nullptr, nullptr, 0);
    EXPECT_EQ(m_State.GetSetState(0), VKDescriptorState::kSetContentsChanged);
    EXPECT_EQ(m_State.GetCurrentSet(0), VK_NULL_HANDLE);
    // Both programs are locals and die at the end of the body, before the fixture cleans up. The
    // recorded command buffer uses their sets, so it has to finish here.
    RunAndWait();
}

// vkCmdBindDescriptorSets binds a run of neighbouring set numbers beginning at firstSet. Sets 0
// and 2 change while set 1 stays, so a single call would have to bind set 1 again; the flush makes
// two calls of one set each.
TEST_F(VKDescriptorStateTest, ChangedSetsAroundACleanOneAreBoundByTwoCalls)
{
    MakeProgram({{{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}}, {{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}}, {{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}}});
    VKBufferResource* first = MakeBuffer();
    VKBufferResource* second = MakeBuffer();
    for (uint32_t set = 0; set < 3; ++set)
        BindUniform(set, 0, first, 0);
    ASSERT_TRUE(Flush());
    ASSERT_EQ(g_BindCalls.size(), 1u);
    EXPECT_EQ(g_BindCalls[0].firstSet, 0u);
    EXPECT_EQ(g_BindCalls[0].sets.size(), 3u);

    g_BindCalls.clear();
    BindUniform(0, 0, second, 0);
    // Set 1 is touched but gets the same buffer and offset, so it stays current and splits the
    // run.
    BindUniform(1, 0, first, 0);
    BindUniform(2, 0, second, 0);
    ASSERT_TRUE(Flush());
    ASSERT_EQ(g_BindCalls.size(), 2u);
    EXPECT_EQ(g_BindCalls[0].firstSet, 0u);
    EXPECT_EQ(g_BindCalls[0].sets, std::vector<VkDescriptorSet>{m_State.GetCurrentSet(0)});
    EXPECT_EQ(g_BindCalls[1].firstSet, 2u);
    EXPECT_EQ(g_BindCalls[1].sets, std::vector<VkDescriptorSet>{m_State.GetCurrentSet(2)});
}

TEST_F(VKDescriptorStateTest, APushConstantChangeAlonePushesOnceAndBindsNoSet)
{
    const uint32_t pushWord = MakeBindingWord(0, 5, kFragment);
    // 16 bytes are the four floats below. The word names binding 5, which the layout of set 0 does
    // not have; the match with this word sends the data to the push constants.
    MakeProgram({{{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}}}, 16, pushWord);
    VKBufferResource* buffer = MakeBuffer();
    const float first[4] = {1, 2, 3, 4};
    const float second[4] = {5, 6, 7, 8};
    BindUniform(0, 0, buffer, 0);
    // No buffer is named: the block is passed as a pointer to its bytes, next to their size.
    m_State.BindUniformBuffer(pushWord, {VK_NULL_HANDLE, 0, sizeof(first)}, first);
    ASSERT_TRUE(Flush());
    ASSERT_EQ(g_BindCalls.size(), 1u);

    // Hooked after the first flush, so the counts leave out the push of the first block.
    ScopedVulkanEntry<vkCmdPushConstants> pushes;
    static std::vector<float> s_Pushed;
    s_Pushed.clear();
    pushes.Observe([](VkCommandBuffer, VkPipelineLayout, VkShaderStageFlags stages, uint32_t offset, uint32_t size, const void* data) {
        EXPECT_EQ(stages, VkShaderStageFlags(VK_SHADER_STAGE_FRAGMENT_BIT));
        EXPECT_EQ(offset, 0u);
        // The data pointer is good only during the call, so the floats are copied out. A size of
        // 16 gives 16 / 4 = 4 of them.
        s_Pushed.assign(static_cast<const float*>(data), static_cast<const float*>(data) + size / sizeof(float));
    });
    m_State.BindUniformBuffer(pushWord, {VK_NULL_HANDLE, 0, sizeof(second)}, second);
    // A new block does not touch set 0, so the flush has constants to push and no set to bind.
    EXPECT_EQ(m_State.GetSetState(0), VKDescriptorState::kSetCurrent);
    ASSERT_TRUE(Flush());
    EXPECT_EQ(pushes.Calls(), 1);
    EXPECT_EQ(g_BindCalls.size(), 1u);
    EXPECT_EQ(s_Pushed, (std::vector<float>{5, 6, 7, 8}));

    // The next draw with the block as it is pushes nothing; the block rewritten in place is pushed.
    ASSERT_TRUE(Flush());
    EXPECT_EQ(pushes.Calls(), 1);
    // Equal values at another address: the flush compares bytes and not pointers, so binding this
    // block pushes nothing.
    float rewritten[4] = {5, 6, 7, 8};
    m_State.BindUniformBuffer(pushWord, {VK_NULL_HANDLE, 0, sizeof(rewritten)}, rewritten);
    ASSERT_TRUE(Flush());
    EXPECT_EQ(pushes.Calls(), 1);
    // Changes the block without binding it again. The state reads through the pointer it was given
    // at each flush, so it sees the 9; for the same reason the caller's block must stay alive
    // until the last flush that uses it.
    rewritten[3] = 9;
    ASSERT_TRUE(Flush());
    EXPECT_EQ(pushes.Calls(), 2);
    EXPECT_EQ(s_Pushed, (std::vector<float>{5, 6, 7, 9}));
    EXPECT_EQ(g_BindCalls.size(), 1u);
}

// Forgetting makes the next write of a binding count as a change even if the descriptor is equal,
// and it works separately for uniform buffers and for the others. Each forgotten kind costs one
// more lookup, but the contents come out the same, so the cache returns the first set each time.
TEST_F(VKDescriptorStateTest, ForgottenBindingsCountAsChangedWhenWrittenAgain)
{
    DescriptorTestProgram& program = MakeProgram({{{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}, {1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER}}});
    VKBufferResource* uniform = MakeBuffer();
    VKBufferResource* storage = MakeBuffer(VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
    const uint32_t storageWord = MakeBindingWord(0, 1, kFragment);
    BindUniform(0, 0, uniform, 0);
    m_State.BindStorageBuffer(storageWord, *storage, *m_CommandBuffer);
    ASSERT_TRUE(Flush());
    const VkDescriptorSet set = m_State.GetCurrentSet(0);

    // Forgetting the other bindings leaves the uniform buffer's write a non-change.
    m_State.ForgetOtherBindings();
    BindUniform(0, 0, uniform, 0);
    EXPECT_EQ(m_State.GetSetState(0), VKDescriptorState::kSetCurrent);
    m_State.BindStorageBuffer(storageWord, *storage, *m_CommandBuffer);
    // The same buffer as before, yet the write counts as a change, because the binding was
    // forgotten in between.
    EXPECT_EQ(m_State.GetSetState(0), VKDescriptorState::kSetContentsChanged);
    ASSERT_TRUE(Flush());
    EXPECT_EQ(program.Lookups(), 2);

    // The reverse case: now the storage buffer's write is the one that changes nothing, and the
    // uniform buffer's write changes the set.
    m_State.ForgetUniformBuffers(0);
    m_State.BindStorageBuffer(storageWord, *storage, *m_CommandBuffer);
    EXPECT_EQ(m_State.GetSetState(0), VKDescriptorState::kSetCurrent);
    BindUniform(0, 0, uniform, 0);
    EXPECT_EQ(m_State.GetSetState(0), VKDescriptorState::kSetContentsChanged);
    ASSERT_TRUE(Flush());
    EXPECT_EQ(program.Lookups(), 3);
    EXPECT_EQ(m_State.GetCurrentSet(0), set);
}

TEST_F(VKDescriptorStateTest, ABufferTakesTheDescriptorItsLayoutDeclares)
{
    // Bit 25 says storage texel next to a view kind and structured without one; the layout decides.
    MakeProgram({{{0, VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER}, {1, VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER}, {2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER}}});
    VKBufferResource* buffer = MakeBuffer(VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT |
        VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
    // The last two arguments are the view kind and bit 25. Here the bit is clear although the
    // layout wants a storage texel buffer, and in the next line it is set although the layout
    // wants a uniform one.
    m_State.BindStorageBuffer(MakeBindingWord(0, 0, kFragment, 3, false), *buffer, *m_CommandBuffer);
    m_State.BindStorageBuffer(MakeBindingWord(0, 1, kFragment, 2, true), *buffer, *m_CommandBuffer);
    m_State.BindStorageBuffer(MakeBindingWord(0, 2, kFragment, 0, true), *buffer, *m_CommandBuffer);
    EXPECT_EQ(m_State.GetBinding(0, 0).type, uint32_t(VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER));
    // The view kind in the word still picks the view: kind 3 gives the Uint view, and kind 2 on
    // binding 1 gives the Sint view.
    EXPECT_EQ(m_State.GetBinding(0, 0).descriptor.texelView, buffer->GetTexelView(kVKTexelViewUint));
    EXPECT_EQ(m_State.GetBinding(0, 1).type, uint32_t(VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER));
    EXPECT_EQ(m_State.GetBinding(0, 1).descriptor.texelView, buffer->GetTexelView(kVKTexelViewSint));
    EXPECT_EQ(m_State.GetBinding(0, 2).type, uint32_t(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER));
    // A storage buffer is bound whole: the range is the full size of the buffer.
    EXPECT_EQ(m_State.GetBinding(0, 2).descriptor.buffer.range, buffer->GetSize());
    EXPECT_EQ(m_State.GetBinding(0, 2).stages, VkPipelineStageFlags(VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT));
    ASSERT_TRUE(Flush());
    EXPECT_EQ(g_BindCalls.size(), 1u);
}

TEST_F(VKDescriptorStateTest, ImagesRewrittenAlikeLeaveTheSetCurrentAndTheirViewsDestructionPurgesIt)
{
    DescriptorTestProgram& program = MakeProgram({{{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER},
        {1, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE}, {2, VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT}}});
    const DescriptorTestImage image(Device());
    // Only the layout of the sampled image varies between calls, so any change seen below comes
    // from it.
    auto bindAll = [&](VkImageLayout sampledLayout) {
        m_State.BindTexture(MakeBindingWord(0, 0, kFragment), {image.sampler, image.view, sampledLayout});
        // The storage and input-attachment writers keep no sampler, whatever the caller passes.
        m_State.BindStorageImage(MakeBindingWord(0, 1, kFragment), {image.sampler, image.view, VK_IMAGE_LAYOUT_GENERAL});
        m_State.BindInputAttachment(MakeBindingWord(0, 2, kFragment), {image.sampler, image.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
    };
    bindAll(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(m_State.GetBinding(0, 0).descriptor.image.sampler, image.sampler);
    // If the unused sampler were kept, two bindings that mean the same could differ in their keys
    // and get two sets.
    EXPECT_EQ(m_State.GetBinding(0, 1).descriptor.image.sampler, VK_NULL_HANDLE);
    EXPECT_EQ(m_State.GetBinding(0, 2).descriptor.image.sampler, VK_NULL_HANDLE);
    ASSERT_TRUE(Flush());
    const VkDescriptorSet set = m_State.GetCurrentSet(0);
    bindAll(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(m_State.GetSetState(0), VKDescriptorState::kSetCurrent);
    ASSERT_TRUE(Flush());
    EXPECT_EQ(g_BindCalls.size(), 1u);

    // A layout is part of the descriptor.
    bindAll(VK_IMAGE_LAYOUT_GENERAL);
    EXPECT_EQ(m_State.GetSetState(0), VKDescriptorState::kSetContentsChanged);

    // The set names the view in three bindings but must land on the free list just once. The last
    // bindAll was not flushed, so this is still the set of the first flush.
    GetResourceEventRegistry().SendImageViewDestroyed(image.view);
    ASSERT_EQ(program.FreeList(0).size(), 1u);
    EXPECT_EQ(program.FreeList(0)[0], set);
}

TEST_F(VKDescriptorStateTest, RecordFormsWriteOneSetAndLeaveTheTouchedMaskToTheirCaller)
{
    // The push-constant word names set 0 binding 0; the record form writes the binding itself.
    const uint32_t pushWord = MakeBindingWord(0, 0, kFragment);
    MakeProgram({{{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}, {1, VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER}}}, 16, pushWord);
    VKBufferResource* uniform = MakeBuffer();
    VKBufferResource* texels = MakeBuffer(VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT);
    // Record: fragment stage (bit 2), view kind 2 (bits 7-8), binding in the high half.
    const uint32_t fragmentRecord = kBindingStageFragment << 1;
    m_State.BindUniformBufferRecord(0, fragmentRecord, {uniform->GetBuffer(), 0, kRange});
    // 2 << 7 puts view kind 2 into bits 7 and 8, and 1 << 16 puts binding 1 into the high half.
    m_State.BindStorageBufferRecord(0, fragmentRecord | (2u << 7) | (1u << 16), *texels, *m_CommandBuffer);
    EXPECT_EQ(m_State.GetTouchedSets(), 0u);
    EXPECT_EQ(m_State.GetBinding(0, 0).type, uint32_t(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER));
    EXPECT_EQ(m_State.GetBinding(0, 0).stages, VkPipelineStageFlags(VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT));
    EXPECT_EQ(m_State.GetBinding(0, 1).descriptor.texelView, texels->GetTexelView(kVKTexelViewSint));
    // The bindings are stored, but Flush looks at touched sets only, so it succeeds without a
    // bind. A caller of the record forms has to mark the set itself, as is done below.
    ASSERT_TRUE(Flush());
    EXPECT_EQ(g_BindCalls.size(), 0u);

    m_State.MarkSetTouched(0);
    ASSERT_TRUE(Flush());
    ASSERT_EQ(g_BindCalls.size(), 1u);
    EXPECT_EQ(g_BindCalls[0].sets, std::vector<VkDescriptorSet>{m_State.GetCurrentSet(0)});
}

// Set 4, binding 16 and set 9 are out of range. Such a word must be dropped before it is used as
// an index; nothing is touched, and the flush succeeds with nothing to do.
TEST_F(VKDescriptorStateTest, WordsPastTheTablesAreIgnored)
{
    MakeProgram({{{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}}});
    VKBufferResource* buffer = MakeBuffer();
    m_State.BindUniformBuffer(MakeBindingWord(4, 0, kFragment), {buffer->GetBuffer(), 0, kRange}, nullptr);
    m_State.BindUniformBuffer(MakeBindingWord(0, 16, kFragment), {buffer->GetBuffer(), 0, kRange}, nullptr);
    m_State.BindTexture(MakeBindingWord(9, 3, kFragment), VkDescriptorImageInfo{});
    EXPECT_EQ(m_State.GetTouchedSets(), 0u);
    ASSERT_TRUE(Flush());
    EXPECT_EQ(g_BindCalls.size(), 0u);
}

TEST_F(VKDescriptorStateTest, ASetThatCannotBeAllocatedSkipsTheDrawAndIsMadeAtTheNextFlush)
{
    DescriptorTestProgram& program = MakeProgram({{{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}}});
    VKBufferResource* buffer = MakeBuffer();
    BindUniform(0, 0, buffer, 0);
    {
        ScopedVulkanEntry<vkAllocateDescriptorSets> allocations;
        // Without a count the injection hits each call, so the retry in a new pool fails as well.
        allocations.Inject(VK_ERROR_FRAGMENTED_POOL);
        EXPECT_FALSE(Flush());
        EXPECT_EQ(g_BindCalls.size(), 0u);
        // The set stays marked as changed after the failure. Were it marked current, the next draw
        // would go ahead without it.
        EXPECT_EQ(m_State.GetSetState(0), VKDescriptorState::kSetContentsChanged);
    }
    EXPECT_TRUE(Flush());
    EXPECT_EQ(g_BindCalls.size(), 1u);
    // One lookup for the failed flush and one for the repeated flush, with no binding call in
    // between.
    EXPECT_EQ(program.Lookups(), 2);
}
TEST_F(VKDescriptorStateTest, ASetThatCannotBeAllocatedLeavesTheSetsBeforeItBoundInTheCommandBuffer)
{
    MakeProgram({{{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC}}, {{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC}}});
    VKBufferResource* buffer = MakeBuffer();
    BindUniform(0, 0, buffer, 256);
    BindUniform(1, 0, buffer, 512);
    {
        // Set 0 is allocated; set 1's allocation and its retry in a new pool fail.
        ScopedVulkanEntry<vkAllocateDescriptorSets> allocations;
        // The 1 lets one call through before the failures begin. That makes three calls: set 0,
        // set 1 and the retry for set 1.
        allocations.Inject(VK_ERROR_OUT_OF_POOL_MEMORY, 1);
        EXPECT_FALSE(Flush());
        EXPECT_EQ(allocations.Calls(), 3);
    }
    ASSERT_TRUE(Flush());

    // Replaying the binds gives what the command buffer holds: every set the state calls current
    // must be there, with one offset per dynamic binding of each call.
    VkDescriptorSet bound[kMaxDescriptorSets] = {};
    // Later calls overwrite earlier ones in the array, as they do in a command buffer. The failed
    // flush may have left set 0 marked current; then its bind has to be in the list, or a later
    // draw would rely on a set that was never bound.
    for (const BindCall& call : g_BindCalls)
    {
        // Each set here has exactly one dynamic binding, so a call needs as many offsets as sets.
        EXPECT_EQ(call.offsets.size(), call.sets.size());
        for (size_t i = 0; i < call.sets.size(); ++i)
            bound[call.firstSet + i] = call.sets[i];
    }
    for (uint32_t set = 0; set < 2; ++set)
    {
        EXPECT_EQ(m_State.GetSetState(set), VKDescriptorState::kSetCurrent) << set;
        EXPECT_NE(m_State.GetCurrentSet(set), VK_NULL_HANDLE) << set;
        EXPECT_EQ(bound[set], m_State.GetCurrentSet(set)) << set;
    }
}

} // namespace

namespace
{
// Programs as the program builder leaves them: set 0 with one uniform buffer, through the
// program base's own caches and pool set.
class VKDescriptorStateProgramTest : public VKDescriptorStateTest
{
protected:
    // Programs go before the layouts their sets were made with. The base call comes last and
    // releases the buffers, which by then have no program left to purge.
    void ReleaseAll() override
    {
        m_Programs.clear();
        if (m_PipelineLayout != VK_NULL_HANDLE)
            vkDestroyPipelineLayout(Device(), m_PipelineLayout, nullptr);
        if (m_SetLayout != VK_NULL_HANDLE)
            vkDestroyDescriptorSetLayout(Device(), m_SetLayout, nullptr);
        VKDescriptorStateTest::ReleaseAll();
    }

    // The two layouts are made at the first call and shared by later programs. The fixture owns
    // them and destroys them in ReleaseAll.
    VKProgramBase& MakeUniformProgram()
    {
        if (m_SetLayout == VK_NULL_HANDLE)
        {
            const VkDescriptorSetLayoutBinding binding = {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
            VkDescriptorSetLayoutCreateInfo info = {};
            info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
            info.bindingCount = 1;
            info.pBindings = &binding;
            EXPECT_EQ(vkCreateDescriptorSetLayout(Device(), &info, nullptr, &m_SetLayout), VK_SUCCESS);
            VkPipelineLayoutCreateInfo layout = {};
            layout.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
            layout.setLayoutCount = 1;
            layout.pSetLayouts = &m_SetLayout;
            EXPECT_EQ(vkCreatePipelineLayout(Device(), &layout, nullptr, &m_PipelineLayout), VK_SUCCESS);
        }
        m_Programs.push_back(std::make_unique<VKProgramBase>(Device()));
        VKProgramBase& program = *m_Programs.back();
        program.SetReleaseQueue(m_Queue.get());
        // Filled in by hand to match the layout above. The type has to agree with the layout, and
        // the type counts are what the pools reckon with when a set is allocated.
        program.m_Sets[0].layout = m_SetLayout;
        program.m_Sets[0].bindingTypes[0] = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        program.m_Sets[0].typeCounts[VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER] = 1;
        program.m_SetCount = 1;
        program.m_PipelineLayout = m_PipelineLayout;
        return program;
    }

    // The layouts come first, because the binding call needs them to tell which descriptor type
    // binding 0 takes.
    bool FlushWith(VKProgramBase& program, VKBufferResource* buffer)
    {
        m_State.SetProgramLayouts(program);
        BindUniform(0, 0, buffer, 0);
        return m_State.Flush(*m_CommandBuffer, program);
    }

    std::vector<std::unique_ptr<VKProgramBase>> m_Programs;
    VkDescriptorSetLayout m_SetLayout = VK_NULL_HANDLE;
    VkPipelineLayout m_PipelineLayout = VK_NULL_HANDLE;
};

TEST_F(VKDescriptorStateProgramTest, DestroyingABufferPurgesTheSetsOfEveryProgramAndANewBufferReusesOne)
{
    VKProgramBase& first = MakeUniformProgram();
    VKProgramBase& second = MakeUniformProgram();
    VKBufferResource* doomed = MakeBuffer();
    ASSERT_TRUE(FlushWith(first, doomed));
    const VkDescriptorSet firstSet = m_State.GetCurrentSet(0);
    // Both programs share one pipeline layout and bind the same buffer, so the state is reset here
    // to make the second flush start without a current set and ask the second program for its own.
    m_State.Reset();
    ASSERT_TRUE(FlushWith(second, doomed));
    const VkDescriptorSet secondSet = m_State.GetCurrentSet(0);
    EXPECT_NE(firstSet, secondSet);
    // The command buffer uses the doomed buffer and both sets, so it has to finish before the
    // buffer is destroyed.
    RunAndWait();

    // Taken off the list before it is released, so that ReleaseAll does not release it again.
    m_Buffers.erase(std::find(m_Buffers.begin(), m_Buffers.end(), doomed));
    Release(doomed, false);
    ASSERT_EQ(first.GetSet(0).freeList.size(), 1u);
    EXPECT_EQ(first.GetSet(0).freeList[0], firstSet);
    ASSERT_EQ(second.GetSet(0).freeList.size(), 1u);
    EXPECT_EQ(second.GetSet(0).freeList[0], secondSet);

    ScopedVulkanEntry<vkAllocateDescriptorSets> allocations;
    ScopedVulkanEntry<vkUpdateDescriptorSets> updates;
    m_State.Reset();
    // The new buffer makes a new key. The first program answers it with the purged set from its
    // free list: no allocation, and one write to replace the old buffer.
    ASSERT_TRUE(FlushWith(first, MakeBuffer()));
    EXPECT_EQ(m_State.GetCurrentSet(0), firstSet);
    EXPECT_EQ(allocations.Calls(), 0);
    EXPECT_EQ(updates.Calls(), 1);
    EXPECT_EQ(first.GetSet(0).freeList.size(), 0u);
}
} // namespace
