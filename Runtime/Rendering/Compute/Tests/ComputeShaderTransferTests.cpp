// The compute shader's stored form: the binary layout spelled out, round trips in both byte
// orders with every list and the code bytes, names without text, the thread-group size stored
// with more or fewer than three values (binary and type-checked), fields a file lacks, the type
// tree, and counts that the bytes cannot hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Rendering/Compute/Tests/ComputeShaderTestSupport.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"

namespace
{
// A variant using every field, with one kernel whose name was never set.
ComputeShaderVariant MakeComputeStoredVariant()
{
    // The values are chosen so that a mix-up shows: bind points 2, 3, 4, 5 and 7 differ from list
    // to list, so an entry read into the wrong list or a field read out of order fails the
    // comparison.
    ComputeShaderVariant variant = MakeComputeTestVariant(17, 9);
    variant.m_ResourcesResolved = true;
    ComputeShaderKernel kernel = MakeComputeTestKernel("StoreMain", "layout(local_size_x = 64) in;\nvoid main() {}\n",
        {MakeComputeTestResource("StoreCB", 2)});
    ComputeShaderResource texture = MakeComputeTestResource("StoreTex", 3);
    // The generated name differs from the name, so a transfer that stored one ID for both fields
    // would be caught. The entries built by SpellComputeResource cover the other case, a generated
    // name that was never set.
    texture.m_GeneratedNameID = PropertyNameToId("StoreTexGenerated");
    kernel.m_Textures.push_back(texture);
    kernel.m_BuiltinSamplers.push_back({0x10203, 4});
    ComputeShaderResource input = MakeComputeTestResource("StoreIn", 5);
    // The counter gets two different numbers, 6 for its bind point and 8 for its offset, because
    // equal values would hide the two being swapped.
    input.m_Counter = {6, 8};
    kernel.m_InBuffers.push_back(input);
    kernel.m_OutBuffers.push_back(MakeComputeTestResource("StoreOut", 7));
    // A zero byte and a 0xFF byte follow the text of the code. The code has to travel as counted
    // bytes: handling it as zero-terminated text would drop both, and a signed or text conversion
    // could change the second.
    kernel.m_Code.push_back(0);
    kernel.m_Code.push_back(0xFF);
    kernel.m_ThreadGroupSize[1] = 2;
    kernel.m_ThreadGroupSize[2] = 3;
    variant.m_Kernels.push_back(kernel);
    // This kernel keeps its default name ID, which the round-trip test expects to come back as -1.
    // Its lists stay empty too, so empty lists are stored in the middle of a variant, between
    // kernels and constant buffers that have content.
    ComputeShaderKernel unnamed;
    unnamed.m_ThreadGroupSize[0] = 1;
    variant.m_Kernels.push_back(unnamed);
    ComputeValueParam matrix = MakeComputeTestParam("StoreMatrix", 16, 4, 4, 2);
    matrix.m_Type = 1;
    variant.m_ConstantBuffers.m_Buffers.push_back(MakeComputeTestBuffer("StoreCB", 160, {MakeComputeTestParam("StoreScalar", 0), matrix}));
    // A buffer of size 0 without parameters follows one that has two, so the parameter list of one
    // buffer must not leak into the next.
    variant.m_ConstantBuffers.m_Buffers.push_back(MakeComputeTestBuffer("StoreEmpty", 0));
    return variant;
}

// Compares two resource lists entry by entry, both name IDs and the counter included. On a size
// mismatch ASSERT_EQ returns from this helper, which keeps the loop from indexing b past its end.
// The caller still runs its next checks, because a fatal failure leaves just the function it
// occurs in.
void ExpectComputeResourcesEqual(const dynamic_array<ComputeShaderResource>& a, const dynamic_array<ComputeShaderResource>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ(a[i].m_NameID, b[i].m_NameID);
        EXPECT_EQ(a[i].m_GeneratedNameID, b[i].m_GeneratedNameID);
        EXPECT_EQ(a[i].m_BindPoint, b[i].m_BindPoint);
        EXPECT_EQ(a[i].m_Counter.m_BindPoint, b[i].m_Counter.m_BindPoint);
        EXPECT_EQ(a[i].m_Counter.m_Offset, b[i].m_Counter.m_Offset);
    }
}

