// Lightmaps across scene loads on the real lightmap settings: replacing loads tag their ranges,
// additive loads append and move the loaded renderers' and terrains' indices (the limit refusing
// with every loaded index pointing at none), the mode warning, probes taken over, unloads cutting
// a scene's share out and renumbering what follows, and the active scene's change handing the
// whole state over. The GI runtime and the terrain module are fakes that record their calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/GameObject/ApplyLoadedStateQueue.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/Tests/LightProbeTestGrid.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"

namespace
{
/// A terrain module that only records what it is asked.
class RecordingTerrainModule final : public TerrainModuleInterface
{
public:
    // TearDown has normally uninstalled the module by now. The check keeps this destructor from
    // removing a different module that was installed in the meantime.
    ~RecordingTerrainModule() override
    {
        if (&GetTerrainModuleInterface() == this)
            SetTerrainModuleInterface(nullptr);
    }
    bool IsModulePresent() const override { return true; }
    void OffsetLoadedTerrainLightmapIndices(ApplyLoadedStateQueue&, int32_t staticOffset, int32_t realtimeOffset,
        bool staticRefused) override
    {
        // The text reads "offset", baked offset, real-time offset, refused flag. The flag prints
        // as 0 or 1, so "offset 3 1 0" is an accepted append behind 3 lightmaps and 1 atlas.
        calls.push_back("offset " + std::to_string(staticOffset) + " " + std::to_string(realtimeOffset) + " " +
            std::to_string(staticRefused));
    }
    void ShiftTerrainLightmapIndices(uint32_t staticEnd, int32_t staticDelta, uint32_t realtimeEnd, int32_t realtimeDelta) override
    {
        // The text reads "shift", baked end and delta, then real-time end and delta. A side that
        // does not move shows as "4294967295 0", the default LightmapIndexShift.
        calls.push_back("shift " + std::to_string(staticEnd) + " " + std::to_string(staticDelta) + " " +
            std::to_string(realtimeEnd) + " " + std::to_string(realtimeDelta));
    }

    std::vector<std::string> calls;
};

// The static scene callbacks find the current settings through the global manager table, so the
// fixture puts its own settings there and keeps the former entry to restore later.
class LightmapSceneLoadingTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        FillGlobalManagerTableTypes();
        m_Saved = GetGlobalManagerByIndex(kGlobalManagerLightmapSettings);
        m_Current = &MakeSettings();
        SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, m_Current);
        SetTerrainModuleInterface(&m_Terrain);
    }
    void TearDown() override
    {
        // The terrain module and the manager are put back before the base class tears down, so
        // that neither global still points at something made for this test.
        SetTerrainModuleInterface(nullptr);
        SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, m_Saved);
        RendererTest::TearDown();
    }

    LightmapSettings& MakeSettings()
    {
        LightmapSettings* settings = Make<LightmapSettings>();
        // The tests count on the reset state, such as the Directional mode that the mode warning
        // names as the current one.
        settings->Reset();
        return *settings;
    }
    /// `count` lightmap entries whose colour maps are the IDs `tag`, `tag` + 1, ...
    static dynamic_array<LightmapData> Lightmaps(int32_t count, int32_t tag = 0)
    {
        dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
        // Tag 0 leaves every ID at 0, for tests that only count entries. Tag 100 with a count of 3
        // gives 100, 101 and 102, so a test can tell which entry ended up where.
        for (int32_t i = 0; i < count; ++i)
            lightmaps.push_back(LightmapData {tag == 0 ? 0 : tag + i, 0, 0});
        return lightmaps;
    }
    /// One system in one atlas with one renderer.
    static void AddSystem(EnlightenSceneMapping& mapping, int32_t rendererID)
    {
        EnlightenSystemInformation system;
        // This and the two indices below are list sizes read before anything is pushed, so they
        // are the positions the new entries are about to take.
        system.rendererIndex = uint32_t(mapping.m_Renderers.size());
        system.rendererSize = 1;
        system.atlasIndex = int32_t(mapping.m_SystemAtlases.size());
        EnlightenRendererInformation renderer;
        renderer.renderer = rendererID;
        renderer.systemId = int32_t(mapping.m_Systems.size());
        // The atlas goes in before the system while m_Systems.size() is still the new system's
        // index; after that push it would name the system behind it.
        mapping.m_SystemAtlases.push_back(EnlightenSystemAtlasInformation {64, Hash128(), int32_t(mapping.m_Systems.size())});
        mapping.m_Systems.push_back(system);
        mapping.m_Renderers.push_back(renderer);
        mapping.RebuildRendererLookup();
    }
    /// A scene renderer with the two lightmap indices (raw 16 bits).
    SceneTestRenderer& MakeLitRenderer(uint16_t staticIndex, uint16_t realtimeIndex = 0xFFFF)
    {
        SceneTestRenderer& renderer = *AddRenderer(*MakeNode("lit"));
        // The indices are written straight into the renderer data, slot 0 baked and slot 1
        // real-time, so a test can plant the reserved values 0xFFFE and 0xFFFF as they are.
        renderer.GetRendererData().m_LightmapIndex[0] = staticIndex;
        renderer.GetRendererData().m_LightmapIndex[1] = realtimeIndex;
        return renderer;
    }
    static uint16_t StaticIndex(SceneTestRenderer& renderer) { return renderer.GetRendererData().m_LightmapIndex[0]; }
    static uint16_t RealtimeIndex(SceneTestRenderer& renderer) { return renderer.GetRendererData().m_LightmapIndex[1]; }

    LightmapSettings* m_Current = nullptr;
    GameManager* m_Saved = nullptr;
    RecordingTerrainModule m_Terrain;
};
} // namespace

