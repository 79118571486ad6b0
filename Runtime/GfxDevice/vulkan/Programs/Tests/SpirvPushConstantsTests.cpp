#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/vulkan/Programs/SmolV.h"
#include "Runtime/GfxDevice/vulkan/Programs/SpirvPushConstants.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/SpirvTestModules.h"

namespace
{
dynamic_array<uint32_t> ToDynamicArray(const std::vector<uint32_t>& words)
{
    dynamic_array<uint32_t> array;
    for (uint32_t word : words)
        array.push_back(word);
    return array;
}

std::vector<uint32_t> ToVector(const dynamic_array<uint32_t>& array)
{
    return std::vector<uint32_t>(array.data(), array.data() + array.size());
}

// Word index of the n-th instruction with the opcode (and, when given, first operand words).
size_t FindInstruction(const std::vector<uint32_t>& words, uint32_t opcode, int nth = 0, int operandIndex = -1,
    uint32_t operandValue = 0)
{
    for (size_t at = 5; at < words.size() && (words[at] >> 16) != 0; at += words[at] >> 16)
        if ((words[at] & 0xFFFF) == opcode && (operandIndex < 0 || words[at + operandIndex] == operandValue) && nth-- == 0)
            return at;
    return SIZE_MAX;
}

int CountInstructions(const std::vector<uint32_t>& words, uint32_t opcode, int operandIndex = -1, uint32_t operandValue = 0)
{
    int count = 0;
    while (FindInstruction(words, opcode, count, operandIndex, operandValue) != SIZE_MAX)
        ++count;
    return count;
}

constexpr uint32_t kTestOpVariable = 59;
constexpr uint32_t kTestOpDecorate = 71;
constexpr uint32_t kTestOpMemberDecorate = 72;
constexpr uint32_t kTestOpTypeArray = 28;
constexpr uint32_t kTestOpConstant = 43;

struct ConversionCase
{
    const char* shader;
    uint32_t limit;
    int32_t result;
    uint32_t blockSize;
    // Push-constant pointer types the access chains needed.
    uint32_t addedPointerTypes;
};

const ConversionCase kConversionCases[] = {
    // vec4 + float: 20 bytes, 32 rounded; one new pointer type for the vec4 read, one for the float.
    {"SmallBlock.frag", 128, int32_t(0x38000000 | (2 << 16) | 5), 32, 2},
    // The 160-byte block is passed over and the 16-byte block after it converted.
    {"LargeThenSmallBlock.frag", 128, int32_t(0x38000000 | (1 << 16) | 3), 16, 1},
    {"LargeBlockOnly.frag", 128, -1, 0, 0},
    {"LargeBlockOnly.frag", 160, int32_t(0x38000000 | 0), 160, 1},
    {"NoUniforms.frag", 128, -1, 0, 0},
    // Last member at 96 plus a vec4: 112; the two vec4 reads share one new pointer type.
    {"PaddedMembers.frag", 128, int32_t(0x38000000 | 1), 112, 3},
    {"PaddedMembers.frag", 111, -1, 0, 0},
    // The float array counts 16 bytes per element: 80 in all, over a limit of 64.
    {"ArrayLast.frag", 80, int32_t(0x38000000 | 2), 80, 2},
    {"ArrayLast.frag", 64, -1, 0, 0},
    {"Mat3Block.frag", 64, int32_t(0x38000000 | 4), 64, 1},
    {"Mat3Block.frag", 48, -1, 0, 0},
    // A storage block (Uniform storage, struct decorated BufferBlock) is written by the shader:
    // never a push constant, whatever its size; the uniform block after it is.
    {"StorageBlock.frag", 128, -1, 0, 0},
    {"StorageThenUniformBlock.frag", 128, int32_t(0x38000000 | 2), 16, 1},
    // Three reads of different types, one of them in a function after main.
    {"Shapes.vert", 128, int32_t(0x38000000 | 0), 80, 3},
};
} // namespace

TEST(SpirvPushConstants, TheFirstFittingUniformBlockBecomesAValidPushConstantBlock)
{
    for (const ConversionCase& row : kConversionCases)
    {
        SCOPED_TRACE(std::string(row.shader) + " limit " + std::to_string(row.limit));
        const std::vector<uint32_t> original = LoadTestShaderModule(row.shader);
        ASSERT_FALSE(original.empty());
        dynamic_array<uint32_t> module = ToDynamicArray(original);
        uint32_t blockSize = 12345;
        const int32_t result = ConvertUniformBlockToPushConstants(module, row.limit, &blockSize);
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(blockSize, row.blockSize);
        const std::vector<uint32_t> rewritten = ToVector(module);
        if (row.result == -1)
        {
            EXPECT_EQ(rewritten, original);
            continue;
        }
        // The two 4-word decorations are gone and each new pointer type added 4 words.
        EXPECT_EQ(rewritten.size(), original.size() - 8 + 4 * row.addedPointerTypes);
        EXPECT_EQ(rewritten[3], original[3] + row.addedPointerTypes);
        EXPECT_EQ(CountInstructions(rewritten, kTestOpVariable, 3, 9), 1);
        EXPECT_EQ(CountInstructions(rewritten, kTestOpDecorate, 2, 33) + 1, CountInstructions(original, kTestOpDecorate, 2, 33));
        EXPECT_EQ(CountInstructions(rewritten, kTestOpDecorate, 2, 34) + 1, CountInstructions(original, kTestOpDecorate, 2, 34));
        EXPECT_EQ(ValidateSpirv(rewritten), "");
    }
}

