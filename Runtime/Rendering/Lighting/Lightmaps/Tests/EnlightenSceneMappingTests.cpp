// The GI scene mapping: its lookups (the sorted renderer lookup, systems by hash, atlases, terrain
// chunks and their scale-offsets, the static-batch undo), and the appending and cutting out of a
// scene's share with the renumbering of what follows.
#include <gtest/gtest.h>

#include "Runtime/Rendering/Lighting/Lightmaps/EnlightenSceneMapping.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"

namespace
{
// The first word is the value itself, so two different values never give the same hash.
Hash128 MappingTestHash(uint64_t value)
{
    Hash128 hash;
    hash.hashData.u64[0] = value;
    hash.hashData.u64[1] = value * 31u;
    return hash;
}

/// A scene's share: `systems` systems each with `renderersPerSystem` renderers (IDs from
/// `firstRenderer` down by 2), system j in atlas j / `systemsPerAtlas`, inputs hashed from `tag`.
EnlightenSceneMapping MakeSceneMapping(int32_t systems, int32_t renderersPerSystem, int32_t systemsPerAtlas,
    int32_t firstRenderer, uint64_t tag)
{
    EnlightenSceneMapping mapping;
    int32_t rendererID = firstRenderer;
    for (int32_t j = 0; j < systems; ++j)
    {
        EnlightenSystemInformation system;
        // Taken before this system's renderers are pushed, so it is the index of the first of them
        // and the run is rendererIndex .. rendererIndex + rendererSize - 1.
        system.rendererIndex = uint32_t(mapping.m_Renderers.size());
        system.rendererSize = uint32_t(renderersPerSystem);
        // Integer division fills the atlases in order: 3 systems at 2 per atlas land in atlases 0,
        // 0 and 1.
        system.atlasIndex = j / systemsPerAtlas;
        system.inputSystemHash = MappingTestHash(tag + uint64_t(j));
        // The added constants keep the kinds of hash apart. With tag 10 the inputs start at 10,
        // the atlas hash is 510, the probe set 910 and the radiosity hashes start at 1010.
        system.radiositySystemHash = MappingTestHash(1000 + tag + uint64_t(j));
        mapping.m_Systems.push_back(system);
        for (int32_t r = 0; r < renderersPerSystem; ++r)
        {
            EnlightenRendererInformation renderer;
            renderer.renderer = rendererID;
            // The ID runs on across systems: 3 systems of 2 renderers from -10 give -10, -12 ..
            // -20. The odd IDs between them stay free for lookups that must miss.
            rendererID -= 2;
            renderer.systemId = j;
            mapping.m_Renderers.push_back(renderer);
        }
    }
    // Adds one atlas for each started group of systems. For 3 systems at 2 per atlas, a = 0 and 1
    // pass (0 and 2 are below 3) and a = 2 stops, so the atlases' first systems are 0 and 2.
    for (int32_t a = 0; a * systemsPerAtlas < systems; ++a)
        mapping.m_SystemAtlases.push_back(EnlightenSystemAtlasInformation {64, MappingTestHash(500 + tag), a * systemsPerAtlas});
    mapping.m_Probesets.push_back(MappingTestHash(900 + tag));
    // FindRendererInformation searches a separate sorted lookup, so this has to follow the last
    // change to m_Renderers.
    mapping.RebuildRendererLookup();
    return mapping;
}

using EnlightenSceneMappingTest = RendererTest;
} // namespace