TEST_F(LightmapSceneLoadingTest, AReplacingLoadTagsTheScenesLightmapsAndSystems)
{
    // The queue stays empty: a replacing load tags what the current settings already hold and
    // needs no loaded objects.
    ApplyLoadedStateQueue queue(kMemTempAlloc);
    LightmapSettings::OnSceneLoaded(5, queue, 0);
    EXPECT_TRUE(m_Current->GetLightmapSceneRanges().empty()) << "no lightmaps, no range";
    EXPECT_TRUE(m_Current->GetEnlightenSceneMapping().m_SceneRanges.empty());

    const dynamic_array<LightmapData> lightmaps = Lightmaps(2);
    m_Current->SetLightmaps(lightmaps.data(), 2);
    AddSystem(m_Current->GetEnlightenSceneMapping(), -40);
    // Mode 2 tags the ranges just as a load with mode 0 does.
    LightmapSettings::OnSceneLoaded(6, queue, 2);
    ASSERT_EQ(m_Current->GetLightmapSceneRanges().size(), 1u);
    EXPECT_EQ(m_Current->GetLightmapSceneRanges()[0].sceneHandle, 6);
    EXPECT_EQ(m_Current->GetLightmapSceneRanges()[0].count, 2);
    ASSERT_EQ(m_Current->GetEnlightenSceneMapping().m_SceneRanges.size(), 1u);
    // This range counts GI systems, the one above counts lightmaps; the two lists are tagged
    // independently.
    EXPECT_EQ(m_Current->GetEnlightenSceneMapping().m_SceneRanges[0].count, 1);
    // Mode 4 changes nothing here (what the GI runtime does with each load is its tests' to show).
    LightmapSettings::OnSceneLoaded(7, queue, 4);
    EXPECT_EQ(m_Current->GetLightmapSceneRanges()[0].sceneHandle, 6);
}

