// Buffers bound by their access flags and compute dispatches recorded from the binding state, on
// lavapipe with validation on: each texel-view kind reaches the descriptor, a dispatch and an
// indirect dispatch write what the kernel computes, and indirect offsets that are misaligned or
// leave no room for the arguments record nothing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/GfxDevice/vulkan/Programs/ComputeProgramVK.h"
#include "Runtime/GfxDevice/vulkan/Programs/Tests/ProgramTestSupport.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ScopedVulkanEntry.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanBufferTestSupport.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBufferViewKinds.h"
#include "Runtime/GfxDevice/vulkan/Programs/VKComputeDispatch.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorState.h"

namespace
{
// Elements in the output and input buffers. As uint32 values they take 256 bytes, and dividing by
// 16 gives the four groups the dispatches use.
constexpr uint32_t kDispatchElements = 64;
constexpr uint32_t kDispatchTypedAccess = 1u << 26;
// Packs a view kind into bits 28 and up beside the typed bit 26, as BindBufferForAccess reads them
// from the access flags. Kind 3 gives 0x34000000, and bit 27 stays free for the case that marks
// the view as written.
constexpr uint32_t DispatchKindAccess(uint32_t kind) { return kDispatchTypedAccess | (kind << 28); }

class VKComputeDispatchTest : public VulkanBufferTest
{
protected:
    // As members of the derived fixture these would otherwise live until its destructor, which
    // googletest runs after TearDown.
    void ReleaseAll() override
    {
        m_Program.reset();
        m_Buffers.clear();
    }
    // The buffers are held through unique_ptr, so a returned reference stays valid when a later
    // call makes the vector grow. A null `data` is passed on as it is, for tests that don't depend
    // on the first contents.
    VKBuffer& MakeBuffer(uint32_t size, uint32_t target, const void* data)
    {
        GfxBufferDesc desc;
        desc.m_Size = size;
        desc.m_Target = target;
        m_Buffers.push_back(std::make_unique<VKBuffer>(*m_Allocator, desc, data, m_CommandBuffer.get()));
        return *m_Buffers.back();
    }
    // Reports failure through the result because googletest's ASSERT macros need a function
    // returning void; the tests assert on it. The constructor takes the code size in bytes, hence
    // four times the word count.
    bool MakeProgram()
    {
        const std::vector<uint32_t> code = LoadTestShaderModule("AddTexels.comp");
        if (code.empty())
            return false;
        m_Program = std::make_unique<ComputeProgramVK>(Device(), code.data(), code.size() * 4);
        return m_Program->CreateModule();
    }
    std::vector<uint32_t> Values(VKBuffer& buffer)
    {
        // The fill differs from any value the tests expect (the largest is 63 * 101 = 6363), so an
        // element the readback leaves alone shows up as a mismatch and not as a plausible result.
        std::vector<uint32_t> values(kDispatchElements, 0xDEADBEEF);
        EXPECT_TRUE(buffer.GetData(values.data(), kDispatchElements * 4, 0, m_CommandBuffer.get()));
        return values;
    }

