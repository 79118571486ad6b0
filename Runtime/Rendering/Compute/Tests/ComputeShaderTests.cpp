// The compute shader on a device that builds programs: programs, slot tables and the constant
// buffer layout built from the variant, values in the CPU copy and plain uniforms, texture and
// buffer slots, dispatches with their checks and uploads, rebuilding on a second apply, the device
// layer's view of the shader, and stored lists too long for the 16-entry tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/threaded/Recording/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/threaded/TestSupport/Tests/ClientOverTracingDevice.h"
#include "Runtime/Rendering/Compute/Tests/ComputeShaderTestSupport.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"

namespace
{
// Two kernels over three constant buffers: "Main" reads A (bind 1) and B (bind 4), "Other" reads C
// (bind 0). A name listed in no buffer is ignored; a repeated entry's later bind point counts.
ComputeShaderVariant MakeComputeTwoKernelVariant()
{
    // The stored order A, B, C fixes each buffer's index, its bit in the dirty mask and its offset
    // in the CPU copy. With sizes 32, 16 and 16 the offsets are 0, 32 and 48, and many tests below
    // rely on these numbers.
    ComputeShaderVariant variant = MakeComputeTestVariant(21, 0);
    variant.m_ResourcesResolved = true;
    // "cShared" sits in A at byte 16 and again in C at byte 0, so a write by that name has two
    // candidates and shows which buffer wins.
    variant.m_ConstantBuffers.m_Buffers.push_back(MakeComputeTestBuffer("CompA", 32,
        {MakeComputeTestParam("cScalar", 0), MakeComputeTestParam("cShared", 16)}));
    variant.m_ConstantBuffers.m_Buffers.push_back(MakeComputeTestBuffer("CompB", 16, {MakeComputeTestParam("cB", 0)}));
    variant.m_ConstantBuffers.m_Buffers.push_back(MakeComputeTestBuffer("CompC", 16, {MakeComputeTestParam("cShared", 0)}));
    // B is listed before A on purpose of order: a table filled in list order would put bind point
    // 4 at index 0. "CompB" appears with 2 and then 4, so 4 is the value to expect.
    variant.m_Kernels.push_back(MakeComputeTestKernel("Main", "main",
        {MakeComputeTestResource("CompB", 2), MakeComputeTestResource("CompA", 1), MakeComputeTestResource("CompMissing", 7),
            MakeComputeTestResource("CompB", 4)}));
    variant.m_Kernels.push_back(MakeComputeTestKernel("Other", "other", {MakeComputeTestResource("CompC", 0)}));
    ComputeShaderKernel& main = variant.m_Kernels[0];
    // Texture and output names are both doubled because the two kinds differ: a texture set by
    // name reaches both entries, an output set by name reaches the first one.
    main.m_Textures.push_back(MakeComputeTestResource("cTex", 3));
    main.m_Textures.push_back(MakeComputeTestResource("cTex", 5));
    main.m_BuiltinSamplers.push_back({0x12, 6});
    ComputeShaderResource input = MakeComputeTestResource("cIn", 2);
    // The counter has its own bind point 8 and offset 4, separate from the buffer's bind point 2,
    // so a mix-up of the two shows in the tables.
    input.m_Counter = {8, 4};
    main.m_InBuffers.push_back(input);
    main.m_OutBuffers.push_back(MakeComputeTestResource("cOut", 9));
    main.m_OutBuffers.push_back(MakeComputeTestResource("cOut", 10));
    // Three different sizes, so that swapped axes cannot go unnoticed.
    main.m_ThreadGroupSize[0] = 8;
    main.m_ThreadGroupSize[1] = 4;
    main.m_ThreadGroupSize[2] = 2;
    return variant;
}

// Hands out a reference into the live state of kernel 0, not a copy: a caller that keeps it sees
// the effect of later Set calls. It does not check for null, so the shader must have been loaded
// with at least one kernel.
const ComputeKernelResources& ComputeMainTables(const ComputeShader& shader)
{
    return shader.GetKernelState(0)->m_Resources;
}
} // namespace

// Loads the two-kernel variant and compares each derived table with the stored lists. Nothing has
// been set or dispatched yet, so the values seen are those that loading alone leaves behind.
TEST_F(ComputeShaderTestFixture, ApplyingBuildsProgramsTablesAndTheConstantBufferLayout)
{
    ComputeShader& shader = MakeLoadedShader({MakeComputeTwoKernelVariant()});
    ASSERT_EQ(shader.GetKernelCount(), 2);
    // A program's name joins the shader's name and the kernel's name with a dot; the kernel's
    // second string, "main" in lower case, does not appear in it.
    EXPECT_EQ(m_Device->m_ProgramNames, (std::vector<std::string> {"Fill.Main", "Fill.Other"}));
    const ComputeKernelState& main = *shader.GetKernelState(0);
    const ComputeKernelState& other = *shader.GetKernelState(1);
    EXPECT_NE(main.m_Program, 0u);
    EXPECT_NE(other.m_Program, main.m_Program);
    // An index one past the last kernel gives null instead of reading beyond the list.
    EXPECT_EQ(shader.GetKernelState(2), nullptr);

    // Bind points are indexed by constant buffer, not by the kernel's list.
    EXPECT_EQ(main.m_CBBindPoints[0], 1);
    // B has index 1 in the variant although it comes first in the kernel's list, and its repeated
    // entry leaves 4 rather than 2. C is not listed by "Main" and stays at -1.
    EXPECT_EQ(main.m_CBBindPoints[1], 4);
    EXPECT_EQ(main.m_CBBindPoints[2], -1);
    EXPECT_EQ(other.m_CBBindPoints[0], -1);
    EXPECT_EQ(other.m_CBBindPoints[2], 0);
    // The rest of the table up to its full length must hold -1 as well, because 0 is a valid bind
    // point: "Other" binds C there.
    for (int32_t i = 3; i < kComputeShaderMaxEntries; ++i)
        EXPECT_EQ(main.m_CBBindPoints[i], -1);

    const ComputeKernelResources& tables = main.m_Resources;
    EXPECT_EQ(tables.m_TextureCount, 2);
    EXPECT_EQ(tables.m_TextureBindPoints[1], 5);
    EXPECT_EQ(tables.m_TextureDimensions[0], 2);
    // A texture slot starts with id 0, which stands for nothing bound until a SetTextureParam call
    // fills it.
    EXPECT_EQ(tables.m_TextureIDs[0], 0u);
    EXPECT_EQ(tables.m_BuiltinSamplerCount, 1);
    // Both sampler numbers share one 32-bit word: the first goes to the upper half and the bind
    // point to the lower, so {0x12, 6} becomes 0x00120006.
    EXPECT_EQ(tables.m_BuiltinSamplerSlots[0], (0x12u << 16) | 6u);
    EXPECT_EQ(tables.m_InBufferCount, 1);
    EXPECT_EQ(tables.m_InBufferBindPoints[0], 2);
    EXPECT_EQ(tables.m_InBufferCounters[0].m_BindPoint, 8);
    EXPECT_EQ(tables.m_InBufferCounters[0].m_Offset, 4);
    EXPECT_EQ(tables.m_OutCount, 2);
    EXPECT_EQ(tables.m_OutBindPoints[1], 10u);
    EXPECT_EQ(tables.m_OutTextureDimensions[1], 2);

    // The copy is the sum of the buffers, 32 + 16 + 16 = 64, and each offset is the sum of the
    // sizes before it.
    EXPECT_EQ(shader.GetCBDataSize(), 64);
    EXPECT_EQ(std::vector<int32_t>(shader.GetCBOffsets(), shader.GetCBOffsets() + 3), (std::vector<int32_t> {0, 32, 48}));
    EXPECT_EQ(m_Device->m_CreatedBufferSizes, (std::vector<uint32_t> {32, 16, 16}));
    EXPECT_NE(shader.GetCBHandles()[2], 0u);
    // A fresh copy is zeroed yet counts as clean. A dispatch therefore uploads a buffer once a
    // value has been written to it, not merely because it was created.
    EXPECT_EQ(shader.GetCBDirtyMask(), 0u);
    EXPECT_EQ(std::vector<uint8_t>(shader.GetCBData(), shader.GetCBData() + 64), std::vector<uint8_t>(64, 0));

    uint32_t x = 0, y = 0, z = 0;
    ASSERT_TRUE(shader.GetKernelThreadGroupSizes(0, x, y, z));
    EXPECT_EQ(std::vector<uint32_t>({x, y, z}), (std::vector<uint32_t> {8, 4, 2}));
    EXPECT_EQ(shader.FindKernel(PropertyNameToId("Other")), 1);
    EXPECT_TRUE(shader.HasKernel(PropertyNameToId("Main")));
    EXPECT_TRUE(m_Log.Empty());
}

