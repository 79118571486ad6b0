/*
 * Checks the asset that pairs a baked occlusion blob with a table giving each scene its range of
 * renderers and portals. Blobs set or read into an asset go to the fixture's recording back end,
 * whose event list shows each load and unload with the object count, so the tests can check order
 * and ownership as well as results. Stored bytes are built by hand and compared with what the
 * asset writes, and type-checked reads go through a type tree made from the object that was
 * written. The renderer registry borrows the asset's loaded pointer, so replacing or destroying
 * that data has to clear the registry's static scene first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Rendering/Occlusion/OcclusionSceneTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingData.h"
#include "Runtime/Rendering/Occlusion/Tests/OcclusionAssetTestSupport.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
using OcclusionAssetDataTest = OcclusionAssetTest;

// Both ranges are given as a first index and a size. Equal seeds give equal GUIDs, which lets a
// test look an entry up again or put the same scene in the table twice.
OcclusionScene OcclusionAssetEntry(int32_t indexRenderers, int32_t sizeRenderers, int32_t indexPortals,
    int32_t sizePortals, uint32_t guidSeed)
{
    return {indexRenderers, sizeRenderers, indexPortals, sizePortals, OcclusionAssetTestGUID(guidSeed)};
}

/// The stored bytes of an asset named "Bake" with this blob and table.
std::vector<uint8_t> OcclusionAssetStored(const std::vector<uint8_t>& blob, const std::vector<OcclusionScene>& scenes)
{
    // This layout is written out by hand, independently of the asset's own transfer code, so a
    // changed field order or a lost alignment shows up as a byte difference.
    StoredBytes stored(false);
    // The blob is stored as a count followed by its raw bytes; an empty blob is simply a count of
    // 0.
    stored.Text("Bake").I32(int32_t(blob.size()));
    for (uint8_t byte : blob)
        stored.U8(byte);
    // A blob may end at any byte, so padding comes before the scene count to bring it back to an
    // aligned position.
    stored.Pad().I32(int32_t(scenes.size()));
    for (const OcclusionScene& scene : scenes)
    {
        stored.I32(scene.indexRenderers).I32(scene.sizeRenderers).I32(scene.indexPortals).I32(scene.sizePortals);
        for (uint32_t word : scene.scene.data)
            stored.Value(word);
    }
    // The closing pad mirrors the alignment at the end of the asset's transfer. A read is expected
    // to stop exactly at the end of these bytes.
    return stored.Pad().Bytes();
}
/// An asset stored without its blob field: only the name and the scene table.
struct OcclusionAssetWithoutBlob
{
    dynamic_array<OcclusionScene> scenes{kMemTempAlloc};

    // The type name is that of the real asset, so the two differ in the fields they store and not
    // in the type of the root.
    static const char* GetTypeString() { return "OcclusionCullingData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The name is a local because this type is only ever written here; no read needs to keep
        // it.
        core::string name("Bake");
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(scenes, "m_Scenes");
        transfer.Align();
    }
};

/// Reads `object` type-checked from the bytes and type tree that `stored` writes.
template<class Stored, class T>
void OcclusionAssetReadTypeChecked(Stored& stored, T& object)
{
    // The tree is built from the same object that produces the bytes, so it describes exactly what
    // was stored. The type-checked read goes by this tree, and a field absent from it leaves the
    // target's member as it was.
    TypeTree tree(kMemTempAlloc);
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &stored, int32_t(sizeof(stored)));
    build.TransferRoot(stored, "OcclusionCullingData");
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(stored);
    // The cache reader works on a dynamic_array, so the written bytes are copied over. They need
    // no clearing first, since the memcpy fills the whole array. The array has to outlive the
    // read.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(written.size());
    std::memcpy(bytes.data(), written.data(), written.size());
    MemoryCacheReader source(bytes);
    TypeCheckedReadTransfer transfer;
    // Init hands back the transfer's own reader, which must be pointed at the source before
    // TransferRoot pulls from it and closed with End afterwards.
    BlockCacheReader& reader = transfer.Init(tree.Root(), 0, bytes.size(), 0, kMemDefault);
    reader.Init(source, 0, bytes.size());
    transfer.TransferRoot(object, "OcclusionCullingData");
    reader.End();
}
} // namespace

TEST_F(OcclusionAssetDataTest, ANewAssetHasNoDataAndAnEmptyTable)
{
    OcclusionCullingData* asset = Make<OcclusionCullingData>();
    EXPECT_EQ(asset->GetLoadedData(), nullptr);
    EXPECT_TRUE(asset->GetScenes().empty());
    EXPECT_EQ(asset->GetStaticRendererCount(), 0u);
    EXPECT_EQ(asset->FindScene(OcclusionAssetTestGUID(1)), nullptr);
    // A default GUID must not match in an empty table either; a lookup with no entries gives null
    // whatever the key.
    EXPECT_EQ(asset->FindScene(GUID()), nullptr);
}

TEST_F(OcclusionAssetDataTest, TheTableNumbersRenderersAndPortalsAcrossItsScenes)
{
    // The ranges run on from scene to scene: the first holds renderers 0 to 4 and portal 0, the
    // second renderers 5 to 7 and portals 1 and 2. The renderer total is therefore 5 + 3 = 8.
    OcclusionCullingData* asset = MakeAsset({}, {OcclusionAssetEntry(0, 5, 0, 1, 1), OcclusionAssetEntry(5, 3, 1, 2, 2)});
    EXPECT_EQ(asset->GetStaticRendererCount(), 8u);
    const OcclusionScene* second = asset->FindScene(OcclusionAssetTestGUID(2));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->indexRenderers, 5);
    EXPECT_EQ(second->indexPortals, 1);
    EXPECT_TRUE(asset->IsSceneUsable(*second));
    EXPECT_EQ(asset->FindScene(OcclusionAssetTestGUID(3)), nullptr);

    // A GUID present twice: the first entry answers.
    OcclusionCullingData* twice =
        MakeAsset({}, {OcclusionAssetEntry(0, 2, 0, 0, 4), OcclusionAssetEntry(2, 1, 0, 0, 4)});
    ASSERT_NE(twice->FindScene(OcclusionAssetTestGUID(4)), nullptr);
    // Addresses are compared because both entries carry the same GUID, so comparing that field
    // could not tell which of them answered.
    EXPECT_EQ(twice->FindScene(OcclusionAssetTestGUID(4)), &twice->GetScenes()[0]);
}

TEST_F(OcclusionAssetDataTest, EntriesWithRangesThatCannotBeTrustedAreSkippedWithAWarning)
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Row
    {
        const char* what;
        std::vector<OcclusionScene> scenes;
        // The expected sum of renderer sizes, which also counts entries that turn out to be
        // unusable.
        uint32_t total;
        // One expectation for each entry, in the order of `scenes`.
        std::vector<bool> usable;
    };
    // A negative size adds nothing to the total, but entries refused for other reasons still
    // count: the overlapping renderers give 3 + 3 + 1 = 7. There, ranges 0-2 and 2-4 share
    // renderer 2, so both are refused, while the third entry stands alone at 5. In the row past
    // the total, renderers 3 and 4 end at 5 although the total is 4. Two sizes of the int32
    // maximum cannot be summed in an int32, so that total drops to 0 and neither entry is usable.
    const Row rows[] = {
        {"consistent", {OcclusionAssetEntry(0, 5, 0, 1, 1), OcclusionAssetEntry(5, 3, 1, 2, 2)}, 8, {true, true}},
        {"negative renderer size adds nothing",
            {OcclusionAssetEntry(0, 2, 0, 0, 1), OcclusionAssetEntry(2, -4, 0, 0, 2)}, 2, {true, false}},
        {"negative renderer index", {OcclusionAssetEntry(-1, 2, 0, 0, 1), OcclusionAssetEntry(0, 1, 0, 0, 2)}, 3,
            {false, true}},
        {"negative portal index", {OcclusionAssetEntry(0, 2, -3, 1, 1)}, 2, {false}},
        {"negative portal size", {OcclusionAssetEntry(0, 2, 0, -1, 1), OcclusionAssetEntry(2, 1, 0, 1, 2)}, 3,
            {false, true}},
        {"renderers past the total", {OcclusionAssetEntry(0, 2, 0, 0, 1), OcclusionAssetEntry(3, 2, 0, 0, 2)}, 4,
            {true, false}},
        {"overlapping renderers", {OcclusionAssetEntry(0, 3, 0, 0, 1), OcclusionAssetEntry(2, 3, 0, 0, 2),
                                      OcclusionAssetEntry(5, 1, 0, 0, 3)},
            7, {false, false, true}},
        {"overlapping portals", {OcclusionAssetEntry(0, 1, 0, 2, 1), OcclusionAssetEntry(1, 1, 1, 2, 2)}, 2,
            {false, false}},
        {"a total past int32", {OcclusionAssetEntry(0, kMax, 0, 0, 1), OcclusionAssetEntry(0, kMax, 0, 0, 2)}, 0,
            {false, false}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // The capture opens before the asset is made, so a warning counts whether it comes when
        // the table is set or when it is queried.
        LogCapture capture;
        OcclusionCullingData* asset = MakeAsset({}, row.scenes);
        EXPECT_EQ(asset->GetStaticRendererCount(), row.total);
        bool anySkipped = false;
        for (size_t i = 0; i < row.usable.size(); ++i)
        {
            // The entry is passed by reference straight from the asset's table, because a copy
            // would be refused whatever its ranges.
            EXPECT_EQ(asset->IsSceneUsable(asset->GetScenes()[i]), row.usable[i]) << "entry " << i;
            anySkipped = anySkipped || !row.usable[i];
        }
        // One warning covers the whole table: the overlapping rows skip two entries each and still
        // log once.
        EXPECT_EQ(capture.CountContaining("scene entries have negative, overlapping or out-of-range"),
            anySkipped ? 1u : 0u);
    }
    // A table entry that is not the asset's own is never usable.
    OcclusionCullingData* asset = MakeAsset({}, {OcclusionAssetEntry(0, 1, 0, 0, 1)});
    // The copy equals the original in each field and differs only in its address.
    const OcclusionScene copy = asset->GetScenes()[0];
    EXPECT_FALSE(asset->IsSceneUsable(copy));
}

TEST_F(OcclusionAssetDataTest, ReadingHandsTheBlobToTheBackEndAndWritingGivesTheSameBytesBack)
{
    const std::vector<uint8_t> blob = OcclusionAssetTestBlob({0, 1, 2}, {3});
    const std::vector<OcclusionScene> scenes = {OcclusionAssetEntry(0, 3, 0, 1, 1)};
    const std::vector<uint8_t> stored = OcclusionAssetStored(blob, scenes);

    OcclusionCullingData* asset = Make<OcclusionCullingData>();
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(stored, *asset);
    EXPECT_FALSE(result.outOfRange);
    // Ending at the last byte shows that the blob, the table and the final padding were all
    // consumed.
    EXPECT_EQ(result.endPosition, stored.size());
    ASSERT_NE(asset->GetLoadedData(), nullptr);
    // One load and no unload: a new asset has no earlier data to give back.
    EXPECT_EQ(m_BackEnd.events, (std::vector<std::string>{"load 3"}));
    EXPECT_EQ(m_BackEnd.GetObjectCount(asset->GetLoadedData()), 3);
    ASSERT_EQ(asset->GetScenes().size(), 1u);
    EXPECT_EQ(asset->GetScenes()[0].scene, OcclusionAssetTestGUID(1));
    EXPECT_EQ(asset->GetStaticRendererCount(), 3u);

    // The name and table came from the read, and the blob bytes come back out of the loaded data,
    // so this round trip covers all three.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*asset), stored);
    // Without loaded data the blob is written empty.
    OcclusionCullingData* empty = Make<OcclusionCullingData>();
    empty->SetName("Bake");
    empty->SetScenes(scenes.data(), scenes.size());
    // The table is written in full even though the blob count is 0.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*empty), OcclusionAssetStored({}, scenes));
}

TEST_F(OcclusionAssetDataTest, ReadingAgainUnloadsTheFirstDataBeforeLoadingAndAnEmptyBlobLeavesNone)
{
    OcclusionCullingData* asset = Make<OcclusionCullingData>();
    ReadStoredBytes<BinaryStreamReadTransfer>(OcclusionAssetStored(OcclusionAssetTestBlob({0, 1}, {}), {}), *asset);
    ReadStoredBytes<BinaryStreamReadTransfer>(OcclusionAssetStored(OcclusionAssetTestBlob({0, 1, 2}, {}), {}), *asset);
    // The old data goes before the new is loaded, so the two never exist side by side. The numbers
    // are object counts: 2 for the first blob and 3 for the second.
    EXPECT_EQ(m_BackEnd.events, (std::vector<std::string>{"load 2", "unload 2", "load 3"}));
    ASSERT_NE(asset->GetLoadedData(), nullptr);
    EXPECT_EQ(m_BackEnd.GetObjectCount(asset->GetLoadedData()), 3);

    // An empty blob replaces data too: the old data is unloaded and nothing is loaded in its
    // place, so the last event is the unload.
    ReadStoredBytes<BinaryStreamReadTransfer>(OcclusionAssetStored({}, {}), *asset);
    EXPECT_EQ(asset->GetLoadedData(), nullptr);
    EXPECT_EQ(m_BackEnd.events.back(), "unload 3");
    EXPECT_EQ(m_BackEnd.liveCount, 0);
}

TEST_F(OcclusionAssetDataTest, ARefusedBlobLeavesNoDataAndDestroyingUnloads)
{
    OcclusionCullingData* refused = Make<OcclusionCullingData>();
    // A version one above the current one is enough for the back end to refuse the blob.
    const std::vector<uint8_t> old = OcclusionAssetTestBlob({0}, {}, kOcclusionBlobVersion + 1);
    refused->SetOcclusionData(old.data(), int32_t(old.size()));
    EXPECT_EQ(refused->GetLoadedData(), nullptr);
    // The refusal is counted to show that the blob did reach the back end; an asset that never
    // passed it on would also have no data.
    EXPECT_EQ(m_BackEnd.refusedCount, 1);

    OcclusionCullingData* loaded = MakeAsset(OcclusionAssetTestBlob({0}, {}), {});
    ASSERT_NE(loaded->GetLoadedData(), nullptr);
    EXPECT_EQ(m_BackEnd.liveCount, 1);
    // The asset owns what it loaded, so destroying it must bring the live count back to 0.
    DestroyNow(loaded);
    EXPECT_EQ(m_BackEnd.liveCount, 0);
}

TEST_F(OcclusionAssetDataTest, NewDataOfTheAssetTheRegistryUsesClearsItsStaticScene)
{
    Renderer& renderer = *MakeRendererInScene("Baked");
    // The blob has two objects and the entry claims renderers 0 and 1, while the settings below
    // name a single renderer. The registry still makes two static nodes.
    OcclusionCullingData* asset = MakeAsset(OcclusionAssetTestBlob({0, 1}, {}), {OcclusionAssetEntry(0, 2, 0, 0, 1)});
    OcclusionCullingSettings* settings = MakeSettings(asset, OcclusionAssetTestGUID(1), {renderer.GetInstanceID()}, {});
    AddScene("Baked", settings, true);
    Rebuild();
    RendererRegistry& registry = GetRendererRegistry();
    ASSERT_EQ(registry.GetOcclusionData(), asset->GetLoadedData());
    ASSERT_EQ(registry.GetStaticNodeCount(), 2);

    const std::vector<uint8_t> next = OcclusionAssetTestBlob({0, 1, 2}, {});
    // The registry holds the same pointer as the asset, so it must let go as the data is replaced.
    // That is why null is expected straight away, before any rebuild.
    asset->SetOcclusionData(next.data(), int32_t(next.size()));
    EXPECT_EQ(registry.GetOcclusionData(), nullptr);
    EXPECT_EQ(registry.GetStaticNodeCount(), 0);
    registry.ApplyPendingChangesAndRebuild();
    EXPECT_EQ(registry.GetOcclusionData(), asset->GetLoadedData());
    // The table still claims two renderers, so the third node can only come from the new data,
    // which has three objects.
    EXPECT_EQ(registry.GetStaticNodeCount(), 3);
    // The renderer is first in the settings' list and the entry's range starts at 0, which gives
    // it node 0.
    EXPECT_EQ(renderer.GetSceneHandle(), 0);

    // Destroying the asset takes the registry's static scene with it.
    DestroyNow(asset);
    // No rebuild happens in between, so the destruction itself has to clear the registry's
    // pointer.
    EXPECT_EQ(registry.GetOcclusionData(), nullptr);
}

TEST_F(OcclusionAssetDataTest, TheTypeTreeNamesTheBlobAndTheSceneEntries)
{
    OcclusionCullingData* asset = Make<OcclusionCullingData>();
    TypeTree tree(kMemTempAlloc);
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, asset, int32_t(sizeof(*asset)));
    build.TransferRoot(*asset, "OcclusionCullingData");
    struct Row
    {
        const char* path;
        const char* type;
    };
    // Elements of a vector are reached through its Array node and that node's data child. Each row
    // pins both a field's name and its stored type, because type-checked reads of existing assets
    // depend on them.
    const Row rows[] = {
        {"m_Name", "string"},
        {"m_PVSData", "vector"},
        {"m_PVSData.Array.data", "UInt8"},
        {"m_Scenes", "vector"},
        {"m_Scenes.Array.data", "OcclusionScene"},
        {"m_Scenes.Array.data.indexRenderers", "int"},
        {"m_Scenes.Array.data.sizeRenderers", "int"},
        {"m_Scenes.Array.data.indexPortals", "int"},
        {"m_Scenes.Array.data.sizePortals", "int"},
        {"m_Scenes.Array.data.scene", "GUID"},
        {"m_Scenes.Array.data.scene.data[3]", "unsigned int"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        const TypeTreeIterator node = FindTypeTreeNodeByPath(tree.Root(), row.path);
        // A path that leads nowhere gives a null node, so this stops the test before Type() is
        // called on it.
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(node.Type(), row.type);
    }
}

TEST_F(OcclusionAssetDataTest, ATypeCheckedReadReplacesTheDataOnlyWhenTheBlobWasStored)
{
    OcclusionCullingData* asset = MakeAsset(OcclusionAssetTestBlob({0, 1}, {}), {});
    const void* before = asset->GetLoadedData();
    ASSERT_NE(before, nullptr);

    OcclusionAssetWithoutBlob withoutBlob;
    // The total is 3 and this range ends at 5, so the entry would not count as usable. The test
    // asks just whether the table was replaced while the blob was left alone.
    const OcclusionScene entry = {2, 3, 0, 1, OcclusionAssetTestGUID(5)};
    withoutBlob.scenes.push_back(entry);
    OcclusionAssetReadTypeChecked(withoutBlob, *asset);
    EXPECT_EQ(asset->GetLoadedData(), before);
    // The single load is the one from MakeAsset: a read without the blob field neither unloads nor
    // reloads.
    EXPECT_EQ(m_BackEnd.events, (std::vector<std::string>{"load 2"}));
    ASSERT_EQ(asset->GetScenes().size(), 1u);
    EXPECT_EQ(asset->GetScenes()[0].sizeRenderers, 3);
    EXPECT_EQ(asset->GetStaticRendererCount(), 3u);

    // A stored blob, even one of another layout, replaces it.
    OcclusionCullingData* stored = MakeAsset(OcclusionAssetTestBlob({0, 1, 2}, {}), {});
    OcclusionAssetReadTypeChecked(*stored, *asset);
    // The first "load 3" belongs to the `stored` asset. The read then unloads the two-object data
    // of `asset` before it loads its own copy of the three-object blob.
    EXPECT_EQ(m_BackEnd.events, (std::vector<std::string>{"load 2", "load 3", "unload 2", "load 3"}));
    ASSERT_NE(asset->GetLoadedData(), nullptr);
    EXPECT_EQ(m_BackEnd.GetObjectCount(asset->GetLoadedData()), 3);
}