    std::unique_ptr<ComputeProgramVK> m_Program;
    std::vector<std::unique_ptr<VKBuffer>> m_Buffers;
};

TEST_F(VKComputeDispatchTest, EachAccessKindBindsItsViewOfTheBuffer)
{
    const std::vector<uint32_t> zeros(kDispatchElements, 0);
    VKBuffer& buffer = MakeBuffer(kDispatchElements * 4, 0x08, zeros.data());
    struct Case
    {
        const char* name;
        uint32_t access;
        uint32_t kind;
    };
    const Case cases[] = {
        {"no view bits: the buffer itself", 0, kVKTexelViewNone},
        {"float texels", DispatchKindAccess(1), kVKTexelViewFloat},
        {"signed texels", DispatchKindAccess(2), kVKTexelViewSint},
        {"unsigned texels, written", DispatchKindAccess(3) | (1u << 27), kVKTexelViewUint},
    };
    // The loop index doubles as the binding number, and a fresh state in each pass keeps a binding
    // of an earlier case from satisfying a later one.
    for (uint32_t i = 0; i < 4; ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        VKDescriptorState state(VK_PIPELINE_BIND_POINT_COMPUTE);
        ASSERT_TRUE(BindBufferForAccess(state, buffer, MakeBindingWord(0, i, 0), c.access, *m_CommandBuffer));
        const VKDescriptorState::Binding& binding = state.GetBinding(0, i);
        if (c.kind == kVKTexelViewNone)
        {
            EXPECT_EQ(binding.type, uint32_t(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER));
            EXPECT_EQ(binding.descriptor.buffer.buffer, buffer.GetVkBuffer());
        }
        else
        {
            // Checked before the comparison: if making the view failed, both sides of the next
            // line could be null and would compare equal.
            EXPECT_NE(binding.descriptor.texelView, VK_NULL_HANDLE);
            EXPECT_EQ(binding.descriptor.texelView, buffer.GetTexelView(c.kind));
        }
    }
    // The kind numbers past the three views bind the buffer itself.
    VKDescriptorState state(VK_PIPELINE_BIND_POINT_COMPUTE);
    // Kind 5 packs to 0x54000000: the typed bit is set, yet the number matches none of the float,
    // signed and unsigned views.
    ASSERT_TRUE(BindBufferForAccess(state, buffer, MakeBindingWord(0, 0, 0), DispatchKindAccess(5), *m_CommandBuffer));
    EXPECT_EQ(state.GetBinding(0, 0).type, uint32_t(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER));
}

TEST_F(VKComputeDispatchTest, ACounterIsBoundAtTheBindingAfterItsBuffer)
{
    VKBuffer& counted = MakeBuffer(kDispatchElements * 4, 0x10, nullptr);
    // BindBufferForAccess skips a missing counter and still returns true, so without this check
    // the test would go on to dereference a null counter version below.
    ASSERT_NE(counted.GetCounterVersion(), nullptr);
    VKDescriptorState state(VK_PIPELINE_BIND_POINT_COMPUTE);
    // Set 1, binding 3 is asked for, so the counter is expected in the same set at binding 4.
    ASSERT_TRUE(BindBufferForAccess(state, counted, MakeBindingWord(1, 3, 0), 0, *m_CommandBuffer, true));
    EXPECT_EQ(state.GetBinding(1, 3).descriptor.buffer.buffer, counted.GetVkBuffer());
    EXPECT_EQ(state.GetBinding(1, 4).descriptor.buffer.buffer, counted.GetCounterVersion()->GetBuffer());
}

TEST_F(VKComputeDispatchTest, DirectAndIndirectDispatchesWriteWhatTheKernelComputes)
{
    ASSERT_TRUE(MakeProgram());
    std::vector<uint32_t> addends(kDispatchElements);
    // Addends of i * 100 keep the two parts of a result apart: element 5 must come out as 500 + 5
    // = 505, which neither the input nor the index alone could give.
    for (uint32_t i = 0; i < kDispatchElements; ++i)
        addends[i] = i * 100;
    VKBuffer& output = MakeBuffer(kDispatchElements * 4, 0x04, nullptr);
    VKBuffer& input = MakeBuffer(kDispatchElements * 4, 0x08, addends.data());
    // Arguments of four groups at byte 16; the record before them names none.
    const uint32_t arguments[] = {0, 0, 0, 0, kDispatchElements / 16, 1, 1};
    // Seven words make 28 bytes, so the three counts at byte 16 end exactly at the buffer's end. A
    // dispatch that ignored the offset would read zero groups and leave the output at zero, which
    // the value check catches.
    VKBuffer& indirect = MakeBuffer(sizeof(arguments), 0x40, arguments);
    RunAndWait();

    for (bool fromArguments : {false, true})
    {
        SCOPED_TRACE(fromArguments ? "indirect" : "direct");
        const std::vector<uint32_t> zeros(kDispatchElements, 0);
        // Cleared in both passes; otherwise the indirect pass could succeed on what the direct one
        // had left in the buffer.
        ASSERT_TRUE(output.SetData(zeros.data(), m_CommandBuffer.get(), 0, 0));
        VKDescriptorState state(VK_PIPELINE_BIND_POINT_COMPUTE);
        ASSERT_TRUE(BindBufferForAccess(state, output, MakeBindingWord(0, 0, 0), 0, *m_CommandBuffer));
        ASSERT_TRUE(BindBufferForAccess(state, input, MakeBindingWord(0, 1, 0), DispatchKindAccess(kVKTexelViewUint), *m_CommandBuffer));
        // Both entry points are counted so that each path is shown to record its own command once
        // and the other's not at all. Equal output alone would not tell them apart.
        ScopedVulkanEntry<vkCmdDispatch> dispatches;
        ScopedVulkanEntry<vkCmdDispatchIndirect> indirectDispatches;
        if (fromArguments)
            ASSERT_TRUE(RecordDispatchIndirect(*m_CommandBuffer, *m_Program, state, indirect, 16));
        else
            ASSERT_TRUE(RecordDispatch(*m_CommandBuffer, *m_Program, state, kDispatchElements / 16, 1, 1));
        EXPECT_EQ(dispatches.Calls(), fromArguments ? 0 : 1);
        EXPECT_EQ(indirectDispatches.Calls(), fromArguments ? 1 : 0);
        const std::vector<uint32_t> values = Values(output);
        for (uint32_t i = 0; i < kDispatchElements; ++i)
            ASSERT_EQ(values[i], i * 101) << i;
    }
}

TEST_F(VKComputeDispatchTest, IndirectDispatchesAtABadOffsetOrFromAPlainBufferRecordNothing)
{
    ASSERT_TRUE(MakeProgram());
    VKBuffer& output = MakeBuffer(kDispatchElements * 4, 0x04, nullptr);
    VKBuffer& input = MakeBuffer(kDispatchElements * 4, 0x08, nullptr);
    const uint32_t arguments[] = {1, 1, 1, 1, 1, 1};
    // Six words make 24 bytes and a record of three counts takes 12, so 12 is the last offset that
    // fits. Offset 16 would need 28 bytes, and offset 2 has the room but not the alignment.
    VKBuffer& indirect = MakeBuffer(sizeof(arguments), 0x40, arguments);
    // Holds the same valid counts as the indirect buffer and is used at offset 0, so its target
    // flags are the one reason left to refuse it.
    VKBuffer& plain = MakeBuffer(sizeof(arguments), 0x04, arguments);
    struct Case
    {
        const char* name;
        VKBuffer* buffer;
        uint64_t offset;
    };
    const Case cases[] = {
        {"misaligned", &indirect, 2},
        {"no room for three counts", &indirect, 16},
        {"past the end", &indirect, 64},
        {"a buffer that is not of the indirect kind", &plain, 0},
    };
    // Output and input are bound before the refusals are tried, so a false result comes from the
    // argument checks and not from an incomplete binding state. The successful dispatch at the
    // end, with the same state, confirms it.
    VKDescriptorState state(VK_PIPELINE_BIND_POINT_COMPUTE);
    ASSERT_TRUE(BindBufferForAccess(state, output, MakeBindingWord(0, 0, 0), 0, *m_CommandBuffer));
    ASSERT_TRUE(BindBufferForAccess(state, input, MakeBindingWord(0, 1, 0), DispatchKindAccess(kVKTexelViewUint), *m_CommandBuffer));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedVulkanEntry<vkCmdDispatchIndirect> indirectDispatches;
        // Binding the pipeline is the first command PrepareDispatch records, so a count of zero
        // shows that the refusal came before it.
        ScopedVulkanEntry<vkCmdBindPipeline> pipelines;
        EXPECT_FALSE(RecordDispatchIndirect(*m_CommandBuffer, *m_Program, state, *c.buffer, c.offset));
        EXPECT_EQ(indirectDispatches.Calls(), 0);
        EXPECT_EQ(pipelines.Calls(), 0);
    }
    // 12 + 12 = 24 reaches the end of the buffer without passing it, which guards the range check
    // against being one record too strict.
    EXPECT_TRUE(RecordDispatchIndirect(*m_CommandBuffer, *m_Program, state, indirect, 12)) << "the last whole record";
}
} // namespace