TEST(SpirvPushConstants, AMissingOutputSizeIsAllowed)
{
    dynamic_array<uint32_t> module = ToDynamicArray(LoadTestShaderModule("SmallBlock.frag"));
    EXPECT_EQ(ConvertUniformBlockToPushConstants(module, 128), int32_t(0x38000000 | (2 << 16) | 5));
}

TEST(SpirvPushConstants, AMalformedModuleIsRefusedUnchanged)
{
    const std::vector<uint32_t> good = LoadTestShaderModule("SmallBlock.frag");
    ASSERT_FALSE(good.empty());
    const size_t memberDecorate = FindInstruction(good, kTestOpMemberDecorate, 0, 3, 35);
    const size_t lastInstruction = [&]() {
        size_t last = 5;
        for (size_t at = 5; at < good.size(); at += good[at] >> 16)
            last = at;
        return last;
    }();
    const size_t bindingDecoration = FindInstruction(good, kTestOpDecorate, 0, 2, 33);
    ASSERT_NE(memberDecorate, SIZE_MAX);
    ASSERT_NE(bindingDecoration, SIZE_MAX);

    struct MalformedCase
    {
        const char* name;
        std::vector<uint32_t> words;
    };
    std::vector<MalformedCase> cases;
    const auto with = [&](const char* name, auto change) {
        std::vector<uint32_t> words = good;
        change(words);
        cases.push_back({name, words});
    };
    with("header only", [](std::vector<uint32_t>& w) { w.resize(5); });
    with("shorter than a header", [](std::vector<uint32_t>& w) { w.resize(3); });
    with("wrong magic", [](std::vector<uint32_t>& w) { w[0] = 0x03022307; });
    with("last instruction runs past the end", [&](std::vector<uint32_t>& w) { w[lastInstruction] += 1u << 16; });
    // Past the conversion point: the whole module must still be refused untouched.
    with("zero word count in the function body", [&](std::vector<uint32_t>& w) { w[lastInstruction] &= 0xFFFF; });
    with("member index 0xFFFFFFFF", [&](std::vector<uint32_t>& w) { w[memberDecorate + 2] = 0xFFFFFFFFu; });
    with("member index past the cap", [&](std::vector<uint32_t>& w) { w[memberDecorate + 2] = kSpirvMaxMemberIndex + 1; });
    // A decoration shortened to three words: its value would be read from the next instruction.
    with("binding decoration without its value", [&](std::vector<uint32_t>& w) {
        w[bindingDecoration] = (3u << 16) | kTestOpDecorate;
        w.erase(w.begin() + bindingDecoration + 3);
    });
    with("truncated in the middle", [&](std::vector<uint32_t>& w) { w.resize(w.size() / 2 + 1); });
    for (const MalformedCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        dynamic_array<uint32_t> module = ToDynamicArray(row.words);
        uint32_t blockSize = 7;
        EXPECT_EQ(ConvertUniformBlockToPushConstants(module, 128, &blockSize), -1);
        EXPECT_EQ(blockSize, 0u);
        EXPECT_EQ(ToVector(module), row.words);
    }
}