// Here the device's resolve callback supplies the layout. The stored three buffers must give way
// to the one the callback reports, and the tables and the CPU copy must be built after that, from
// the reported list.
TEST_F(ComputeShaderTestFixture, OnTheGLFamilyTheDeviceLaysTheConstantBuffersOutAgain)
{
    ComputeShaderTestDevice& device = UseDevice(kGfxRendererOpenGLCore, 12);
    std::vector<bool> keepExisting;
    // Runs once for each kernel against the same buffer list. The call for the first kernel finds
    // the list empty and adds "Reflected"; the call for the second finds that one entry and must
    // not add it twice.
    device.m_Resolve = [&keepExisting](ComputeProgramHandle, ComputeShaderKernel& kernel, ComputeShaderConstantBuffers& buffers,
                           ComputeShaderLooseValues* loose, bool keep) {
        keepExisting.push_back(keep);
        EXPECT_TRUE(buffers.m_Buffers.empty() || buffers.m_Buffers.size() == 1) << "the stored list is emptied first";
        if (buffers.m_Buffers.empty())
            buffers.m_Buffers.push_back(MakeComputeTestBuffer("Reflected", 48, {MakeComputeTestParam("rValue", 32)}));
        // The kernel's stored bindings name CompA, CompB and CompC, which no longer exist in the
        // list, so they are replaced by the reported buffer at bind point 3.
        kernel.m_ConstantBuffers.clear();
        kernel.m_ConstantBuffers.push_back(MakeComputeTestResource("Reflected", 3));
        loose->m_Values.push_back(MakeComputeTestParam("rLoose", 5));
    };
    // The variant must match the device chosen above: level 12 is given in both places. With the
    // resolved flag off, the callback receives keep as false for both kernels.
    ComputeShaderVariant variant = MakeComputeTwoKernelVariant();
    variant.m_TargetRenderer = 17;
    variant.m_TargetLevel = 12;
    variant.m_ResourcesResolved = false;
    ComputeShader& shader = MakeLoadedShader({variant});
    EXPECT_EQ(keepExisting, (std::vector<bool> {false, false}));
    ASSERT_EQ(shader.GetVariants()[0].m_ConstantBuffers.m_Buffers.size(), 1u);
    EXPECT_EQ(shader.GetCBDataSize(), 48);
    EXPECT_EQ(shader.GetKernelState(1)->m_CBBindPoints[0], 3);
    // The loose values are kept per kernel: two calls added one entry each, and each kernel holds
    // one, not two.
    EXPECT_EQ(shader.GetKernelState(0)->m_Uniforms.m_Values.size(), 1u);

    const float value = 2.5f;
    // "rValue" lies at byte 32 of the single buffer, which starts at 0, so the float is found at
    // byte 32 of the copy.
    shader.SetValueParam(PropertyNameToId("rValue"), 4, &value);
    float stored = 0;
    std::memcpy(&stored, shader.GetCBData() + 32, 4);
    EXPECT_EQ(stored, 2.5f);
    EXPECT_TRUE(device.m_UniformSets.empty()) << "a constant-buffer parameter goes no further";
}

// The number of bytes written is the smaller of the bytes given and the slot's size, with a
// negative count taken as 0. Each row loads its own shader with one parameter at byte 16 of a
// 256-byte buffer, so a write before or after the slot is visible.
TEST_F(ComputeShaderTestFixture, AValueTakesAtMostItsSlotAndLeavesTheRestOfTheSlot)
{
    struct SlotCase
    {
        const char* what;
        int32_t rows, columns, arraySize;
        int32_t given;
        size_t copied;
    };
    // A scalar or vector takes 4 bytes a column. An array element takes 16 bytes, so 3 scalars
    // fill 48. A matrix takes 16 bytes a column whatever its rows: one float3x4 fills 4 * 16 = 64
    // bytes and two fill 128. An array size of 0 means a single value.
    const SlotCase cases[] = {
        {"a scalar from 16 bytes", 1, 1, 0, 16, 4},
        {"a float4 from 16 bytes", 1, 4, 0, 16, 16},
        {"an array of 3 from 16 bytes", 1, 1, 3, 16, 16},
        {"an array of 3 from 64 bytes (48-byte slot)", 1, 1, 3, 64, 48},
        {"a float4x4 from 80 bytes", 4, 4, 0, 80, 64},
        {"two float3x4 from 200 bytes", 3, 4, 2, 200, 128},
        {"nothing from 0 bytes", 1, 4, 0, 0, 0},
        {"nothing from a negative count", 1, 4, 0, -4, 0},
    };
    // Bytes 1, 2, 3 and so on: each byte that a row may copy is nonzero and differs from its
    // neighbours, so it cannot be mistaken for the zeroed copy or for a shifted one.
    std::vector<uint8_t> source(256);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i + 1);
    for (const SlotCase& test : cases)
    {
        SCOPED_TRACE(test.what);
        ComputeShaderVariant variant = MakeComputeTestVariant(21, 0);
        variant.m_ConstantBuffers.m_Buffers.push_back(MakeComputeTestBuffer("SlotCB", 256,
            {MakeComputeTestParam("sValue", 16, test.rows, test.columns, test.arraySize)}));
        variant.m_Kernels.push_back(MakeComputeTestKernel("K", "k", {MakeComputeTestResource("SlotCB", 0)}));
        ComputeShader& shader = MakeLoadedShader({variant});
        EXPECT_TRUE(shader.SetValueParam(PropertyNameToId("sValue"), test.given, source.data()));
        // The expected image covers the whole buffer, not just the slot, which also catches bytes
        // written outside it.
        std::vector<uint8_t> expected(256, 0);
        std::memcpy(expected.data() + 16, source.data(), test.copied);
        EXPECT_EQ(std::vector<uint8_t>(shader.GetCBData(), shader.GetCBData() + 256), expected);
        // The buffer is marked dirty for the rows that copy nothing too: finding the name is
        // enough to set the bit.
        EXPECT_EQ(shader.GetCBDirtyMask(), 1u);
    }

    // A shorter value keeps the slot's later bytes.
    ComputeShaderVariant variant = MakeComputeTestVariant(21, 0);
    // No kernel is added here. The CPU copy is laid out from the variant's buffers, so values can
    // be stored without a kernel that reads them.
    variant.m_ConstantBuffers.m_Buffers.push_back(MakeComputeTestBuffer("KeepCB", 16, {MakeComputeTestParam("kVec", 0, 1, 4)}));
    ComputeShader& shader = MakeLoadedShader({variant});
    shader.SetValueParam(PropertyNameToId("kVec"), 16, source.data());
    const uint8_t zeros[4] = {};
    shader.SetValueParam(PropertyNameToId("kVec"), 4, zeros);
    // The first call wrote 1 to 16 and the second replaced the first four bytes with zeros, so 5,
    // 6, 7, 8 follow unchanged.
    EXPECT_EQ(std::vector<uint8_t>(shader.GetCBData(), shader.GetCBData() + 8), (std::vector<uint8_t> {0, 0, 0, 0, 5, 6, 7, 8}));
}

