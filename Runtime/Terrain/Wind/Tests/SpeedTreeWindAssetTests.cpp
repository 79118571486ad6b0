/*
 * Pins down the stored form of a SpeedTreeWindAsset: its default bytes, its type tree and its
 * round trip through raw streams and serialized files. Expected bytes and offsets are spelled out
 * by hand, so a change in field order, type or default shows up as a mismatch. FillDistinctWind
 * gives a source whose neighbouring floats differ, WriteStoredBytes turns an asset into bytes, and
 * ThroughFile sends one through a file whose type tree a test may edit. Assets come from
 * MakeAsset, which records them in m_Objects for TearDown to destroy.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Object/Tests/NotedTestObjects.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/SerializedFile/Tests/OpenedFileFixture.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"

namespace
{
// Size of the wind alone, without the name in front: 337 floats take 1348 bytes and one byte for
// each of the 28 options brings it to 1376.
constexpr size_t kStoredWindBytes = 1376;

/// The stored bytes of a created asset named "Pine", spelled from the defaults in stored order.
std::vector<uint8_t> DefaultWindAssetStored()
{
    StoredBytes b(false);
    b.Text("Pine");
    auto floats = [&b](std::initializer_list<float> values) {
        for (float v : values)
            b.Value(v);
    };
    auto zeros = [&b](int count) {
        for (int i = 0; i < count; ++i)
            b.Value(0.0f);
    };
    floats({5.0f, 2.5f, 0.0f, 1.0f});
    // Ten oscillation curves of ten samples, starting 16 bytes into the wind.
    zeros(100);
    floats({50.0f, 2.0f});
    zeros(20);
    for (int level = 0; level < 2; ++level)
    {
        // 30 zero samples and three scalars make 33 floats, the 132 bytes the type tree test
        // expects of a branch level.
        zeros(30);
        floats({0.3f, 0.75f, 0.3f});
    }
    for (int group = 0; group < 2; ++group)
    {
        // 50 zero samples and six scalars make 56 floats, 224 bytes a group.
        zeros(50);
        floats({20.0f, 1.0f, 1.0f, 0.3f, 0.005f, 1.0f});
    }
    // The last 33 floats: 29 of them close the parameters at byte 1332, and the final four zeros
    // are the branch anchor and the branch length, which lie outside m_sParams.
    zeros(10);
    floats({10.0f, 1.0f});
    floats({0.005f, 9.0f, 32.0f, 0.4f, 0.05f, 0.5f, 0.5f, -0.5f, 0.5f, 0.5f});
    floats({0.0f, 0.5f, 1.0f, 1.0f, 4.0f, 1.0f, 1.0f});
    zeros(4);
    // Options take one byte each from offset 1348 on and are not widened to four.
    for (int i = 0; i < SpeedTreeWind::NUM_WIND_OPTIONS; ++i)
        b.U8(0);
    return b.Bytes();
}

/// Every stored float of `wind` set to a value of its own and every other option on, through the
/// members rather than the field list.
void FillDistinctWind(SpeedTreeWind& wind)
{
    // Adding before storing makes the first value 1.25 and the 333rd, the last parameter, 84.25.
    // Quarters are exact in a float at this size, so comparisons need no tolerance.
    float next = 1.0f;
    auto fill = [&next](float* values, size_t count) {
        for (size_t i = 0; i < count; ++i)
            values[i] = (next += 0.25f);
    };
    SpeedTreeWind::SParams& p = wind.m_sParams;
    // Each fill starts at one member and runs on through the floats declared after it, so the
    // counts follow the layout of SParams: 4 + 100 + 22 + 2 x 33 + 2 x 56 + 29 = 333. A float
    // added there needs its count raised here, or it is not covered.
    fill(&p.m_fStrengthResponse, 4);
    fill(&p.m_afOscillation[0][0], 100);
    fill(&p.m_fGlobalHeight, 22);
    for (SpeedTreeWind::SBranchWindLevel& level : p.m_sBranches)
        fill(&level.m_afDistance[0], 33);
    for (SpeedTreeWind::SWindGroup& group : p.m_sLeaves)
        fill(&group.m_afRippleDistance[0], 56);
    fill(&p.m_afFrondRippleDistance[0], 29);
    fill(wind.m_afBranchWindAnchor, 3);
    wind.m_fMaxBranchLevel1Length = 7.5f;
    // Neighbouring options differ, so a byte read one place off flips the value.
    for (int i = 0; i < SpeedTreeWind::NUM_WIND_OPTIONS; ++i)
        wind.m_abOptions[i] = i % 2 == 1;
}

class SpeedTreeWindAssetTest : public OpenedFileTest
{
protected:
    void SetUp() override
    {
        OpenedFileTest::SetUp();
        SetUpObjectModelForTest().Build();
    }
    void TearDown() override
    {
        // Objects go first, while the object model they were made from still stands; the rest is
        // undone in the reverse order of SetUp.
        DestroyObjectsMadeForTest(m_Objects);
        TearDownObjectModelForTest();
        OpenedFileTest::TearDown();
    }
    SpeedTreeWindAsset* MakeAsset()
    {
        auto* asset = static_cast<SpeedTreeWindAsset*>(
            MakeNotedTestObject(SpeedTreeWindAsset::GetClassTypeRecord(), m_Objects));
        // The name is part of the stored form: the expected bytes and the wind's start at offset 8
        // both depend on it.
        asset->SetName("Pine");
        return asset;
    }
    /// `source` written into a serialized file and read back into a fresh asset; `tweakTree` may
    /// change the stored type tree first.
    template<class Tweak>
    SpeedTreeWindAsset* ThroughFile(SpeedTreeWindAsset& source, bool bigEndian, bool expectTypeChecked, Tweak tweakTree)
    {
        SerializedFileFixture fixture;
        fixture.bigEndian = bigEndian;
        fixture.AddObject(source, 1);
        // The tree is edited after AddObject has filled it and before the file is opened. An edit
        // changes the description of the object, not its bytes.
        tweakTree(fixture.types[0].tree);
        SerializedFile& file = NewFile();
        EXPECT_EQ(OpenFixture(file, fixture), 0);
        // A fresh asset holds the defaults, so a field the read passes over can be told from one
        // it filled.
        SpeedTreeWindAsset* loaded = MakeAsset();
        // Seeded with the opposite of the expected answer, so the check below fails if ReadObject
        // leaves it untouched.
        bool typeChecked = !expectTypeChecked;
        file.ReadObject(1, 1, true, nullptr, &typeChecked, *loaded);
        // The tests expect true for a big-endian file or an edited tree, and false for an unedited
        // little-endian file.
        EXPECT_EQ(typeChecked, expectTypeChecked);
        return loaded;
    }

    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(SpeedTreeWindAssetTest, ACreatedAssetStoresTheDefaultsIn1376Bytes)
{
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(*MakeAsset());
    const std::vector<uint8_t> expected = DefaultWindAssetStored();
    // A 4-byte length and the four letters of "Pine". The tests below write this sum as a plain 8.
    const size_t nameBytes = 4 + 4;
    ASSERT_EQ(written.size(), nameBytes + kStoredWindBytes);
    EXPECT_EQ(written, expected);
}

TEST_F(SpeedTreeWindAssetTest, TheTypeTreeHoldsOnlyPackedFloatsAndBools)
{
    TypeTree tree;
    BuildStoredTree(tree, *MakeAsset(), "SpeedTreeWindAsset");
    const TypeTreeIterator wind = FindStoredChild(tree.Root(), "m_Wind");
    ASSERT_FALSE(wind.IsNull());
    EXPECT_STREQ(wind.Type(), "SpeedTreeWind");

    auto childCount = [](TypeTreeIterator node) {
        int count = 0;
        for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
            ++count;
        return count;
    };
    const TypeTreeIterator params = FindStoredChild(wind, "m_sParams");
    ASSERT_FALSE(params.IsNull());
    // One node for m_sParams, four floats for the anchor and the branch length, and 28 options.
    EXPECT_EQ(childCount(wind), 33);
    // Curve samples are separate nodes: 4 + 100 + 22 + 29 = 155 floats, plus the four nested
    // records checked below.
    EXPECT_EQ(childCount(params), 159);
    struct Record
    {
        const char* name;
        const char* type;
        int children;
        int byteSize;
    };
    for (const Record& record : {Record{"BranchLevel1", "SBranchWindLevel", 33, 132},
             Record{"BranchLevel2", "SBranchWindLevel", 33, 132}, Record{"LeafGroup1", "SWindGroup", 56, 224},
             Record{"LeafGroup2", "SWindGroup", 56, 224}})
    {
        SCOPED_TRACE(record.name);
        const TypeTreeIterator node = FindStoredChild(params, record.name);
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(node.Type(), record.type);
        EXPECT_EQ(childCount(node), record.children);
        EXPECT_EQ(node.GetNode().m_ByteSize, record.byteSize);
    }
    // 155 floats directly here, 66 in the branch levels and 112 in the leaf groups: 333 x 4.
    EXPECT_EQ(params.GetNode().m_ByteSize, 1332);
    EXPECT_EQ(wind.GetNode().m_ByteSize, int32_t(kStoredWindBytes));
    EXPECT_STREQ(FindStoredChild(wind, "BRANCH_DIRECTIONAL_2").Type(), "bool");
    EXPECT_STREQ(FindStoredChild(params, "Oscillation9_9").Type(), "float");

    // Every leaf is a float of 4 bytes or a bool of 1, and nothing below m_Wind carries flags.
    int floats = 0;
    int bools = 0;
    // A lambda cannot name itself while its type is being deduced, so it is handed to itself as
    // `self`.
    auto walk = [&](auto&& self, TypeTreeIterator node) -> void {
        EXPECT_EQ(node.GetNode().m_MetaFlag, 0u) << node.Name();
        if (node.FirstChild().IsNull())
        {
            if (std::string(node.Type()) == "float")
            {
                ++floats;
                EXPECT_EQ(node.GetNode().m_ByteSize, 4) << node.Name();
            }
            else
            {
                ++bools;
                EXPECT_STREQ(node.Type(), "bool") << node.Name();
                EXPECT_EQ(node.GetNode().m_ByteSize, 1) << node.Name();
            }
        }
        for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
            self(self, child);
    };
    walk(walk, wind);
    // The leaves alone must add up to the block size, 337 x 4 + 28, which leaves no room for
    // padding.
    EXPECT_EQ(floats * 4 + bools, int(kStoredWindBytes));
    EXPECT_EQ(bools, SpeedTreeWind::NUM_WIND_OPTIONS);
}

TEST_F(SpeedTreeWindAssetTest, StoredAssetsReadBackToTheSameBytesInEitherByteOrder)
{
    SpeedTreeWindAsset* source = MakeAsset();
    FillDistinctWind(source->GetWind());
    const std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(*source);
    // Asserted, because the copies below index into the buffer at fixed offsets.
    ASSERT_EQ(stored.size(), 8 + kStoredWindBytes);
    // The members sit at the stored offsets: the fill above reaches the bytes in order.
    float firstOscillation = 0.0f;
    std::memcpy(&firstOscillation, stored.data() + 8 + 16, 4);
    EXPECT_EQ(firstOscillation, source->GetWind().m_sParams.m_afOscillation[0][0]);
    float leeward = 0.0f;
    // Leaf group 2 starts at 992: 126 floats, 66 of the branch levels and 56 of group 1 come
    // before it, 248 x 4. Its last float is 220 bytes further on.
    std::memcpy(&leeward, stored.data() + 8 + 992 + 220, 4);
    EXPECT_EQ(leeward, source->GetWind().m_sParams.m_sLeaves[1].m_fLeewardScalar);
    EXPECT_EQ(stored[8 + 1348 + SpeedTreeWind::BRANCH_DIRECTIONAL_1], 1);

    SpeedTreeWindAsset* read = MakeAsset();
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(stored, *read);
    EXPECT_FALSE(result.outOfRange);
    EXPECT_EQ(result.endPosition, stored.size());
    // Writing the copy again compares the stored fields in one go, with no member list to keep up
    // to date.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*read), stored);

    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        LogCapture log;
        SpeedTreeWindAsset* loaded = ThroughFile(*source, bigEndian, bigEndian, [](TypeTree&) {});
        EXPECT_TRUE(log.Entries().empty());
        // Both passes are rewritten by the same writer, so a value whose bytes were not swapped
        // back would differ here.
        EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*loaded), stored);
    }
}

TEST_F(SpeedTreeWindAssetTest, AFieldTheStoredTreeLacksKeepsItsValue)
{
    SpeedTreeWindAsset* source = MakeAsset();
    FillDistinctWind(source->GetWind());
    SpeedTreeWindAsset* loaded = ThroughFile(*source, false, true, [](TypeTree& tree) {
        for (const char* path : {"m_Wind.m_sParams.LeafGroup2.m_fTwitchSharpness", "m_Wind.ROLLING"})
        {
            const TypeTreeIterator node = FindTypeTreeNodeByPath(tree.Root(), path);
            ASSERT_FALSE(node.IsNull()) << path;
            // The new name matches no member, so the stored value is passed over. Its type and
            // size stay, which lets the reader find the fields behind it.
            tree.SetFieldName(node, "m_Retired");
        }
    });
    const SpeedTreeWind& wind = loaded->GetWind();
    const SpeedTreeWind& stored = source->GetWind();
    // 20 is the default of the fresh asset; the fill gave this group values from 63.25 to 77.
    EXPECT_EQ(wind.m_sParams.m_sLeaves[1].m_fTwitchSharpness, 20.0f);
    EXPECT_EQ(wind.m_abOptions[SpeedTreeWind::ROLLING], false);
    // Its neighbours are read.
    EXPECT_EQ(wind.m_sParams.m_sLeaves[1].m_fRollMaxScale, stored.m_sParams.m_sLeaves[1].m_fRollMaxScale);
    EXPECT_EQ(wind.m_sParams.m_sLeaves[1].m_afTwitchThrow[9], stored.m_sParams.m_sLeaves[1].m_afTwitchThrow[9]);
    EXPECT_EQ(wind.m_abOptions[SpeedTreeWind::LEAF_OCCLUSION_2], true);
}

TEST_F(SpeedTreeWindAssetTest, AShortWindBlockIsRefusedByTheReader)
{
    std::vector<uint8_t> stored = DefaultWindAssetStored();
    // Cuts off the last option byte, the smallest shortage possible: the fields before it are
    // still complete.
    stored.resize(stored.size() - 1);
    SpeedTreeWindAsset* read = MakeAsset();
    LogCapture log;
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(stored, *read);
    EXPECT_TRUE(result.outOfRange);
    EXPECT_TRUE(log.Contains("Position out of bounds!"));
}
