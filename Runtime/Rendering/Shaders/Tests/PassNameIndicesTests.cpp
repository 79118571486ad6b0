// A stored pass's name table: compaction hands out indices in the walk order, restoration puts
// the names and keyword bits back, and what neither may disturb.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Shaders/Programs/PassNameIndices.h"
#include "Runtime/Rendering/Shaders/Programs/SerializedSubProgram.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"

namespace
{
// A pass as the table sees it: six program slots and the mask of those in use.
struct NameTestPass
{
    // The records live by value in a vector, so a second Add to one slot may reallocate and
    // invalidate a reference handed out earlier for that slot. Adding to another slot leaves it
    // valid.
    std::vector<SerializedSubProgram> slots[kPassProgramSlotCount];
    uint32_t mask = 0;
    PassNameIndexMap table;

    PassProgramSlots Slots()
    {
        // The spans view the vectors' current storage, so they are made anew for each call. A span
        // kept across an Add could dangle.
        PassProgramSlots result;
        for (int i = 0; i < kPassProgramSlotCount; ++i)
            result[i] = std::span<SerializedSubProgram>(slots[i]);
        return result;
    }
    SerializedSubProgram& Add(int slot)
    {
        // Bit n stands for slot n. A test that wants a filled slot skipped must change the mask
        // after its last Add, since Add sets the bit again.
        mask |= 1u << slot;
        return slots[slot].emplace_back();
    }
    // Compaction writes the table and also the m_NameIndex and m_KeywordIndices of the records in
    // the slots, so a later Resolve can work from both.
    void Build() { BuildPassNameIndices(table, mask, Slots()); }
    void Resolve() { ResolvePassNameIndices(table, mask, Slots()); }
};

std::string PassTestNameOf(int32_t id)
{
    return GetPropertyName(id);
}

int32_t PassTestIdOf(const char* name)
{
    int32_t id = kNonInitializedPropertyId;
    InternPropertyName(id, name);
    return id;
}

// One record of every kind, named after its place in the walk order.
void AddNamedRecordOfEachKind(SerializedSubProgram& sub, const std::string& prefix)
{
    // The records added before the first AddConstantBuffer belong to the subprogram itself. A
    // vector or matrix added after one goes into the m_ValueParams of the latest buffer.
    sub.AddVectorParam((prefix + "vector").c_str(), 0, 0, 0, 4);
    sub.AddMatrixParam((prefix + "matrix").c_str(), 0, 0, 0, 4);
    sub.AddTextureParam((prefix + "texture").c_str(), 0, -1, 2);
    sub.AddUAVParam((prefix + "uav").c_str(), 0, 0);
    sub.AddConstantBufferBinding((prefix + "binding").c_str(), 0);
    sub.AddBufferParam((prefix + "buffer").c_str(), 0);
    sub.AddConstantBuffer((prefix + "cbA").c_str(), 64);
    // The matrix goes in before the vector, so the order of storage in cbA differs from the walk
    // order, which takes vectors first.
    sub.AddMatrixParam((prefix + "cbA.matrix").c_str(), 0, 0, 0, 4);
    sub.AddVectorParam((prefix + "cbA.vector").c_str(), 0, 0, 0, 4);
    sub.AddConstantBuffer((prefix + "cbB").c_str(), 16);
    sub.AddVectorParam((prefix + "cbB.vector").c_str(), 0, 0, 0, 4);
}

// Both buffer names come before the values of either buffer, and bindings and buffer parameters
// come last. The eleven names take indices 0 to 10 in the first subprogram walked, so its keywords
// start at 11.
const char* const kPassNameWalkOrder[] = {"vector", "matrix", "texture", "uav", "cbA", "cbB", "cbA.vector", "cbA.matrix",
    "cbB.vector", "binding", "buffer"};

TEST(PassNameIndices, CompactionNumbersNamesInWalkOrder)
{
    NameTestPass pass;
    // Slot 2 is filled before slot 1, yet the "v." names are expected first: the walk follows slot
    // numbers, not the order of filling.
    AddNamedRecordOfEachKind(pass.Add(2), "f.");
    AddNamedRecordOfEachKind(pass.Add(1), "v.");
    AddNamedRecordOfEachKind(pass.Add(3), "skipped."); // its mask bit is cleared below
    pass.mask &= ~(1u << 3);
    // POINT is enabled before SPOT, but the bits are walked by keyword index, so SPOT still gets
    // the lower name index.
    pass.slots[1][0].m_KeywordBits.Enable(GetShaderKeywordIndex("POINT"));
    pass.slots[1][0].m_KeywordBits.Enable(GetShaderKeywordIndex("SPOT"));
    pass.Build();

    std::vector<std::string> expected;
    // The list position is the expected index: "v." names take 0 to 10, SPOT 11, POINT 12, and
    // "f." names 13 to 23, which makes 24 entries.
    for (const char* prefix : {"v.", "f."})
    {
        for (const char* name : kPassNameWalkOrder)
            expected.push_back(std::string(prefix) + name);
        if (std::string(prefix) == "v.")
        {
            expected.push_back("SPOT"); // keyword 0 before keyword 3
            expected.push_back("POINT");
        }
    }
    ASSERT_EQ(pass.table.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto found = pass.table.find(core::string(expected[i].c_str()));
        // This must stop the test on a missing name, because the next line dereferences the
        // iterator.
        ASSERT_NE(found, pass.table.end()) << expected[i];
        EXPECT_EQ(found->second, int32_t(i)) << expected[i];
    }
    const SerializedSubProgram& vertex = pass.slots[1][0];
    EXPECT_EQ(vertex.m_VectorParams[0].m_NameIndex, 0);
    // Element 0 is the matrix because it was added first, while its index 7 is its place in the
    // walk order.
    EXPECT_EQ(vertex.m_ConstantBuffers[0].m_ValueParams[0].m_NameIndex, 7); // cbA's matrix
    EXPECT_EQ(vertex.m_ConstantBuffers[0].m_ValueParams[1].m_NameIndex, 6); // cbA's vector
    ASSERT_EQ(vertex.m_KeywordIndices.size(), 2u);
    EXPECT_EQ(vertex.m_KeywordIndices[0], 11);
    EXPECT_EQ(vertex.m_KeywordIndices[1], 12);
    EXPECT_EQ(pass.slots[3][0].m_VectorParams[0].m_NameIndex, -1); // a masked-off slot is not walked
}

TEST(PassNameIndices, OneNameGetsOneIndexAndCompactingTwiceChangesNothing)
{
    NameTestPass pass;
    // Slot 1 is walked first, so "_Shared" takes 0. In slot 2 textures precede constant buffers,
    // so "_MainTex" takes 1 and the buffer then reuses 0, although it is a record of another kind
    // in another slot.
    pass.Add(1).AddVectorParam("_Shared", 0, 0, 0, 4);
    SerializedSubProgram& other = pass.Add(2);
    other.AddTextureParam("_MainTex", 0, -1, 2);
    other.AddConstantBuffer("_Shared", 16);
    pass.Build();
    ASSERT_EQ(pass.table.size(), 2u);
    EXPECT_EQ(pass.slots[1][0].m_VectorParams[0].m_NameIndex, 0);
    EXPECT_EQ(pass.slots[2][0].m_ConstantBuffers[0].m_NameIndex, 0);
    EXPECT_EQ(pass.slots[2][0].m_TextureParams[0].m_NameIndex, 1);

    // A copy is needed, since the second Build works on the same table.
    const PassNameIndexMap first = pass.table;
    pass.Build();
    EXPECT_EQ(pass.table, first);
    EXPECT_EQ(pass.slots[2][0].m_TextureParams[0].m_NameIndex, 1);
}

TEST(PassNameIndices, KeywordWithoutRegisteredNameTakesTheEmptyNamesIndex)
{
    int32_t unregistered = -1;
    // The search runs down from the highest keyword index and ends at the first one whose name is
    // empty.
    for (int32_t k = kShaderKeywordCount - 1; k >= 0 && unregistered < 0; --k)
        if (GetShaderKeywordName(k)[0] == '\0')
            unregistered = k;
    // Without such a keyword the index would still be -1, which is no bit that could be enabled
    // below.
    ASSERT_GE(unregistered, 0);

    NameTestPass pass;
    SerializedSubProgram& sub = pass.Add(1);
    sub.AddVectorParam("", 0, 0, 0, 4); // the empty name, first in the walk
    // A second name makes the result telling: the keyword must get 0 because it shares the empty
    // name, not because the table holds a single entry.
    sub.AddVectorParam("_Other", 16, 0, 0, 4);
    sub.m_KeywordBits.Enable(unregistered);
    pass.Build();
    ASSERT_EQ(sub.m_KeywordIndices.size(), 1u);
    EXPECT_EQ(sub.m_KeywordIndices[0], 0);
    // The keyword adds no third entry, as its empty name is already in the table.
    EXPECT_EQ(pass.table.size(), 2u);
}

TEST(PassNameIndices, CompactionThenRestorationGivesTheSameNamesAndKeywords)
{
    NameTestPass pass;
    SerializedSubProgram& sub = pass.Add(1);
    AddNamedRecordOfEachKind(sub, "");
    sub.m_KeywordBits.Enable(GetShaderKeywordIndex("FOG_EXP"));
    sub.m_KeywordBits.Enable(GetShaderKeywordIndex("PASS_NAME_TEST_KEYWORD"));
    // The copy is taken before the bits are reset, to compare with what restoration rebuilds from
    // m_KeywordIndices.
    const ShaderKeywordBits keywords = sub.m_KeywordBits;
    pass.Build();

    // What a reader holds before restoration: indices, no names, no keyword bits.
    SerializedSubProgram& read = sub;
    const int32_t vectorID = read.m_VectorParams[0].m_NameID;
    // The four IDs wiped here cover a loose parameter, a buffer's own name, a value inside a
    // buffer and a buffer binding, so restoration has to reach nested records too.
    read.m_VectorParams[0].m_NameID = -1;
    read.m_ConstantBuffers[1].m_NameID = -1;
    read.m_ConstantBuffers[0].m_ValueParams[0].m_NameID = -1;
    read.m_BufferParams[0].m_NameID = -1;
    read.m_KeywordBits.Reset();
    pass.Resolve();
    EXPECT_EQ(read.m_VectorParams[0].m_NameID, vectorID);
    EXPECT_EQ(PassTestNameOf(read.m_ConstantBuffers[1].m_NameID), "cbB");
    EXPECT_EQ(PassTestNameOf(read.m_ConstantBuffers[0].m_ValueParams[0].m_NameID), "cbA.matrix");
    EXPECT_EQ(PassTestNameOf(read.m_BufferParams[0].m_NameID), "buffer");
    EXPECT_TRUE(read.m_KeywordBits == keywords);
}

TEST(PassNameIndices, RestorationLeavesWhatTheTableCannotName)
{
    struct Row
    {
        const char* what;
        std::vector<std::pair<const char*, int32_t>> table;
        uint32_t mask;
        // The index put on the record by hand, as if it had been read from storage.
        int32_t nameIndex;
        const char* expectedName;
        bool keywordBitKept;
    };
    // Mask 2u selects slot 1, which holds the record. In the dangling row the table knows index 1
    // but the record asks for 5, so the old name stays.
    const Row rows[] = {
        {"an empty table", {}, 2u, 0, "_Before", false},
        {"a dangling index", {{"_Table", 1}}, 2u, 5, "_Before", false},
        {"no index", {{"_Table", 0}}, 2u, -1, "_Before", false},
        {"a cleared mask bit", {{"_Table", 0}}, 0u, 0, "_Before", true},
        {"two names of one index: the first in name order", {{"_Zed", 0}, {"_Abc", 0}}, 2u, 0, "_Abc", false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        NameTestPass pass;
        SerializedSubProgram& sub = pass.Add(1);
        // Add has already set bit 1, so the row's mask has to be stored after it.
        pass.mask = row.mask;
        sub.AddVectorParam("_Before", 0, 0, 0, 4);
        sub.m_VectorParams[0].m_NameIndex = row.nameIndex;
        sub.m_KeywordBits.Enable(7); // no keyword indices: restoration clears the bits it walks
        for (const auto& [name, index] : row.table)
            pass.table.emplace(core::string(name), index);
        pass.Resolve();
        EXPECT_EQ(PassTestNameOf(sub.m_VectorParams[0].m_NameID), row.expectedName);
        // Restoration writes the name and leaves the index alone, even when the index is dangling.
        EXPECT_EQ(sub.m_VectorParams[0].m_NameIndex, row.nameIndex);
        // Keyword bits are rebuilt for a walked slot even if the table is empty, so bit 7 survives
        // in the masked-off row alone.
        EXPECT_EQ(sub.m_KeywordBits.IsEnabled(7), row.keywordBitKept);
    }
}

TEST(PassNameIndices, EmptyMaskLeavesTheTableEmpty)
{
    NameTestPass pass;
    AddNamedRecordOfEachKind(pass.Add(1), "x.");
    pass.mask = 0;
    // A leftover entry shows that Build clears the table even when there is no slot to walk.
    pass.table.emplace(core::string("_Stale"), 3);
    pass.Build();
    EXPECT_TRUE(pass.table.empty());
    EXPECT_EQ(pass.slots[1][0].m_VectorParams[0].m_NameIndex, -1);
    // The record keeps its name ID, as compaction did not touch it.
    EXPECT_EQ(PassTestIdOf("x.vector"), pass.slots[1][0].m_VectorParams[0].m_NameID);
}
} // namespace