// Constant buffers are searched first, in stored order, and the search ends at the first match.
// Only a name found in none of them is looked for among the kernels' loose values.
TEST_F(ComputeShaderTestFixture, AValueGoesToTheFirstBufferHoldingItsNameOrElseToEveryKernelsUniform)
{
    ComputeShaderTestDevice& device = *m_Device;
    // Adds "uLoose" to the loose values of each kernel it is called for, so both kernels know the
    // name while no constant buffer does.
    device.m_Resolve = [](ComputeProgramHandle, ComputeShaderKernel&, ComputeShaderConstantBuffers&, ComputeShaderLooseValues* loose,
                           bool) { loose->m_Values.push_back(MakeComputeTestParam("uLoose", 3)); };
    ComputeShader& shader = MakeLoadedShader({MakeComputeTwoKernelVariant()});
    const uint32_t value = 0x11223344u;
    EXPECT_TRUE(shader.SetValueParam(PropertyNameToId("cShared"), 4, &value));
    EXPECT_EQ(shader.GetCBDirtyMask(), 1u) << "only the first buffer with the name";
    uint32_t inA = 0, inC = 0;
    std::memcpy(&inA, shader.GetCBData() + 16, 4);
    // C starts at byte 48 and its "cShared" is at byte 0 of it. It must still be zero, since the
    // search stopped at A.
    std::memcpy(&inC, shader.GetCBData() + shader.GetCBOffsets()[2], 4);
    EXPECT_EQ(inA, value);
    EXPECT_EQ(inC, 0u);
    EXPECT_TRUE(device.m_UniformSets.empty());

    EXPECT_TRUE(shader.SetValueParam(PropertyNameToId("uLoose"), 8, &value));
    ASSERT_EQ(device.m_UniformSets.size(), 2u) << "a plain uniform is set on every kernel that has it";
    // The uniform goes to the kernels' programs in kernel order, one call for each program.
    EXPECT_EQ(device.m_UniformSets[0].program, shader.GetKernelState(0)->m_Program);
    EXPECT_EQ(device.m_UniformSets[1].program, shader.GetKernelState(1)->m_Program);
    EXPECT_EQ(device.m_UniformSets[1].byteCount, 8u);
    // Callers may set names that a variant does not use. The call still returns true, and neither
    // the uniforms nor the dirty mask change.
    EXPECT_TRUE(shader.SetValueParam(PropertyNameToId("uNowhere"), 4, &value)) << "an unknown name is no error";
    EXPECT_EQ(device.m_UniformSets.size(), 2u);
    EXPECT_EQ(shader.GetCBDirtyMask(), 1u);
}

