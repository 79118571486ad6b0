// Program blob entries read as sub-programs: what each part of an entry fills, and the entries
// that must give null (truncated, out of bounds, a channel naming nothing).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Shaders/Programs/SerializedSubProgram.h"
#include "Runtime/Rendering/Shaders/Programs/SubProgramBlobReader.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderBlobTestWriter.h"

namespace
{
// Builds program blob entries in memory and checks what the blob reader makes of them. Well-formed
// entries start as a SubProgramBlobDescription that the test writer turns into bytes, while
// malformed ones are spelled out word by word, since their counts and lengths must disagree with
// the bytes present. Both sorts go through one helper that hands the reader a begin and end
// pointer. The type query is checked beside the full read because it can succeed on an entry the
// full read refuses. Names are compared as text, by turning the stored ids back into strings.
std::string BlobTestNameOf(int32_t id)
{
    return GetPropertyName(id);
}

std::unique_ptr<SerializedSubProgram> BlobTestReadEntry(const std::vector<uint8_t>& bytes)
{
    return ReadSubProgramFromBlob(bytes.data(), bytes.data() + bytes.size());
}

// An entry with something in every part.
SubProgramBlobDescription BlobTestFullEntry()
{
    SubProgramBlobDescription entry;
    entry.type = 6;
    entry.keywords = {"POINT", "BLOB_READER_KEYWORD"};
    entry.code = {'v', 'o', 'i', 'd', ' ', 'm', 'a', 'i', 'n'};
    // Bit 9 belongs to none of the channel sources below, so finding it in the final map shows
    // that the channels add to the stored mask and do not replace it.
    entry.sourceMask = 1u << 9;
    entry.channels = {{0, 0}, {3, 4}, {4, 4}, {5, 0xFFFFFFFFu}};
    // The numbers after a parameter's name are type, rows, columns, matrix flag, array size and
    // index. "_Matrix" is therefore 3 x 4, an array of 2, at index 32.
    entry.groups = {
        {"", 0, {{"_Color", 0, 1, 4, 0, 0, 16}, {"_Matrix", 0, 3, 4, 1, 2, 32}}},
        {"PerDraw", 96, {{"_InBuffer", 5, 1, 2, 0, 0, 0}, {"_BufferMatrix", 1, 4, 4, 1, 0, 16}}},
    };
    // Each binding is a name, a kind, an index and one extra word whose meaning depends on the
    // kind: sampler and dimension for a texture, original index for kind 3, sampler state for kind
    // 4. The unknown kind is not last, so a reader that loses its place there also loses
    // "_AfterUnknown".
    entry.bindings = {
        {"_MainTex", 0, 1, 0xFFFFFF02u},
        {"_SamplerTex", 0, 2, 0x00000302u},
        {"PerDraw", 1, 3, 0},
        {"_Buffer", 2, 4, 0},
        {"_Target", 3, 5, 6},
        {"sampler_MainTex", 4, 7, 0xABCDu},
        {"_Unknown", 7, 9, 9},
        {"_AfterUnknown", 2, 8, 0},
    };
    return entry;
}

TEST(SubProgramBlobReader, FullEntryFillsEveryTable)
{
    // The byte vector is a temporary that dies at the end of this statement, so every check below
    // relies on the sub-program holding its own copy of the data.
    const std::unique_ptr<SerializedSubProgram> sub = BlobTestReadEntry(WriteSubProgramBlobEntry(BlobTestFullEntry()));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->m_GpuProgramType, 6);
    // The description sets neither a tier nor a blob index, so both are expected to hold their
    // "any" and "none" values.
    EXPECT_EQ(sub->m_ShaderHardwareTier, kShaderHardwareTierAny);
    EXPECT_EQ(sub->m_BlobIndex, kNoShaderBlobIndex);
    EXPECT_TRUE(sub->m_KeywordBits.IsEnabled(GetShaderKeywordIndex("POINT")));
    EXPECT_TRUE(sub->m_KeywordBits.IsEnabled(GetShaderKeywordIndex("BLOB_READER_KEYWORD")));
    EXPECT_EQ(sub->m_KeywordBits.Count(), 2);
    EXPECT_EQ(std::string(sub->m_Code.begin(), sub->m_Code.end()), "void main");
    EXPECT_EQ(sub->m_Code.GetMemoryLabel(), kMemDynamicArray);