TEST(EnlightenSceneMapping, AnEmptyMappingAnswersAbsentForEveryLookup)
{
    EnlightenSceneMapping mapping;
    const Hash128 hash = MappingTestHash(1);
    EXPECT_EQ(mapping.FindRendererInformation(-2), nullptr);
    EXPECT_FALSE(mapping.GetInputSystemHashOfRenderer(-2).IsValid());
    EXPECT_EQ(mapping.GetSystemRenderer(0), nullptr);
    EXPECT_EQ(mapping.GetSystemRendererCount(0), 0);
    EXPECT_EQ(mapping.FindSystemIndexByInputSystemHash(hash), -1);
    EXPECT_EQ(mapping.FindSystemByInputSystemHash(hash), nullptr);
    EXPECT_EQ(mapping.GetSystemAtlas(nullptr), nullptr);
    EXPECT_EQ(mapping.FindSystemAtlasByInputSystemHash(hash), nullptr);
    // A value no lookup would produce here, so that the check below shows a miss leaves the out
    // parameter alone. The scale-offset of nines does the same.
    int32_t first = 7;
    EXPECT_FALSE(mapping.FindTerrainChunks(-2, first, nullptr, nullptr));
    EXPECT_EQ(first, 7);
    Vector4f scaleOffset(9.0f, 9.0f, 9.0f, 9.0f);
    EXPECT_FALSE(mapping.GetTerrainChunkScaleOffset(scaleOffset, -2, hash));
    EXPECT_EQ(scaleOffset, Vector4f(9.0f, 9.0f, 9.0f, 9.0f));
    // With no systems there is nothing to tag, so no range is made and the scene is not found
    // afterwards.
    mapping.SetSingleSceneRange(4);
    EXPECT_TRUE(mapping.m_SceneRanges.empty());
    EXPECT_EQ(mapping.FindSceneRange(4), -1);
}

// The renderers start as -10, -12 .. -20, two to a system. Two duplicates are then planted, one
// among the renderer IDs and one among the input hashes, and in both cases the entry with the
// lower index must win.
TEST(EnlightenSceneMapping, LookupsFindTheFirstEntryOfARendererAndTheFirstSystemOfAHash)
{
    EnlightenSceneMapping mapping = MakeSceneMapping(3, 2, 2, -10, 10);
    // The same renderer twice: the lower index is the one found.
    mapping.m_Renderers[4].renderer = -12;
    // Systems 1 and 2 now share an input hash, so a search by that hash has to stop at 1.
    mapping.m_Systems[2].inputSystemHash = mapping.m_Systems[1].inputSystemHash;
    // The ID written by hand above is not in the sorted lookup until it is rebuilt.
    mapping.RebuildRendererLookup();

    const EnlightenRendererInformation* found = mapping.FindRendererInformation(-12);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, &mapping.m_Renderers[1]);
    EXPECT_EQ(mapping.FindRendererInformation(-11), nullptr);
    // -16 is renderer 3, the second one of system 1, so its hash is reached through systemId.
    EXPECT_EQ(mapping.GetInputSystemHashOfRenderer(-16), mapping.m_Systems[1].inputSystemHash);
    EXPECT_EQ(mapping.GetSystemRenderer(2), &mapping.m_Renderers[4]);
    // Systems run from 0 to 2, so 3 and -1 test both sides of the range.
    EXPECT_EQ(mapping.GetSystemRenderer(3), nullptr);
    EXPECT_EQ(mapping.GetSystemRenderer(-1), nullptr);
    EXPECT_EQ(mapping.GetSystemRendererCount(1), 2);
    EXPECT_EQ(mapping.FindSystemIndexByInputSystemHash(mapping.m_Systems[1].inputSystemHash), 1);
    EXPECT_EQ(mapping.FindSystemAtlasByInputSystemHash(mapping.m_Systems[0].inputSystemHash), &mapping.m_SystemAtlases[0]);
    EXPECT_EQ(mapping.GetSystemAtlas(&mapping.m_Systems[2]), &mapping.m_SystemAtlases[1]);

    dynamic_array<Hash128> hashes(kMemTempAlloc);
    mapping.GetRadiositySystemHashes(hashes);
    ASSERT_EQ(hashes.size(), 3u);
    EXPECT_EQ(hashes[2], MappingTestHash(1012));
    // The array still holds three hashes from the call before; a size of 1 afterwards shows that
    // the call replaces the contents and does not add to them.
    mapping.GetProbesetHashes(hashes);
    ASSERT_EQ(hashes.size(), 1u);
    EXPECT_EQ(hashes[0], MappingTestHash(910));
}