TEST_F(LightmapSceneLoadingTest, AnAdditiveLoadAppendsItsLightmapsAndMovesItsRenderers)
{
    const dynamic_array<LightmapData> current = Lightmaps(3, 100);
    m_Current->SetLightmaps(current.data(), 3);
    AddSystem(m_Current->GetEnlightenSceneMapping(), -40);
    ApplyLoadedStateQueue nothing(kMemTempAlloc);
    // Tags the 3 lightmaps and the one system as scene 1, so the additive load below has to add a
    // second range behind an existing one.
    LightmapSettings::OnSceneLoaded(1, nothing, 0);

    LightmapSettings& loaded = MakeSettings();
    const dynamic_array<LightmapData> added = Lightmaps(2, 200);
    loaded.SetLightmaps(added.data(), 2);
    AddSystem(loaded.GetEnlightenSceneMapping(), -42);
    SceneTestRenderer& first = MakeLitRenderer(0, 0);
    SceneTestRenderer& second = MakeLitRenderer(1, 0xFFFE);
    SceneTestRenderer& unlit = MakeLitRenderer(0xFFFF, 0xFFFF);
    // Has the same indices as the first renderer but is never put in the queue, which shows that
    // only queued renderers are moved.
    SceneTestRenderer& notLoaded = MakeLitRenderer(0, 0);
    ApplyLoadedStateQueue queue(kMemTempAlloc);
    // The additive load takes both the loaded scene's settings and the renderers to move from this
    // queue.
    queue.Add(loaded);
    queue.Add(first);
    queue.Add(second);
    queue.Add(unlit);

    LogCapture log;
    LightmapSettings::OnSceneLoaded(2, queue, 1);
    EXPECT_TRUE(log.Empty());
    // The offsets are the list sizes before the append, 3 lightmaps and 1 atlas: baked 0 and 1
    // become 3 and 4, and real-time 0 becomes 1.
    EXPECT_EQ(StaticIndex(first), 3);
    EXPECT_EQ(StaticIndex(second), 4);
    EXPECT_EQ(StaticIndex(unlit), 0xFFFF);
    EXPECT_EQ(StaticIndex(notLoaded), 0);
    EXPECT_EQ(RealtimeIndex(first), 1);
    // 0xFFFE is reserved, so it stays although the same renderer's baked index moves.
    EXPECT_EQ(RealtimeIndex(second), 0xFFFE);
    ASSERT_EQ(m_Current->GetLightmaps().size(), 5u);
    EXPECT_EQ(m_Current->GetLightmaps()[3].lightmap, 200);
    const dynamic_array<SceneIndexRange>& ranges = m_Current->GetLightmapSceneRanges();
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[1].sceneHandle, 2);
    EXPECT_EQ(ranges[1].first, 3);
    EXPECT_EQ(ranges[1].count, 2);
    // The caller gets a reference of its own and has to release it. The baked table already has 5
    // entries, so the append also reached the render-time record.
    SharedLightmapData* data = m_Current->GetSharedLightmapData();
    EXPECT_EQ(data->m_BakedTable.size(), 5u);
    data->Release();
    EXPECT_EQ(m_Current->GetEnlightenSceneMapping().m_Systems.size(), 2u);
    EXPECT_EQ(m_Current->GetEnlightenSceneMapping().FindSceneRange(2), 1);
    // The append copies, so the loaded settings are not emptied by it.
    EXPECT_EQ(loaded.GetLightmaps().size(), 2u) << "the loaded scene's settings keep their own data";
    EXPECT_EQ(m_Terrain.calls, (std::vector<std::string>{"offset 3 1 0"}));
}

// 65532 + 2 is one more than the limit of 65533. The refusal takes neither of the two lightmaps,
// and the loaded renderers lose their baked index so that they do not show another scene's
// lightmaps.
TEST_F(LightmapSceneLoadingTest, AnAppendPastTheLimitIsRefusedAndTheLoadedRenderersPointAtNoLightmap)
{
    const dynamic_array<LightmapData> current = Lightmaps(65532);
    m_Current->SetLightmaps(current.data(), 65532);
    LightmapSettings& loaded = MakeSettings();
    const dynamic_array<LightmapData> added = Lightmaps(2);
    loaded.SetLightmaps(added.data(), 2);
    SceneTestRenderer& first = MakeLitRenderer(0, 3);
    SceneTestRenderer& second = MakeLitRenderer(1, 0xFFFF);
    ApplyLoadedStateQueue queue(kMemTempAlloc);
    queue.Add(loaded);
    queue.Add(first);
    queue.Add(second);

    LogCapture log;
    // Mode 5 appends just as mode 1 does.
    LightmapSettings::OnSceneLoaded(2, queue, 5);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{
                                  "Can't append 2 lightmaps, since that would exceed the 65533 lightmaps limit. "}));
    EXPECT_EQ(m_Current->GetLightmaps().size(), 65532u);
    EXPECT_TRUE(m_Current->GetLightmapSceneRanges().empty());
    EXPECT_EQ(StaticIndex(first), 0xFFFF);
    EXPECT_EQ(StaticIndex(second), 0xFFFF);
    // The real-time offset is counted apart from the baked one and is 0 here, so the refusal does
    // not touch this index.
    EXPECT_EQ(RealtimeIndex(first), 3) << "no atlas listed yet: the real-time index stays";
    // The terrain module is told as well: the offset is the unchanged list size and the last 1 is
    // the refused flag.
    EXPECT_EQ(m_Terrain.calls, (std::vector<std::string>{"offset 65532 0 1"}));

    // One short of the limit is appended.
    const dynamic_array<LightmapData> one = Lightmaps(1);
    // 65532 + 1 meets the limit exactly, and the limit itself is still allowed.
    EXPECT_TRUE(m_Current->AppendLightmaps(3, one));
    EXPECT_EQ(m_Current->GetLightmaps().size(), 65533u);
}

