/*
 * Checks the occlusion culling settings from three sides: the references they hold, the layout
 * they are stored in, and the static nodes the renderer registry builds from them. The layout
 * tests send one object through several transfer classes, so the type tree, the written bytes, the
 * read-back and the remapping have to agree on the order of fields. Data of the older layout is
 * written by a small local struct and then read into current settings. The registry test depends
 * on order: static nodes appear only after a rebuild, and loading or destroying the settings takes
 * them away again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingSettings.h"
#include "Runtime/Rendering/Occlusion/Tests/OcclusionAssetTestSupport.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/GUIDTransfer.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Remap/RemapFunctor.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
using OcclusionSettingsTest = OcclusionAssetTest;

// Fills the tree with the layout of the object. Current settings and the older struct both go in
// under the same root name, which is also the name the reading test passes when it loads old data
// into current settings.
template<class T>
void OcclusionSettingsBuildTree(TypeTree& tree, T& object)
{
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &object, int32_t(sizeof(object)));
    build.TransferRoot(object, "OcclusionCullingSettings");
}

/// Settings of the older layout that kept the blob in the scene.
struct OcclusionSettingsVersionOne
{
    GUID scene;
    std::vector<uint8_t> blob;

    static const char* GetTypeString() { return "OcclusionCullingSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The root carries version 1 here, against the 2 that current settings report, so a reader
        // can tell the two layouts apart.
        transfer.SetVersion(1);
        transfer.Transfer(scene, "m_SceneGUID");
        // The blob goes through a temporary array and is not copied back, so this struct can
        // describe and write the old layout, but reading into it would leave blob unchanged.
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.resize_uninitialized(blob.size());
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!blob.empty())
            std::memcpy(bytes.data(), blob.data(), blob.size());
        transfer.Transfer(bytes, "m_PVSData");
        transfer.Align();
    }
};

/// Answers each reference's ID plus 100 and records the IDs it was handed.
class OcclusionSettingsRecordingRemap : public RemapFunctor
{
public:
    // The offset keeps a written-back ID distinct from its source: 5 becomes 105. The second
    // argument plays no part in the answer.
    int32_t Remap(int32_t instanceID, uint32_t) override
    {
        seen.push_back(instanceID);
        return instanceID + 100;
    }
    // Kept in call order with duplicates, so a comparison checks the order of the visit as well as
    // its members.
    std::vector<int32_t> seen;
};
} // namespace

TEST_F(OcclusionSettingsTest, NewSettingsNameNothingAndHaveNoData)
{
    OcclusionCullingSettings* settings = Make<OcclusionCullingSettings>();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->GetOcclusionCullingDataID(), 0);
    EXPECT_TRUE(settings->GetStaticRenderers().empty());
    EXPECT_TRUE(settings->GetPortals().empty());
    EXPECT_FALSE(settings->GetSceneGUID().IsValid());
    EXPECT_FALSE(settings->HasOcclusionData());
    EXPECT_FALSE(settings->HasContent());

    // An asset made from two empty arguments still counts as occlusion data, because the answer
    // depends on what the reference resolves to and not on what the asset contains.
    OcclusionCullingData* asset = MakeAsset({}, {});
    settings->SetOcclusionCullingDataID(asset->GetInstanceID());
    EXPECT_TRUE(settings->HasOcclusionData());
    EXPECT_EQ(settings->GetOcclusionCullingData(), asset);
    // A reference to an object of another class does not resolve.
    settings->SetOcclusionCullingDataID(settings->GetInstanceID());
    EXPECT_FALSE(settings->HasOcclusionData());

    // Creating settings does not make them current. The global lookup returns null until a scene
    // holding them has been added.
    EXPECT_EQ(GetOcclusionCullingSettings(), nullptr);
    AddScene("Active", settings, true);
    EXPECT_EQ(GetOcclusionCullingSettings(), settings);
}

// The expected bytes are put together by hand, so a change of field order or width fails here even
// when writer and reader still agree with each other.
TEST_F(OcclusionSettingsTest, TheStoredFormIsVersionTwoWithTheGUIDTheReferenceAndTwoAlignedLists)
{
    OcclusionCullingSettings* settings = Make<OcclusionCullingSettings>();
    TypeTree tree(kMemTempAlloc);
    OcclusionSettingsBuildTree(tree, *settings);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    struct Row
    {
        const char* path;
        const char* type;
    };
    const Row rows[] = {
        {"m_SceneGUID", "GUID"},
        {"m_SceneGUID.data[0]", "unsigned int"},
        {"m_OcclusionCullingData", "PPtr<OcclusionCullingData>"},
        {"m_OcclusionCullingData.m_PathID", "SInt64"},
        {"m_StaticRenderers", "vector"},
        {"m_StaticRenderers.Array.data", "PPtr<Renderer>"},
        {"m_Portals", "vector"},
        {"m_Portals.Array.data", "PPtr<OcclusionPortal>"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        const TypeTreeIterator node = FindTypeTreeNodeByPath(tree.Root(), row.path);
        // Leaves the test before Type() is called on a null iterator.
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(node.Type(), row.type);
    }

    settings->SetSceneGUID(OcclusionAssetTestGUID(2));
    const int32_t renderers[] = {11, 12};
    settings->SetStaticRenderers(renderers, 2);
    const int32_t portals[] = {13};
    settings->SetPortals(portals, 1);
    StoredBytes expected(false);
    for (uint32_t word : OcclusionAssetTestGUID(2).data)
        expected.Value(word);
    // No data was set, so the reference is stored as a 32-bit zero and a 64-bit zero, twelve bytes
    // in all.
    expected.I32(0).Value(int64_t(0));
    // A list is a 32-bit count followed by twelve bytes for each reference. Two renderers take 4 +
    // 2 * 12 = 28 bytes, already a multiple of four, so aligning adds no padding.
    expected.I32(2).I32(11).Value(int64_t(0)).I32(12).Value(int64_t(0));
    expected.I32(1).I32(13).Value(int64_t(0));
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(*settings);
    EXPECT_EQ(written, expected.Bytes());

    OcclusionCullingSettings* read = Make<OcclusionCullingSettings>();
    EXPECT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(written, *read).outOfRange);
    EXPECT_EQ(read->GetSceneGUID(), OcclusionAssetTestGUID(2));
    // Asserting the size first protects the indexed access that follows.
    ASSERT_EQ(read->GetStaticRenderers().size(), 2u);
    EXPECT_EQ(read->GetStaticRenderers()[1], 12);
    ASSERT_EQ(read->GetPortals().size(), 1u);
    EXPECT_EQ(read->GetPortals()[0], 13);
}

TEST_F(OcclusionSettingsTest, RemappingVisitsTheDataThenTheRenderersThenThePortals)
{
    OcclusionCullingSettings* settings = Make<OcclusionCullingSettings>();
    settings->SetOcclusionCullingDataID(5);
    const int32_t renderers[] = {6, 7};
    settings->SetStaticRenderers(renderers, 2);
    const int32_t portals[] = {8};
    settings->SetPortals(portals, 1);
    settings->SetSceneGUID(OcclusionAssetTestGUID(1));
    // The pass without write-back has to come first. It must report the same IDs and change
    // nothing; had it stored its answers, the second pass would see 105, 106, 107, 108 and the
    // comparison would fail.
    for (bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack);
        OcclusionSettingsRecordingRemap functor;
        PPtrRemapTransfer transfer;
        transfer.Init(kNoTransferOptions, writeBack);
        transfer.SetRemapFunctor(&functor);
        transfer.TransferRoot(*settings, "OcclusionCullingSettings");
        EXPECT_EQ(functor.seen, (std::vector<int32_t>{5, 6, 7, 8}));
    }
    // One pass of the two wrote back, so each ID has risen by 100 once. The GUID is not a
    // reference and keeps its value.
    EXPECT_EQ(settings->GetOcclusionCullingDataID(), 105);
    EXPECT_EQ(settings->GetStaticRenderers()[1], 107);
    EXPECT_EQ(settings->GetPortals()[0], 108);
    EXPECT_EQ(settings->GetSceneGUID(), OcclusionAssetTestGUID(1));
}

TEST_F(OcclusionSettingsTest, AVersionOneBlobInTheSceneIsReportedOutOfDateUnlessItIsEmpty)
{
    struct Row
    {
        std::vector<uint8_t> blob;
        size_t errors;
    };
    // The second blob has five bytes, so the row also covers a byte array that needs padding after
    // it.
    const Row rows[] = {{{}, 0}, {{1, 2, 3, 4, 5}, 1}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.blob.size());
        OcclusionSettingsVersionOne old;
        old.scene = OcclusionAssetTestGUID(3);
        old.blob = row.blob;
        TypeTree tree(kMemTempAlloc);
        OcclusionSettingsBuildTree(tree, old);
        const std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(old);

        OcclusionCullingSettings* settings = Make<OcclusionCullingSettings>();
        // Created just before the read, so messages logged while the old data was being written
        // are not counted.
        LogCapture capture;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        // The stored bytes are not empty even for the empty blob, since the GUID is still written,
        // so this copy needs no check.
        bytes.resize_uninitialized(stored.size());
        std::memcpy(bytes.data(), stored.data(), stored.size());
        MemoryCacheReader source(bytes);
        TypeCheckedReadTransfer transfer;
        // The tree describes the bytes as they were stored, while the settings describe the fields
        // wanted now. The returned reader has to be attached to the source before the root is
        // transferred, and ended afterwards.
        BlockCacheReader& reader = transfer.Init(tree.Root(), 0, bytes.size(), 0, kMemDefault);
        reader.Init(source, 0, bytes.size());
        transfer.TransferRoot(*settings, "OcclusionCullingSettings");
        reader.End();
        EXPECT_EQ(capture.CountContaining("Occlusion culling data is out of date. Please rebake"), row.errors);
        // The total equals the count above, so a row passes only if the log holds nothing besides
        // that message.
        EXPECT_EQ(capture.Entries().size(), row.errors);
        EXPECT_EQ(settings->GetSceneGUID(), OcclusionAssetTestGUID(3));
        EXPECT_FALSE(settings->HasOcclusionData());
    }
}

TEST_F(OcclusionSettingsTest, LoadingOrDestroyingSettingsClearsTheRegistrysStaticScene)
{
    SceneTestRenderer* renderer = MakeRendererInScene("Baked");
    OcclusionCullingData* asset = MakeAsset(OcclusionAssetTestBlob({0}, {}), {{0, 1, 0, 0, OcclusionAssetTestGUID(1)}});
    OcclusionCullingSettings* settings = MakeSettings(asset, OcclusionAssetTestGUID(1), {renderer->GetInstanceID()}, {});
    AddScene("Baked", settings, true);
    Rebuild();
    RendererRegistry& registry = GetRendererRegistry();
    // Establishes that there is a static node to lose; without it the zero after loading would
    // prove nothing.
    ASSERT_EQ(registry.GetStaticNodeCount(), 1);

    settings->ApplyLoadedState(0);
    EXPECT_EQ(registry.GetStaticNodeCount(), 0);
    // The clearing lasts only until the next rebuild, which makes the renderer static again from
    // the same settings.
    registry.ApplyPendingChangesAndRebuild();
    EXPECT_EQ(registry.GetStaticNodeCount(), 1);

    // Here the count drops without a rebuild, and the global lookup returns null although the
    // scene was added and not removed by the test.
    DestroyNow(settings);
    EXPECT_EQ(registry.GetStaticNodeCount(), 0);
    EXPECT_EQ(GetOcclusionCullingSettings(), nullptr);
}