TEST(EnlightenSceneMapping, TerrainChunksAreFoundByTheirFirstSystemsRendererAndHash)
{
    // A terrain of 4 x 2 chunk systems after one other system.
    EnlightenSceneMapping mapping = MakeSceneMapping(9, 1, 9, -10, 20);
    // With one renderer per system, the ID in slot 1 belongs to system 1, the first chunk. The
    // terrain is found through this renderer.
    const int32_t terrain = mapping.m_Renderers[1].renderer;
    mapping.m_TerrainChunks.push_back(EnlightenTerrainChunksInformation {1, 4, 2});
    mapping.RebuildRendererLookup();

    int32_t first = -1;
    int32_t inX = 0;
    int32_t inY = 0;
    ASSERT_TRUE(mapping.FindTerrainChunks(terrain, first, &inX, &inY));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(inX, 4);
    EXPECT_EQ(inY, 2);
    // System 0 lies before the terrain, so its renderer belongs to no chunk grid.
    EXPECT_FALSE(mapping.FindTerrainChunks(mapping.m_Renderers[0].renderer, first, nullptr, nullptr));
    ASSERT_TRUE(mapping.FindTerrainChunksByInputSystemHash(inX, inY, mapping.m_Systems[1].inputSystemHash));
    // System 2 is a chunk of the same terrain, but this lookup matches only the hash of the first
    // chunk.
    EXPECT_FALSE(mapping.FindTerrainChunksByInputSystemHash(inX, inY, mapping.m_Systems[2].inputSystemHash));

    Vector4f scaleOffset;
    // System 6 is chunk 5 of the 4 x 2 grid: column 5 % 4 = 1 and row 5 / 4 = 1. The scale is 1/4
    // by 1/2 and the offset is column and row times that scale, 0.25 and 0.5.
    ASSERT_TRUE(mapping.GetTerrainChunkScaleOffset(scaleOffset, terrain, mapping.m_Systems[1 + 5].inputSystemHash));
    EXPECT_EQ(scaleOffset, Vector4f(0.25f, 0.5f, 0.25f, 0.5f));
    ASSERT_TRUE(mapping.GetTerrainChunkScaleOffset(scaleOffset, terrain, mapping.m_Systems[1].inputSystemHash));
    EXPECT_EQ(scaleOffset, Vector4f(0.25f, 0.5f, 0.0f, 0.0f));
    // The hash is in the mapping but lies outside the terrain's systems 1 .. 8, so there is no
    // chunk to place.
    EXPECT_FALSE(mapping.GetTerrainChunkScaleOffset(scaleOffset, terrain, mapping.m_Systems[0].inputSystemHash));
}

TEST_F(EnlightenSceneMappingTest, AStaticallyBatchedRendererHasItsOwnScaleOffsetUndone)
{
    EnlightenRendererInformation information;
    information.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.25f, 0.1f, 0.2f);
    EnlightenSceneMapping mapping;
    // Without a renderer the stored value comes back unchanged.
    EXPECT_EQ(mapping.GetRealtimeLightmapScaleOffset(nullptr, information), information.dynamicLightmapSTInSystem);
    SceneTestRenderer* renderer = AddRenderer(*MakeNode("batched"));
    // Slot 1 is the real-time one. The value has no effect until the renderer is batched.
    renderer->SetLightmapScaleOffset(Vector4f(2.0f, 4.0f, 0.5f, 0.25f), 1);
    EXPECT_EQ(mapping.GetRealtimeLightmapScaleOffset(renderer, information), information.dynamicLightmapSTInSystem)
        << "not batched";
    renderer->SetStaticBatchInfo(0, 1);
    // The stored scale is divided by the renderer's own: 0.5 / 2 = 0.25 and 0.25 / 4 = 0.0625. The
    // renderer's offset times that new scale is then taken off the stored offset, giving 0.1 - 0.5
    // * 0.25 for x.
    EXPECT_EQ(mapping.GetRealtimeLightmapScaleOffset(renderer, information),
        Vector4f(0.25f, 0.0625f, 0.1f - 0.5f * 0.25f, 0.2f - 0.25f * 0.0625f));
}