    // Source 3 then 4 to target 4 leave one entry; target -1 adds none but sets its bit.
    ASSERT_EQ(sub->m_Channels.m_Channels.size(), 2u);
    EXPECT_EQ(sub->m_Channels.m_Channels[1].source, 4);
    EXPECT_EQ(sub->m_Channels.m_Channels[1].target, 4);
    // Source 3 keeps its bit although source 4 took over its entry: the map records every source
    // seen, not just those left in the channel list.
    EXPECT_EQ(sub->m_Channels.m_SourceMap, (1u << 9) | (1u << 0) | (1u << 3) | (1u << 4) | (1u << 5));

    ASSERT_EQ(sub->m_VectorParams.size(), 1u);
    EXPECT_EQ(BlobTestNameOf(sub->m_VectorParams[0].m_NameID), "_Color");
    EXPECT_EQ(sub->m_VectorParams[0].m_Index, 16);
    EXPECT_EQ(sub->m_VectorParams[0].m_ColCount, 4);
    ASSERT_EQ(sub->m_MatrixParams.size(), 1u);
    EXPECT_EQ(sub->m_MatrixParams[0].m_RowCount, 3);
    EXPECT_EQ(sub->m_MatrixParams[0].m_ArraySize, 2);
    ASSERT_EQ(sub->m_ConstantBuffers.size(), 1u); // the first group adds no buffer
    const ConstantBuffer& buffer = sub->m_ConstantBuffers[0];
    EXPECT_EQ(BlobTestNameOf(buffer.m_NameID), "PerDraw");
    EXPECT_EQ(buffer.m_Size, 96);
    ASSERT_EQ(buffer.m_ValueParams.size(), 2u);
    EXPECT_EQ(buffer.m_ValueParams[0].m_Type, 5);
    EXPECT_EQ(buffer.m_ValueParams[0].m_ColCount, 2);
    EXPECT_TRUE(buffer.m_ValueParams[1].IsMatrix());

    ASSERT_EQ(sub->m_TextureParams.size(), 2u);
    EXPECT_EQ(sub->m_TextureParams[0].m_SamplerIndex, -1); // all 24 sampler bits set
    EXPECT_EQ(sub->m_TextureParams[0].m_Dimension, 2);
    // The extra word 0x00000302 splits into a low byte of 2, the dimension, and 3 in the 24 bits
    // above it, the sampler index.
    EXPECT_EQ(sub->m_TextureParams[1].m_SamplerIndex, 3);
    EXPECT_EQ(sub->m_TextureParams[1].m_Dimension, 2);
    ASSERT_EQ(sub->m_ConstantBufferBindings.size(), 1u);
    EXPECT_EQ(sub->m_ConstantBufferBindings[0].m_Index, 3);
    ASSERT_EQ(sub->m_BufferParams.size(), 2u); // kind 7 is skipped, the binding after it read
    EXPECT_EQ(BlobTestNameOf(sub->m_BufferParams[1].m_NameID), "_AfterUnknown");
    ASSERT_EQ(sub->m_UAVParams.size(), 1u);
    EXPECT_EQ(sub->m_UAVParams[0].m_OriginalIndex, 6);
    ASSERT_EQ(sub->m_Samplers.size(), 1u);
    EXPECT_EQ(sub->m_Samplers[0].m_SamplerState, 0xABCDu);
    EXPECT_EQ(sub->m_Samplers[0].m_BindPoint, 7u);
    // An empty range given as two null pointers yields type 0.
    EXPECT_EQ(GetSubProgramBlobType(nullptr, nullptr), 0u);
}