TEST_F(LightmapSceneLoadingTest, ADifferentLightmapsModeIsReportedOnceAndTheCurrentOneWins)
{
    LightmapSettings& loaded = MakeSettings();
    const dynamic_array<LightmapData> added = Lightmaps(1);
    loaded.SetLightmaps(added.data(), 1);
    // The current settings are Directional, so this is the difference the load has to report.
    loaded.SetLightmapsMode(kLightmapsModeNonDirectional);
    ApplyLoadedStateQueue queue(kMemTempAlloc);
    queue.Add(loaded);
    LogCapture log;
    LightmapSettings::OnSceneLoaded(2, queue, 1);
    // Compares the whole log, so a second message would fail the test too.
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"The loaded level has a different lightmaps mode than the current "
                                                        "one. Current: Directional. Loaded: Non-Directional. Will use: "
                                                        "Directional."}));
    EXPECT_EQ(m_Current->GetLightmapsMode(), kLightmapsModeDirectional);
    // The differing mode does not stop the append; the loaded lightmap is still added.
    EXPECT_EQ(m_Current->GetLightmaps().size(), 1u);
}

TEST_F(LightmapSceneLoadingTest, TheLoadedScenesProbesReplaceTheCurrentOnesOnlyWhenTheyHoldProbes)
{
    LightProbes* currentProbes = Make<LightProbes>();
    ASSERT_TRUE(LoadLightProbeTestGrid(*currentProbes, MakeLightProbeTestGrid(2, 2, 2, 1.0f, Vector3f(0.0f, 0.0f, 0.0f))));
    m_Current->SetLightProbes(currentProbes);

    LightmapSettings& empty = MakeSettings();
    // The asset exists but holds no probes, so the load must look at its content and not only at
    // whether it is set.
    empty.SetLightProbes(Make<LightProbes>());
    ApplyLoadedStateQueue emptyQueue(kMemTempAlloc);
    emptyQueue.Add(empty);
    LightmapSettings::OnSceneLoaded(2, emptyQueue, 1);
    EXPECT_EQ(m_Current->GetLightProbes(), currentProbes) << "an asset without probes";

    LightProbes* loadedProbes = Make<LightProbes>();
    // The same 2 x 2 x 2 grid moved 5 along x. What counts is that it holds probes.
    ASSERT_TRUE(LoadLightProbeTestGrid(*loadedProbes, MakeLightProbeTestGrid(2, 2, 2, 1.0f, Vector3f(5.0f, 0.0f, 0.0f))));
    LightmapSettings& withProbes = MakeSettings();
    withProbes.SetLightProbes(loadedProbes);
    ApplyLoadedStateQueue queue(kMemTempAlloc);
    queue.Add(withProbes);
    LightmapSettings::OnSceneLoaded(3, queue, 1);
    EXPECT_EQ(m_Current->GetLightProbes(), loadedProbes);
    // The loaded scene brought neither lightmaps nor systems, so no range is made and the terrain
    // module is not called at all.
    EXPECT_TRUE(m_Current->GetLightmaps().empty());
    EXPECT_TRUE(m_Current->GetLightmapSceneRanges().empty());
    EXPECT_TRUE(m_Terrain.calls.empty());
}

