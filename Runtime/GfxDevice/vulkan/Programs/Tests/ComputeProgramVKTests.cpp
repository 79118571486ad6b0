// Compute programs and the constant-buffer set on lavapipe (validation on): a dispatch through the
// binding state and the program's own descriptor sets, its layouts made once at the first
// dispatch, the aligned placement and copy-on-write of constant buffers, and the specialization
// bits a graphics program's expressions give over constant-buffer contents.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/vulkan/Programs/ComputeProgramVK.h"
#include "Runtime/GfxDevice/vulkan/Programs/GpuProgramsVK.h"
#include "Runtime/GfxDevice/vulkan/Programs/GraphicsProgramVK.h"
#include "Runtime/GfxDevice/vulkan/Programs/Tests/ProgramTestSupport.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ScopedVulkanEntry.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanBufferTestSupport.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKConstantBufferSet.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorState.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKMappedRangeFlusher.h"
#include "Runtime/GfxDevice/vulkan/Context/VKResultNames.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKScratchBufferAllocator.h"

namespace
{
// The dispatches below are one group each, and every one of these elements is expected to be
// written.
constexpr uint32_t kElementCount = 64;

// The helpers depend on one another in a chain: the scratch allocator is built on the flusher, and
// the constant-buffer set on the scratch allocator. SetUp makes them in that order and ReleaseAll
// takes them down in reverse.
class ComputeProgramTest : public VulkanBufferTest
{
protected:
    void SetUp() override
    {
        VulkanBufferTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so it has to be
        // asked about here before the device and allocator are used.
        if (HasFatalFailure())
            return;
        // The device's own offset alignment replaces the initial 256. The allocator and the
        // constant-buffer set must be given the same value, since the placement test computes its
        // expected offsets from it.
        m_Alignment = uint32_t(GetVulkanCapabilities().limits->minUniformBufferOffsetAlignment);
        m_Flusher = std::make_unique<VKMappedRangeFlusher>(0, Device());
        m_Scratch = std::make_unique<VKScratchBufferAllocator>(*m_Allocator, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, 65536, false,
            m_Alignment, 0, *m_Flusher);
        m_Constants = std::make_unique<VKConstantBufferSet>(*m_Scratch, m_Alignment);
    }
    void ReleaseAll() override
    {
        // The program and the storage buffer go first, then the constant-buffer set before the
        // allocator it refers to, and that allocator before its flusher.
        m_Program.reset();
        if (m_Storage != nullptr)
            Release(m_Storage, false);
        m_Storage = nullptr;
        m_Constants.reset();
        m_Scratch.reset();
        m_Flusher.reset();
    }
    uint64_t Fence() const { return m_CommandBuffer->GetFenceValue(); }
    // The end of the current chunk's allocated part. Two readings can be compared as long as the
    // same chunk stays current.
    int64_t ScratchUsed() const { return m_Scratch->GetCurrentChunk()->allocatedEnd.load(); }

    uint32_t m_Alignment = 256;
    std::unique_ptr<VKMappedRangeFlusher> m_Flusher;
    std::unique_ptr<VKScratchBufferAllocator> m_Scratch;
    std::unique_ptr<VKConstantBufferSet> m_Constants;
    std::unique_ptr<ComputeProgramVK> m_Program;
    VKBufferResource* m_Storage = nullptr;
};
} // namespace