TEST(SubProgramBlobReader, EveryProperPrefixOfAnEntryIsRefused)
{
    const std::vector<uint8_t> bytes = WriteSubProgramBlobEntry(BlobTestFullEntry());
    // The bound is strict because the full length is a valid entry; each shorter length must fail
    // wherever the cut falls, even inside a name or a number.
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        // The prefix is copied into a vector of its own, so a read past its end leaves the vector
        // and does not quietly find the rest of the entry.
        const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + length);
        EXPECT_EQ(BlobTestReadEntry(prefix), nullptr) << length;
        // The type occupies bytes 4 to 7, after the magic. From 8 bytes on it is reported,
        // although the entry as a whole is still refused.
        EXPECT_EQ(GetSubProgramBlobType(prefix.data(), prefix.data() + prefix.size()), length >= 8 ? 6u : 0u) << length;
    }
}

// Byte-level cases: an entry built from words, read whole.
struct RawEntryRow
{
    const char* what;
    std::vector<uint32_t> words;
    // Whether the full read gives a sub-program. It is independent of the type below: a row may be
    // unreadable and still report type 6.
    bool readable;
    uint32_t type;
};

// Six words: the magic, the type and four zeros. The body's keyword count comes straight after
// them.
std::vector<uint32_t> BlobTestRawHeader(uint32_t type)
{
    return {kSubProgramBlobMagic, type, 0, 0, 0, 0};
}