TEST_F(LightmapSceneLoadingTest, UnloadingAMiddleSceneCutsItsLightmapsOutAndRenumbersTheLaterOnes)
{
    // Each append also records its scene's range: scene 10 holds entries 0 and 1, scene 11 holds 2
    // to 4 and scene 12 holds 5.
    EXPECT_TRUE(m_Current->AppendLightmaps(10, Lightmaps(2, 100)));
    EXPECT_TRUE(m_Current->AppendLightmaps(11, Lightmaps(3, 200)));
    EXPECT_TRUE(m_Current->AppendLightmaps(12, Lightmaps(1, 300)));
    SceneTestRenderer& later = MakeLitRenderer(5);
    SceneTestRenderer& earlier = MakeLitRenderer(1);
    SceneTestRenderer& reserved = MakeLitRenderer(0xFFFE);
    // An asset is no scene's renderer.
    SceneTestRenderer& asset = MakeLitRenderer(5);
    // The unload leaves persistent renderers alone, so this one keeps its 5 although a scene
    // renderer with the same index moves.
    asset.SetIsPersistent(true);

    // Cuts out entries 2 to 4. The shift is end 5 and delta -3, so index 5 becomes 2, and 1 lies
    // below the end and stays.
    LightmapSettings::OnSceneUnloading(11);
    ASSERT_EQ(m_Current->GetLightmaps().size(), 3u);
    EXPECT_EQ(m_Current->GetLightmaps()[2].lightmap, 300);
    const dynamic_array<SceneIndexRange>& ranges = m_Current->GetLightmapSceneRanges();
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[1].sceneHandle, 12);
    // The later range moves by the same 3 as the indices, from 5 to 2, which keeps the ranges
    // contiguous.
    EXPECT_EQ(ranges[1].first, 2);
    EXPECT_EQ(ranges[1].count, 1);
    EXPECT_EQ(StaticIndex(later), 2);
    EXPECT_EQ(StaticIndex(earlier), 1);
    EXPECT_EQ(StaticIndex(reserved), 0xFFFE);
    EXPECT_EQ(StaticIndex(asset), 5);
    // There are no GI systems here, so the real-time half of the call is the null shift.
    EXPECT_EQ(m_Terrain.calls, (std::vector<std::string>{"shift 5 -3 4294967295 0"}));
    asset.SetIsPersistent(false);

    // The last scene's lightmaps go without renumbering anything.
    m_Terrain.calls.clear();
    LightmapSettings::OnSceneUnloading(12);
    EXPECT_EQ(m_Current->GetLightmaps().size(), 2u);
    // The leaving scene's own renderers are not rewritten: the index stays 2 although the list now
    // holds only entries 0 and 1. With nothing to shift, the terrain module is not called either.
    EXPECT_EQ(StaticIndex(later), 2);
    EXPECT_TRUE(m_Terrain.calls.empty());
    // A scene without a range, here an unknown handle, leaves the list as it is.
    LightmapSettings::OnSceneUnloading(99);
    EXPECT_EQ(m_Current->GetLightmaps().size(), 2u);
}

TEST_F(LightmapSceneLoadingTest, UnloadingASceneWithSystemsResynchronisesTheRuntimeAndMovesRealtimeIndices)
{
    EnlightenSceneMapping& mapping = m_Current->GetEnlightenSceneMapping();
    AddSystem(mapping, -40);
    // AddSystem makes no range by itself. Without this tag the first system would belong to no
    // scene.
    mapping.SetSingleSceneRange(1);
    EnlightenSceneMapping second;
    AddSystem(second, -42);
    // Each scene brings one system in one atlas, so scenes 1, 2 and 3 own atlases 0, 1 and 2.
    mapping.AppendScene(2, second);
    EnlightenSceneMapping third;
    AddSystem(third, -44);
    mapping.AppendScene(3, third);
    SceneTestRenderer& lastScene = MakeLitRenderer(0xFFFF, 2);
    SceneTestRenderer& firstScene = MakeLitRenderer(0xFFFF, 0);

    // Removes atlas 1. Real-time indices from 2 on move down by one, so the last scene's 2 becomes
    // 1 and the first scene's 0 stays.
    LightmapSettings::OnSceneUnloading(2);
    EXPECT_EQ(RealtimeIndex(lastScene), 1);
    EXPECT_EQ(RealtimeIndex(firstScene), 0);
    EXPECT_EQ(mapping.m_Systems.size(), 2u);
    // This time the baked half is the null shift and the real-time half carries end 2 and delta
    // -1.
    EXPECT_EQ(m_Terrain.calls, (std::vector<std::string>{"shift 4294967295 0 2 -1"}));
}