// Compares two variants field by field, and checks the size of each list before indexing into it.
// A new field of a variant, kernel or parameter has to be added here by hand, or a difference in
// it goes unnoticed by the tests that rely on this helper alone.
void ExpectComputeVariantsEqual(const ComputeShaderVariant& a, const ComputeShaderVariant& b)
{
    EXPECT_EQ(a.m_TargetRenderer, b.m_TargetRenderer);
    EXPECT_EQ(a.m_TargetLevel, b.m_TargetLevel);
    EXPECT_EQ(a.m_ResourcesResolved, b.m_ResourcesResolved);
    ASSERT_EQ(a.m_Kernels.size(), b.m_Kernels.size());
    for (size_t k = 0; k < a.m_Kernels.size(); ++k)
    {
        const ComputeShaderKernel& x = a.m_Kernels[k];
        const ComputeShaderKernel& y = b.m_Kernels[k];
        EXPECT_EQ(x.m_NameID, y.m_NameID);
        ExpectComputeResourcesEqual(x.m_ConstantBuffers, y.m_ConstantBuffers);
        ExpectComputeResourcesEqual(x.m_Textures, y.m_Textures);
        ExpectComputeResourcesEqual(x.m_InBuffers, y.m_InBuffers);
        ExpectComputeResourcesEqual(x.m_OutBuffers, y.m_OutBuffers);
        ASSERT_EQ(x.m_BuiltinSamplers.size(), y.m_BuiltinSamplers.size());
        for (size_t i = 0; i < x.m_BuiltinSamplers.size(); ++i)
        {
            EXPECT_EQ(x.m_BuiltinSamplers[i].m_Sampler, y.m_BuiltinSamplers[i].m_Sampler);
            EXPECT_EQ(x.m_BuiltinSamplers[i].m_BindPoint, y.m_BuiltinSamplers[i].m_BindPoint);
        }
        // The bytes are copied into std::vector so that gtest can compare length and content in
        // one step and print both sides when they differ.
        EXPECT_EQ(std::vector<uint8_t>(x.m_Code.begin(), x.m_Code.end()), std::vector<uint8_t>(y.m_Code.begin(), y.m_Code.end()));
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(x.m_ThreadGroupSize[axis], y.m_ThreadGroupSize[axis]);
    }
    const auto& buffersA = a.m_ConstantBuffers.m_Buffers;
    const auto& buffersB = b.m_ConstantBuffers.m_Buffers;
    ASSERT_EQ(buffersA.size(), buffersB.size());
    for (size_t i = 0; i < buffersA.size(); ++i)
    {
        EXPECT_EQ(buffersA[i].m_NameID, buffersB[i].m_NameID);
        EXPECT_EQ(buffersA[i].m_ByteSize, buffersB[i].m_ByteSize);
        ASSERT_EQ(buffersA[i].m_Params.size(), buffersB[i].m_Params.size());
        for (size_t p = 0; p < buffersA[i].m_Params.size(); ++p)
        {
            const ComputeValueParam& x = buffersA[i].m_Params[p];
            const ComputeValueParam& y = buffersB[i].m_Params[p];
            // The six integers of a parameter are compared as one list, so a failure prints the
            // whole parameter. Two swapped fields, such as row and column count, are then easy to
            // spot.
            EXPECT_EQ(std::vector<int32_t>({x.m_NameID, x.m_Type, x.m_Offset, x.m_ArraySize, x.m_RowCount, x.m_ColCount}),
                std::vector<int32_t>({y.m_NameID, y.m_Type, y.m_Offset, y.m_ArraySize, y.m_RowCount, y.m_ColCount}));
        }
    }
}

// A resource entry as stored: name, generated name, bind point, counter.
void SpellComputeResource(StoredBytes& bytes, const char* name, int32_t bindPoint)
{
    // An unset generated name is stored as the text "<noninit>" and reads back as ID -1. The two
    // closing -1 values are the counter's bind point and offset.
    bytes.Text(name).Text("<noninit>").I32(bindPoint).I32(-1).I32(-1);
}