std::vector<uint32_t> BlobTestConcat(std::vector<uint32_t> a, const std::vector<uint32_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(SubProgramBlobReader, ByteCases)
{
    // keywords 0, code 0, mask 0, channels 0, groups 0, bindings 0
    const std::vector<uint32_t> emptyBody = {0, 0, 0, 0, 0, 0};
    // The large values are picked so that careless 32-bit arithmetic would accept them. Rounding
    // 0xFFFFFFFD up to a multiple of four wraps to 0, and 0x20000000 channels of 8 bytes each also
    // come to 0. The channel rows sit on both sides of the limits: sources up to 7 and targets up
    // to 27 are taken, and -1 is the one negative target allowed.
    const RawEntryRow rows[] = {
        {"only the magic", {kSubProgramBlobMagic}, false, 0},
        {"a wrong magic", BlobTestConcat({0x0C044F33u, 6, 0, 0, 0, 0}, emptyBody), false, 0},
        {"the header alone", BlobTestRawHeader(6), false, 6},
        {"an empty entry", BlobTestConcat(BlobTestRawHeader(6), emptyBody), true, 6},
        {"a code size past the end", BlobTestConcat(BlobTestRawHeader(6), {0, 9, 0x64696F76u}), false, 6},
        {"a code size that wraps in 32 bits", BlobTestConcat(BlobTestRawHeader(6), {0, 0xFFFFFFFDu, 0, 0, 0, 0, 0}), false, 6},
        {"a keyword length that wraps in 32 bits", BlobTestConcat(BlobTestRawHeader(6), {1, 0xFFFFFFFFu, 0, 0, 0, 0, 0}), false, 6},
        {"more keywords than bytes", BlobTestConcat(BlobTestRawHeader(6), {0xFFFFFFFFu, 0, 0, 0, 0, 0}), false, 6},
        {"more channels than bytes", BlobTestConcat(BlobTestRawHeader(6), {0, 0, 0, 0x20000000u, 0, 0}), false, 6},
        {"more groups than bytes", BlobTestConcat(BlobTestRawHeader(6), {0, 0, 0, 0, 0x7FFFFFFFu, 0}), false, 6},
        {"more parameters than bytes", BlobTestConcat(BlobTestRawHeader(6), {0, 0, 0, 0, 1, 0, 16, 0xFFFFFFFFu, 0}), false, 6},
        {"more bindings than bytes", BlobTestConcat(BlobTestRawHeader(6), {0, 0, 0, 0, 0, 0x80000000u}), false, 6},
        {"channel source 7 to target 27", BlobTestConcat(BlobTestRawHeader(6), {0, 0, 0, 1, 7, 27, 0, 0}), true, 6},
        {"channel source 8", BlobTestConcat(BlobTestRawHeader(6), {0, 0, 0, 1, 8, 12, 0, 0}), false, 6},
        {"channel source 32, the old modulo", BlobTestConcat(BlobTestRawHeader(6), {0, 0, 0, 1, 32, 12, 0, 0}), false, 6},
        {"channel target 28", BlobTestConcat(BlobTestRawHeader(6), {0, 0, 0, 1, 0, 28, 0, 0}), false, 6},
        {"channel target -2", BlobTestConcat(BlobTestRawHeader(6), {0, 0, 0, 1, 0, 0xFFFFFFFEu, 0, 0}), false, 6},
        {"a binding of kind 7 alone", BlobTestConcat(BlobTestRawHeader(6), {0, 0, 0, 0, 0, 1, 0, 7, 0, 0}), true, 6},
    };
    for (const RawEntryRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        std::vector<uint8_t> bytes(row.words.size() * 4);
        std::memcpy(bytes.data(), row.words.data(), bytes.size());
        const std::unique_ptr<SerializedSubProgram> sub = BlobTestReadEntry(bytes);
        // A failed expectation does not stop the loop, so the remaining rows still run; this is
        // why the pointer is tested again before it is used.
        EXPECT_EQ(sub != nullptr, row.readable);
        EXPECT_EQ(GetSubProgramBlobType(bytes.data(), bytes.data() + bytes.size()), row.type);
        if (sub != nullptr)
        {
            EXPECT_EQ(sub->m_GpuProgramType, int32_t(row.type));
        }
    }
}

TEST(SubProgramBlobReader, GroupsDecideWhereValuesLand)
{
    SubProgramBlobDescription one;
    // Unlike the first group of the full entry, this one has a name and a size, yet its values
    // must still land outside any buffer. Being first decides it, not being unnamed.
    one.groups = {{"Globals", 64, {{"_A", 0, 1, 4, 0, 0, 0}, {"_B", 0, 1, 3, 0, 0, 16}}}};
    const std::unique_ptr<SerializedSubProgram> first = BlobTestReadEntry(WriteSubProgramBlobEntry(one));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_VectorParams.size(), 2u);
    EXPECT_TRUE(first->m_ConstantBuffers.empty());

    // Copying the first description leaves the added group as the only difference, so the buffer
    // that appears can come only from it.
    SubProgramBlobDescription two = one;
    two.groups.push_back({"Second", 32, {{"_C", 0, 1, 4, 0, 0, 0}}});
    const std::unique_ptr<SerializedSubProgram> second = BlobTestReadEntry(WriteSubProgramBlobEntry(two));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_VectorParams.size(), 2u);
    ASSERT_EQ(second->m_ConstantBuffers.size(), 1u);
    ASSERT_EQ(second->m_ConstantBuffers[0].m_ValueParams.size(), 1u);
    EXPECT_EQ(BlobTestNameOf(second->m_ConstantBuffers[0].m_ValueParams[0].m_NameID), "_C");
}

TEST(SubProgramBlobReader, EntryNeedNotEndOnTheLastByteItReads)
{
    // An entry is read from its start; bytes after its last field are not its business.
    std::vector<uint8_t> bytes = WriteSubProgramBlobEntry(BlobTestFullEntry());
    // Three extra bytes do not make a whole word, so the surplus need not be aligned or look like
    // a further field.
    bytes.resize(bytes.size() + 3, 0xEE);
    EXPECT_NE(BlobTestReadEntry(bytes), nullptr);
}
} // namespace
