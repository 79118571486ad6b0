/*
 * Tests the cycle list, the skipping and timing of the selection, and the cache key, without a
 * runtime manager. The fixture builds a scene mapping by hand around live mesh renderers, because
 * the cycle list looks each renderer up by instance ID. Most expectations are list positions, and
 * where no terrain or unloaded object is involved these equal the renderer's position in the
 * vector given to Build. The key tests need no scene and use a plain test without the fixture.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GI/Enlighten/Containers/GuidContainers.h"
#include "Runtime/GI/Enlighten/Debug/GIDebugVisualisation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Lighting/Lightmaps/EnlightenSceneMapping.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"

namespace
{
// Distinct values of n give distinct hashes, and the fixed second half keeps any of them from
// being all zero.
Hash128 DebugCycleSystemHash(uint64_t n)
{
    Hash128 hash;
    hash.hashData.u64[0] = n;
    hash.hashData.u64[1] = 1;
    return hash;
}

// Live mesh renderers spread over systems as the test asks (`systemOf[r]` for renderer r),
// optionally followed by a terrain cut into 2 chunk systems (two renderer entries, listed once).
class GIDebugCycleTest : public testing::Test
{
protected:
    void Build(const std::vector<int32_t>& systemOf, bool withTerrain = false)
    {
        // Has to come before the first CreateObjectOfType, which needs the class to be registered.
        EnsureAllClassesRegistered();
        int32_t systems = 0;
        for (int32_t s : systemOf)
            systems = std::max(systems, s + 1);
        for (int32_t s = 0; s < systems; ++s)
        {
            EnlightenSystemInformation system;
            // System s gets hash s + 1, which is the offset the expectations below use.
            system.inputSystemHash = DebugCycleSystemHash(uint64_t(s + 1));
            system.rendererIndex = 0;
            m_Mapping.m_Systems.push_back(system);
        }
        for (int32_t s : systemOf)
        {
            Object* renderer = CreateObjectOfType(MeshRenderer::GetClassTypeRecord());
            m_Objects.push_back(renderer);
            EnlightenRendererInformation information;
            information.renderer = renderer->GetInstanceID();
            information.systemId = s;
            m_Mapping.m_Renderers.push_back(information);
        }
        if (withTerrain)
        {
            // Stands in for the terrain: any live object; the chunk table makes it one.
            Object* terrain = CreateObjectOfType(MeshRenderer::GetClassTypeRecord());
            m_Objects.push_back(terrain);
            m_TerrainID = terrain->GetInstanceID();
            for (int32_t chunk = 0; chunk < 2; ++chunk)
            {
                EnlightenSystemInformation system;
                system.inputSystemHash = DebugCycleSystemHash(uint64_t(100 + chunk));
                // Read before this chunk's renderer entry is pushed, so it is the index that entry
                // is about to get. The cycle list compares it with the entry's position to find
                // the first chunk.
                system.rendererIndex = uint32_t(m_Mapping.m_Renderers.size());
                system.rendererSize = 1;
                m_Mapping.m_Systems.push_back(system);
                EnlightenRendererInformation information;
                information.renderer = m_TerrainID;
                information.systemId = int32_t(m_Mapping.m_Systems.size()) - 1;
                m_Mapping.m_Renderers.push_back(information);
            }
            // The first value is the index of the first chunk's system, two back from the end
            // because both chunk systems were just added.
            m_Mapping.m_TerrainChunks.push_back({int32_t(m_Mapping.m_Systems.size()) - 2, 2, 1});
        }
        // Done last, so the lookup covers every renderer entry added above.
        m_Mapping.RebuildRendererLookup();
    }

    void TearDown() override
    {
        m_State.DropCachedTexture();
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        m_Mapping = EnlightenSceneMapping();
    }

    // Indexes m_Objects, so erasing an object there shifts the positions after it.
    int32_t RendererID(size_t r) const { return m_Objects[r]->GetInstanceID(); }

    EnlightenSceneMapping m_Mapping;
    GIDebugVisualisation m_State;
    std::vector<Object*> m_Objects;
    int32_t m_TerrainID = 0;
};
} // namespace

TEST_F(GIDebugCycleTest, ATerrainOfChunksIsListedOnceAndAnUnloadedRendererWithoutObject)
{
    Build({0, 1}, true);
    DestroyObjectInstance(m_Objects[1]);
    // Removed from the list as well, so that TearDown does not destroy it a second time. The
    // mapping still names it, which is the situation under test.
    m_Objects.erase(m_Objects.begin() + 1);
    dynamic_array<GIDebugCycleEntry> entries(kMemTempAlloc);
    BuildGIDebugCycleList(m_Mapping, entries);
    // The mapping holds four renderer entries, two of them for the terrain, which counts once.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].instanceID, RendererID(0));
    EXPECT_EQ(entries[1].instanceID, 0) << "a renderer no longer loaded";
    EXPECT_TRUE(entries[1].system == GuidFromHash(DebugCycleSystemHash(2)));
    EXPECT_EQ(entries[2].instanceID, m_TerrainID);
    EXPECT_TRUE(entries[2].system == GuidFromHash(DebugCycleSystemHash(100))) << "the terrain's first chunk";
}

TEST_F(GIDebugCycleTest, SkippingInstancesWrapsBothWays)
{
    Build({0, 1, 2, 3});
    const struct
    {
        // Covers a wrap at each end, a move without a wrap, skips longer than the list and a skip
        // of 0. From 0, a skip of 9 over 4 entries leaves 1.
        int32_t from, skip, to;
    } cases[] = {{0, -1, 3}, {3, 1, 0}, {1, 2, 3}, {2, -6, 0}, {0, 9, 1}, {2, 0, 2}};
    for (const auto& row : cases)
    {
        m_State.cycleIndex = row.from;
        m_State.SkipInstances(row.skip, m_Mapping);
        EXPECT_EQ(m_State.cycleIndex, row.to) << row.from << " + " << row.skip;
        EXPECT_EQ(m_State.selectedInstanceID, RendererID(size_t(row.to)));
        EXPECT_TRUE(m_State.selectedSystem == GuidFromHash(DebugCycleSystemHash(uint64_t(row.to + 1))));
    }
}

TEST_F(GIDebugCycleTest, SkippingSystemsPassesOverTheSelectedSystemsEntries)
{
    Build({0, 0, 1, 1, 2});
    // Selects entry 0 and its system; without a selection, entry 1 would count as a different
    // system in the next call.
    m_State.SkipInstances(0, m_Mapping);
    m_State.SkipSystems(1, m_Mapping);
    EXPECT_EQ(m_State.cycleIndex, 2) << "entry 1 shares the selected system";
    // From entry 2, entry 3 is passed over as the same system, entry 4 uses up the first step, and
    // the wrap to entry 0 the second.
    m_State.SkipSystems(2, m_Mapping);
    EXPECT_EQ(m_State.cycleIndex, 0) << "past system 2, wrapping to system 0";
    m_State.SkipSystems(-1, m_Mapping);
    EXPECT_EQ(m_State.cycleIndex, 4);
    EXPECT_EQ(m_State.selectedInstanceID, RendererID(4));
}

TEST_F(GIDebugCycleTest, SkippingSystemsWhenEveryEntrySharesOneStopsAfterOneTurn)
{
    Build({0, 0, 0});
    // Starting away from 0 shows that the index is really kept and not reset.
    m_State.cycleIndex = 1;
    m_State.SkipInstances(0, m_Mapping);
    // Visits entries 2, 0 and 1, all of the selected system, and stops on returning to the start.
    m_State.SkipSystems(1, m_Mapping);
    EXPECT_EQ(m_State.cycleIndex, 1);
    EXPECT_EQ(m_State.selectedInstanceID, RendererID(1));
    m_State.SkipSystems(-5, m_Mapping);
    EXPECT_EQ(m_State.cycleIndex, 1);
}

TEST_F(GIDebugCycleTest, TheCycleStepsEveryTwoSecondsButNotWhilePaused)
{
    Build({0, 1, 2});
    m_State.SetCycleMode(true, 10.0, m_Mapping);
    EXPECT_EQ(m_State.selectedInstanceID, RendererID(0));
    const struct
    {
        // Cycling starts at 10, so the first step is due after 12: 12.0 itself is not enough,
        // 12.01 is, and sets the next time to 14.01. The paused frames at 14.5 and 20 change
        // nothing. Resuming at 20 makes one step in spite of the long gap, and 22.5 wraps from 2
        // to 0.
        double now;
        bool paused;
        int32_t index;
    } frames[] = {{11.0, false, 0}, {12.0, false, 0}, {12.01, false, 1}, {13.0, false, 1}, {14.5, true, 1},
        {20.0, true, 1}, {20.0, false, 2}, {21.0, false, 2}, {22.5, false, 0}};
    for (const auto& frame : frames)
    {
        m_State.cyclePaused = frame.paused;
        m_State.StepCycle(frame.now, m_Mapping);
        EXPECT_EQ(m_State.cycleIndex, frame.index) << "at " << frame.now;
    }
    // Leaving cycle mode drops the selection.
    m_State.SetCycleMode(false, 23.0, m_Mapping);
    EXPECT_EQ(m_State.selectedInstanceID, 0);
    EXPECT_EQ(m_State.cycleIndex, 0);
    // The last step set the next time to 24.5, so 30 is late enough; it is the mode being off that
    // prevents a step.
    m_State.StepCycle(30.0, m_Mapping);
    EXPECT_EQ(m_State.selectedInstanceID, 0);
}

TEST(GIDebugTextureKey, TheKeyFollowsTheCountOfWhatTheTypeShows)
{
    const Geo::GeoGuid system = {5, 6};
    const Hash128 irradiance = ComputeGIDebugTextureKey(system, 3, 0, 0);
    EXPECT_FALSE(irradiance == ComputeGIDebugTextureKey(system, 4, 0, 0)) << "another type";
    EXPECT_FALSE(irradiance == ComputeGIDebugTextureKey({5, 7}, 3, 0, 0)) << "another system";
    EXPECT_FALSE(irradiance == ComputeGIDebugTextureKey(system, 3, 0, 1)) << "an upload";
    // For type 3 only the last argument matters, so this key must stay equal; type 1 below is the
    // reverse.
    EXPECT_TRUE(irradiance == ComputeGIDebugTextureKey(system, 3, 1, 0)) << "an albedo update does not show";
    const Hash128 albedo = ComputeGIDebugTextureKey(system, 1, 0, 0);
    EXPECT_FALSE(albedo == ComputeGIDebugTextureKey(system, 1, 1, 0));
    EXPECT_TRUE(albedo == ComputeGIDebugTextureKey(system, 1, 0, 1));
    // Type 0 mixes in neither count, so raising both leaves the key unchanged.
    EXPECT_TRUE(ComputeGIDebugTextureKey(system, 0, 0, 0) == ComputeGIDebugTextureKey(system, 0, 3, 3)) << "charts never change";
}