// Two identical dispatches go into one command buffer. The call counters show that the second
// reuses everything the first made, and the buffer contents show that the shader read its factor
// through set 2.
TEST_F(ComputeProgramTest, DispatchWritesIndexTimesFactorAndMakesItsThreeSetLayoutOnce)
{
    const std::vector<uint32_t> code = LoadTestShaderModule("FillIndices.comp");
    ASSERT_FALSE(code.empty());
    m_Program = std::make_unique<ComputeProgramVK>(Device(), code.data(), code.size() * 4);
    ASSERT_TRUE(m_Program->CreateModule());
    m_Storage = m_Allocator->CreateBuffer(kElementCount * 4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    ASSERT_NE(m_Storage, nullptr);
    // Unwritten elements would read 0xFFFFFFFF, which no expected value equals: the largest is 63
    // x 3 = 189.
    std::memset(m_Storage->GetMapped(), 0xFF, kElementCount * 4);

    // Set 2, binding 0, four bytes. Stage bits of 0 in a binding word stand for the compute stage.
    const VKConstantBufferDesc params = {MakeBindingWord(2, 0, 0), 4};
    ASSERT_TRUE(m_Constants->Setup(Fence(), &params, 1, 0));
    const uint32_t factor = 3;
    ASSERT_TRUE(m_Constants->SetData(Fence(), 0, &factor, 4, 0, false));

    // The counters start after the module exists and before the first GetPipeline, so they see the
    // creations that the first dispatch causes.
    ScopedVulkanEntry<vkCreateDescriptorSetLayout> setLayouts;
    ScopedVulkanEntry<vkCreatePipelineLayout> pipelineLayouts;
    ScopedVulkanEntry<vkCreateComputePipelines> pipelines;
    VKDescriptorState state(VK_PIPELINE_BIND_POINT_COMPUTE);
    const VkCommandBuffer commands = m_CommandBuffer->GetCommandBuffer();
    VkPipeline first = VK_NULL_HANDLE;
    for (int dispatch = 0; dispatch < 2; ++dispatch)
    {
        // The order in this loop matters. The storage buffer and the constants must be in the
        // state before GetPipeline, which takes its layouts from the bindings it finds there, and
        // the program's layouts must be set before Flush writes descriptor sets for them.
        state.BindStorageBuffer(MakeBindingWord(0, 0, 0), *m_Storage, *m_CommandBuffer);
        m_Constants->Commit(state);
        const VkPipeline pipeline = m_Program->GetPipeline(state);
        ASSERT_NE(pipeline, VK_NULL_HANDLE);
        if (dispatch == 0)
            first = pipeline;
        EXPECT_EQ(pipeline, first);
        state.SetProgramLayouts(*m_Program);
        vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
        ASSERT_TRUE(state.Flush(*m_CommandBuffer, *m_Program));
        vkCmdDispatch(commands, 1, 1, 1);
        VkMemoryBarrier barrier = {};
        barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
        // After the first dispatch the barrier orders its writes before those of the second, which
        // go to the same elements. After the second it makes the results visible to the host,
        // which reads them through the mapping.
        barrier.dstAccessMask = dispatch == 0 ? VK_ACCESS_SHADER_WRITE_BIT : VK_ACCESS_HOST_READ_BIT;
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
            dispatch == 0 ? VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT : VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &barrier, 0, nullptr, 0, nullptr);
    }
    // Sets 0 and 2 are used, and set 1 between them gets an empty layout because a pipeline layout
    // lists its sets by position. That makes three, once, for both dispatches.
    EXPECT_EQ(setLayouts.Calls(), 3);
    EXPECT_EQ(pipelineLayouts.Calls(), 1);
    EXPECT_EQ(pipelines.Calls(), 1);
    EXPECT_EQ(m_Program->GetSetCount(), 3u);
    EXPECT_NE(m_Program->GetSet(1).layout, VK_NULL_HANDLE);
    for (int32_t type : m_Program->GetSet(1).bindingTypes)
        EXPECT_EQ(type, -1);
    EXPECT_EQ(m_Program->GetSet(0).bindingTypes[0], VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
    // A plain uniform buffer here, while the graphics programs' layouts use the dynamic kind for
    // theirs.
    EXPECT_EQ(m_Program->GetSet(2).bindingTypes[0], VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);

    // The mapped memory may be read only after the recorded commands have been submitted and have
    // finished.
    RunAndWait();
    const uint32_t* values = static_cast<const uint32_t*>(m_Storage->GetMapped());
    for (uint32_t i = 0; i < kElementCount; ++i)
        ASSERT_EQ(values[i], i * 3) << i;
}

// The code is checked before Vulkan sees it: the refusal must come without one
// vkCreateShaderModule call, and a program left without a module must answer GetPipeline with a
// null handle.
TEST_F(ComputeProgramTest, AModuleThatIsNotValidSpirvIsNotCreated)
{
    std::vector<uint32_t> code = LoadTestShaderModule("FillIndices.comp");
    ASSERT_GT(code.size(), 8u);
    code[code.size() / 2] = 0xFFFFFFFFu;
    ScopedVulkanEntry<vkCreateShaderModule> modules;
    m_Program = std::make_unique<ComputeProgramVK>(Device(), code.data(), code.size() * 4);
    EXPECT_FALSE(m_Program->CreateModule());
    EXPECT_EQ(modules.Calls(), 0);
    VKComputeBindingLayout none;
    EXPECT_EQ(m_Program->GetPipeline(none), VK_NULL_HANDLE);
}

// This module is whole, but its entry point belongs to the fragment stage, so the refusal has to
// come from looking at the entry point.
TEST_F(ComputeProgramTest, AModuleWithoutAComputeEntryPointIsNotCreated)
{
    const std::vector<uint32_t> code = LoadTestShaderModule("SolidColor.frag");
    ASSERT_FALSE(code.empty());
    ScopedVulkanEntry<vkCreateShaderModule> modules;
    m_Program = std::make_unique<ComputeProgramVK>(Device(), code.data(), code.size() * 4);
    EXPECT_FALSE(m_Program->CreateModule());
    EXPECT_EQ(modules.Calls(), 0);
}

// Follows three entries through placement, commit and rewriting. An entry's bytes may change in
// place while it is dirty. Once committed, a changing write moves it to new memory, because
// recorded work may still read the old bytes.
TEST_F(ComputeProgramTest, ConstantBuffersArePlacedAlignedAndRewrittenCopyOnWrite)
{
    const VKConstantBufferDesc buffers[3] = {{MakeBindingWord(0, 0, 1), 20}, {MakeBindingWord(0, 1, 1), 4}, {MakeBindingWord(1, 0, 2), 64}};
    const int64_t before = ScratchUsed();
    ASSERT_TRUE(m_Constants->Setup(Fence(), buffers, 3, 0));
    EXPECT_GT(ScratchUsed(), before);
    ASSERT_EQ(m_Constants->GetCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        const VKConstantBufferEntry& entry = m_Constants->GetEntry(i);
        EXPECT_EQ(entry.offset % m_Alignment, 0u) << i;
        EXPECT_TRUE(entry.dirty) << i;
        EXPECT_EQ(entry.size, buffers[i].size);
        if (i > 0)
        {
            const VKConstantBufferEntry& previous = m_Constants->GetEntry(i - 1);
            // Each entry starts at the aligned end of the one before. With an alignment of 256,
            // the 20-byte entry takes (20 + 255) / 256 x 256 = 256 bytes, so the next one starts
            // 256 further on.
            EXPECT_EQ(entry.offset, previous.offset + (previous.size + m_Alignment - 1) / m_Alignment * m_Alignment) << i;
        }
    }
    const float tint[5] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    ASSERT_TRUE(m_Constants->SetData(Fence(), 0, tint, 20, 0, false));
    VKDescriptorState state(VK_PIPELINE_BIND_POINT_GRAPHICS);
    m_Constants->Commit(state);
    // Commit hands the entry's buffer and offset to the descriptor state and clears the dirty
    // mark, so the next changing write has to copy.
    EXPECT_FALSE(m_Constants->GetEntry(0).dirty);
    EXPECT_EQ(state.GetBinding(0, 0).descriptor.buffer.buffer, m_Constants->GetEntry(0).buffer);
    EXPECT_EQ(state.GetBinding(0, 0).descriptor.buffer.offset, m_Constants->GetEntry(0).offset);

    // Identical bytes on a clean entry: nothing moves, nothing is allocated.
    const VKConstantBufferEntry clean = m_Constants->GetEntry(0);
    const int64_t used = ScratchUsed();
    // Bytes 8 to 15 already hold 3.0 and 4.0, the values at tint[2] and tint[3], so this write
    // changes nothing.
    ASSERT_TRUE(m_Constants->SetData(Fence(), 0, &tint[2], 8, 8, false));
    EXPECT_EQ(ScratchUsed(), used);
    EXPECT_EQ(m_Constants->GetEntry(0).data, clean.data);
    EXPECT_FALSE(m_Constants->GetEntry(0).dirty);

    // Two writes before the next commit copy once; the old bytes stay for earlier draws.
    const float changed = 9.0f;
    // Byte offset 4 is the second float: 2.0 becomes 9.0 in the copy, while the committed bytes
    // keep 2.0.
    ASSERT_TRUE(m_Constants->SetData(Fence(), 0, &changed, 4, 4, false));
    // Small pieces are cut from a slice the set already holds, so the chunk's end need not move.
    const int64_t afterCopy = ScratchUsed();
    EXPECT_GE(afterCopy, used);
    // Taken by value, as is `clean` above, so the addresses and offsets from before can still be
    // compared after the entry changes again.
    const VKConstantBufferEntry moved = m_Constants->GetEntry(0);
    EXPECT_NE(moved.data, clean.data);
    EXPECT_TRUE(moved.offset >= clean.offset + clean.size || moved.offset + moved.size <= clean.offset)
        << "the copy overlaps the bytes earlier dispatches read";
    EXPECT_TRUE(moved.dirty);
    // Byte offset 16 is the fifth float. The entry is still dirty from the write before, so this
    // one lands in the same copy.
    ASSERT_TRUE(m_Constants->SetData(Fence(), 0, &changed, 4, 16, false));
    EXPECT_EQ(ScratchUsed(), afterCopy);
    EXPECT_EQ(m_Constants->GetEntry(0).data, moved.data);
    const float* now = reinterpret_cast<const float*>(moved.data);
    EXPECT_EQ(now[0], 1.0f);
    EXPECT_EQ(now[1], 9.0f);
    EXPECT_EQ(now[2], 3.0f);
    EXPECT_EQ(now[4], 9.0f);
    EXPECT_EQ(reinterpret_cast<const float*>(clean.data)[1], 2.0f);

    // Force copies even identical bytes; writes outside the entry are refused.
    m_Constants->Commit(state);
    // The second float is 9.0 already, so without the force flag this write would leave the entry
    // where it is.
    ASSERT_TRUE(m_Constants->SetData(Fence(), 0, &changed, 4, 4, true));
    EXPECT_NE(m_Constants->GetEntry(0).data, moved.data);
    EXPECT_EQ(reinterpret_cast<const float*>(m_Constants->GetEntry(0).data)[4], 9.0f) << "the copy kept the old bytes";
    const int64_t forced = ScratchUsed();
    // Each of the three writes breaks a different bound: 8 bytes into a 4-byte entry, bytes 17 to
    // 20 of a 20-byte entry whose last byte is 19, and index 3 where the entries are 0 to 2. None
    // may take scratch memory.
    EXPECT_FALSE(m_Constants->SetData(Fence(), 1, tint, 8, 0, false));
    EXPECT_FALSE(m_Constants->SetData(Fence(), 0, tint, 4, 17, false));
    EXPECT_FALSE(m_Constants->SetData(Fence(), 3, tint, 4, 0, false));
    EXPECT_EQ(ScratchUsed(), forced);
}

TEST_F(ComputeProgramTest, ExpressionBitsComeFromConstantBufferContentsOrFromConstantsAlone)
{
    // With push constants off, the fragment block stays an ordinary constant buffer at set 2,
    // which is where the expressions below look for their input.
    const ScopedPushConstantMode mode(0);
    const std::vector<uint8_t> blob = WriteProgramBlob(0, VertexFragmentStages());

    // No inputs: the constant expressions decide, whatever was bound before.
    TestParameters constant = VertexFragmentParameters();
    // The second argument is the expression's bit. Bits 0 and 2 hold and bit 1 does not, which
    // gives binary 101, or 0x5.
    constant.AddExpression("1 < 2", 0, kBindingStageFragment);
    constant.AddExpression("2 < 1", 1, kBindingStageFragment);
    constant.AddExpression("3 > 2", 2, kBindingStageFragment);
    std::unique_ptr<GraphicsProgramVK> fixed(
        static_cast<GraphicsProgramVK*>(CreateVulkanGpuProgram(blob.data(), blob.size(), constant.tables)));
    ASSERT_TRUE(fixed->IsSupported());
    EXPECT_TRUE(fixed->m_ExpressionInputs.empty());
    // Zero buffers is a valid setup; expressions without inputs must still be evaluated.
    ASSERT_TRUE(m_Constants->Setup(Fence(), nullptr, 0, 0));
    EXPECT_EQ(fixed->EvaluateSpecializationBits(*m_Constants), 0x5u);

    TestParameters reading = VertexFragmentParameters();
    reading.AddExpression("threshold > 0.5", 0, kBindingStageFragment);
    reading.AddExpression("threshold < 1.0", 1, kBindingStageFragment);
    std::unique_ptr<GraphicsProgramVK> program(
        static_cast<GraphicsProgramVK*>(CreateVulkanGpuProgram(blob.data(), blob.size(), reading.tables)));
    ASSERT_TRUE(program->IsSupported());
    const VKConstantBufferDesc buffers[2] = {{MakeBindingWord(0, 0, 1), 16}, {MakeBindingWord(2, 0, 2), 20}};
    ASSERT_TRUE(m_Constants->Setup(Fence(), buffers, 2, 0));
    // The float goes to byte 16 of the buffer at index 1. 0.75 satisfies both expressions and
    // gives 3, 0.25 satisfies just the second and gives 2, and 2.0 just the first and gives 1.
    for (float threshold : {0.75f, 0.25f, 2.0f})
    {
        ASSERT_TRUE(m_Constants->SetData(Fence(), 1, &threshold, 4, 16, false));
        const uint64_t expected = (threshold > 0.5f ? 1u : 0u) | (threshold < 1.0f ? 2u : 0u);
        EXPECT_EQ(program->EvaluateSpecializationBits(*m_Constants), expected) << threshold;
    }
    // A buffer too small for the input's offset: the input reads as none and selects nothing.
    const VKConstantBufferDesc shortBuffers[2] = {{MakeBindingWord(0, 0, 1), 16}, {MakeBindingWord(2, 0, 2), 16}};
    // The 16-byte buffer ends where the 4-byte input would begin. The result 0 also shows that a
    // missing input is not taken as 0.0, since "threshold < 1.0" would then hold and set bit 1.
    ASSERT_TRUE(m_Constants->Setup(Fence(), shortBuffers, 2, 0));
    EXPECT_EQ(program->EvaluateSpecializationBits(*m_Constants), 0u);
}

namespace
{
// Global because the error hook is a plain function pointer and has no object to store into. Each
// use clears it first.
std::vector<int> g_ReportedSites;
void RecordSite(const char*, const char*, int callSite)
{
    g_ReportedSites.push_back(callSite);
}

/// Makes the program's pipeline with the first creation of `Entry` failing; returns the reported call sites.
template <auto& Entry>
std::vector<int> FailFirstDispatch(VkDevice device, const std::vector<uint32_t>& code, int* creations)
{
    ScopedVulkanEntry<Entry> entry;
    entry.Inject(VK_ERROR_OUT_OF_DEVICE_MEMORY);
    g_ReportedSites.clear();
    SetVulkanErrorHook(&RecordSite);
    ComputeProgramVK program(device, code.data(), code.size() * 4);
    EXPECT_TRUE(program.CreateModule());
    VKComputeBindingLayout bound;
    // Bits 0 and 2: a storage buffer in set 0 and a uniform buffer in set 2, each at binding 0.
    // These match what the kernel reads, so the injected error is the one thing that can stop the
    // pipeline.
    bound.setMask = 0x5;
    bound.bindingMasks[0] = 0x1;
    bound.types[0][0] = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    bound.bindingMasks[2] = 0x1;
    bound.types[2][0] = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    EXPECT_EQ(program.GetPipeline(bound), VK_NULL_HANDLE);
    // Counting from here separates the attempts of the first call from those of the second, which
    // must make none.
    const int afterFirst = entry.Calls();
    // Not made again: the first dispatch's bindings would fail the same way.
    EXPECT_EQ(program.GetPipeline(bound), VK_NULL_HANDLE);
    *creations = entry.Calls() - afterFirst;
    // The hook is global, so it is taken out again before later tests can report into it.
    SetVulkanErrorHook(nullptr);
    return g_ReportedSites;
}
} // namespace

TEST_F(ComputeProgramTest, AFirstDispatchWhoseBindingsDoNotServeTheKernelMakesNoPipeline)
{
    const std::vector<uint32_t> code = LoadTestShaderModule("FillIndices.comp");
    struct Case
    {
        const char* name;
        uint32_t setMask;
        // A value of -1 leaves set 2 without a type or binding bit.
        int32_t set2Type;
        bool made;
    };
    // The kernel reads a storage buffer at set 0 binding 0 and a uniform block at set 2 binding 0.
    const Case cases[] = {
        {"both bound", 0x5, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, true},
        {"dynamic uniform buffer", 0x5, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, true},
        {"set 2 missing", 0x1, -1, false},
        {"set 2 of another type", 0x5, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, false},
    };
    // Each case needs a new program, because the outcome of the first GetPipeline call is kept.
    for (const Case& c : cases)
    {
        ComputeProgramVK program(Device(), code.data(), code.size() * 4);
        ASSERT_TRUE(program.CreateModule());
        VKComputeBindingLayout bound;
        bound.setMask = c.setMask;
        bound.bindingMasks[0] = 0x1;
        bound.types[0][0] = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        if (c.set2Type >= 0)
        {
            bound.bindingMasks[2] = 0x1;
            bound.types[2][0] = c.set2Type;
        }
        ScopedVulkanEntry<vkCreateComputePipelines> pipelines;
        EXPECT_EQ(program.GetPipeline(bound) != VK_NULL_HANDLE, c.made) << c.name;
        // A mismatch must be found by comparing the bindings with the code, before any pipeline
        // creation is tried.
        EXPECT_EQ(pipelines.Calls(), c.made ? 1 : 0) << c.name;
    }
}

TEST_F(ComputeProgramTest, FailedCreationsAreReportedAtTheirCallSitesAndGiveNoPipeline)
{
    const std::vector<uint32_t> code = LoadTestShaderModule("FillIndices.comp");
    // Starts at -1 so that a count that was not written cannot pass for the expected 0.
    int again = -1;
    EXPECT_EQ(FailFirstDispatch<vkCreateDescriptorSetLayout>(Device(), code, &again), std::vector<int> {80});
    EXPECT_EQ(again, 0);
    EXPECT_EQ(FailFirstDispatch<vkCreatePipelineLayout>(Device(), code, &again), std::vector<int> {95});
    EXPECT_EQ(again, 0);
    EXPECT_EQ(FailFirstDispatch<vkCreateComputePipelines>(Device(), code, &again), std::vector<int> {113});
    EXPECT_EQ(again, 0);
}

// The first block fails the set layouts and the second the pipeline layout. Both programs must
// come back as objects that say they are not supported, not as null pointers.
TEST_F(ComputeProgramTest, FailedGraphicsLayoutsAreReportedAtTheirCallSitesAndGiveUnusablePlaceholders)
{
    const ScopedPushConstantMode mode(0);
    const std::vector<uint8_t> blob = WriteProgramBlob(0, VertexFragmentStages());
    const TestParameters parameters = VertexFragmentParameters();
    SetVulkanErrorHook(&RecordSite);
    {
        // Sets 0 and 2 fail (740), the empty set 1 between them too (767).
        ScopedVulkanEntry<vkCreateDescriptorSetLayout> layouts;
        layouts.Inject(VK_ERROR_OUT_OF_HOST_MEMORY);
        g_ReportedSites.clear();
        std::unique_ptr<GpuProgram> program(CreateVulkanGpuProgram(blob.data(), blob.size(), parameters.tables));
        // The sites come in set order 0, 1, 2, so a failed layout does not stop the remaining sets
        // from being tried.
        EXPECT_EQ(g_ReportedSites, (std::vector<int> {740, 767, 740}));
        EXPECT_FALSE(program->IsSupported());
        EXPECT_TRUE(static_cast<const GraphicsProgramVK&>(*program).IsPlaceholder());
    }
    {
        // The set layouts succeed this time, so the one report comes from the pipeline layout.
        ScopedVulkanEntry<vkCreatePipelineLayout> pipelineLayouts;
        pipelineLayouts.Inject(VK_ERROR_OUT_OF_HOST_MEMORY);
        g_ReportedSites.clear();
        std::unique_ptr<GpuProgram> program(CreateVulkanGpuProgram(blob.data(), blob.size(), parameters.tables));
        EXPECT_EQ(g_ReportedSites, std::vector<int> {799});
        EXPECT_FALSE(program->IsSupported());
        EXPECT_EQ(static_cast<const GraphicsProgramVK&>(*program).GetPipelineLayout(), VK_NULL_HANDLE);
    }
    SetVulkanErrorHook(nullptr);
}
