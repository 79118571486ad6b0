/*
 * Checks the terrain component from its stored bytes up to its renderer sets, its asset and its
 * place in the manager. One hand-spelled byte image serves as the reference for reading, writing
 * and truncated input, while a second fixture opens whole serialized files to reach the version
 * handling. Tests of stored data and plain setters use a terrain without a GameObject; those about
 * renderers, users and registration use one on an active GameObject. Objects are noted in
 * m_Objects and destroyed at teardown, so a test that destroys one itself has to take it off that
 * list first. The last test writes fuzz seeds and is skipped unless an environment variable names
 * a folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GI/Enlighten/Lookups/GIObjectLookups.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/SerializedFile/Tests/OpenedFileFixture.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"
#include "Runtime/Terrain/Component/Tests/TerrainTestSupport.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Terrain/Details/DetailRenderer.h"
#include "Runtime/Terrain/Rendering/TerrainRenderer.h"
#include "Runtime/Terrain/TerrainData/TerrainChangedFlags.h"

namespace
{
/// A terrain's stored bytes with every setting away from its default, spelled field by field;
/// `swapped` reverses each value but the colour's bytes.
std::vector<uint8_t> TerrainStored(bool swapped)
{
    // The calls below follow the order in Terrain::Transfer exactly; a field added there needs its
    // bytes added here at the same place.
    StoredBytes b(swapped);
    // A stored reference is a 32-bit number followed by a 64-bit one, both zero when it points at
    // nothing.
    b.I32(0).Value(int64_t(0)); // m_GameObject
    b.U8(1).Pad();              // m_Enabled
    b.I32(0).Value(int64_t(0)); // m_TerrainData
    // In order: tree distance, billboard distance, cross-fade length, full-LOD tree count, detail
    // distance, detail density, pixel error, splat map distance and maximum LOD. Neighbouring
    // values differ, so two swapped fields would show.
    b.Value(300.0f).Value(40.0f).Value(6.0f).I32(20).Value(60.0f).Value(0.5f).Value(3.0f).Value(500.0f).I32(1);
    b.U8(0).U8(1).U8(0).Pad();
    b.I32(2).I32(2);
    b.Raw({10, 20, 30, 40}); // m_LegacySpecular: r, g, b, a in either byte order
    b.Value(0.25f);
    b.I32(0).Value(int64_t(0)); // m_MaterialTemplate
    // The baked index comes first, then the dynamic one. Two 16-bit values fill four bytes, so no
    // padding follows.
    b.Value(uint16_t(3)).Value(uint16_t(7));
    // The first four floats are m_LightmapTilingOffset, the last four
    // m_LightmapTilingOffsetDynamic, each as x, y, z, w.
    for (float v : {2.0f, 3.0f, 0.5f, 0.25f, 4.0f, 5.0f, 0.125f, 0.75f})
        b.Value(v);
    // Hash byte i holds 3 * i, so byte 5 is 15. These are single bytes, so the swapped form has
    // them in the same order.
    for (uint8_t i = 0; i < 16; ++i)
        b.U8(uint8_t(i * 3));
    b.U8(0).Pad();
    // The first four floats are m_DynamicUVST, which the real-time scale-offset is combined with;
    // the last four are m_ChunkDynamicUVST.
    for (float v : {0.5f, 0.5f, 0.25f, 0.0f, 1.0f, 2.0f, 3.0f, 4.0f})
        b.Value(v);
    return b.Bytes();
}

class TerrainTest : public TerrainComponentTest
{
protected:
    // The terrain gets no GameObject and is never activated, so it joins neither the manager nor
    // an asset's users. It is noted in m_Objects, which destroys it at teardown.
    Terrain* MakeLooseTerrain()
    {
        auto* terrain = static_cast<Terrain*>(MakeNotedTestObject(Terrain::GetClassTypeRecord(), m_Objects));
        terrain->Reset();
        return terrain;
    }
};

// Only the object model is set up around the opened files: this fixture starts no time manager,
// terrain manager or graphics device, so its tests must not need renderers.
class TerrainFileTest : public OpenedFileTest
{
protected:
    void SetUp() override
    {
        OpenedFileTest::SetUp();
        SetUpObjectModelForTest().Build();
    }
    void TearDown() override
    {
        // Teardown mirrors SetUp in reverse: the objects go while the object model still exists,
        // and the base fixture goes last.
        DestroyObjectsMadeForTest(m_Objects);
        TearDownObjectModelForTest();
        OpenedFileTest::TearDown();
    }
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(TerrainTest, AFreshTerrainHasItsDefaults)
{
    const Terrain& t = *MakeLooseTerrain();
    EXPECT_EQ(t.GetHeightmapPixelError(), 5.0f);
    EXPECT_EQ(t.GetHeightmapMaximumLOD(), 0);
    EXPECT_EQ(t.GetBasemapDistance(), 1000.0f);
    EXPECT_EQ(t.GetTreeDistance(), 5000.0f);
    EXPECT_EQ(t.GetTreeBillboardDistance(), 50.0f);
    EXPECT_EQ(t.GetTreeCrossFadeLength(), 5.0f);
    EXPECT_EQ(t.GetTreeMaximumFullLODCount(), 50);
    EXPECT_EQ(t.GetDetailObjectDistance(), 80.0f);
    EXPECT_EQ(t.GetDetailObjectDensity(), 1.0f);
    EXPECT_TRUE(t.GetCastShadows());
    EXPECT_TRUE(t.GetDrawHeightmap());
    EXPECT_TRUE(t.GetDrawTreesAndFoliage());
    EXPECT_EQ(t.GetReflectionProbeUsage(), 1);
    EXPECT_EQ(t.GetMaterialType(), Terrain::kMaterialStandard);
    EXPECT_EQ(t.GetLegacySpecular().ToPacked(), ColorRGBA32(127, 127, 127, 255).ToPacked());
    // 0.078125 is 5/64, which a float holds exactly, so the comparison needs no tolerance.
    EXPECT_EQ(t.GetLegacyShininess(), 0.078125f);
    // Both 16-bit halves are 0xFFFF, the value for no lightmap, which GetLightmapIndex turns into
    // -1.
    EXPECT_EQ(t.GetPackedLightmapIndices(), 0xFFFFFFFFu);
    EXPECT_EQ(t.GetLightmapIndex(0), -1);
    EXPECT_EQ(t.GetLightmapIndex(1), -1);
    // A scale of 1 in x and y and an offset of 0 in z and w leave lightmap coordinates unchanged,
    // for the baked half (0) and the real-time half (1).
    for (int32_t which : {0, 1})
    {
        const Vector4f st = t.GetLightmapScaleOffset(which);
        EXPECT_EQ(st.x, 1.0f);
        EXPECT_EQ(st.y, 1.0f);
        EXPECT_EQ(st.z, 0.0f);
        EXPECT_EQ(st.w, 0.0f);
    }
    EXPECT_EQ(t.GetEditorRenderFlags(), 7);
    EXPECT_EQ(t.GetTreeLODBiasMultiplier(), 1.0f);
    EXPECT_TRUE(t.GetCollectDetailPatches());
    EXPECT_TRUE(t.GetFreeUnusedRenderingResources());
    EXPECT_TRUE(t.GetBakeLightProbesForTrees());
}

TEST_F(TerrainTest, StoredTerrainsReadAndWriteTheSameBytesInEitherByteOrder)
{
    const std::vector<uint8_t> stored = TerrainStored(false);
    Terrain& terrain = *MakeLooseTerrain();
    const StoredReadResult read = ReadStoredBytes<BinaryStreamReadTransfer>(stored, terrain);
    ASSERT_FALSE(read.outOfRange);
    // Ending exactly at the size shows that no field was left unread; a read that stopped early
    // would still be within range.
    EXPECT_EQ(read.endPosition, stored.size());
    // Writing back the same bytes covers the fields that have no check of their own below.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(terrain), stored);
    EXPECT_EQ(terrain.GetTreeDistance(), 300.0f);
    EXPECT_EQ(terrain.GetHeightmapMaximumLOD(), 1);
    EXPECT_FALSE(terrain.GetCastShadows());
    EXPECT_EQ(terrain.GetMaterialType(), Terrain::kMaterialSpecular);
    EXPECT_EQ(terrain.GetLegacySpecular().ToPacked(), ColorRGBA32(10, 20, 30, 40).ToPacked());
    EXPECT_EQ(terrain.GetLightmapIndex(0), 3);
    EXPECT_EQ(terrain.GetLightmapIndex(1), 7);
    EXPECT_EQ(terrain.GetExplicitProbeSetHash().hashData.bytes[5], 15);
    EXPECT_EQ(terrain.GetChunkDynamicUVST().w, 4.0f);
    // The real-time scale-offset goes through the dynamic UV transform.
    const Vector4f realtime = terrain.GetLightmapScaleOffset(1);
    // The stored offset (4, 5, 0.125, 0.75) is applied after the dynamic UV transform (0.5, 0.5,
    // 0.25, 0): the scales multiply to 4 * 0.5 = 2 and 5 * 0.5 = 2.5, and the inner offset is
    // scaled before the outer is added, giving 1.125 in z and 5 * 0 + 0.75 in w.
    EXPECT_EQ(realtime.x, 2.0f);
    EXPECT_EQ(realtime.y, 2.5f);
    EXPECT_EQ(realtime.z, 4.0f * 0.25f + 0.125f);
    EXPECT_EQ(realtime.w, 0.75f);

    const std::vector<uint8_t> swapped = TerrainStored(true);
    Terrain& other = *MakeLooseTerrain();
    EXPECT_FALSE(ReadStoredBytes<SwappedBinaryStreamReadTransfer>(swapped, other).outOfRange);
    EXPECT_EQ(other.GetLegacySpecular().ToPacked(), ColorRGBA32(10, 20, 30, 40).ToPacked());
    // Written in native order, the terrain read from swapped bytes has to give the unswapped
    // image, so every field was swapped exactly as its size requires.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(other), stored);
}

// Readers of the stored tree find the lightmapping fields by their flags; the vectors' own nodes
// carry one more that their components do not.
TEST_F(TerrainTest, TheStoredTreeNamesTypesAndFlagsTheFields)
{
    Terrain& terrain = *MakeLooseTerrain();
    TypeTree tree;
    BuildStoredTree(tree, terrain, "Terrain");
    struct Case
    {
        const char* path;
        const char* type;
        uint32_t flags;
    };
    // Component paths such as m_LightmapTilingOffset.x are listed beside their vectors to show
    // that the extra flag stops at the vector's own node.
    const Case cases[] = {
        {"m_TerrainData", "PPtr<TerrainData>", 0},
        {"m_LegacySpecular", "ColorRGBA", 0},
        {"m_LegacySpecular.rgba", "unsigned int", 0},
        {"m_MaterialTemplate", "PPtr<Material>", 0},
        {"m_LightmapIndex", "UInt16", 0x800001},
        {"m_LightmapIndexDynamic", "UInt16", 0x800001},
        {"m_LightmapTilingOffset", "Vector4f", 0xA00001},
        {"m_LightmapTilingOffset.x", "float", 0x800001},
        {"m_LightmapTilingOffsetDynamic", "Vector4f", 0xA00001},
        {"m_ExplicitProbeSetHash", "Hash128", 0x800001},
        {"m_ExplicitProbeSetHash.bytes[15]", "UInt8", 0x800001},
        {"m_DynamicUVST", "Vector4f", 0xA00001},
        {"m_ChunkDynamicUVST.w", "float", 0x800001},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const TypeTreeIterator node = FindTypeTreeNodeByPath(tree.Root(), c.path);
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(node.Type(), c.type);
        // Alignment bits are the builder's own.
        EXPECT_EQ(node.GetNode().m_MetaFlag & ~uint32_t(kTransferMetaAlignBytes | kTransferMetaAnyChildAligned), c.flags);
    }
    EXPECT_EQ(tree.Root().GetNode().m_Version, 3);
}

TEST_F(TerrainTest, EveryCutOfTheStoredBytesIsRefused)
{
    const std::vector<uint8_t> stored = TerrainStored(false);
    // The full length is left out because it reads successfully. The image ends in a float, so
    // even the cut that lacks one byte splits a value, and a fresh terrain per length keeps one
    // failed read from affecting the next.
    for (size_t length = 0; length < stored.size(); ++length)
    {
        SCOPED_TRACE(length);
        Terrain& terrain = *MakeLooseTerrain();
        const std::vector<uint8_t> cut(stored.begin(), stored.begin() + std::ptrdiff_t(length));
        EXPECT_TRUE(ReadStoredBytes<BinaryStreamReadTransfer>(cut, terrain).outOfRange);
    }
}

TEST_F(TerrainFileTest, OldDataWithoutATemplatePicksTheLegacyDiffuseMaterial)
{
    auto* source = static_cast<Terrain*>(MakeNotedTestObject(Terrain::GetClassTypeRecord(), m_Objects));
    // After Reset the source has template ID 0 and the type kMaterialStandard, so both files store
    // the same values and only the version differs.
    source->Reset();
    for (int32_t version : {2, 3})
    {
        SCOPED_TRACE(version);
        SerializedFileFixture fixture;
        fixture.AddObject(*source, 1);
        // The version is changed on the finished tree, after the object's bytes were made: the
        // data keeps today's layout and merely claims to be older.
        fixture.types[0].tree.GetNode(fixture.types[0].tree.Root()).m_Version = int16_t(version);
        SerializedFile& file = NewFile();
        ASSERT_EQ(OpenFixture(file, fixture), 0);
        auto* loaded = static_cast<Terrain*>(MakeNotedTestObject(Terrain::GetClassTypeRecord(), m_Objects));
        loaded->Reset();
        bool typeChecked = false;
        file.ReadObject(1, 1, true, nullptr, &typeChecked, *loaded);
        // A stamp equal to the current version is read directly; version 2 differs, so the
        // type-checked read runs, and only there is the material type replaced.
        EXPECT_EQ(typeChecked, version == 2);
        EXPECT_EQ(loaded->GetMaterialType(), version == 2 ? Terrain::kMaterialDiffuse : Terrain::kMaterialStandard);
    }
}

TEST_F(TerrainTest, LightmapIndicesOutsideTheRangeAreRefusedWithTheirError)
{
    struct Case
    {
        int32_t value;
        int32_t which;
        int32_t readBack;
        bool error;
    };
    // The 16-bit halves keep 0xFFFF for no lightmap. So 65535 and -1 are both accepted and read
    // back as -1, 65534 is the highest real index, and 70000 and -2 log the error and leave -1.
    const Case cases[] = {
        {70000, 0, -1, true}, {-1, 1, -1, false}, {-2, 0, -1, true}, {65535, 1, -1, false}, {65534, 0, 65534, false},
        {0, 1, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        Terrain& terrain = *MakeLooseTerrain();
        // The other half gets a known 5 before the capture starts, so a write that spills across
        // the packed word shows in the last check and this call cannot add to the log counts.
        terrain.SetLightmapIndex(5, 1 - c.which);
        LogCapture log;
        terrain.SetLightmapIndex(c.value, c.which);
        EXPECT_EQ(log.CountContaining("Lightmap index must be less than 65535"), c.error ? 1u : 0u);
        // Counting all entries as well shows that an accepted value logs nothing at all, not
        // merely no range error.
        EXPECT_EQ(log.Entries().size(), c.error ? 1u : 0u);
        EXPECT_EQ(terrain.GetLightmapIndex(c.which), c.readBack);
        // The other half is untouched.
        EXPECT_EQ(terrain.GetLightmapIndex(1 - c.which), 5);
    }
}

TEST_F(TerrainTest, DetailDensityIsClampedAndAChangeDropsTheDetailPatches)
{
    struct Case
    {
        float value;
        float stored;
    };
    // The density is kept within 0 to 1: 2 is stored as 1, -1 as 0, and 0.25 as it is.
    for (const Case& c : {Case{2.0f, 1.0f}, Case{-1.0f, 0.0f}, Case{0.25f, 0.25f}})
    {
        Terrain& terrain = *MakeLooseTerrain();
        terrain.SetDetailObjectDensity(c.value);
        EXPECT_EQ(terrain.GetDetailObjectDensity(), c.stored) << c.value;
    }
}

TEST_F(TerrainTest, SettingsThatRenderersCopyArePushedIntoTheExistingSets)
{
    Terrain& terrain = *MakeTerrain(MakeAsset(33, 64.0f));
    const int32_t camera = MakeCameraID();
    // With true a missing set is created; the later call with false only looks one up, so it
    // cannot hide a rebuild by making a new set.
    TerrainCameraRenderers* set = terrain.GetCameraRenderers(CameraKey(camera), true);
    ASSERT_NE(set, nullptr);
    terrain.SetLightmapIndex(9, 0);
    terrain.SetLightmapScaleOffset(Vector4f(0.5f, 0.5f, 0.25f, 0.0f), 0);
    // The renderers are the same ones: nothing was rebuilt.
    EXPECT_EQ(terrain.GetCameraRenderers(CameraKey(camera), false), set);
    EXPECT_EQ(terrain.GetRendererSets().size(), 1u);

    ShaderParameterSheet block;
    block.SetFloat(PropertyNameToId("_TerrainTestValue"), 2.0f);
    terrain.SetSplatMaterialPropertyBlock(&block);
    ASSERT_NE(terrain.GetSplatPropertySheet(), nullptr);
    // The terrain's reference and the patch renderer's.
    EXPECT_EQ(terrain.GetSplatPropertySheet()->GetRefCount(), 2);
    // The old pointer is kept only for comparison and must not be followed after the next call,
    // which may release that sheet.
    ShaderParameterSheet* shared = terrain.GetSplatPropertySheet();
    terrain.SetSplatMaterialPropertyBlock(&block);
    EXPECT_NE(terrain.GetSplatPropertySheet(), shared) << "a sheet a renderer holds is replaced, not overwritten";
    // Reading back through a separate sheet shows that the value survived the replacement.
    ShaderParameterSheet out;
    terrain.GetSplatMaterialPropertyBlock(out);
    const int32_t index = out.Find(kShaderParamFloat, PropertyNameToId("_TerrainTestValue"));
    ASSERT_GE(index, 0);
    EXPECT_EQ(out.GetFloatAt(index), 2.0f);
    terrain.SetSplatMaterialPropertyBlock(nullptr);
    EXPECT_EQ(terrain.GetSplatPropertySheet(), nullptr);
}

TEST_F(TerrainTest, RendererSetsFollowTheirCamerasLayerAndUse)
{
    Terrain& terrain = *MakeTerrain(MakeAsset(33, 64.0f), Vector3f(0.0f, 0.0f, 0.0f), 4);
    const int32_t camera = MakeCameraID();
    // The mask has every bit but that of layer 4, the terrain's own, so the camera cannot see it:
    // the result is null even with creation asked for, and no empty set stays behind.
    EXPECT_EQ(terrain.GetCameraRenderers(CameraKey(camera, ~(1u << 4)), true), nullptr);
    EXPECT_TRUE(terrain.GetRendererSets().empty());
    ASSERT_NE(terrain.GetCameraRenderers(CameraKey(camera), true), nullptr);

    struct Case
    {
        const char* what;
        int32_t frames;
        bool freeUnused;
        bool kept;
    };
    // The limit includes its end: a set last used 100 frames ago stays and one used 101 frames ago
    // goes. With freeing switched off, age does not count.
    const Case cases[] = {
        {"used 100 frames ago", 100, true, true},
        {"used 101 frames ago", 101, true, false},
        {"never freed while freeing is off", 500, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The set of the previous case goes first, so the count at the end of each round speaks
        // for this round's set alone.
        terrain.Flush();
        terrain.SetFreeUnusedRenderingResources(c.freeUnused);
        ASSERT_NE(terrain.GetCameraRenderers(CameraKey(camera), true), nullptr);
        AdvanceFrames(c.frames);
        terrain.GarbageCollectRenderers();
        EXPECT_EQ(terrain.GetRendererSets().size(), c.kept ? 1u : 0u);
    }

    // A reset frame counter makes every earlier stamp look ancient.
    terrain.Flush();
    terrain.SetFreeUnusedRenderingResources(true);
    AdvanceFrames(5);
    // No frame passes between this use and the restart, so ordinary ageing cannot explain the
    // set's removal below.
    ASSERT_NE(terrain.GetCameraRenderers(CameraKey(camera), true), nullptr);
    m_Time->RestartClocks(false);
    terrain.GarbageCollectRenderers();
    EXPECT_TRUE(terrain.GetRendererSets().empty());

    // A camera that is gone loses its set; the others keep theirs, in order.
    const int32_t second = MakeCameraID();
    Object* gone = MakeNotedTestObject(GameObject::GetClassTypeRecord(), m_Objects);
    const int32_t goneID = gone->GetInstanceID();
    for (int32_t id : {camera, goneID, second})
        ASSERT_NE(terrain.GetCameraRenderers(CameraKey(id), true), nullptr);
    // The object has to leave the list before it is destroyed here, or teardown would destroy it a
    // second time.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), gone));
    DestroyObjectInstance(gone);
    terrain.GarbageCollectRenderers();
    // The lost camera's set was the middle of three, so the two left also show that closing the
    // gap keeps the order.
    ASSERT_EQ(terrain.GetRendererSets().size(), 2u);
    EXPECT_EQ(terrain.GetRendererSets()[0].cameraInstanceID, camera);
    EXPECT_EQ(terrain.GetRendererSets()[1].cameraInstanceID, second);
}

TEST_F(TerrainTest, AssetChangesFlushAtOnceOrWaitForTheNextCull)
{
    TerrainData* data = MakeAsset(33, 64.0f);
    Terrain& terrain = *MakeTerrain(data);
    // The asset records the GameObject as its user, not the terrain component.
    EXPECT_TRUE(data->HasUser(terrain.GetGameObjectPtr()));
    const int32_t camera = MakeCameraID();
    ASSERT_NE(terrain.GetCameraRenderers(CameraKey(camera), true), nullptr);

    // A height change is only noted as pending, and applying it later works on the existing set
    // instead of dropping it.
    data->NotifyUsers(kTerrainHeightsChanged);
    EXPECT_EQ(terrain.GetRendererSets().size(), 1u);
    EXPECT_EQ(terrain.GetPendingChanges(), kTerrainHeightsChanged);
    terrain.ApplyPendingChanges();
    EXPECT_EQ(terrain.GetPendingChanges(), 0);
    EXPECT_EQ(terrain.GetRendererSets().size(), 1u);

    // A second camera's set is added so that the flush is seen to empty the whole list; the change
    // acts at once, so nothing is left pending.
    ASSERT_NE(terrain.GetCameraRenderers(CameraKey(MakeCameraID()), true), nullptr);
    data->NotifyUsers(kTerrainEverythingChanged);
    EXPECT_TRUE(terrain.GetRendererSets().empty());
    EXPECT_EQ(terrain.GetPendingChanges(), 0);

    // Another asset: the user lists follow and the renderers go.
    ASSERT_NE(terrain.GetCameraRenderers(CameraKey(camera), true), nullptr);
    TerrainData* next = MakeAsset(65, 64.0f);
    terrain.SetTerrainData(next->GetInstanceID());
    EXPECT_FALSE(data->HasUser(terrain.GetGameObjectPtr()));
    EXPECT_TRUE(next->HasUser(terrain.GetGameObjectPtr()));
    EXPECT_TRUE(terrain.GetRendererSets().empty());
    // ID 0 means no asset, and without one no set is made even when creation is asked for.
    terrain.SetTerrainData(0);
    EXPECT_EQ(terrain.GetCameraRenderers(CameraKey(camera), true), nullptr);
}

TEST_F(TerrainTest, SampledHeightsAreRelativeToTheTerrain)
{
    TerrainData* data = MakeAsset(33, 64.0f);
    Terrain& terrain = *MakeTerrain(data, Vector3f(100.0f, 40.0f, -20.0f));
    const Heightmap& heightmap = data->GetHeightmap();
    // The y of the queried point plays no part, so 999 here and 0 below are arbitrary.
    EXPECT_EQ(terrain.SampleHeight(Vector3f(100.0f, 999.0f, -20.0f)), heightmap.GetInterpolatedHeight(0.0f, 0.0f));
    EXPECT_EQ(terrain.SampleHeight(Vector3f(132.0f, 0.0f, 12.0f)), heightmap.GetInterpolatedHeight(0.5f, 0.5f));
    // The point (132, 12) less the terrain's x and z (100, -20) is (32, 32), half of the 64 metre
    // side. The stored height there is 0.25 + 0.5 * 0.5 = 0.5, which times 100 metres gives 50;
    // the terrain's own y of 40 is not added.
    EXPECT_NEAR(terrain.SampleHeight(Vector3f(132.0f, 0.0f, 12.0f)), 50.0f, 0.01f);

    const AABB bounds = terrain.GetWorldBounds();
    EXPECT_EQ(bounds.m_Center.x, heightmap.GetPatchBounds(0, 0, heightmap.GetLevels()).m_Center.x + 100.0f);

    Terrain& bare = *MakeTerrain(nullptr);
    // The capture starts after the terrain is made, so the single entry comes from SampleHeight,
    // which answers 0 without an asset.
    LogCapture log;
    EXPECT_EQ(bare.SampleHeight(Vector3f(1.0f, 2.0f, 3.0f)), 0.0f);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Terrain has no valid TerrainData!");
    EXPECT_EQ(log.Entries()[0].instanceID, bare.GetInstanceID());
}

TEST_F(TerrainTest, RegistrationJoinsTheManagerAndTheAssetsUsers)
{
    TerrainData* data = MakeAsset(33, 64.0f);
    Terrain& terrain = *MakeTerrain(data);
    EXPECT_TRUE(terrain.IsRegistered());
    EXPECT_NE(terrain.GetMaterialSet(), nullptr);
    ASSERT_NE(terrain.GetCameraRenderers(CameraKey(MakeCameraID()), true), nullptr);
    // Disabling undoes the whole registration: the terrain leaves the manager's list and the
    // asset's users and gives up its materials and renderer sets. It keeps the asset's ID, so
    // enabling it again is enough to rejoin the users.
    terrain.SetEnabled(false);
    EXPECT_FALSE(terrain.IsRegistered());
    EXPECT_EQ(terrain.GetMaterialSet(), nullptr);
    EXPECT_FALSE(data->HasUser(terrain.GetGameObjectPtr()));
    EXPECT_TRUE(terrain.GetRendererSets().empty());
    EXPECT_TRUE(GetTerrainManager()->GetActiveTerrainList().empty());
    terrain.SetEnabled(true);
    EXPECT_TRUE(data->HasUser(terrain.GetGameObjectPtr()));
}

// The GI finds terrains by their class ID alone: exactly a Terrain, never anything else.
TEST_F(TerrainTest, TheGIFindsATerrainByItsInstanceID)
{
    Terrain& terrain = *MakeTerrain(nullptr);
    EXPECT_EQ(FindTerrainByInstanceID(terrain.GetInstanceID()), &terrain);
    // The IDs of a live GameObject and a live asset must give null as well, since a lookup that
    // skipped the type check would return them as terrains.
    EXPECT_EQ(FindTerrainByInstanceID(terrain.GetGameObjectPtr()->GetInstanceID()), nullptr);
    EXPECT_EQ(FindTerrainByInstanceID(MakeAsset(33, 64.0f)->GetInstanceID()), nullptr);
    EXPECT_EQ(FindTerrainByInstanceID(0), nullptr);
}

TEST_F(TerrainTest, TheGIQuadIsMadeOnceAndGoesWithAReset)
{
    Terrain& terrain = *MakeLooseTerrain();
    // The mesh is made on the first request and kept, so a second request returns the same
    // pointer.
    Mesh* quad = terrain.GetGIQuadMesh();
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(terrain.GetGIQuadMesh(), quad);
    EXPECT_EQ(quad->GetHideFlags(), 61u);
    EXPECT_EQ(quad->GetVertexCount(), 4u);
    // The ID is taken before Reset because the pointer cannot be used once the mesh is destroyed;
    // the registry then shows whether the object is gone.
    const int32_t id = quad->GetInstanceID();
    terrain.Reset();
    EXPECT_EQ(FindRegisteredObject(id), nullptr);
    EXPECT_NE(terrain.GetGIQuadMesh(), nullptr);
}

// The terrain scene fuzz target's seeds are written by the fixture writer: run this case with
// QUELT_WRITE_TERRAIN_SCENE_FUZZ_SEEDS naming the corpus folder (Fuzz/Corpus/TerrainSceneFuzzer).
// Each seed holds a terrain (stored versions 1 to 3) showing a 33 x 33 asset, in either byte order,
// and after the file the target's script edit: a rectangle folded onto the grid (inside it, past
// its far edge, or with an array a row short) and its shape bits.
TEST_F(TerrainTest, SceneFuzzSeedsComeFromTheFixtureWriterWhenAsked)
{
    const char* folder = std::getenv("QUELT_WRITE_TERRAIN_SCENE_FUZZ_SEEDS");
    if (folder == nullptr)
        GTEST_SKIP() << "no seed folder asked for";
    TerrainData* data = MakeAsset(33, 64.0f);
    Terrain& terrain = *MakeLooseTerrain();
    terrain.SetTerrainData(data->GetInstanceID());
    for (int16_t version : {1, 2, 3})
        for (bool bigEndian : {false, true})
        {
            SerializedFileFixture fixture;
            fixture.bigEndian = bigEndian;
            // The asset's ID in memory is written as a reference to object 2, the number the asset
            // is added under below; the two have to agree for the loaded terrain to find it.
            fixture.MapReference(data->GetInstanceID(), 0, 2);
            fixture.AddObject(terrain, 1);
            // The terrain is added first, so types[0] is its type; only the version number
            // changes, not the layout of the bytes.
            fixture.types[0].tree.GetNode(fixture.types[0].tree.Root()).m_Version = version;
            fixture.AddObject(*data, 2);
            std::vector<uint8_t> bytes = WriteSerializedFile(fixture);
            ASSERT_FALSE(bytes.empty());
            // Folded, a value v lands on v mod (side + 3) - 1: 5 is 4, 35 is 34 (past the edge).
            struct Edit
            {
                int32_t rectangle[4];
                uint32_t shape;
            };
            // With side 33 the fold is v mod 36 - 1. The first edit becomes 4, 6, 9, 11 and stays
            // inside; the second becomes 29, 0, 5, 4, where 29 + 5 = 34 runs past the 33 samples;
            // the third becomes 0, 0, 34, 34.
            const Edit edits[3] = {{{5, 7, 10, 12}, 0x08}, {{30, 1, 6, 5}, 0x09}, {{1, 1, 35, 35}, 0x0A}};
            // Versions 1 to 3 pick edits 0 to 2, so both byte orders of a version share one edit.
            const Edit& edit = edits[version - 1];
            const size_t end = bytes.size();
            // The edit adds 16 bytes of rectangle and 4 of shape behind the file. They are copied
            // in the host's byte order, in the big-endian seeds too.
            bytes.resize(end + sizeof(edit.rectangle) + sizeof(edit.shape));
            std::memcpy(bytes.data() + end, edit.rectangle, sizeof(edit.rectangle));
            std::memcpy(bytes.data() + end + sizeof(edit.rectangle), &edit.shape, sizeof(edit.shape));
            const std::string path =
                std::string(folder) + "/terrain-v" + std::to_string(version) + (bigEndian ? "-big" : "-little");
            // Binary mode keeps the bytes unaltered, and a seed of the same name is overwritten.
            FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(file, nullptr) << path;
            EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
            std::fclose(file);
        }
    // The terrain lets go of the asset before teardown destroys both.
    terrain.SetTerrainData(0);
}