// A shader "Spelled" with one variant (21, 0) and one kernel "SpellK" (one constant buffer entry,
// code "ab"), whose thread-group size is stored with `counts` values, then one constant buffer
// "SpellCB" of 16 bytes with no parameters.
std::vector<uint8_t> SpellComputeShaderBytes(std::vector<uint32_t> groupSize)
{
    // The bytes are put together by hand and not by the shader's own writer. A mistake that writer
    // and reader share would survive a round trip, but it cannot match this spelling. Changing the
    // stored order of fields means changing this function as well.
    StoredBytes bytes(false);
    bytes.Text("Spelled");
    // The variant count comes first, then the renderer 21 and the level 0 of the single variant.
    bytes.I32(1).I32(21).I32(0);
    bytes.I32(1).Text("SpellK");
    bytes.I32(1);
    SpellComputeResource(bytes, "SpellCB", 2);
    bytes.Pad();
    // Four empty lists follow the constant buffer entries: textures, built-in samplers, in buffers
    // and out buffers. An empty list still stores its count of 0 and is followed by padding.
    bytes.I32(0).Pad().I32(0).Pad().I32(0).Pad().I32(0).Pad();
    bytes.I32(2).Raw("ab", 2).Pad();
    // The thread-group size is stored like a list, with its count ahead of the values. {4, 2, 1}
    // becomes 3, 4, 2, 1, while {} becomes a lone 0. This is what lets a file hold more or fewer
    // values than the three a kernel keeps.
    bytes.I32(int32_t(groupSize.size()));
    for (uint32_t value : groupSize)
        bytes.Value(value);
    bytes.Pad();
    // The first number counts the buffers, 16 is the byte size and 0 is the parameter count. Two
    // lists end here, the parameters and the buffers around them, and each brings its own padding.
    bytes.I32(1).Text("SpellCB").I32(16).I32(0).Pad().Pad();
    // The resources-resolved flag takes a single byte, so padding has to follow it to bring the
    // stream back into alignment.
    bytes.U8(1).Pad();
    bytes.Pad();
    return bytes.Bytes();
}

// One line per node: type, name, meta flags (when any), byte size.
void DescribeComputeStoredLayout(TypeTreeIterator node, int depth, std::vector<std::string>& lines)
{
    // Walks the tree depth first, parent before children, and indents each line by one space per
    // level. The leading spaces in the expected lines are therefore part of the check: they pin
    // where a node sits.
    const TypeTreeNode& data = node.GetNode();
    char flags[32] = "";
    // The bits in 0xC000 are masked out, so they do not appear in the expected lines and a change
    // in them goes unnoticed by this test. A node with no other bits prints no flag text, as in
    // "int size 4" against "int size 0x1 4".
    if ((data.m_MetaFlag & ~0xC000u) != 0)
        std::snprintf(flags, sizeof(flags), " 0x%x", data.m_MetaFlag & ~0xC000u);
    // The last number is the node's byte size. It is -1 where the size depends on the content, as
    // for strings and lists, and a plain sum for fixed types: the counter with two 4-byte integers
    // prints 8.
    lines.push_back(std::string(size_t(depth), ' ') + node.Type() + " " + node.Name() + flags + " " + std::to_string(data.m_ByteSize));
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
        DescribeComputeStoredLayout(child, depth + 1, lines);
}

// A compute shader layout of older files: kernels with only a name and a thread-group size, and
// variants without "resourcesResolved".
struct ComputeSparseGroupSize
{
    // A vector of any length stands in for the kernel's three-value array, so a test can store two
    // or four values under the same type name, "staticvector", that the shader's own tree gives
    // this field.
    std::vector<uint32_t> values;
    static const char* GetTypeString() { return "staticvector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(values);
    }
};
struct ComputeSparseKernel
{
    core::string name {"SparseK"};
    ComputeSparseGroupSize threadGroupSize;
    static const char* GetTypeString() { return "ComputeShaderKernel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Type and field names must stay the ones the real kernel stores. A field under another
        // name would count as lacking in the file, and the reader would keep the old value instead
        // of taking this one.
        transfer.Transfer(name, "name");
        transfer.Transfer(threadGroupSize, "threadGroupSize");
    }
};
struct ComputeSparseVariant
{
    int32_t targetRenderer = 21;
    std::vector<ComputeSparseKernel> kernels;
    static const char* GetTypeString() { return "ComputeShaderVariant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The level and the constant buffers are left out here as well. The test relies on the
        // missing level to show that the shader read into keeps its own.
        transfer.Transfer(targetRenderer, "targetRenderer");
        transfer.Transfer(kernels, "kernels");
    }
};
struct ComputeSparseShader
{
    core::string m_Name {"Sparse"};
    std::vector<ComputeSparseVariant> variants;
    static const char* GetTypeString() { return "ComputeShader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(variants, "variants");
    }
};
} // namespace