TEST(EnlightenSceneMapping, AnAppendedSceneIsRenumberedPastTheMappingsOwnEntries)
{
    // The current mapping has 3 systems, 3 renderers and 2 atlases. These three counts are what
    // the loaded scene's indices have to move by, each kind of index by its own count.
    EnlightenSceneMapping current = MakeSceneMapping(3, 1, 2, -10, 10);
    current.SetSingleSceneRange(1);
    EnlightenSceneMapping loaded = MakeSceneMapping(2, 2, 2, -100, 40);
    loaded.m_TerrainChunks.push_back(EnlightenTerrainChunksInformation {1, 1, 1});
    current.AppendScene(2, loaded);

    ASSERT_EQ(current.m_Renderers.size(), 7u);
    ASSERT_EQ(current.m_Systems.size(), 5u);
    ASSERT_EQ(current.m_SystemAtlases.size(), 3u);
    EXPECT_EQ(current.m_Renderers[3].systemId, 3);
    EXPECT_EQ(current.m_Renderers[6].systemId, 4);
    EXPECT_EQ(current.m_Systems[3].rendererIndex, 3u);
    // The loaded system 1 began at renderer 2 of its own list, and 2 + 3 = 5.
    EXPECT_EQ(current.m_Systems[4].rendererIndex, 5u);
    // Atlas 0 of the loaded scene comes after the 2 atlases already there.
    EXPECT_EQ(current.m_Systems[4].atlasIndex, 2);
    EXPECT_EQ(current.m_SystemAtlases[2].firstSystemId, 3);
    ASSERT_EQ(current.m_TerrainChunks.size(), 1u);
    EXPECT_EQ(current.m_TerrainChunks[0].firstSystemId, 4);
    ASSERT_EQ(current.m_SceneRanges.size(), 2u);
    EXPECT_EQ(current.m_SceneRanges[1].sceneHandle, 2);
    // The range counts systems, not renderers or atlases.
    EXPECT_EQ(current.m_SceneRanges[1].first, 3);
    EXPECT_EQ(current.m_SceneRanges[1].count, 2);
    EXPECT_EQ(current.m_Probesets.size(), 1u) << "probe sets stay the mapping's own";
    // The appended renderers are found too, so AppendScene leaves the sorted lookup up to date.
    EXPECT_EQ(current.FindRendererInformation(-102), &current.m_Renderers[4]);
}

TEST(EnlightenSceneMapping, RemovingAScenesShareRenumbersTheLaterScenes)
{
    // Three scenes: 2 systems in 1 atlas, 2 systems in 2 atlases, 1 system in 1 atlas.
    EnlightenSceneMapping mapping = MakeSceneMapping(2, 1, 2, -10, 10);
    mapping.SetSingleSceneRange(1);
    EnlightenSceneMapping second = MakeSceneMapping(2, 2, 1, -100, 40);
    second.m_TerrainChunks.push_back(EnlightenTerrainChunksInformation {0, 2, 1});
    mapping.AppendScene(2, second);
    EnlightenSceneMapping third = MakeSceneMapping(1, 1, 1, -200, 70);
    third.m_TerrainChunks.push_back(EnlightenTerrainChunksInformation {0, 1, 1});
    mapping.AppendScene(3, third);
    ASSERT_EQ(mapping.m_SystemAtlases.size(), 4u);

    // The shift speaks of atlases, not systems. The second scene held atlases 1 and 2, so indices
    // from 3 on move down by 2, and real-time lightmap indices can be moved with it.
    const LightmapIndexShift shift = mapping.RemoveSceneRange(mapping.FindSceneRange(2));
    EXPECT_EQ(shift.end, 3u);
    EXPECT_EQ(shift.delta, -2);
    ASSERT_EQ(mapping.m_Systems.size(), 3u);
    ASSERT_EQ(mapping.m_Renderers.size(), 3u);
    ASSERT_EQ(mapping.m_SystemAtlases.size(), 2u);
    EXPECT_EQ(mapping.m_Renderers[2].renderer, -200);
    // The third scene's one system was number 4 behind two pairs and becomes 2. Its renderer
    // likewise goes from 6 to 2 and its atlas from 3 to 1.
    EXPECT_EQ(mapping.m_Renderers[2].systemId, 2);
    EXPECT_EQ(mapping.m_Systems[2].rendererIndex, 2u);
    EXPECT_EQ(mapping.m_Systems[2].atlasIndex, 1);
    EXPECT_EQ(mapping.m_SystemAtlases[1].firstSystemId, 2);
    // The second scene's terrain went with its systems; the third's moved down.
    ASSERT_EQ(mapping.m_TerrainChunks.size(), 1u);
    EXPECT_EQ(mapping.m_TerrainChunks[0].firstSystemId, 2);
    ASSERT_EQ(mapping.m_SceneRanges.size(), 2u);
    EXPECT_EQ(mapping.m_SceneRanges[1].first, 2);
    EXPECT_EQ(mapping.FindRendererInformation(-100), nullptr);
    EXPECT_EQ(mapping.FindRendererInformation(-200), &mapping.m_Renderers[2]);

    // The last scene's share moves nothing after it.
    const LightmapIndexShift last = mapping.RemoveSceneRange(mapping.FindSceneRange(3));
    EXPECT_TRUE(last.IsNull());
    EXPECT_EQ(last.end, 0xFFFFFFFFu);
    EXPECT_EQ(mapping.m_Systems.size(), 2u);
    EXPECT_EQ(mapping.m_SystemAtlases.size(), 1u);
    // An index past the last range gives a null shift and removes nothing.
    EXPECT_TRUE(mapping.RemoveSceneRange(5).IsNull()) << "no such range";
}