TEST(SpirvPushConstants, ManyMemberDecorationsOfHighIndicesStayInSmallMemory)
{
    // 60000 five-word Offset decorations, each of member 16383 of a struct id of its own: a table
    // of offsets per struct would need about 4 GB here.
    const std::vector<uint32_t> good = LoadTestShaderModule("SmallBlock.frag");
    const size_t firstMemberDecorate = FindInstruction(good, kTestOpMemberDecorate);
    ASSERT_NE(firstMemberDecorate, SIZE_MAX);
    constexpr uint32_t kDecorations = 60000;
    std::vector<uint32_t> hostile;
    hostile.reserve(kDecorations * 5);
    for (uint32_t i = 0; i < kDecorations; ++i)
        hostile.insert(hostile.end(), {(5u << 16) | kTestOpMemberDecorate, good[3] + 1000 + i, kSpirvMaxMemberIndex, 35, 4 * i});
    std::vector<uint32_t> words = good;
    words.insert(words.begin() + firstMemberDecorate, hostile.begin(), hostile.end());

    rusage before = {};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &before), 0);
    dynamic_array<uint32_t> module = ToDynamicArray(words);
    uint32_t blockSize = 0;
    // The decorations name no block in use: the conversion is that of the plain module.
    EXPECT_EQ(ConvertUniformBlockToPushConstants(module, 128, &blockSize), int32_t(0x38000000 | (2 << 16) | 5));
    EXPECT_EQ(blockSize, 32u);
    EXPECT_EQ(module.size(), words.size() - 8 + 2 * 4);
    rusage after = {};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &after), 0);
    // The peak resident size in KiB: the module is 1.2 MB, its copies and the walk's table a few more.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256L * 1024);

    // With nothing to convert the walk refuses the module, still without the large tables.
    std::vector<uint32_t> onlyDecorations = {0x07230203, 0x00010000, 0, good[3] + 1000 + kDecorations, 0};
    onlyDecorations.insert(onlyDecorations.end(), hostile.begin(), hostile.end());
    dynamic_array<uint32_t> bare = ToDynamicArray(onlyDecorations);
    EXPECT_EQ(ConvertUniformBlockToPushConstants(bare, 128, &blockSize), -1);
    EXPECT_EQ(blockSize, 0u);
    EXPECT_EQ(ToVector(bare), onlyDecorations);
}

TEST(SpirvPushConstants, ArraySizesThatOverflowAreRefused)
{
    // vec4 rows[10] with the length constant raised to 2^31: 16 x 2^31 bytes is past the cap.
    const std::vector<uint32_t> good = LoadTestShaderModule("LargeBlockOnly.frag");
    const size_t array = FindInstruction(good, kTestOpTypeArray);
    ASSERT_NE(array, SIZE_MAX);
    const size_t length = FindInstruction(good, kTestOpConstant, 0, 2, good[array + 3]);
    ASSERT_NE(length, SIZE_MAX);
    std::vector<uint32_t> words = good;
    words[length + 3] = 0x80000000u;
    dynamic_array<uint32_t> module = ToDynamicArray(words);
    EXPECT_EQ(ConvertUniformBlockToPushConstants(module, 0xFFFFFFFFu), -1);
    EXPECT_EQ(ToVector(module), words);
}

TEST(SpirvPushConstants, AStageIsExtractedFromItsTableEntryAndBadEntriesAreRefused)
{
    const std::vector<uint32_t> spirv = LoadTestShaderModule("SmallBlock.frag");
    std::vector<uint8_t> stream;
    ASSERT_TRUE(smolv::Encode(spirv.data(), spirv.size() * 4, stream));
    // A table of 11 words: stage 0 empty, stage 1 the stream right after the table.
    std::vector<uint32_t> table(11, 0);
    table[3] = 11 * 4;
    table[4] = uint32_t(stream.size());
    std::vector<uint8_t> blob(table.size() * 4);
    std::memcpy(blob.data(), table.data(), blob.size());
    blob.insert(blob.end(), stream.begin(), stream.end());

    dynamic_array<uint32_t> output;
    output.push_back(42);
    EXPECT_TRUE(ExtractStageSpirv(blob.data(), blob.size(), 0, output));
    ASSERT_EQ(output.size(), 1u);
    EXPECT_EQ(output[0], 42u);
    EXPECT_TRUE(ExtractStageSpirv(blob.data(), blob.size(), 1, output));
    EXPECT_EQ(ToVector(output), spirv);

    struct BadBlobCase
    {
        const char* name;
        size_t entry;
        uint32_t value;
        size_t blobSize;
    };
    const BadBlobCase badCases[] = {
        {"offset past the blob", 3, uint32_t(blob.size() + 1), blob.size()},
        {"size past the blob", 4, uint32_t(stream.size() + 1), blob.size()},
        {"stream cut short", 4, uint32_t(stream.size() - 3), blob.size()},
        {"table cut short", 4, uint32_t(stream.size()), 16},
        // The stream starts at word 11: a header that gives no decoded size is a broken stage.
        {"stream with a wrong magic", 11, 0x4C4F4D53u, blob.size()},
        {"stream of an unknown version", 12, 0x00010300u, blob.size()},
        {"decoded size not a multiple of 4", 16, uint32_t(spirv.size() * 4 + 2), blob.size()},
        {"decoded size past the cap", 16, 0xFFFFFFF0u, blob.size()},
    };
    for (const BadBlobCase& row : badCases)
    {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> bad = blob;
        std::memcpy(bad.data() + row.entry * 4, &row.value, 4);
        dynamic_array<uint32_t> kept;
        kept.push_back(7);
        EXPECT_FALSE(ExtractStageSpirv(bad.data(), row.blobSize, 1, kept));
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0], 7u);
    }
    EXPECT_FALSE(ExtractStageSpirv(blob.data(), blob.size(), 5, output));
}