TEST_F(ComputeShaderTestFixture, AWrittenShaderReadsBackEqualInBothByteOrders)
{
    // This reference stays in use while MakeShader is called again for each byte order, so the
    // fixture has to keep earlier shaders alive at a stable address.
    ComputeShader& written = MakeShader({MakeComputeStoredVariant(), MakeComputeTestVariant(21, 0)}, "Stored");
    for (const bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        const std::vector<uint8_t> bytes = swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(written)
                                                   : WriteStoredBytes<BinaryStreamWriteTransfer>(written);
        ComputeShader& read = MakeShader();
        const StoredReadResult result = swapped ? ReadStoredBytes<SwappedBinaryStreamReadTransfer>(bytes, read)
                                                : ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read);
        EXPECT_FALSE(result.outOfRange);
        // Ending exactly at the last byte shows that the reader took as much as the writer
        // produced. Matching fields alone would not reveal unread bytes at the end.
        EXPECT_EQ(result.endPosition, bytes.size());
        EXPECT_STREQ(read.GetName(), "Stored");
        ASSERT_EQ(read.GetVariants().size(), 2u);
        ExpectComputeVariantsEqual(read.GetVariants()[0], written.GetVariants()[0]);
        ExpectComputeVariantsEqual(read.GetVariants()[1], written.GetVariants()[1]);
        EXPECT_EQ(read.GetVariants()[0].m_Kernels[1].m_NameID, -1) << "\"<noninit>\" reads back as no name";
        EXPECT_EQ(read.GetVariants()[0].m_Kernels.capacity(), 2u) << "lists take exactly their stored count";
        // The first variant holds two kernels, yet the shader reports none. Stored kernels are
        // plain data until a separate step, such as ApplyLoadedState, builds from them.
        EXPECT_EQ(read.GetKernelCount(), 0) << "reading builds nothing";
        // Writing the read shader once more and comparing the bytes also covers stored fields that
        // the comparison helper does not list.
        const std::vector<uint8_t> again = swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(read)
                                                   : WriteStoredBytes<BinaryStreamWriteTransfer>(read);
        EXPECT_EQ(again, bytes);
    }
    // The unnamed kernel is written as "<noninit>".
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(written);
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), std::begin("<noninit>"), std::end("<noninit>") - 1), bytes.end());
}

TEST_F(ComputeShaderTestFixture, TheBinaryLayoutIsFieldsBackToBackWithPadding)
{
    // Three values are the regular form, the one the writer itself produces. That is why the last
    // check of this test can demand identical bytes, padding included; a stored size of two or
    // four values would not come back the same.
    const std::vector<uint8_t> spelled = SpellComputeShaderBytes({4, 2, 1});
    ComputeShader& read = MakeShader();
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(spelled, read);
    ASSERT_FALSE(result.outOfRange);
    EXPECT_EQ(result.endPosition, spelled.size());
    ASSERT_EQ(read.GetVariants().size(), 1u);
    const ComputeShaderVariant& variant = read.GetVariants()[0];
    ASSERT_EQ(variant.m_Kernels.size(), 1u);
    EXPECT_EQ(variant.m_Kernels[0].m_NameID, PropertyNameToId("SpellK"));
    EXPECT_EQ(variant.m_Kernels[0].m_ConstantBuffers[0].m_BindPoint, 2);
    EXPECT_EQ(variant.m_Kernels[0].m_ConstantBuffers[0].m_GeneratedNameID, -1);
    EXPECT_EQ(variant.m_Kernels[0].m_Code.size(), 2u);
    EXPECT_EQ(variant.m_Kernels[0].m_ThreadGroupSize[0], 4u);
    ASSERT_EQ(variant.m_ConstantBuffers.m_Buffers.size(), 1u);
    EXPECT_EQ(variant.m_ConstantBuffers.m_Buffers[0].m_ByteSize, 16);
    EXPECT_TRUE(variant.m_ResourcesResolved);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(read), spelled);
}