TEST(SceneIndexRange, IndicesMoveUnlessReservedAndLoadedOnesNeverReachTheReservedValues)
{
    const LightmapIndexShift shift {5, -3};
    struct Row
    {
        uint16_t index;
        uint16_t shifted;
    };
    // The end itself moves (5 to 2) and 4 stays. 0xFFFD is the last index that moves, and the two
    // reserved values above it come back as they were.
    const Row shifted[] = {{4, 4}, {5, 2}, {0xFFFD, 0xFFFA}, {0xFFFE, 0xFFFE}, {0xFFFF, 0xFFFF}};
    for (const Row& row : shifted)
    {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(ShiftLightmapIndex(row.index, shift), row.shifted);
        // The default shift has an end above every 16-bit index, so it changes nothing.
        EXPECT_EQ(ShiftLightmapIndex(row.index, LightmapIndexShift()), row.index);
    }
    struct OffsetRow
    {
        uint16_t index;
        int32_t offset;
        bool refused;
        uint16_t expected;
    };
    // 1 + 65532 is 0xFFFD, the last index that may be used. 2 + 65532 would be the reserved
    // 0xFFFE, and 5 + 65532 would wrap round to 1 in 16 bits, so both become 0xFFFF. In the
    // refused row the sum would fit, but the flag alone decides.
    const OffsetRow offsets[] = {
        {0, 3, false, 3},
        {1, 3, false, 4},
        {0xFFFF, 3, false, 0xFFFF},
        {0xFFFE, 3, false, 0xFFFE},
        {0, 65532, true, 0xFFFF},
        {1, 65532, false, 0xFFFD},
        {2, 65532, false, 0xFFFF},
        {5, 65532, false, 0xFFFF},
    };
    for (const OffsetRow& row : offsets)
    {
        SCOPED_TRACE(testing::Message() << row.index << " + " << row.offset);
        EXPECT_EQ(OffsetLoadedLightmapIndex(row.index, row.offset, row.refused), row.expected);
    }
    dynamic_array<SceneIndexRange> ranges(kMemTempAlloc);
    SetSingleSceneLightmapRange(3, 0, ranges);
    EXPECT_TRUE(ranges.empty());
    SetSingleSceneLightmapRange(3, 4, ranges);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(FindSceneIndexRange(ranges, 3), 0);
    EXPECT_EQ(FindSceneIndexRange(ranges, 4), -1);
}