// Dirty bits belong to the shader, not to a kernel. A dispatch uploads the buffers that are both
// dirty and bound by its kernel, then clears just those bits; clearing the whole mask would lose a
// value that another kernel has yet to read.
TEST_F(ComputeShaderTestFixture, ADispatchUploadsOnlyTheDirtyBuffersTheKernelReads)
{
    ComputeShader& shader = MakeLoadedShader({MakeComputeTwoKernelVariant()});
    const uint32_t value = 9;
    // "cScalar" and "cShared" both fall in A, so these three writes set two bits: 1 for A and 2
    // for B.
    for (const char* name : {"cScalar", "cB", "cShared"})
        shader.SetValueParam(PropertyNameToId(name), 4, &value);
    // "cShared" lands in A; C is written under its own name below.
    ComputeShaderVariant& variant = shader.GetVariants()[0];
    // The parameter is renamed in the loaded variant without applying again. It takes effect at
    // once because SetValueParam looks names up in the variant's lists at the time of the call.
    // C's bit 4 then brings the mask to 1 + 2 + 4 = 7.
    variant.m_ConstantBuffers.m_Buffers[2].m_Params[0].m_NameID = PropertyNameToId("cOnlyC");
    shader.SetValueParam(PropertyNameToId("cOnlyC"), 4, &value);
    ASSERT_EQ(shader.GetCBDirtyMask(), 7u);

    ASSERT_TRUE(shader.Dispatch(0, 4, 2, 1));
    // "Main" binds A and B, so bits 1 and 2 go and 7 becomes 4.
    EXPECT_EQ(shader.GetCBDirtyMask(), 4u) << "C stays dirty for the kernel that reads it";
    ASSERT_EQ(m_Device->m_Uploads.size(), 2u);
    // Uploads follow the buffer index, A and then B, although the kernel lists B first.
    EXPECT_EQ(m_Device->m_Uploads[0].index, 0u);
    EXPECT_EQ(m_Device->m_Uploads[0].bindPoint, 1);
    EXPECT_EQ(m_Device->m_Uploads[1].index, 1u);
    EXPECT_EQ(m_Device->m_Uploads[1].bindPoint, 4);
    // The whole 16 bytes of B are sent, not just the four written. The 9 comes first because the
    // value is stored low byte first.
    EXPECT_EQ(m_Device->m_Uploads[1].bytes, (std::vector<uint8_t> {9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(m_Device->m_BoundResources.size(), 1u);
    EXPECT_EQ(m_Device->m_BoundResources[0].m_TextureCount, 2);
    ASSERT_EQ(m_Device->m_Dispatches.size(), 1u);
    EXPECT_EQ(m_Device->m_Dispatches[0], "dispatch " + std::to_string(shader.GetKernelState(0)->m_Program) + " 4 2 1");

    ASSERT_TRUE(shader.Dispatch(0, 1, 1, 1));
    EXPECT_EQ(m_Device->m_Uploads.size(), 2u) << "nothing changed since";
    // An indirect dispatch uploads in the same way as a direct one. "Other" binds C, so the
    // remaining bit 4 is cleared and the third upload is buffer index 2.
    ASSERT_TRUE(shader.DispatchIndirect(1, 33, 12));
    EXPECT_EQ(shader.GetCBDirtyMask(), 0u);
    ASSERT_EQ(m_Device->m_Uploads.size(), 3u);
    EXPECT_EQ(m_Device->m_Uploads[2].index, 2u);
    EXPECT_EQ(m_Device->m_Dispatches.back(), "indirect " + std::to_string(shader.GetKernelState(1)->m_Program) + " 33 12");
}

// Setting by name scans the lists of the given kernel. An output slot can hold a texture or a
// buffer, and a bit in its bind point tells which of the two stored ids counts.
TEST_F(ComputeShaderTestFixture, TexturesAndBuffersFillTheKernelSlots)
{
    ComputeShader& shader = MakeLoadedShader({MakeComputeTwoKernelVariant()});
    const int32_t tex = PropertyNameToId("cTex");
    const int32_t out = PropertyNameToId("cOut");
    EXPECT_TRUE(shader.SetTextureParam(0, tex, 41, 3));
    EXPECT_EQ(ComputeMainTables(shader).m_TextureIDs[0], 41u) << "every texture entry of the name";
    EXPECT_EQ(ComputeMainTables(shader).m_TextureIDs[1], 41u);
    // The dimension given with the texture replaces the 2 that loading stored.
    EXPECT_EQ(ComputeMainTables(shader).m_TextureDimensions[1], 3);

    EXPECT_TRUE(shader.SetTextureParam(0, out, 42, 5));
    // The reference is kept through the calls below, which change the same tables in place.
    const ComputeKernelResources& tables = ComputeMainTables(shader);
    EXPECT_EQ(tables.m_OutTextureIDs[0], 42u) << "only the first output entry of the name";
    EXPECT_EQ(tables.m_OutTextureIDs[1], 0u);
    // The added bit marks the slot as a texture. The bind point itself stays 9 in the lower bits,
    // so code that needs the plain number has to mask the bit off.
    EXPECT_EQ(tables.m_OutBindPoints[0], 9u | kComputeOutputTextureBit);
    EXPECT_EQ(tables.m_OutTextureDimensions[0], 5);

    EXPECT_TRUE(shader.SetBufferParam(0, out, 77));
    // Storing a buffer must clear the bit again. If it stayed set, the slot would still select
    // texture 42 in place of buffer 77.
    EXPECT_EQ(tables.m_OutBindPoints[0], 9u) << "the slot holds a buffer again";
    EXPECT_EQ(tables.m_OutBufferIDs[0], 77u);
    EXPECT_EQ(tables.m_OutTextureIDs[0], 42u) << "the texture stays but is no longer selected";
    EXPECT_TRUE(shader.SetBufferParam(0, PropertyNameToId("cIn"), 78));
    EXPECT_EQ(tables.m_InBufferIDs[0], 78u);
    // A name that the kernel does not list is accepted without a message, as it is for values.
    EXPECT_TRUE(shader.SetBufferParam(0, PropertyNameToId("cNowhere"), 79));
    EXPECT_TRUE(shader.SetTextureParam(1, tex, 43, 2)) << "a kernel without the name changes nothing";
    EXPECT_EQ(shader.GetKernelState(1)->m_Resources.m_TextureIDs[0], 0u);
    EXPECT_TRUE(m_Log.Empty());

    // Past the kernels: a texture is refused silently, a buffer with the message.
    EXPECT_FALSE(shader.SetTextureParam(2, tex, 44, 2));
    EXPECT_TRUE(m_Log.Empty());
    // The index is unsigned, but the message prints it as signed, so the largest 32-bit value
    // reads as -1.
    EXPECT_FALSE(shader.SetBufferParam(uint32_t(-1), out, 80));
    EXPECT_TRUE(m_Log.Contains("Kernel index (-1) out of range"));
}

// The memoryless mode is read when the texture is set, not at dispatch. Changing the mode later
// has no effect on a slot until the texture is set again.
TEST_F(ComputeShaderTestFixture, AMemorylessRenderTextureIsNotBound)
{
    ComputeShader& shader = MakeLoadedShader({MakeComputeTwoKernelVariant()});
    auto* texture = static_cast<RenderTexture*>(CreateObjectOfType(RenderTexture::GetClassTypeRecord()));
    texture->SetMemorylessMode(kRTMemorylessColor);
    const TextureID id = 0x7E5701;
    // The shader is handed an id, not an object. The id must be registered so that it leads to
    // this render texture and its mode can be checked.
    Texture::RegisterTextureID(id, texture);
    // The call returns true although the slot keeps id 0, so the return value does not tell
    // whether a texture was bound.
    EXPECT_TRUE(shader.SetTextureParam(0, PropertyNameToId("cTex"), id, 2));
    EXPECT_EQ(ComputeMainTables(shader).m_TextureIDs[0], 0u);
    texture->SetMemorylessMode(0);
    EXPECT_TRUE(shader.SetTextureParam(0, PropertyNameToId("cTex"), id, 2));
    EXPECT_EQ(ComputeMainTables(shader).m_TextureIDs[0], id);
    // The id is taken out before the object goes, so that it cannot lead to a destroyed texture.
    Texture::UnregisterTextureID(id);
    DestroyObjectInstance(texture);
}

// The checks must come before any side effect: a refused dispatch records no upload, no bound
// resources and no dispatch, and leaves the dirty bits for a later one that succeeds.
TEST_F(ComputeShaderTestFixture, ARefusedDispatchSendsNothing)
{
    struct RefusedCase
    {
        const char* what;
        bool compute;
        uint32_t kernel;
        uint32_t groups[3];
        const char* message;
    };
    // With the kernel added below there are three, so 3 is the first index past the end, and 2
    // exists but has no program. The row without compute support also has a wrong kernel, which
    // shows that support is checked first. 65536 is one above the limit of 65535.
    const RefusedCase cases[] = {
        {"kernel -1", true, uint32_t(-1), {1, 1, 1}, "Kernel index (-1) out of range"},
        {"past the kernels", true, 3, {1, 1, 1}, "Kernel index (3) out of range"},
        {"a kernel without program", true, 2, {1, 1, 1}, "Kernel at index (2) is invalid"},
        {"no compute support, whatever the kernel", false, uint32_t(-1), {1, 1, 1}, "Platform does not support compute shaders"},
        {"above the device limit", true, 0, {65536, 1, 1}, "thread group count (65536, 1, 1) of kernel 0 is outside"},
    };
    for (const RefusedCase& test : cases)
    {
        SCOPED_TRACE(test.what);
        // Each row gets a device of its own, so the empty records checked below cannot hold
        // anything from the row before.
        UseDevice(kGfxRendererVulkan, 0, test.compute);
        GetGpuCapabilities().maxComputeWorkGroupCount[0] = 65535;
        GetGpuCapabilities().maxComputeWorkGroupCount[1] = 65535;
        ComputeShaderVariant variant = MakeComputeTwoKernelVariant();
        variant.m_Kernels.push_back(MakeComputeTestKernel("NoCode", ""));
        ComputeShader& shader = MakeLoadedShader({variant});
        // One buffer is made dirty beforehand. Without it, the empty upload list and the unchanged
        // mask would prove nothing.
        const uint32_t value = 1;
        shader.SetValueParam(PropertyNameToId("cScalar"), 4, &value);
        // Emptied after loading and setting, so that the single entry counted below can come only
        // from the dispatch.
        m_Log.Clear();
        EXPECT_FALSE(shader.Dispatch(test.kernel, test.groups[0], test.groups[1], test.groups[2]));
        EXPECT_EQ(m_Log.CountContaining(test.message), 1u);
        ASSERT_EQ(m_Log.Entries().size(), 1u);
        // The message carries the shader's instance id, which ties the error to the object it
        // concerns.
        EXPECT_EQ(m_Log.Entries()[0].instanceID, shader.GetInstanceID());
        EXPECT_EQ(m_Log.Entries()[0].type, kLogTypeError);
        EXPECT_TRUE(m_Device->m_Dispatches.empty());
        EXPECT_TRUE(m_Device->m_Uploads.empty());
        EXPECT_TRUE(m_Device->m_BoundResources.empty());
        EXPECT_EQ(shader.GetCBDirtyMask(), 1u);
        // The indirect call takes no group counts, so the row about the limit has no counterpart.
        // As an unsigned number -1 is 4294967295 and meets the first condition, so both
        // out-of-range rows are repeated here, along with the one without compute support.
        if (test.kernel >= 3 || !test.compute)
        {
            m_Log.Clear();
            EXPECT_FALSE(shader.DispatchIndirect(test.kernel, 5, 0));
            EXPECT_EQ(m_Log.CountContaining(test.message), 1u);
            EXPECT_TRUE(m_Device->m_Dispatches.empty());
        }
        // The shader goes before its device does.
        DestroyObjectInstance(&shader);
        // The shader is already destroyed, so its pointer must leave the fixture's list as well.
        m_Shaders.pop_back();
    }
    // Without limits from the device any count goes.
    GetGpuCapabilities().maxComputeWorkGroupCount[0] = 0;
    ComputeShader& shader = MakeLoadedShader({MakeComputeTwoKernelVariant()});
    EXPECT_TRUE(shader.Dispatch(0, 1000000, 1, 1));
}

// A script dispatching ceil(n / 64) groups for n = 0 every frame: the empty dispatch is accepted
// without a message and runs nothing; its kernel is still checked.
TEST_F(ComputeShaderTestFixture, AnEmptyDispatchIsAcceptedAndRunsNothing)
{
    UseDevice(kGfxRendererVulkan, 0, true);
    GetGpuCapabilities().maxComputeWorkGroupCount[0] = 65535;
    GetGpuCapabilities().maxComputeWorkGroupCount[1] = 65535;
    GetGpuCapabilities().maxComputeWorkGroupCount[2] = 65535;
    ComputeShader& shader = MakeLoadedShader({MakeComputeTwoKernelVariant()});
    // A zero on one axis is enough to make a dispatch empty, whichever axis it is; the last entry
    // has zeros on all three.
    const uint32_t groups[][3] = {{0, 1, 1}, {4, 0, 1}, {1, 1, 0}, {0, 0, 0}};
    for (const auto& count : groups)
    {
        SCOPED_TRACE(std::to_string(count[0]) + " " + std::to_string(count[1]) + " " + std::to_string(count[2]));
        m_Log.Clear();
        EXPECT_TRUE(shader.Dispatch(0, count[0], count[1], count[2]));
        EXPECT_TRUE(m_Log.Entries().empty());
        EXPECT_TRUE(m_Device->m_Dispatches.empty());
    }
    // The kernel check comes before the test for an empty dispatch, so a zero count does not hide
    // a wrong index.
    EXPECT_FALSE(shader.Dispatch(uint32_t(-1), 0, 1, 1));
    EXPECT_EQ(m_Log.CountContaining("Kernel index (-1) out of range"), 1u);
    m_Log.Clear();
    // The limits are checked before emptiness too: x is 0, yet y is 65536 against a limit of
    // 65535, and the call fails with the message.
    EXPECT_FALSE(shader.Dispatch(0, 0, 65536, 1));
    EXPECT_EQ(m_Log.CountContaining("thread group count (0, 65536, 1) of kernel 0 is outside"), 1u);
    EXPECT_TRUE(m_Device->m_Dispatches.empty());
    // The same shader still runs a dispatch with work in it, so the empty ones left no lasting
    // state behind.
    EXPECT_TRUE(shader.Dispatch(0, 2, 1, 1));
    EXPECT_EQ(m_Device->m_Dispatches.size(), 1u);
}

// A second apply starts from the stored variant again. Values, buffer ids and texture ids set
// since the first one are lost, so callers have to set them again afterwards.
TEST_F(ComputeShaderTestFixture, ApplyingAgainRebuildsEverythingAndForgetsValuesAndBindings)
{
    ComputeShader& shader = MakeLoadedShader({MakeComputeTwoKernelVariant()});
    const ComputeProgramHandle firstProgram = shader.GetKernelState(0)->m_Program;
    const ConstantBufferHandle firstBuffer = shader.GetCBHandles()[0];
    const uint32_t value = 5;
    shader.SetValueParam(PropertyNameToId("cScalar"), 4, &value);
    shader.SetBufferParam(0, PropertyNameToId("cIn"), 12);
    shader.SetTextureParam(0, PropertyNameToId("cTex"), 13, 2);

    shader.ApplyLoadedState(0);
    // The counts are of live objects: two programs and three buffers mean that the first set was
    // released. Had it been kept, there would be four and six.
    EXPECT_EQ(m_Device->m_LivePrograms, 2);
    EXPECT_EQ(m_Device->m_LiveBuffers, 3);
    // New handles are expected, so a handle remembered from before the second apply must not be
    // used any more.
    EXPECT_NE(shader.GetKernelState(0)->m_Program, firstProgram);
    EXPECT_NE(shader.GetCBHandles()[0], firstBuffer);
    EXPECT_EQ(shader.GetCBDirtyMask(), 0u);
    EXPECT_EQ(std::vector<uint8_t>(shader.GetCBData(), shader.GetCBData() + 64), std::vector<uint8_t>(64, 0));
    EXPECT_EQ(ComputeMainTables(shader).m_InBufferIDs[0], 0u);
    EXPECT_EQ(ComputeMainTables(shader).m_TextureIDs[0], 0u);

    // Release keeps the CPU state; the device objects are gone.
    shader.ReleaseBeforeDestroy();
    EXPECT_EQ(m_Device->m_LivePrograms, 0);
    EXPECT_EQ(m_Device->m_LiveBuffers, 0);
    EXPECT_EQ(shader.GetKernelCount(), 2);
    EXPECT_EQ(shader.GetCBDataSize(), 64);
}

// The view works on the shader's own state: what is set through it appears in the same CPU copy
// and the same kernel tables.
TEST_F(ComputeShaderTestFixture, TheDeviceLayerDrivesTheShaderThroughItsView)
{
    ComputeShader& shader = MakeLoadedShader({MakeComputeTwoKernelVariant()});
    DeviceComputeShader& view = shader.GetDeviceFacing();
    // The view takes a 32-bit value directly instead of a byte count and a pointer. "cB" is at
    // byte 0 of B, which starts at byte 32 of the copy.
    view.SetValueParam(PropertyNameToId("cB"), 0xA1B2C3D4u);
    uint32_t stored = 0;
    std::memcpy(&stored, shader.GetCBData() + 32, 4);
    EXPECT_EQ(stored, 0xA1B2C3D4u);

    const int32_t in = PropertyNameToId("cIn");
    view.SetBufferParam(0, in, 21, nullptr);
    EXPECT_EQ(ComputeMainTables(shader).m_InBufferIDs[0], 21u);
    GfxBuffer vertices;
    // The compute id of a device buffer is read from this field, so setting it to 22 gives the
    // buffer that id.
    vertices.m_Desc.m_Flags = 22;
    // The plain id is 0 here, so the id comes from the buffer object. In the call before, the
    // plain id 21 was used with no object.
    view.SetBufferParam(0, in, 0, &vertices);
    EXPECT_EQ(ComputeMainTables(shader).m_InBufferIDs[0], 22u) << "a device buffer by the compute id it carries";
    vertices.m_Desc.m_Flags = 0;
    view.SetBufferParam(0, in, 0, &vertices);
    // With neither an id nor an object there is nothing to bind. The slot keeps 22 and is not
    // reset to 0.
    view.SetBufferParam(0, in, 0, nullptr);
    EXPECT_EQ(ComputeMainTables(shader).m_InBufferIDs[0], 22u) << "a buffer without compute id binds nothing";

    view.Dispatch(1, 3, 1, 1);
    ASSERT_EQ(m_Device->m_Dispatches.size(), 1u);
    EXPECT_EQ(m_Device->m_Dispatches[0], "dispatch " + std::to_string(shader.GetKernelState(1)->m_Program) + " 3 1 1");
}

TEST_F(ComputeShaderTestFixture, TheClassInstallsTheBuiltinShaderLookupAndRemovesIt)
{
    ComputeShader::InitializeClass();
    // No built-in resources are loaded here: the lookup runs and finds nothing.
    EXPECT_EQ(FindBuiltinComputeShader("internalskinning.compute"), nullptr);
    ComputeShader::CleanupClass();
    // After the cleanup the lookup must still be callable and answer with null.
    EXPECT_EQ(FindBuiltinComputeShader("internalskinning.compute"), nullptr);
}

namespace
{
// The hook is a plain function pointer and can carry no state, so the shader it should return is
// held here. Null makes the hook report that there is none.
ComputeShader* g_ComputeTestBuiltinSkinning = nullptr;
// Ignores the name it is asked for, so any lookup gets the shader currently held above.
DeviceComputeShader* FindComputeTestBuiltinSkinning(const char*)
{
    return g_ComputeTestBuiltinSkinning != nullptr ? &g_ComputeTestBuiltinSkinning->GetDeviceFacing() : nullptr;
}
} // namespace

// The device must not go on using a shader that has been destroyed. Skinning runs three times:
// with the first shader, with none, and with a second one whose program the dispatch has to name.
TEST_F(ComputeShaderTestFixture, TheDeviceFindsTheBuiltinSkinningShaderAgainAfterTheOneItUsedIsDestroyed)
{
    ComputeShaderVariant variant = MakeComputeTestVariant(21, 0);
    variant.m_Kernels.push_back(MakeComputeTestKernel("Skin"));
    ComputeShader& first = MakeLoadedShader({variant}, "SkinA");
    g_ComputeTestBuiltinSkinning = &first;
    SetBuiltinComputeShaderHook(&FindComputeTestBuiltinSkinning);
    GfxBuffer vertices;
    // One bone, positions only: kernel 0, two groups of 64 for 100 vertices.
    m_Device->SkinOnGPUWithCompute(&vertices, &vertices, nullptr, &vertices, 100, 1, 0x01);
    EXPECT_EQ(m_Device->m_Dispatches,
        (std::vector<std::string> {"dispatch " + std::to_string(first.GetKernelState(0)->m_Program) + " 2 1 1"}));

    // Destroying the shader and clearing the pointer belong together: until the pointer is null,
    // the hook would hand out a view of an object that is gone.
    DestroyObjectInstance(&first);
    m_Shaders.pop_back();
    g_ComputeTestBuiltinSkinning = nullptr;
    // Emptied so that the next check sees what the second skinning call does, not the dispatch
    // already recorded.
    m_Device->m_Dispatches.clear();
    m_Device->SkinOnGPUWithCompute(&vertices, &vertices, nullptr, &vertices, 100, 1, 0x01);
    EXPECT_TRUE(m_Device->m_Dispatches.empty()) << "no built-in shader is left";

    ComputeShader& second = MakeLoadedShader({variant}, "SkinB");
    g_ComputeTestBuiltinSkinning = &second;
    m_Device->SkinOnGPUWithCompute(&vertices, &vertices, nullptr, &vertices, 100, 1, 0x01);
    EXPECT_EQ(m_Device->m_Dispatches,
        (std::vector<std::string> {"dispatch " + std::to_string(second.GetKernelState(0)->m_Program) + " 2 1 1"}));

    // The hook outlives this test unless it is removed, and a later lookup would still go through
    // the function above.
    SetBuiltinComputeShaderHook(nullptr);
    g_ComputeTestBuiltinSkinning = nullptr;
}

// Each list gets 17 entries, one more than a table holds. The surplus entry must be dropped with a
// message instead of being written past the end of its table.
TEST_F(ComputeShaderTestFixture, StoredListsLongerThanTheTablesUseTheirFirstSixteenEntries)
{
    ComputeShaderVariant variant = MakeComputeTestVariant(21, 0);
    for (int32_t i = 0; i < 17; ++i)
    {
        const std::string name = "LongCB" + std::to_string(i);
        // The parameters are named "lv0" to "lv16", one in each buffer, so a write can be aimed at
        // the dropped 17th buffer.
        variant.m_ConstantBuffers.m_Buffers.push_back(MakeComputeTestBuffer(name.c_str(), 16, {MakeComputeTestParam(("lv" + std::to_string(i)).c_str(), 0)}));
    }
    ComputeShaderKernel kernel = MakeComputeTestKernel("Wide");
    for (int32_t i = 0; i < 17; ++i)
    {
        kernel.m_ConstantBuffers.push_back(MakeComputeTestResource(("LongCB" + std::to_string(i)).c_str(), i));
        // The entries share one name, so a single call by that name has to stop at the last table
        // entry although the stored list goes on.
        kernel.m_Textures.push_back(MakeComputeTestResource("wTex", i));
        kernel.m_BuiltinSamplers.push_back({uint32_t(i), i});
        kernel.m_InBuffers.push_back(MakeComputeTestResource("wIn", i));
        kernel.m_OutBuffers.push_back(MakeComputeTestResource("wOut", i));
    }
    variant.m_Kernels.push_back(kernel);
    ComputeShader& shader = MakeLoadedShader({variant}, "Long");
    EXPECT_EQ(m_Device->m_CreatedBufferSizes.size(), 16u);
    // 16 buffers of 16 bytes give 256; the 17th adds nothing.
    EXPECT_EQ(shader.GetCBDataSize(), 16 * 16);
    const ComputeKernelState& state = *shader.GetKernelState(0);
    EXPECT_EQ(state.m_CBBindPoints[15], 15);
    EXPECT_EQ(state.m_Resources.m_TextureCount, 16);
    EXPECT_EQ(state.m_Resources.m_BuiltinSamplerCount, 16);
    EXPECT_EQ(state.m_Resources.m_InBufferCount, 16);
    EXPECT_EQ(state.m_Resources.m_OutCount, 16);
    // This message is about the variant's own buffer list. The kernel's list of constant buffers
    // is cut separately and has its own message, checked in the loop.
    EXPECT_TRUE(m_Log.Contains("Compute shader 'Long': 17 constant buffers; only 16 are used"));
    for (const char* list : {"constant buffers", "textures", "built-in samplers", "input buffers", "output buffers"})
        EXPECT_EQ(m_Log.CountContaining(std::string("kernel 'Wide' lists 17 ") + list + "; only 16 are used"), 1u) << list;

    const uint32_t value = 3;
    // "lv16" is still in the stored variant, so the search by name has to leave out the buffers
    // beyond the 16th.
    shader.SetValueParam(PropertyNameToId("lv16"), 4, &value);
    EXPECT_EQ(shader.GetCBDirtyMask(), 0u) << "the 17th buffer has no place in the copy";
    shader.SetTextureParam(0, PropertyNameToId("wTex"), 9, 2);
    // Index 15 is the last table entry, and it is filled like the others.
    EXPECT_EQ(state.m_Resources.m_TextureIDs[15], 9u);
}

// A stored layout may claim offsets and sizes that do not fit its buffer. Such a parameter is
// reported while loading, and a later set by its name returns true but writes nothing and marks
// nothing dirty.
TEST_F(ComputeShaderTestFixture, AParameterOutsideItsBufferIsRefusedAndNeverWritten)
{
    struct OutsideCase
    {
        const char* what;
        int32_t byteSize;
        ComputeValueParam param;
        const char* message;
    };
    // The first row ends at 8 + 16 = 24, past 16 bytes. In the third, INT32_MAX - 2 plus 16 would
    // overflow a signed 32-bit sum. The size reported as 9223372036854775807 is the largest signed
    // 64-bit value: the true product is larger, so it is held at that maximum instead of wrapping
    // round to something small that would seem to fit.
    const OutsideCase cases[] = {
        {"its end past the buffer", 16, MakeComputeTestParam("oValue", 8, 1, 4), "parameter 'oValue' (offset 8, 16 bytes) reaches past constant buffer 'OutCB' (16 bytes)"},
        {"a negative offset", 16, MakeComputeTestParam("oValue", -4), "parameter 'oValue' (offset -4, 4 bytes)"},
        {"an offset near the top of 32 bits", 64, MakeComputeTestParam("oValue", INT32_MAX - 2, 1, 4), "reaches past constant buffer 'OutCB' (64 bytes)"},
        {"an array too large for 32 bits", 64, MakeComputeTestParam("oValue", 0, 4, 4, INT32_MAX), "reaches past"},
        // 2^30 elements of 2^30 columns of 16 bytes make 2^64 bytes, which wraps to an empty slot.
        {"an array of matrices of exactly 2^64 bytes", 64, MakeComputeTestParam("oValue", 0, 4, 1 << 30, 1 << 30), "reaches past constant buffer 'OutCB' (64 bytes)"},
        {"an array of matrices near 2^31 by 2^31", 64, MakeComputeTestParam("oValue", 8, 4, INT32_MAX, INT32_MAX), "parameter 'oValue' (offset 8, 9223372036854775807 bytes) reaches past"},
        {"an array of matrices with a negative column count", 64, MakeComputeTestParam("oValue", 0, 4, INT32_MIN, INT32_MAX), "reaches past"},
        {"the largest offset with the largest slot", 64, MakeComputeTestParam("oValue", INT32_MAX, 4, INT32_MAX, INT32_MAX), "reaches past"},
        {"a negative buffer size", -16, MakeComputeTestParam("oValue", 0), "constant buffer 'OutCB' has a negative size (-16)"},
    };
    for (const OutsideCase& test : cases)
    {
        SCOPED_TRACE(test.what);
        ComputeShaderVariant variant = MakeComputeTestVariant(21, 0);
        variant.m_ConstantBuffers.m_Buffers.push_back(MakeComputeTestBuffer("OutCB", test.byteSize, {test.param}));
        variant.m_Kernels.push_back(MakeComputeTestKernel("K", "k", {MakeComputeTestResource("OutCB", 0)}));
        // Emptied before loading, because the message is expected from the load itself and not
        // from the set further down.
        m_Log.Clear();
        ComputeShader& shader = MakeLoadedShader({variant}, "Outside");
        EXPECT_TRUE(m_Log.Contains(test.message)) << (m_Log.Messages().empty() ? "" : m_Log.Messages()[0]);
        // A snapshot of the copy as loading left it, to compare with after the refused write.
        const std::vector<uint8_t> before(shader.GetCBData(), shader.GetCBData() + shader.GetCBDataSize());
        // The first byte is 0xFF and the others are 0, so even a write of a single byte would
        // change the zeroed copy.
        const uint8_t bytes[64] = {0xFF};
        EXPECT_TRUE(shader.SetValueParam(PropertyNameToId("oValue"), 64, bytes));
        EXPECT_EQ(shader.GetCBDirtyMask(), 0u);
        EXPECT_EQ(std::vector<uint8_t>(shader.GetCBData(), shader.GetCBData() + shader.GetCBDataSize()), before);
    }

    // A buffer above 64 KiB is dropped with its parameters; the buffers beside it are kept. Two
    // such buffers of 1.5 GB each once made a zeroed copy of 3 GB from a few stored bytes.
    struct CeilingCase
    {
        const char* what;
        int32_t firstBytes;
        int32_t secondBytes;
        const char* message; // null: no error
        int32_t copyBytes;
    };
    // Exactly 65536 bytes still pass, and the copy takes 65536 + 16. At 65537 the first buffer is
    // dropped and the second's 16 bytes remain. In the last row both are dropped and the copy is
    // empty.
    const CeilingCase ceilings[] = {
        {"64 KiB exactly", 65536, 16, nullptr, 65536 + 16},
        {"one byte more", 65537, 16, "Compute shader 'Huge': constant buffer 'HugeA' takes 65537 bytes, more than the 65536 a constant buffer may take; it is not used", 16},
        {"two of 1.5 GB", 0x60000000, 0x60000000, "constant buffer 'HugeA' takes 1610612736 bytes", 0},
    };
    for (const CeilingCase& test : ceilings)
    {
        SCOPED_TRACE(test.what);
        ComputeShaderVariant variant = MakeComputeTestVariant(21, 0);
        variant.m_ConstantBuffers.m_Buffers.push_back(MakeComputeTestBuffer("HugeA", test.firstBytes, {MakeComputeTestParam("hValue", 0)}));
        // At byte 12 a 4-byte value ends exactly at 16, the size of the smaller buffer, so it just
        // fits.
        variant.m_ConstantBuffers.m_Buffers.push_back(MakeComputeTestBuffer("HugeB", test.secondBytes, {MakeComputeTestParam("hOther", 12)}));
        variant.m_Kernels.push_back(MakeComputeTestKernel("K", "k", {MakeComputeTestResource("HugeA", 0), MakeComputeTestResource("HugeB", 1)}));
        m_Log.Clear();
        ComputeShader& shader = MakeLoadedShader({variant}, "Huge");
        // The text after << is evaluated when a check fails, so the first message is read in this
        // branch only if there is one.
        if (test.message == nullptr)
            EXPECT_TRUE(m_Log.Messages().empty()) << m_Log.Messages()[0];
        else
            EXPECT_TRUE(m_Log.Contains(test.message)) << (m_Log.Messages().empty() ? "" : m_Log.Messages()[0]);
        EXPECT_FALSE(m_Log.Contains("reaches past")) << "a dropped buffer's parameters are not looked at";
        EXPECT_EQ(shader.GetCBDataSize(), test.copyBytes);
        const bool firstKept = test.firstBytes <= 65536;
        const bool secondKept = test.secondBytes <= 65536;
        // A dropped buffer keeps its place with size 0. Removing it from the list would shift the
        // second buffer to index 0, and with it the bind point, the offset and the dirty bit.
        const std::vector<uint32_t> sizes = {firstKept ? uint32_t(test.firstBytes) : 0u, secondKept ? uint32_t(test.secondBytes) : 0u};
        EXPECT_EQ(m_Device->m_CreatedBufferSizes, sizes);
        // The kernel still lists the dropped buffer, so its bind point must turn to -1 or a
        // dispatch would try to bind it.
        EXPECT_EQ(shader.GetKernelState(0)->m_CBBindPoints[0], firstKept ? 0 : -1);
        EXPECT_EQ(shader.GetKernelState(0)->m_CBBindPoints[1], secondKept ? 1 : -1);

        const uint32_t value = 0x5A5A5A5Au;
        shader.SetValueParam(PropertyNameToId("hValue"), 4, &value);
        EXPECT_EQ(shader.GetCBDirtyMask(), firstKept ? 1u : 0u);
        shader.SetValueParam(PropertyNameToId("hOther"), 4, &value);
        // The second buffer's bit stays 2 even when the first is dropped. The rows give 1 + 2 = 3,
        // then 2, then 0.
        EXPECT_EQ(shader.GetCBDirtyMask(), (firstKept ? 1u : 0u) | (secondKept ? 2u : 0u));
        if (secondKept)
        {
            uint32_t stored = 0;
            // The second buffer starts at 65536 in the first row and at 0 in the second, where the
            // dropped buffer takes no room; byte 12 is counted from there.
            std::memcpy(&stored, shader.GetCBData() + shader.GetCBOffsets()[1] + 12, 4);
            EXPECT_EQ(stored, value) << "the kept buffer lies after the dropped one's empty place";
        }
        // A dispatch must succeed even when one or both of the kernel's buffers were dropped.
        EXPECT_TRUE(shader.Dispatch(0, 1, 1, 1));
    }
}

namespace
{
// The shader on the threaded client device, whose worker replays onto a second test device.
class ComputeShaderThreadedConcurrency : public ComputeShaderTestFixture
{
};
} // namespace

// Calls made on the client are recorded and replayed by a worker on the second device. The test
// reads that device's records after the client has finished, and compares them with what the
// shader was given.
TEST_F(ComputeShaderThreadedConcurrency, TheExecutingDeviceSeesWhatTheClientWasGiven)
{
    auto* real = new ComputeShaderTestDevice(kGfxRendererVulkan);
    // The executing device gets the same capabilities as the one in use, so both answer the
    // shader's checks alike.
    GpuCapabilities caps = GetGpuCapabilities();
    real->SetCaps(caps);
    // From here the shader's device calls go through the client, so it has to exist before the
    // shader is loaded. The second device is handed over here and read while the client is alive.
    ClientOverTracingDevice client(kRecordingGfxDeviceThreadedFlag, real);
    ComputeShader& shader = MakeLoadedShader({MakeComputeTwoKernelVariant()});
    const uint32_t value = 0x01020304u;
    shader.SetValueParam(PropertyNameToId("cB"), 4, &value);
    shader.SetBufferParam(0, PropertyNameToId("cIn"), 55);
    ASSERT_TRUE(shader.Dispatch(0, 4, 2, 1));
    // Waits for the worker to replay what was recorded. Reading the second device's records
    // earlier would race with it.
    client.Client().FinishRendering();

    EXPECT_EQ(real->m_ProgramNames, (std::vector<std::string> {"Fill.Main", "Fill.Other"}));
    EXPECT_EQ(real->m_CreatedBufferSizes, (std::vector<uint32_t> {32, 16, 16}));
    // The number is the handle that the executing device sees for "Main", written out here instead
    // of being read from the kernel state.
    EXPECT_EQ(real->m_Dispatches, (std::vector<std::string> {"dispatch 101 4 2 1"}));
    ASSERT_EQ(real->m_Uploads.size(), 1u) << "only the written buffer the kernel reads";
    EXPECT_EQ(real->m_Uploads[0].index, 1u);
    // The upload is of B, and 0x01020304 stored low byte first begins with 4.
    EXPECT_EQ(real->m_Uploads[0].bytes[0], 4);
    ASSERT_EQ(real->m_BoundResources.size(), 1u);
    EXPECT_EQ(real->m_BoundResources[0].m_InBufferIDs[0], 55u);
    EXPECT_TRUE(m_Device->m_Dispatches.empty()) << "nothing went around the client";

    // The shader is destroyed while the client still exists, so its releases are recorded as well.
    // The second wait lets the worker carry them out before the live counts are read.
    DestroyObjectInstance(&shader);
    m_Shaders.pop_back();
    client.Client().FinishRendering();
    EXPECT_EQ(real->m_LivePrograms, 0);
    EXPECT_EQ(real->m_LiveBuffers, 0);
}

// Setting a texture or buffer looks up the variant that fits the device now, while the tables date
// from the last apply. After a change of renderer the two disagree, and the lookup must follow the
// chosen variant's lists, not the counts in the tables.
TEST_F(ComputeShaderTestFixture, BindingsAfterADeviceChangeStayInsideTheListsOfTheVariantNowChosen)
{
    // Given for renderer 17 and level 8, this variant does not fit the Vulkan device at load, so
    // the two-kernel variant is used first.
    ComputeShaderVariant core = MakeComputeTestVariant(17, 8);
    core.m_Kernels.push_back(MakeComputeTestKernel("Bare"));
    ComputeShader& shader = MakeLoadedShader({MakeComputeTwoKernelVariant(), core});
    ASSERT_EQ(ComputeMainTables(shader).m_TextureCount, 2);
    // The tables still describe the Vulkan variant; the kernel now chosen lists nothing.
    m_Device->SetRendererKind(kGfxRendererOpenGLCore);
    GetGpuCapabilities().glesLevel = 8;
    // Kernel 0 exists in the chosen variant but lists no textures or buffers, so both calls return
    // true and the old slots keep id 0.
    EXPECT_TRUE(shader.SetTextureParam(0, PropertyNameToId("cTex"), 5, 2));
    EXPECT_TRUE(shader.SetBufferParam(0, PropertyNameToId("cOut"), 6));
    // The state from the last apply still has a kernel 1, but the index is checked against the
    // chosen variant.
    EXPECT_FALSE(shader.SetBufferParam(1, PropertyNameToId("cOut"), 6)) << "the chosen variant has one kernel";
    EXPECT_EQ(ComputeMainTables(shader).m_TextureIDs[0], 0u);
    EXPECT_EQ(ComputeMainTables(shader).m_OutBufferIDs[0], 0u);
    // Puts the renderer back to the one under which the shader's programs and buffers were
    // created, before the fixture ends.
    m_Device->SetRendererKind(kGfxRendererVulkan);
}