TEST_F(ComputeShaderTestFixture, ABinaryThreadGroupSizeKeepsThreeValuesAndTheStreamItsPlace)
{
    struct GroupSizeCase
    {
        const char* what;
        std::vector<uint32_t> stored;
        uint32_t expected[3];
    };
    // The kernel read into already holds (9, 9, 9).
    const GroupSizeCase cases[] = {
        {"three", {4, 2, 1}, {4, 2, 1}},
        {"four: the surplus is skipped", {4, 2, 1, 77}, {4, 2, 1}},
        {"six", {5, 6, 7, 8, 9, 10}, {5, 6, 7}},
        {"two: the third keeps its value", {4, 2}, {4, 2, 9}},
        {"none", {}, {9, 9, 9}},
    };
    for (const GroupSizeCase& test : cases)
    {
        SCOPED_TRACE(test.what);
        const std::vector<uint8_t> spelled = SpellComputeShaderBytes(test.stored);
        // The shader read into must already hold one variant with one kernel, because reading goes
        // into the existing entries. The stored kernel lands on the one holding (9, 9, 9), so a 9
        // left afterwards proves that the value was not touched. In a freshly made kernel a
        // default could not be told from a kept value.
        ComputeShaderVariant previous = MakeComputeTestVariant(21, 0);
        ComputeShaderKernel kernel;
        for (uint32_t& value : kernel.m_ThreadGroupSize)
            value = 9;
        previous.m_Kernels.push_back(kernel);
        ComputeShader& read = MakeShader({previous});
        const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(spelled, read);
        EXPECT_FALSE(result.outOfRange);
        // With {4, 2, 1, 77} the count says four, so four values must be consumed although three
        // are kept. If 77 stayed in the stream, it would be taken for the constant buffer count
        // that comes next, and everything after it would shift.
        EXPECT_EQ(result.endPosition, spelled.size());
        const ComputeShaderVariant& variant = read.GetVariants()[0];
        const uint32_t* size = variant.m_Kernels[0].m_ThreadGroupSize;
        EXPECT_EQ(std::vector<uint32_t>(size, size + 3), std::vector<uint32_t>(test.expected, test.expected + 3));
        // The fields after the size are where they belong.
        ASSERT_EQ(variant.m_ConstantBuffers.m_Buffers.size(), 1u);
        EXPECT_EQ(variant.m_ConstantBuffers.m_Buffers[0].m_NameID, PropertyNameToId("SpellCB"));
        EXPECT_TRUE(variant.m_ResourcesResolved);
    }
}

TEST_F(ComputeShaderTestFixture, CountsTheBytesCannotHoldAreRefused)
{
    struct CountCase
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    StoredBytes variants(false);
    // The count claims 2147483647 variants and no bytes follow. It has to be checked against the
    // remaining bytes before the list grows, or the read would try to allocate all of them.
    variants.Text("Bad").I32(0x7FFFFFFF);
    StoredBytes groupSize(false);
    // One variant with one kernel "K" whose six lists (constant buffers, textures, samplers, in
    // and out buffers, code) are empty, then a thread-group count of 0x40000000. At 4 bytes a
    // value that makes 2^32 bytes, which wraps to 0 in 32-bit arithmetic, so a size check done in
    // 32 bits would let it through.
    groupSize.Text("Bad").I32(1).I32(21).I32(0).I32(1).Text("K").I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0x40000000);
    StoredBytes negative(false);
    // Seen as unsigned, -3 is 4294967293, so a negative count has to end as out of range like any
    // other count that is too large.
    negative.Text("Bad").I32(1).I32(21).I32(0).I32(-3);
    const std::vector<uint8_t> whole = SpellComputeShaderBytes({1, 1, 1});
    const CountCase cases[] = {
        {"variants", variants.Bytes()},
        {"thread-group values", groupSize.Bytes()},
        {"a negative kernel count", negative.Bytes()},
        {"cut short", std::vector<uint8_t>(whole.begin(), whole.begin() + 60)},
    };
    for (const CountCase& test : cases)
    {
        SCOPED_TRACE(test.what);
        ComputeShader& read = MakeShader();
        const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(test.bytes, read);
        EXPECT_TRUE(result.outOfRange);
        // One variant may remain, since in some cases the failure comes inside it, after the
        // variant count of 1 was accepted. More than one would mean that a refused count had still
        // resized the list.
        EXPECT_LE(read.GetVariants().size(), 1u);
        // Whatever was read builds without reaching past anything.
        read.ApplyLoadedState(0);
    }
}

