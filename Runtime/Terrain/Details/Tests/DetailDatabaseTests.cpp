/*
 * Checks how a terrain's detail database stores object counts by cell, patch and layer, and how it
 * drops data that no longer fits. Every test gets a fresh terrain from the fixture and reaches the
 * database through it. Writing counts takes a prototype for the layer and then a grid, so the
 * tests that write set up both first. Counts go in through SetLayers and come back through
 * GetLayer, while stored data arrives as a byte block built by hand. CheckConsistency then removes
 * what disagrees with the prototypes or the grid, and a log capture shows what was reported.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Terrain/Details/DetailDatabase.h"
#include "Runtime/Terrain/Details/DetailDatabaseTransfer.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"

namespace
{
// Owns one terrain for the length of a test. The reference from Details() is reached through that
// terrain, so it must not be used after TearDown.
class DetailDatabaseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Comes before the creation below, which looks the class up by its type record.
        EnsureAllClassesRegistered();
        m_Terrain = static_cast<TerrainData*>(CreateObjectOfType(TerrainData::GetClassTypeRecord()));
        m_Terrain->SetName("Meadow");
        m_Terrain->GetHeightmap().SetResolution(0);
    }
    void TearDown() override { DestroyObjectInstance(m_Terrain); }

    DetailDatabase& Details() { return m_Terrain->GetDetailDatabase(); }
    /// `count` default prototypes.
    void UsePrototypes(size_t count)
    {
        const std::vector<DetailPrototype> prototypes(count);
        Details().SetDetailPrototypes(prototypes.data(), prototypes.size());
    }
    // Stored counts are not negative, so a -1 in the result marks a cell that GetLayer did not
    // write.
    std::vector<int32_t> Layer(int32_t xBase, int32_t yBase, int32_t width, int32_t height, int32_t layer)
    {
        std::vector<int32_t> values(size_t(width) * size_t(height), -1);
        Details().GetLayer(xBase, yBase, width, height, layer, values.data());
        return values;
    }
    /// The stored detail block with `patches` patches, each using `layers` with `counts` bytes,
    /// five prototypes, and the grid `patchCount` x `patchCount` of `samples`.
    static std::vector<uint8_t> StoredDetails(int32_t patches, const std::vector<uint8_t>& layers, size_t counts,
        int32_t patchCount, int32_t samples)
    {
        // The fields must be written in the order the database reads them: patches, prototypes,
        // then the grid and the values after it. A field added to the transfer has to be added
        // here at the same place.
        StoredBytes b(false);
        b.I32(patches);
        for (int32_t p = 0; p < patches; ++p)
        {
            for (int i = 0; i < 6; ++i)
                b.Value(0.0f);
            b.I32(int32_t(layers.size()));
            for (uint8_t layer : layers)
                b.U8(layer);
            // A run of single bytes can end at any offset, so padding follows it and the next
            // integer starts where the reader looks for it.
            b.Pad();
            b.I32(int32_t(counts));
            // The length is free of the layer list, so a block can be made too short on purpose:
            // one layer on 8 x 8 samples needs 64 counts, and a caller may ask for 10.
            for (size_t c = 0; c < counts; ++c)
                b.U8(1);
            b.Pad();
        }
        b.I32(5);
        for (int k = 0; k < 5; ++k)
        {
            b.I32(0).Value(int64_t(0)).I32(0).Value(int64_t(0));
            for (float v : {1.0f, 2.0f, 1.0f, 2.0f, 10.0f, 1.0f, 0.2f, 0.9f, 0.1f, 1.0f, 0.8f, 0.7f, 0.1f, 1.0f, 1.0f})
                b.Value(v);
            b.I32(2).I32(0);
        }
        // Written apart from the number of patches above, so the two can contradict each other: a
        // patchCount of 2 calls for 4 patches.
        b.I32(patchCount).I32(samples);
        b.I32(0);
        for (float v : {0.7f, 0.6f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f})
            b.Value(v);
        b.I32(0).I32(0).I32(0);
        return b.Bytes();
    }
    // Replaces the database's content with the block. Ending exactly at the last byte shows that
    // writer and reader agree on the layout. A failed ASSERT leaves only this helper, and the
    // calling test goes on.
    void ReadDetails(const std::vector<uint8_t>& stored)
    {
        const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(stored, Details());
        ASSERT_FALSE(result.outOfRange);
        ASSERT_EQ(result.endPosition, stored.size());
    }

    TerrainData* m_Terrain = nullptr;
};

// Counts errors alone, so messages of other types do not change the result.
int32_t ErrorCount(const LogCapture& log)
{
    int32_t count = 0;
    for (const CapturedLogEntry& entry : log.Entries())
        count += entry.type == kLogTypeError ? 1 : 0;
    return count;
}
} // namespace

TEST_F(DetailDatabaseTest, ANewDatabaseHasNoGridAndChecksTheLayerFirst)
{
    EXPECT_EQ(Details().GetPatchCount(), 0);
    EXPECT_EQ(Details().GetPatchSamples(), 8);
    EXPECT_TRUE(Details().ArePrototypesDirty());
    int32_t value = 3;
    LogCapture log;
    // GetLayer and GetSupportedLayers stop at the missing grid. SetLayers lacks both a grid and a
    // prototype for layer 0, and the message it gives is the one about the layer.
    Details().GetLayer(0, 0, 1, 1, 0, &value);
    Details().SetLayers(0, 0, 1, 1, 0, &value);
    EXPECT_EQ(Details().GetSupportedLayers(0, 0, 1, 1, nullptr), 0);
    const std::vector<std::string> expected = {"Terrain has zero detail resolution",
        "Detail index out of bounds in DetailDatabase.SetLayers", "Terrain has zero detail resolution"};
    EXPECT_EQ(log.Messages(), expected);
    // With one prototype, layer 0 is a valid index, so SetLayers gets as far as the check for the
    // grid.
    UsePrototypes(1);
    Details().SetLayers(0, 0, 1, 1, 0, &value);
    EXPECT_TRUE(log.Contains("Terrain has zero detail resolution"));
}

TEST_F(DetailDatabaseTest, TheResolutionMakesEmptyPatchesWithinItsLimits)
{
    struct ResolutionCase
    {
        int32_t patches, samples, keptPatches, keptSamples;
    };
    // A negative patch count becomes 0, and samples are held between 8 and 1000: 2 is raised to 8
    // and 5000 is lowered to 1000.
    for (const ResolutionCase& entry : {ResolutionCase{4, 16, 4, 16}, ResolutionCase{-3, 2, 0, 8},
             ResolutionCase{3, 5000, 3, 1000}})
    {
        SCOPED_TRACE(entry.patches);
        Details().SetDetailResolution(entry.patches, entry.samples);
        EXPECT_EQ(Details().GetPatchCount(), entry.keptPatches);
        EXPECT_EQ(Details().GetPatchSamples(), entry.keptSamples);
        EXPECT_EQ(Details().GetPatches().size(), size_t(entry.keptPatches) * size_t(entry.keptPatches));
        if (entry.keptPatches > 0)
        {
            EXPECT_TRUE(Details().IsPatchEmpty(entry.keptPatches - 1, entry.keptPatches - 1));
        }
    }
    Details().SetDetailResolution(4, 16);
    // Cells along one side: 4 patches of 16 samples.
    EXPECT_EQ(Details().GetDetailResolution(), 64);
    // Patch indices run from 0 to 3 here. A patch off the grid does not count as empty, so false
    // does not prove that a patch holds objects.
    EXPECT_FALSE(Details().IsPatchEmpty(4, 0)) << "outside the grid";
}

TEST_F(DetailDatabaseTest, CountsAreClampedToABytesAndAnAllZeroLayerLeavesThePatch)
{
    UsePrototypes(3);
    Details().SetDetailResolution(2, 8);
    // A count is kept in one byte, so 300 is stored as 255 and -5 as 0.
    const int32_t values[2] = {300, -5};
    // The grid is 16 cells wide. Cells 6 and 7 of row 7 both lie in patch (0, 0), which ends at
    // cell 7.
    Details().SetLayers(6, 7, 2, 1, 2, values);
    EXPECT_EQ(Layer(6, 7, 2, 1, 2), (std::vector<int32_t>{255, 0}));
    EXPECT_FALSE(Details().IsPatchEmpty(0, 0));
    EXPECT_FALSE(Details().IsPatchDirty(0, 0)) << "cleared after the notification";

    // A slot left all zero goes: a rectangle reaching into patch (1, 0) with zeros there adds
    // nothing to it, and zeroing the one count of patch (0, 0) empties it.
    const int32_t zeros[2] = {0, 0};
    // Covers cells 7 and 8, on either side of the patch border. Cell 6 keeps its 255, so patch (0,
    // 0) still has the layer.
    Details().SetLayers(7, 7, 2, 1, 2, zeros);
    EXPECT_FALSE(Details().IsPatchEmpty(0, 0));
    EXPECT_TRUE(Details().IsPatchEmpty(1, 0));
    Details().SetLayers(6, 7, 1, 1, 2, zeros);
    EXPECT_TRUE(Details().IsPatchEmpty(0, 0));
    EXPECT_EQ(Layer(6, 7, 1, 1, 2), std::vector<int32_t>{-1}) << "cells without the layer are left alone";
}

TEST_F(DetailDatabaseTest, RectanglesPastTheGridTouchOnlyTheCellsInside)
{
    UsePrototypes(4);
    Details().SetDetailResolution(2, 8);
    const std::vector<int32_t> fives(6 * 6, 5);
    // Asks for cells 13 to 18 on both axes, but the grid ends at 15, so 3 x 3 cells are written.
    Details().SetLayers(13, 13, 6, 6, 1, fives.data());
    const std::vector<int32_t> inside = Layer(13, 13, 3, 3, 1);
    EXPECT_EQ(inside, std::vector<int32_t>(9, 5));
    EXPECT_EQ(Layer(16, 16, 2, 2, 1), std::vector<int32_t>(4, -1));

    LogCapture log;
    // Three rectangles without a single cell inside: one starts right of the grid, one has no
    // width, and one covers columns -9 to -6. None adds layer 3 and none logs anything.
    Details().SetLayers(16, 0, 4, 4, 3, fives.data());
    Details().SetLayers(0, 0, 0, 4, 3, fives.data());
    Details().SetLayers(-9, 0, 4, 4, 3, fives.data());
    EXPECT_EQ(Details().GetSupportedLayers(0, 0, 16, 16, nullptr), 1);
    EXPECT_EQ(Details().GetSupportedLayers(16, 0, 4, 4, nullptr), 0);
    EXPECT_TRUE(log.Entries().empty());

    // Layer 3 is added before layer 0, in another patch than layer 1, yet the list comes back in
    // ascending order and names each layer once.
    Details().SetLayers(0, 0, 2, 2, 3, fives.data());
    Details().SetLayers(0, 0, 2, 2, 0, fives.data());
    dynamic_array<int32_t> layers(kMemTempAlloc);
    EXPECT_EQ(Details().GetSupportedLayers(0, 0, 16, 16, &layers), 3);
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0], 0);
    EXPECT_EQ(layers[1], 1);
    EXPECT_EQ(layers[2], 3);
}

TEST_F(DetailDatabaseTest, LayersNamingNoPrototypeAreRemovedWithOneMessageEach)
{
    UsePrototypes(8);
    Details().SetDetailResolution(2, 8);
    const std::vector<int32_t> ones(16 * 16, 1);
    Details().SetLayers(0, 0, 16, 16, 7, ones.data());
    Details().SetLayers(0, 0, 16, 16, 2, ones.data());
    // Shortening the list leaves the stored counts alone, so layer 7 now points past the five
    // prototypes until CheckConsistency runs.
    UsePrototypes(5);
    LogCapture log;
    m_Terrain->CheckConsistency();
    // All four patches held layer 7, but the message comes once for the layer and not once for
    // each patch.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Detail removed: invalid detail layer 7"});
    EXPECT_EQ(log.Entries()[0].instanceID, m_Terrain->GetInstanceID());
    for (const DetailPatch& patch : Details().GetPatches())
    {
        ASSERT_EQ(patch.layerIndices.size(), 1u);
        EXPECT_EQ(patch.layerIndices[0], 2);
        // The counts of the removed layer go with its index: 8 x 8 for the one layer left, down
        // from 128 for two.
        EXPECT_EQ(patch.numberOfObjects.size(), 64u);
    }
}

// Stored arrays that disagree with the grid would be read past their ends.
TEST_F(DetailDatabaseTest, StoredPatchesThatDoNotFitTheGridAreClearedWithAnErrorNamingTheAsset)
{
    struct StoredCase
    {
        const char* what;
        int32_t patches;
        size_t counts;
        int32_t patchCount;
        int32_t samples;
        size_t keptPatches;
    };
    // A grid of 2 needs 4 patches with 64 counts for each layer. When the patch number or the grid
    // is wrong, the whole list goes; when only the counts are short, the 4 patches stay but are
    // emptied.
    const StoredCase cases[] = {
        {"fewer patches than the grid", 1, 64, 2, 8, 0},
        {"counts shorter than the layers", 4, 10, 2, 8, 4},
        {"a grid past its limits", 1, 64, 1, 100000, 0},
    };
    for (const StoredCase& entry : cases)
    {
        SCOPED_TRACE(entry.what);
        ReadDetails(StoredDetails(entry.patches, {1}, entry.counts, entry.patchCount, entry.samples));
        // Opened after the read, so it holds only what CheckConsistency logs.
        LogCapture log;
        m_Terrain->CheckConsistency();
        ASSERT_EQ(ErrorCount(log), 1);
        EXPECT_NE(log.Entries()[0].message.find("'Meadow'"), std::string::npos) << log.Entries()[0].message;
        EXPECT_EQ(log.Entries()[0].instanceID, m_Terrain->GetInstanceID());
        EXPECT_EQ(Details().GetPatches().size(), entry.keptPatches);
        for (const DetailPatch& patch : Details().GetPatches())
            EXPECT_TRUE(patch.numberOfObjects.empty());
    }
    // Stored patches that fit are kept as they are.
    ReadDetails(StoredDetails(4, {1}, 64, 2, 8));
    LogCapture log;
    m_Terrain->CheckConsistency();
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_FALSE(Details().IsPatchEmpty(1, 1));
    // Cell (15, 15) is the last one of patch (1, 1), so its count is read from the end of the
    // stored array.
    EXPECT_EQ(Layer(15, 15, 1, 1, 1), std::vector<int32_t>{1});
}

TEST_F(DetailDatabaseTest, RemovingAPrototypeIsNotAvailable)
{
    UsePrototypes(2);
    LogCapture log;
    Details().RemoveDetailPrototype(0);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"only implemented in editor"});
    // The call logs its message and leaves the list as it was.
    EXPECT_EQ(Details().GetDetailPrototypes().size(), 2u);
}