TEST_F(LightmapSceneLoadingTest, TheNewActiveScenesSettingsTakeOverTheLightmapState)
{
    LightmapSettings& previousSettings = *m_Current;
    EXPECT_TRUE(previousSettings.AppendLightmaps(1, Lightmaps(2, 100)));
    AddSystem(previousSettings.GetEnlightenSceneMapping(), -40);
    previousSettings.GetEnlightenSceneMapping().SetSingleSceneRange(1);
    // Three different IDs, so the check on the directional one (8) would notice if the textures
    // were swapped on the way.
    const LightmapTextureIDs realtime[1] = {{7, 8, 9}};
    previousSettings.SetRealtimeLightmapTextures(realtime, 1);
    LightProbes* probes = Make<LightProbes>();
    previousSettings.SetLightProbes(probes);

    LightmapSettings& nextSettings = MakeSettings();
    // The mode, the indirect scale and the shadow mask flag are set away from what the previous
    // settings hold, to show that the hand-over leaves the new scene's own values alone.
    nextSettings.SetLightmapsMode(kLightmapsModeNonDirectional);
    nextSettings.GetGISettings().indirectOutputScale = 2.0f;
    nextSettings.SetUseShadowmask(false);
    SceneRecord previous(1, kMemTempAlloc, core::string("Assets/A.quelt"), core::string(), GUID(), 0);
    SceneRecord next(2, kMemTempAlloc, core::string("Assets/B.quelt"), core::string(), GUID(), 1);
    // Each record names its scene's settings by instance ID, and the hand-over finds both sides
    // through these entries.
    previous.SetLevelManagerID(kGlobalManagerLightmapSettings, previousSettings.GetInstanceID());
    next.SetLevelManagerID(kGlobalManagerLightmapSettings, nextSettings.GetInstanceID());

    // Through the scene manager's list, where the start-up registered the settings.
    GetCallbackRegistry().activeSceneChanged.Invoke(&previous, &next);
    EXPECT_EQ(nextSettings.GetLightProbes(), probes);
    ASSERT_EQ(nextSettings.GetLightmaps().size(), 2u);
    // 101 is the second entry of tag 100, so the previous scene's lightmaps arrive in their order.
    EXPECT_EQ(nextSettings.GetLightmaps()[1].lightmap, 101);
    ASSERT_EQ(nextSettings.GetLightmapSceneRanges().size(), 1u);
    EXPECT_EQ(nextSettings.GetEnlightenSceneMapping().m_Systems.size(), 1u);
    EXPECT_EQ(nextSettings.GetEnlightenSceneMapping().FindSceneRange(1), 0);
    // Finding the renderer by ID shows that the lookup works in the new settings as well as the
    // plain lists.
    EXPECT_NE(nextSettings.GetEnlightenSceneMapping().FindRendererInformation(-40), nullptr);
    SharedLightmapData* data = nextSettings.GetSharedLightmapData();
    EXPECT_EQ(data->m_BakedTable.size(), 2u);
    // The real-time textures live only in the shared record, so they have to be handed over along
    // with the mapping.
    ASSERT_EQ(data->m_RealtimeTable.size(), 1u);
    EXPECT_EQ(data->m_RealtimeTable[0].directional, 8u);
    EXPECT_EQ(data->m_LightmapsMode, kLightmapsModeNonDirectional) << "the mode stays the new scene's own";
    data->Release();
    EXPECT_EQ(nextSettings.GetGISettings().indirectOutputScale, 2.0f);
    EXPECT_FALSE(nextSettings.GetUseShadowmask());

    // A scene without lightmap settings changes nothing.
    SceneRecord bare(3, kMemTempAlloc, core::string("Assets/C.quelt"), core::string(), GUID(), 2);
    // This record was never given a settings ID, so there is nothing to take from and the next
    // scene keeps its two lightmaps.
    LightmapSettings::OnActiveSceneChanged(&bare, &next);
    EXPECT_EQ(nextSettings.GetLightmaps().size(), 2u);
    // There may be no previous scene at all; a null one is accepted and changes nothing.
    LightmapSettings::OnActiveSceneChanged(nullptr, &next);
    EXPECT_EQ(nextSettings.GetLightmaps().size(), 2u);
}