TEST_F(ComputeShaderTestFixture, TheTypeTreeDescribesTheStoredLayout)
{
    // No variants are passed in, and the tree still describes the element types: it follows from
    // the declared fields, not from what the lists hold.
    ComputeShader& shader = MakeShader();
    TypeTree tree;
    BuildStoredTree(tree, shader, "ComputeShader");
    std::vector<std::string> lines;
    DescribeComputeStoredLayout(tree.Root(), 0, lines);
    const std::vector<std::string> expected = {
        "ComputeShader Base -1",
        " string m_Name 0x1 -1",
        "  Array Array 0x1 -1",
        "   int size 0x1 4",
        "   char data 0x1 1",
        " vector variants -1",
        "  Array Array -1",
        "   int size 4",
        "   ComputeShaderVariant data -1",
        "    int targetRenderer 4",
        "    int targetLevel 4",
        "    vector kernels -1",
        "     Array Array -1",
        "      int size 4",
        "      ComputeShaderKernel data -1",
        "       string name -1",
        "        Array Array 0x1 -1",
        "         int size 0x1 4",
        "         char data 0x1 1",
        "       vector cbs -1",
        "        Array Array -1",
        "         int size 4",
        "         ComputeShaderResource data -1",
        "          string name -1",
        "           Array Array 0x1 -1",
        "            int size 0x1 4",
        "            char data 0x1 1",
        "          string generatedName -1",
        "           Array Array 0x1 -1",
        "            int size 0x1 4",
        "            char data 0x1 1",
        "          int bindPoint 4",
        "          ComputeBufferCounter counter 8",
        "           int bindpoint 4",
        "           int offset 4",
    };
    // The size is checked first because the next line takes a range of expected.size() lines, and
    // a range past the end of the vector would be undefined behaviour.
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + std::ptrdiff_t(expected.size())), expected);
    // The first part of the tree is compared line by line and in order; for the rest it is enough
    // that a line occurs somewhere. Each line still has to match in full, indentation included,
    // but neither its position nor extra lines are checked.
    const auto has = [&lines](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    for (const char* line : {"       vector textures -1", "       vector builtinSamplers -1", "          unsigned int sampler 4",
             "       vector inBuffers -1", "       vector outBuffers -1", "       vector code 0x1 -1", "         UInt8 data 0x1 1",
             "       staticvector threadGroupSize -1", "         unsigned int data 4", "    vector constantBuffers -1",
             "      ComputeShaderCB data -1", "       int byteSize 4", "         ComputeShaderParam data -1", "          int colCount 4",
             "    bool resourcesResolved 1"})
        EXPECT_TRUE(has(line)) << line;
}

TEST_F(ComputeShaderTestFixture, ATypeCheckedReadKeepsWhatTheFileLacks)
{
    struct SparseCase
    {
        const char* what;
        std::vector<uint32_t> stored;
        uint32_t expected[3];
    };
    const SparseCase cases[] = {
        {"four values keep the first three", {4, 3, 2, 1}, {4, 3, 2}},
        {"two values: the third keeps its value", {6, 5}, {6, 5, 9}},
    };
    for (const SparseCase& test : cases)
    {
        SCOPED_TRACE(test.what);
        ComputeSparseShader sparse;
        sparse.variants.resize(2);
        // The first variant gets one kernel, to be read over the existing one. The second stays
        // without kernels and has no counterpart in the shader read into.
        sparse.variants[0].kernels.resize(1);
        sparse.variants[0].kernels[0].threadGroupSize.values = test.stored;
        // The stored object carries the sparse layout's tree along with its bytes. The
        // type-checked read needs both, since the tree tells it which fields the bytes contain.
        const StoredObject stored = StoreObject(sparse);

        // The shader read into holds one variant already, its kernel at (9, 9, 9) and its
        // resources marked resolved; the second variant is new.
        ComputeShaderVariant previous = MakeComputeTestVariant(17, 8);
        // True is set on purpose: the new second variant is expected to end up false, so the two
        // checks below can tell a kept value from a default one.
        previous.m_ResourcesResolved = true;
        ComputeShaderKernel kernel = MakeComputeTestKernel("Old", "code");
        for (uint32_t& value : kernel.m_ThreadGroupSize)
            value = 9;
        previous.m_Kernels.push_back(kernel);
        ComputeShader& read = MakeShader({previous});
        const StoredReadResult result = ReadTypeChecked(stored.tree, stored.bytes, read, 0, nullptr, "ComputeShader");
        EXPECT_FALSE(result.outOfRange);
        EXPECT_STREQ(read.GetName(), "Sparse");
        ASSERT_EQ(read.GetVariants().size(), 2u);
        const ComputeShaderVariant& first = read.GetVariants()[0];
        // The old variant had 17 here, so 21 proves that the stored field was read over it, while
        // level 8 beside it stayed.
        EXPECT_EQ(first.m_TargetRenderer, 21);
        EXPECT_EQ(first.m_TargetLevel, 8) << "a field the file lacks keeps its value";
        EXPECT_TRUE(first.m_ResourcesResolved);
        ASSERT_EQ(first.m_Kernels.size(), 1u);
        EXPECT_EQ(first.m_Kernels[0].m_NameID, PropertyNameToId("SparseK"));
        // The four bytes are the old kernel's "code". The kernel takes its new name and
        // thread-group size from the file but keeps the code, which the sparse layout does not
        // store.
        EXPECT_EQ(first.m_Kernels[0].m_Code.size(), 4u);
        const uint32_t* size = first.m_Kernels[0].m_ThreadGroupSize;
        EXPECT_EQ(std::vector<uint32_t>(size, size + 3), std::vector<uint32_t>(test.expected, test.expected + 3));
        EXPECT_FALSE(read.GetVariants()[1].m_ResourcesResolved) << "a new variant starts from its defaults";
        EXPECT_TRUE(read.GetVariants()[1].m_Kernels.empty());
    }

    // A shader stored with no variants reads back without any; using it adds its own empty one.
    ComputeSparseShader empty;
    const StoredObject stored = StoreObject(empty);
    // The shader starts with one variant, so an empty result shows that a stored count of 0
    // shrinks the list. A list the file does contain is replaced in length, unlike a field it
    // lacks.
    ComputeShader& read = MakeShader({MakeComputeTestVariant(21, 0)});
    ReadTypeChecked(stored.tree, stored.bytes, read, 0, nullptr, "ComputeShader");
    EXPECT_TRUE(read.GetVariants().empty());
    // Applying the loaded state looks for a variant that fits the device. With none stored it
    // appends an empty one, hence one variant but still no kernels.
    read.ApplyLoadedState(0);
    EXPECT_EQ(read.GetVariants().size(), 1u);
    EXPECT_EQ(read.GetKernelCount(), 0);
}

TEST_F(ComputeShaderTestFixture, AWrittenShaderReadsBackEqualThroughItsTypeTree)
{
    ComputeShader& written = MakeShader({MakeComputeStoredVariant()}, "Checked");
    StoredObject stored;
    // The tree and the bytes are taken from the same shader and have to describe the same layout,
    // because the reader finds its way through the bytes by the tree. With nothing missing or
    // extra, the full comparison at the end can demand equality in all the fields it covers.
    BuildStoredTree(stored.tree, written, "ComputeShader");
    stored.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(written);
    ComputeShader& read = MakeShader();
    const StoredReadResult result = ReadTypeChecked(stored.tree, stored.bytes, read, 0, nullptr, "ComputeShader");
    EXPECT_FALSE(result.outOfRange);
    ASSERT_EQ(read.GetVariants().size(), 1u);
    ExpectComputeVariantsEqual(read.GetVariants()[0], written.GetVariants()[0]);
}
