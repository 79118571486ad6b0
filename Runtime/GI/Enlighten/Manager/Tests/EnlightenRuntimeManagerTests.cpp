/*
 * Runs a runtime manager through whole frames on a small scene of two facing walls and two probes,
 * which the fixture precomputes into a temporary folder. The manager finds its work through the
 * LightmapSettings in the global manager table: a test shapes the scene mapping held there, and
 * Load then brings the mapped systems and probe sets in from the folder. Step runs one frame and
 * waits for the kit, so counters, queues and outputs can be read without racing a solve; the tests
 * that leave the wait out do so to exercise the threads. The module test works on the process-wide
 * runtime instead and has to leave it started.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/FileSystemFolders.h"
#include "Runtime/GI/Enlighten/Manager/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/Debug/GIDebugTextures.h"
#include "Runtime/GI/Enlighten/Debug/GIDebugVisualisation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include <cmath>
#include "Runtime/Rendering/Lighting/Lightmaps/SharedLightmapData.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Math/Color.h"
#include "Runtime/GI/Enlighten/Module/GIModule.h"
#include "Runtime/GI/Enlighten/UpdateManager/AtlasTextureSet.h"
#include "Runtime/GI/Enlighten/UpdateManager/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/UpdateManager/HLRTManager.h"
#include "Runtime/GI/Kit/InputLighting.h"
#include "Runtime/GI/Kit/Tests/CountingGeoAllocator.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Text/Hash128Text.h"
#include "Runtime/Objects/GameObject/ApplyLoadedStateQueue.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Scenes/SceneLoadingServices.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Lighting/LightAttenuation.h"
#include "Runtime/Rendering/Lighting/LightFalloffTable.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"
#include "Tests/ScratchFolderRemoval.h"
#include "Tools/GIPrecompute/GIPrecompute.h"

namespace
{
// Two facing walls, each a GI system of its own sharing one atlas, and a probe set between them.
constexpr const char* kTwoWalls = "system left\n"
                                  "material leftwall\n"
                                  "albedo 0.6 0.6 0.6\n"
                                  "emission 0.5 0.5 0.5\n"
                                  "rect -1 1 0  0 0 1  0 1 0\n"
                                  "system right\n"
                                  "albedo 0.6 0.6 0.6\n"
                                  "rect 1 1 0  0 0 -1  0 1 0\n"
                                  "probes middle 0 1 0  0 1.5 0\n";
// Two handles let one mapping hold the shares of two scenes, so that a load or unload can be seen
// to touch just one of them.
constexpr int32_t kSceneHandle = 7;
constexpr int32_t kOtherSceneHandle = 8;
constexpr int32_t kAtlasSize = 16;

// A hash the precompute gave to neither wall, so the test folder has no files under it.
Hash128 UnwrittenSystemHash()
{
    Hash128 hash;
    hash.hashData.u64[0] = 0xABCDEF;
    hash.hashData.u64[1] = 0x42;
    return hash;
}

// Keeps a scene precomputed on disk, the settings objects the manager reads, and a manager made on
// first use. Tear-down also checks that the kit's blocks and the memory under the GI label are all
// given back, so a leak in any test fails that test.
class RuntimeManagerTest : public TextureTestBase
{
protected:
    void SetUp() override
    {
        TextureTestBase::SetUp();
        // The process may already have a file system. It is created here only when absent, and the
        // flag makes TearDown destroy just the one made here.
        if (GetFileSystem() == nullptr)
        {
            CreateFileSystem();
            m_OwnsFileSystem = true;
        }
        // mkdtemp writes the folder's final name over the X characters, so this has to be a
        // writable array and not a pointer to a literal.
        char root[] = "/tmp/quelt-gi-manager-XXXXXX";
        ASSERT_NE(mkdtemp(root), nullptr);
        m_Root = root;
        // The layout matters: a scene at root/level0.scene has its GI data looked up in
        // root/GI/level0, and the tests that load through a scene record rely on finding this
        // folder.
        m_Folder = (m_Root + "/GI/level0").c_str();
        // Taken before the precompute and before any manager exists, so that TearDown can compare
        // against a level free of this test's own allocations.
        m_GIBytes = GetMemoryLabelLiveBytes(kMemGI);

        GIPrecomputeScene scene;
        std::string error;
        ASSERT_TRUE(ParseGIPrecomputeScene(kTwoWalls, scene, error)) << error;
        GIPrecomputeOptions options;
        // Coarse clusters and few rays make for a quick precompute. The tests compare lighting by
        // differences and not by exact values, so precision is not needed.
        options.m_ClusterSize = 1.0f;
        options.m_RayCount = 64;
        ASSERT_TRUE(RunGIPrecompute(scene, options, m_Folder, m_Precomputed, error)) << error;
        ASSERT_EQ(m_Precomputed.m_Systems.size(), 2u);
        ASSERT_EQ(m_Precomputed.m_ProbeSets.size(), 1u);

        FillGlobalManagerTableTypes();
        m_SavedLightmapSettings = GetGlobalManagerByIndex(kGlobalManagerLightmapSettings);
        m_SavedGraphicsSettings = GetGlobalManagerByIndex(kGlobalManagerGraphicsSettings);
        // MakeTexture serves here for objects of other types too, which puts them under the base
        // fixture's care like its textures.
        m_Settings = MakeTexture<LightmapSettings>();
        m_Settings->Reset();
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, m_Settings));
        m_Graphics = MakeTexture<GraphicsSettings>();
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, m_Graphics));
        m_Probes = MakeTexture<LightProbes>();
        // The same two positions as the probes line of the scene text. The count of 2 has to agree
        // in the text, in this array and in the set below, as the probe outputs are matched to the
        // probes by place.
        const Vector3f positions[2] = {Vector3f(0, 1, 0), Vector3f(0, 1.5f, 0)};
        ASSERT_TRUE(m_Probes->SetProbeData(positions, 2, nullptr, 0, nullptr, 0));
        ProbeSetIndex set;
        set.m_Hash = m_Precomputed.m_ProbeSets[0];
        set.m_Size = 2;
        m_Probes->SetProbeSets(&set, 1, nullptr, 0);
        m_Settings->SetLightProbes(m_Probes);
        MapSystems({0, 1}, kSceneHandle);
    }

    void TearDown() override
    {
        // The manager goes before the probes are destroyed, because on its way out it takes back
        // the output pointer it attached to them.
        m_Manager.reset();
        SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, m_SavedLightmapSettings);
        SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, m_SavedGraphicsSettings);
        TextureTestBase::TearDown();
        // The leak checks come after the base tear-down, when the settings and probes have given
        // back what they held as well.
        EXPECT_EQ(m_Allocator.GetLiveBlockCount(), 0u) << "kit blocks still live";
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemGI), m_GIBytes) << "GI memory still live";
        RemoveFolderTreeNow(m_Root.c_str());
        if (m_OwnsFileSystem)
            DestroyFileSystem();
    }

    Hash128 SystemHash(size_t index) const { return m_Precomputed.m_Systems[index].m_Hash; }
    // The mapping and the files name a system by Hash128 while the kit uses a GUID; GuidFromHash
    // is the one conversion between the two.
    Geo::GeoGuid SystemGuid(size_t index) const { return GuidFromHash(SystemHash(index)); }

    /// The mapping of the current settings: the listed systems of the precomputed scene (and the
    /// extra hashes, without files) side by side in one atlas, and the probe set, all one scene's.
    void MapSystems(const std::vector<size_t>& systems, int32_t sceneHandle, const std::vector<Hash128>& extra = {})
    {
        EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
        mapping.Clear();
        // The next free column of the atlas. Systems are placed in one row with a gap of one
        // texel: if the first were 4 texels wide, the second would start at column 5.
        int32_t x = 0;
        auto add = [&](const Hash128& hash, int32_t width) {
            EnlightenSystemInformation system;
            system.atlasIndex = 0;
            system.atlasOffsetX = x;
            // One hash serves as both input and radiosity hash, so a test can ask for the kit's
            // system and for its radiosity data with the same value.
            system.inputSystemHash = hash;
            system.radiositySystemHash = hash;
            mapping.m_Systems.push_back(system);
            x += width + 1;
        };
        for (size_t index : systems)
            add(SystemHash(index), int32_t(m_Precomputed.m_Systems[index].m_OutputWidth));
        // Without files the real width is unknown; a width of 1 is enough to keep the offsets
        // distinct.
        for (const Hash128& hash : extra)
            add(hash, 1);
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = kAtlasSize;
        atlas.atlasHash.hashData.u64[0] = 0xA71A5;
        mapping.m_SystemAtlases.push_back(atlas);
        // The probe set is mapped whichever systems are listed, so a replacing load with fewer
        // systems still keeps the probes.
        mapping.m_Probesets.push_back(m_Precomputed.m_ProbeSets[0]);
        // Comes last, once the lists are filled, since it gives everything in them to the one
        // scene.
        mapping.SetSingleSceneRange(sceneHandle);
    }

    // The processor count matters on the first call only; later calls return the manager already
    // made and ignore the argument.
    EnlightenRuntimeManager& Manager(int32_t processors = 8)
    {
        if (m_Manager == nullptr)
            m_Manager = std::make_unique<EnlightenRuntimeManager>(processors);
        return *m_Manager;
    }
    // A load that is not additive replaces what is loaded with what the mapping lists. The final
    // false keeps probe sets in, and the flush waits until the kit has taken the new systems.
    void Load(bool additive = false, int32_t sceneHandle = kSceneHandle)
    {
        Manager().LoadSceneGIDataFromFolder(sceneHandle, additive, m_Folder, false);
        Manager().FlushUpdateManager();
    }
    /// One frame's GI step, waited for: a frame whose previous solve still runs is skipped.
    void Step()
    {
        Manager().Update();
        Manager().FlushUpdateManager();
    }
    // Writes the active tier's settings, the ones in force for this device. With the default 8
    // processors, 50 percent gives 4 workers and 25 percent gives 2.
    void SetCPUUsage(int32_t percent)
    {
        m_Graphics->GetTierSettings(GetGpuCapabilities().activeTier).realtimeGICPUUsage = percent;
    }
    /// Each system's albedo (the images as loaded) queued for the kit, the Meta pass skipped.
    void QueueAlbedoOfEverySystem()
    {
        // The Meta pass needs a graphics device, which these tests do not have. Its queue is
        // dropped and the albedo step fed directly, so the kit gets the images as they were
        // loaded.
        GIMaterialUpdateQueues& queues = Manager().GetMaterialUpdates();
        queues.PendingMaterialUpdates().Clear();
        for (const auto& [guid, system] : Manager().GetSystems())
            queues.QueueAlbedoUpdate(guid);
    }

    /// The scene loaded, each system's albedo handed over and solved until converged.
    bool LoadConverged()
    {
        Load();
        QueueAlbedoOfEverySystem();
        // 200 bounds the updates, so a scene that does not settle gives false and not an endless
        // loop.
        return Manager().UpdateUntilConverged(200);
    }
    /// The left wall's renderer, whose instance hash names the wall's material in the GI data.
    Object* MapLeftWallRenderer()
    {
        Object* wall = MakeTexture<MeshRenderer>();
        EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
        EnlightenRendererInformation renderer;
        renderer.renderer = wall->GetInstanceID();
        renderer.systemId = 0;
        renderer.instanceHash = GetGIPrecomputeHash("leftwall");
        mapping.m_Renderers.push_back(renderer);
        // Systems own ranges of the renderer list, given by index and size. The wall is entry 0,
        // so the left system covers one entry from 0 and the right one an empty range from 1.
        mapping.m_Systems[0].rendererSize = 1;
        if (mapping.m_Systems.size() > 1)
            mapping.m_Systems[1].rendererIndex = 1;
        // Renderers are found by instance ID through this lookup, so an entry added to the list is
        // not seen until it is rebuilt.
        mapping.RebuildRendererLookup();
        return wall;
    }

    // Counts the kit's live blocks, which must be down to zero at the end of TearDown.
    CountingGeoAllocator m_Allocator;
    std::string m_Root;
    core::string m_Folder;
    int64_t m_GIBytes = 0;
    bool m_OwnsFileSystem = false;
    GIPrecomputeResult m_Precomputed;
    GameManager* m_SavedLightmapSettings = nullptr;
    GameManager* m_SavedGraphicsSettings = nullptr;
    LightmapSettings* m_Settings = nullptr;
    GraphicsSettings* m_Graphics = nullptr;
    LightProbes* m_Probes = nullptr;
    // Made by the first call to Manager and reset by tests that look at what is left once it is
    // gone.
    std::unique_ptr<EnlightenRuntimeManager> m_Manager;
};
} // namespace

// Checks a load from three sides: the manager's own maps, the atlas the systems share, and the
// LightProbes object that receives the outputs.
TEST_F(RuntimeManagerTest, ASceneLoadAddsItsSystemsAndProbeSetsAndAttachesTheProbeOutputs)
{
    Load();
    EnlightenRuntimeManager& gi = Manager();
    ASSERT_EQ(gi.GetSystems().size(), 2u);
    EXPECT_EQ(gi.GetProbeSets().size(), 1u);
    for (size_t i = 0; i < 2; ++i)
    {
        AtlasedSystem* system = gi.FindSystem(SystemGuid(i));
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(gi.GetKitSystem(SystemHash(i)), system);
        EXPECT_EQ(gi.GetRadiosityHash(SystemGuid(i)), SystemHash(i));
        EXPECT_TRUE(gi.GetMaterialUpdates().PendingMaterialUpdates().Contains(SystemGuid(i))) << "new systems are rendered";
    }
    // Both systems sit in one atlas: one set with two references each.
    const AtlasTextureSet* atlas = gi.FindSystem(SystemGuid(0))->GetAtlas();
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas, gi.FindSystem(SystemGuid(1))->GetAtlas());
    EXPECT_EQ(atlas->useCount.load(), 4);

    ASSERT_EQ(gi.GetProbeOutputs().size(), 2u);
    ASSERT_NE(m_Probes->GetDynamicProbeData(), nullptr);
    EXPECT_EQ(m_Probes->GetDynamicProbeData()->m_Count, 2u);
    // The probes point into the manager's own array and hold no copy. This is why the manager has
    // to detach them before that array is freed.
    EXPECT_EQ(m_Probes->GetDynamicProbeData()->m_Coefficients, gi.GetProbeOutputs().data());

    m_Manager.reset();
    EXPECT_EQ(m_Probes->GetDynamicProbeData(), nullptr) << "the outputs are taken back before they are freed";
}

// An additive load brings in one scene's share of the mapping and leaves the rest alone. A
// replacing load takes out whatever the mapping no longer lists.
TEST_F(RuntimeManagerTest, AnAdditiveLoadNeverRemovesTheSystemsOfOtherScenes)
{
    MapSystems({0}, kSceneHandle);
    Load();
    ASSERT_EQ(Manager().GetSystems().size(), 1u);

    // A second scene's system joins the mapping; its load is additive and brings only its own.
    EnlightenSceneMapping second;
    EnlightenSystemInformation system;
    // The second scene uses the right wall, whose files lie in the same folder, so its load
    // succeeds without another precompute.
    system.inputSystemHash = system.radiositySystemHash = SystemHash(1);
    second.m_Systems.push_back(system);
    second.m_SystemAtlases.push_back({kAtlasSize, Hash128(), 0});
    m_Settings->GetEnlightenSceneMapping().AppendScene(kOtherSceneHandle, second);
    SortedGuidVector& rendered = Manager().GetMaterialUpdates().PendingMaterialUpdates();
    // Newly added systems enter this queue. Emptying it before the load makes it a record of what
    // the load added: a system removed and added again would turn up here even though the final
    // count were right.
    rendered.Clear();
    Load(true, kOtherSceneHandle);
    EXPECT_EQ(Manager().GetSystems().size(), 2u);
    EXPECT_NE(Manager().FindSystem(SystemGuid(0)), nullptr) << "the first scene's system stays";
    EXPECT_FALSE(rendered.Contains(SystemGuid(0))) << "and is not taken out and added again";
    EXPECT_TRUE(rendered.Contains(SystemGuid(1)));

    // An additive load of a scene whose own share is empty removes nothing either.
    Load(true, 99);
    EXPECT_EQ(Manager().GetSystems().size(), 2u);

    // A load that replaces the scenes takes the others out, and their data with them.
    MapSystems({1}, kSceneHandle);
    Load();
    EXPECT_EQ(Manager().GetSystems().size(), 1u);
    EXPECT_EQ(Manager().FindSystem(SystemGuid(0)), nullptr);
    // The radiosity data is kept apart from the kit's systems, so its release is checked
    // separately.
    EXPECT_EQ(Manager().GetRadiosityData().FindSystem(SystemHash(0)), nullptr);
}

TEST_F(RuntimeManagerTest, RemovingAScenesLightmapsWithProbeSetsSkippedTakesEveryProbeSetOut)
{
    Load();
    ASSERT_EQ(Manager().GetProbeSets().size(), 1u);
    // The mapping still lists the probe set, so it is the last argument that takes it out. The
    // systems are loaded already and stay, although no folder is given.
    Manager().LoadSceneGIDataFromFolder(kSceneHandle, false, core::string(), true);
    EXPECT_TRUE(Manager().GetProbeSets().empty());
    EXPECT_EQ(Manager().GetSystems().size(), 2u);
}

TEST_F(RuntimeManagerTest, ASystemWhoseFilesAreMissingFailsAloneAndTheSceneLoadsOn)
{
    // The capture has to be in place before the load, as both errors are logged during it.
    LogCapture log;
    MapSystems({0, 1}, kSceneHandle, {UnwrittenSystemHash()});
    Load();
    EXPECT_EQ(Manager().GetSystems().size(), 2u);
    const std::string hex = Hash128ToString(UnwrittenSystemHash()).c_str();
    bool loadReported = false;
    bool addReported = false;
    // The two messages come from different stages: the file read fails first, and adding the
    // system then finds no radiosity data. Scanning the whole log leaves their order and any other
    // messages out of the test.
    for (const std::string& message : log.Messages())
    {
        loadReported = loadReported || message == "Failed loading Enlighten system data for hash: 0x" + hex;
        addReported = addReported || message == "Error adding Enlighten system data: " + hex + ". RadiosityData is missing.";
    }
    EXPECT_TRUE(loadReported);
    EXPECT_TRUE(addReported);
    EXPECT_EQ(Manager().GetRadiosityData().FindSystem(UnwrittenSystemHash()), nullptr) << "nothing half-loaded is kept";
}

TEST_F(RuntimeManagerTest, AScenesProjectPathFindsItsGIDataUnderTheDataFolder)
{
    CreateNativeSceneManager();
    SceneRecord* scene = SceneRecord::Create(kSceneHandle, kMemTempAlloc, "Assets/Scenes/Main.quelt", "", GUID(), -1);
    GetNativeSceneManager()->AddScene(scene);
    // The scene file's stem becomes a folder under GI beside the scene: Assets/Scenes/Main.quelt
    // gives Assets/Scenes/GI/Main. The path is relative, so it is taken from the data folder.
    EXPECT_EQ(GetSceneGIFolder(kSceneHandle), AppendPathName(GetDataFolder(), "Assets/Scenes/GI/Main"));
    GetNativeSceneManager()->RemoveScene(scene);
    scene->Release();
    DestroyNativeSceneManager();
}

TEST_F(RuntimeManagerTest, IntegrationIsSlicedByItsBudgetAndResumesWhereItStopped)
{
    CreateNativeSceneManager();
    // Integration is given a scene handle and no folder, so the scene must be registered for its
    // path to lead to the precomputed files. An absolute path is used as it stands, without the
    // data folder in front.
    SceneRecord* scene = SceneRecord::Create(kSceneHandle, kMemTempAlloc, (m_Root + "/level0.scene").c_str(), "",
        GUID(), -1);
    GetNativeSceneManager()->AddScene(scene);
    EXPECT_EQ(GetSceneGIFolder(kSceneHandle), m_Folder);

    // A budget of 0 ms is used up by every item loaded: one call per item, then the integration.
    // A system whose files are missing is tried once, not in every call after.
    MapSystems({0, 1}, kSceneHandle, {UnwrittenSystemHash()});
    EnlightenRuntimeManager& gi = Manager();
    // Starts a new load, whose progress is then kept between the calls below.
    gi.BeginSceneGIDataLoad();
    int32_t calls = 1;
    // calls starts at 1 for the call about to be made and grows after each unfinished one: four
    // calls return false, which brings it to 5, and the fifth returns true. The assertion ends the
    // test if the load makes no progress.
    while (!gi.IntegrateSceneGIData(0, kSceneHandle, *m_Settings, 0))
        ASSERT_LT(++calls, 10);
    EXPECT_EQ(calls, 5) << "three systems and a probe set, one per call, then the rest";
    // The pending state ends with the last slice, even though one of the systems failed.
    EXPECT_FALSE(gi.IsSceneDataPending());
    EXPECT_EQ(gi.GetSystems().size(), 2u);
    EXPECT_EQ(gi.GetProbeSets().size(), 1u);
    // Everything the files hold is loaded now: a new integration of it finishes in one call.
    MapSystems({0, 1}, kSceneHandle);
    EXPECT_TRUE(gi.IntegrateSceneGIData(0, kSceneHandle, *m_Settings, 0));

    GetNativeSceneManager()->RemoveScene(scene);
    scene->Release();
    DestroyNativeSceneManager();
}

// Goes through the static scene callbacks, as a real scene load does, and not through the
// manager's load functions.
TEST_F(RuntimeManagerTest, TheLightmapSettingsSceneCallbacksLoadAndUnloadTheScenesGI)
{
    CreateNativeSceneManager();
    SceneRecord* scene = SceneRecord::Create(kSceneHandle, kMemTempAlloc, (m_Root + "/level0.scene").c_str(), "",
        GUID(), -1);
    GetNativeSceneManager()->AddScene(scene);
    MapSystems({0}, kSceneHandle);
    // The callbacks reach the runtime through this global seam, so it is pointed at the fixture's
    // manager for the length of the test.
    SetGIRuntimeManager(&Manager());

    // A replacing load tags the scene's systems and the runtime loads them from its folder.
    ApplyLoadedStateQueue none(kMemTempAlloc);
    // The queue is empty, as the current settings already hold the mapping; the call just tags it
    // with the scene and starts the load.
    LightmapSettings::OnSceneLoaded(kSceneHandle, none, 0);
    Manager().FlushUpdateManager();
    EXPECT_EQ(Manager().GetSystems().size(), 1u);
    EXPECT_EQ(Manager().GetProbeSets().size(), 1u);

    // A second scene's system joins through the additive merge; the first scene's stays.
    LightmapSettings* loaded = MakeTexture<LightmapSettings>();
    loaded->Reset();
    EnlightenSystemInformation system;
    system.inputSystemHash = system.radiositySystemHash = SystemHash(1);
    // Index, offsets and renderer range stay at their defaults; the merge has to fit this share in
    // behind the first scene's.
    loaded->GetEnlightenSceneMapping().m_Systems.push_back(system);
    loaded->GetEnlightenSceneMapping().m_SystemAtlases.push_back({kAtlasSize, Hash128(), 0});
    // The second record has the same path as the first, so it shares the folder in which the right
    // wall's files lie.
    SceneRecord* other = SceneRecord::Create(kOtherSceneHandle, kMemTempAlloc, (m_Root + "/level0.scene").c_str(), "",
        GUID(), -1);
    GetNativeSceneManager()->AddScene(other);
    ApplyLoadedStateQueue queue(kMemTempAlloc);
    queue.Add(*loaded);
    LightmapSettings::OnSceneLoaded(kOtherSceneHandle, queue, 1);
    Manager().FlushUpdateManager();
    EXPECT_EQ(Manager().GetSystems().size(), 2u);

    // Unloading the second scene takes its system (and only that) out of the runtime.
    LightmapSettings::OnSceneUnloading(kOtherSceneHandle);
    Manager().FlushUpdateManager();
    EXPECT_EQ(Manager().GetSystems().size(), 1u);
    EXPECT_NE(Manager().FindSystem(SystemGuid(0)), nullptr);
    EXPECT_EQ(Manager().GetRadiosityData().FindSystem(SystemHash(1)), nullptr);

    // Given back to the module's runtime before TearDown destroys the fixture's manager, or the
    // seam would point at a freed object.
    SetGIRuntimeManager(GetEnlightenRuntimeManager());
    // Each record is taken off the scene manager's list before the reference gained from Create is
    // released.
    for (SceneRecord* record : {scene, other})
    {
        GetNativeSceneManager()->RemoveScene(record);
        record->Release();
    }
    DestroyNativeSceneManager();
}

TEST_F(RuntimeManagerTest, ASceneWithoutGIStartsNoUpdateManager)
{
    // With an empty mapping a load, an integration and an update all pass through without asking
    // for the kit. PeekUpdateManager is used for the check because it looks without creating one.
    m_Settings->GetEnlightenSceneMapping().Clear();
    Load();
    EXPECT_TRUE(Manager().IntegrateSceneGIData(0, kSceneHandle, *m_Settings, 0));
    Manager().Update();
    EXPECT_EQ(Manager().PeekUpdateManager(), nullptr) << "no GI threads for a game without GI";
    // Its first system starts it.
    MapSystems({0}, kSceneHandle);
    Load();
    EXPECT_NE(Manager().PeekUpdateManager(), nullptr);
}

TEST_F(RuntimeManagerTest, UpdateDoesNothingWhileRealtimeLightmapsAreOff)
{
    Load();
    EnlightenRuntimeManager& gi = Manager();
    Step();
    // A baseline above zero shows that solves did run while the setting was on, so an unchanged
    // count later means something.
    const int64_t steps = gi.GetSolveStepCount();
    ASSERT_GT(steps, 0);
    const bool converged = gi.IsConverged();
    m_Settings->GetGISettings().enableRealtimeLightmaps = false;
    // With 8 processors, 100 percent would call for another worker count and so for a new kit. The
    // update must return before it gets to that comparison.
    SetCPUUsage(100);
    HLRTManager* kit = gi.PeekUpdateManager();
    Step();
    EXPECT_EQ(gi.GetSolveStepCount(), steps);
    EXPECT_EQ(gi.PeekUpdateManager(), kit) << "not even a changed worker count is acted on";
    EXPECT_EQ(gi.IsConverged(), converged);
    EXPECT_EQ(gi.GetSystems().size(), 2u) << "the data stays loaded";
}

TEST_F(RuntimeManagerTest, TheWorkerCountFollowsTheCPUUsageAndANewCountRebuildsTheKitWithEverything)
{
    // Set before the load because the kit is created in it, with the worker count of that moment:
    // 8 processors at 50 percent make 4.
    SetCPUUsage(50);
    {
        ConsoleCapture console;
        Load();
        Manager().FlushUpdateManager();
        EXPECT_NE(console.Text().find("Setting up 4 worker threads for Enlighten.\n"), std::string::npos) << console.Text();
    }
    EnlightenRuntimeManager& gi = Manager();
    EXPECT_EQ(gi.GetWorkerThreadCount(), 4);

    SetCPUUsage(25);
    {
        // A capture of its own, so that the text searched is this step's and not what the load
        // printed.
        ConsoleCapture console;
        Step();
        EXPECT_NE(console.Text().find("Setting up 2 worker threads for Enlighten.\n"), std::string::npos) << console.Text();
    }
    EXPECT_EQ(gi.GetWorkerThreadCount(), 2);
    EXPECT_EQ(gi.GetSystems().size(), 2u);
    EXPECT_EQ(gi.GetProbeSets().size(), 1u);
    // Asks the new kit itself. The manager's map would list the systems even if the kit had not
    // been given them.
    for (size_t i = 0; i < 2; ++i)
        EXPECT_NE(gi.PeekUpdateManager()->FindSystem(SystemGuid(i)), nullptr) << "re-added to the new kit";
    ASSERT_NE(gi.FindSystem(SystemGuid(0))->GetAtlas(), nullptr);
    // Two systems with two references each make 4. Had the old systems kept theirs, the shared
    // atlas would count 8.
    EXPECT_EQ(gi.FindSystem(SystemGuid(0))->GetAtlas()->useCount.load(), 4) << "the old systems gave theirs back";

    // The same count again (another usage that rounds to it) keeps the kit.
    SetCPUUsage(30);
    // 30 percent of 8 is 2.4, which comes to 2 workers again, so the comparison is made on the
    // count and not on the percentage.
    ConsoleCapture console;
    Step();
    EXPECT_EQ(console.Text().find("worker threads for Enlighten"), std::string::npos) << console.Text();
}

TEST_F(RuntimeManagerTest, SynchronousModeReturnsOnlyWhenNoSystemHasSolvesLeft)
{
    Load();
    EnlightenRuntimeManager& gi = Manager();
    QueueAlbedoOfEverySystem();
    gi.SetSynchronousMode(true);
    const int64_t before = gi.GetSolveStepCount();
    // No flush follows: in synchronous mode the update itself waits for the solves, so the results
    // can be read as soon as it returns.
    gi.Update();
    EXPECT_GT(gi.GetSolveStepCount(), before);
    for (const auto& [guid, system] : gi.GetSystems())
        EXPECT_EQ(system->GetUpdateCount(), 0) << "one solve each, counted down";
    EXPECT_TRUE(gi.GetMaterialUpdates().PendingAlbedoUpdates().Guids().empty());
    // A single albedo step handed over both systems, as the count goes by steps and not by
    // systems.
    EXPECT_EQ(gi.GetAlbedoUpdateCount(), 1);
}

namespace
{
// A queue-step clock that moves on by a set step at every read, so a step's budget is spent after a
// known number of systems whatever they cost.
int64_t g_SteppingClockUs = 0;
// Microseconds added at each read. The state is global because the clock hook is a plain function
// pointer and can carry none.
int64_t g_SteppingClockStepUs = 0;

int64_t ReadSteppingClock()
{
    // Moves on before returning, so two reads in a row differ by exactly one step.
    g_SteppingClockUs += g_SteppingClockStepUs;
    return g_SteppingClockUs;
}

// Installs the clock for a scope and puts the ordinary one back at its end. The time reached
// carries over to the next instance, which does no harm because budgets are measured as
// differences.
class SteppingQueueStepClock
{
public:
    explicit SteppingQueueStepClock(int64_t stepUs)
    {
        g_SteppingClockStepUs = stepUs;
        SetGIQueueStepClock(&ReadSteppingClock);
    }
    ~SteppingQueueStepClock() { SetGIQueueStepClock(nullptr); }
};
} // namespace

// Both queue steps read the clock after a system and stop once the budget is used, so at least one
// system goes through in a frame. They differ in what follows: a spent material step ends the
// frame, a spent albedo step does not.
TEST_F(RuntimeManagerTest, EachQueueStepLooksAtItsBudgetAfterEverySystem)
{
    Load();
    EnlightenRuntimeManager& gi = Manager();
    GIMaterialUpdateQueues& queues = gi.GetMaterialUpdates();
    // An ordinary frame first works through what the load left to do, so that the counts taken
    // below start from a settled manager.
    Step();

    // 9 ms a read: the first system spends the material budget, and the frame's GI step ends there.
    queues.Clear();
    queues.QueueMaterialUpdate(SystemGuid(0));
    queues.QueueMaterialUpdate(SystemGuid(1));
    queues.QueueAlbedoUpdate(SystemGuid(0));
    int64_t solves = gi.GetSolveStepCount();
    int32_t albedoSteps = gi.GetAlbedoUpdateCount();
    {
        // The scope holds the step alone, so the checks after it run with the ordinary clock back
        // in place.
        SteppingQueueStepClock clock(9000);
        Step();
    }
    // Two systems were queued and one was looked at before the budget ran out, so one waits for
    // the next frame.
    EXPECT_EQ(queues.PendingMaterialUpdates().Guids().size(), 1u);
    EXPECT_EQ(queues.PendingAlbedoUpdates().Guids().size(), 1u) << "no albedo step after a spent material step";
    EXPECT_EQ(gi.GetAlbedoUpdateCount(), albedoSteps);
    EXPECT_EQ(gi.GetSolveStepCount(), solves) << "no solve after a spent material step";

    // The albedo step stops after one hand-over too, but the frame goes on to its solve.
    queues.Clear();
    // Two albedos are queued: this frame takes one and the next frame the other, so the count of
    // albedo steps rises by 2 over both.
    QueueAlbedoOfEverySystem();
    {
        SteppingQueueStepClock clock(9000);
        Step();
    }
    EXPECT_EQ(queues.PendingAlbedoUpdates().Guids().size(), 1u);
    EXPECT_EQ(gi.GetAlbedoUpdateCount(), albedoSteps + 1);
    EXPECT_EQ(gi.GetSolveStepCount(), solves + 1);
    {
        SteppingQueueStepClock clock(9000);
        Step();
    }
    EXPECT_TRUE(queues.PendingAlbedoUpdates().Guids().empty());
    EXPECT_EQ(gi.GetAlbedoUpdateCount(), albedoSteps + 2);
}

TEST_F(RuntimeManagerTest, ARefusedHandOverWaitsForTheNextFrameWithoutHoldingUpTheSystemsBehindIt)
{
    Load();
    EnlightenRuntimeManager& gi = Manager();
    GIMaterialUpdateQueues& queues = gi.GetMaterialUpdates();
    Step();
    // A system without data sorts first and is refused; the loaded ones behind it go over.
    const Geo::GeoGuid unknown = {0, 1};
    QueueAlbedoOfEverySystem();
    queues.QueueAlbedoUpdate(unknown);
    // The queue is kept sorted, and the case depends on it: were the unknown system last, nothing
    // would show that those behind a refusal still go over.
    ASSERT_EQ(queues.PendingAlbedoUpdates().Guids()[0], unknown);
    const int32_t albedoSteps = gi.GetAlbedoUpdateCount();
    for (int32_t frame = 1; frame <= 2; ++frame)
    {
        // A new capture per frame, so the count of 1 means one attempt in this frame and not one
        // over the whole test.
        LogCapture log;
        Step();
        EXPECT_EQ(log.CountContaining("Failed to issue albedo update."), 1u) << "tried once a frame, frame " << frame;
        // In the first frame three are queued and two go over; in the second the refused one is
        // alone. It remains either way.
        ASSERT_EQ(queues.PendingAlbedoUpdates().Guids().size(), 1u);
        EXPECT_EQ(queues.PendingAlbedoUpdates().Guids()[0], unknown) << "it stays queued for the next frame";
        // A step that handed nothing over still counts, so the second frame raises the number as
        // well.
        EXPECT_EQ(gi.GetAlbedoUpdateCount(), albedoSteps + frame);
    }
    queues.Clear();
}

TEST_F(RuntimeManagerTest, UpdateUntilConvergedConvergesAndRestoresTheMode)
{
    Load();
    EnlightenRuntimeManager& gi = Manager();
    QueueAlbedoOfEverySystem();
    // Queued albedos alone are enough to make the scene count as not converged.
    EXPECT_FALSE(gi.IsConverged());
    EXPECT_TRUE(gi.UpdateUntilConverged(200));
    EXPECT_TRUE(gi.IsConverged());
    // The call gives back the mode it found, which is the asynchronous one here.
    EXPECT_FALSE(gi.GetSynchronousMode());
    EXPECT_GT(gi.GetOutputTextureCount(), 0) << "converged outputs were uploaded";
}

// A converged scene whose solves are counted down and that nothing changes sends the kit nothing,
// not even a solve step, while convergence and uploads answer as before; every change a solve
// could see still reaches the kit in its frame.
TEST_F(RuntimeManagerTest, ConcurrencyAnUnchangedConvergedSceneSendsTheKitNothingAndEveryChangeStillReachesIt)
{
    // The left wall alone is mapped, which leaves the right one to be added as another scene's
    // system at the end.
    MapSystems({0}, kSceneHandle);
    ASSERT_TRUE(LoadConverged());
    EnlightenRuntimeManager& gi = Manager();
    HLRTManager* kit = gi.PeekUpdateManager();
    ASSERT_NE(kit, nullptr);
    // Compares the kit's queued steps and not finished solves, so it tells whether the frame sent
    // anything, whatever the worker threads have got to.
    const auto sendsAStep = [&] {
        const uint64_t steps = kit->GetQueuedSolveStepCount();
        Step();
        return kit->GetQueuedSolveStepCount() > steps;
    };
    // Frames until one sends nothing; false when none does.
    const auto settle = [&] {
        for (int frame = 0; frame < 50; ++frame)
            if (!sendsAStep())
                return true;
        return false;
    };
    // An update count of 0 leaves no system with solves to run. Without it a converged scene could
    // still send steps until its count ran down.
    kit->EnqueueSetUpdateCount(0);
    ASSERT_TRUE(settle());

    const uint64_t commands = kit->GetQueuedCommandCount();
    const int64_t steps = gi.GetSolveStepCount();
    const int32_t uploads = gi.GetOutputTextureCount();
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_FALSE(sendsAStep()) << frame;
    EXPECT_EQ(kit->GetQueuedCommandCount(), commands) << "no command either";
    EXPECT_EQ(gi.GetSolveStepCount(), steps);
    EXPECT_TRUE(gi.IsConverged());
    // A texture still to upload goes up without a solve, and convergence waits for it.
    AtlasTextureSet& atlas = *gi.GetAtlasTextures().Sets().begin()->second;
    // Raises the flag by hand, as if a solve had just written this output, so the upload can be
    // seen without any solve.
    atlas.dirty[0].store(1, std::memory_order_release);
    EXPECT_FALSE(gi.IsConverged());
    EXPECT_FALSE(sendsAStep());
    EXPECT_EQ(gi.GetOutputTextureCount(), uploads + 1);
    EXPECT_TRUE(gi.IsConverged());

    // The emission case below finds its system through this renderer, so the wall has to be mapped
    // before the changes run.
    Object* wall = MapLeftWallRenderer();
    const std::vector<float> cube(kGIEnvironmentFloatCount, 0.25f);

    // One row of the table below. The frame count says how long a change must keep the kit busy,
    // and undo is set where it would not die down by itself.
    struct Change
    {
        const char* name;
        std::function<void()> make;
        /// Frames from the change on that must each send a step.
        int frames;
        std::function<void()> undo;
    };
    // A count of 2 is used up after two frames and needs no undo. The every-frame count does not
    // run down, so five frames are tried and it is then set back to 0.
    const std::vector<Change> changes = {
        {"a positive update count", [&] { kit->EnqueueSetUpdateCount(2); }, 2, nullptr},
        {"an every-frame update count", [&] { kit->EnqueueSetUpdateCount(Enlighten::kUpdateEveryFrame); }, 5,
            [&] { kit->EnqueueSetUpdateCount(0); }},
        {"a command queued to the kit", [&] { kit->EnqueueFullUpdate(); }, 1, nullptr},
        {"the environment", [&] { gi.InvalidateEnvironment(); }, 1, nullptr},
        {"a scripted environment", [&] { ASSERT_TRUE(gi.SetEnvironmentData(cube.data(), kGIEnvironmentFloatCount)); }, 1,
            nullptr},
        {"an albedo", [&] { gi.GetMaterialUpdates().QueueAlbedoUpdate(SystemGuid(0)); }, 1, nullptr},
        {"an emission", [&] { ASSERT_TRUE(gi.SetRendererEmissive(wall, ColorRGBAf(2, 2, 2, 1))); }, 1, nullptr},
        // A push makes every system and probe set solve every frame again.
        {"the GI settings", [&] { m_Settings->GetGISettings().bounceScale = 0.5f; }, 3,
            [&] { kit->EnqueueSetUpdateCount(0); }},
    };
    // Every round ends with a quiet scene again, so the steps seen in a round belong to that
    // round's change.
    for (const Change& change : changes)
    {
        SCOPED_TRACE(change.name);
        change.make();
        for (int frame = 0; frame < change.frames; ++frame)
            EXPECT_TRUE(sendsAStep()) << frame;
        if (change.undo)
            change.undo();
        EXPECT_TRUE(settle());
    }

    // A loaded scene's requests, raised on the preload thread, are taken once by the next frame.
    const int32_t handOvers = gi.GetEnvironmentHandOverCount();
    // Both requests are only noted here and acted on by the next update. The hand-over count rises
    // by 1 in that frame and stays there while the scene settles, so the request is not taken a
    // second time.
    gi.DeferAllMaterialUpdates();
    gi.DeferEnvironmentInvalidation();
    EXPECT_TRUE(sendsAStep());
    EXPECT_EQ(gi.GetEnvironmentHandOverCount(), handOvers + 1);
    EXPECT_TRUE(settle());
    EXPECT_EQ(gi.GetEnvironmentHandOverCount(), handOvers + 1);

    // Synchronous mode solves every system to the end, counted down.
    gi.SetSynchronousMode(true);
    // The switch to synchronous mode counts as a reason to solve even though nothing in the scene
    // has changed.
    EXPECT_TRUE(sendsAStep());
    gi.SetSynchronousMode(false);
    for (const auto& [guid, system] : gi.GetSystems())
        EXPECT_EQ(system->GetUpdateCount(), 0);
    EXPECT_TRUE(settle());

    // A system added by another scene.
    EnlightenSceneMapping second;
    EnlightenSystemInformation system;
    system.inputSystemHash = system.radiositySystemHash = SystemHash(1);
    second.m_Systems.push_back(system);
    second.m_SystemAtlases.push_back({kAtlasSize, Hash128(), 0});
    m_Settings->GetEnlightenSceneMapping().AppendScene(kOtherSceneHandle, second);
    // An additive load, so the quiet left wall stays as it is and the step that follows is owed to
    // the new system.
    Load(true, kOtherSceneHandle);
    ASSERT_EQ(gi.GetSystems().size(), 2u);
    EXPECT_TRUE(sendsAStep());
}

TEST_F(RuntimeManagerTest, TheDefaultFalloffTableIsBuiltOnceFromTheLightAttenuation)
{
    // No scene is loaded: the table comes from the attenuation function alone and needs no kit.
    EnlightenRuntimeManager& gi = Manager();
    LightFalloffTable* table = gi.GetDefaultLightFalloffTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(gi.GetDefaultLightFalloffTable(), table);
    // The manager holds the one reference. The getter adds none, so a caller that keeps the table
    // has to take its own.
    EXPECT_EQ(table->GetReferenceCount(), 1);
    // The first two entries of the block lie before the first sample and are expected to be zero.
    EXPECT_EQ(table->m_ValueBlock[0], 0.0f);
    EXPECT_EQ(table->m_ValueBlock[1], 0.0f);
    for (int32_t i = Enlighten::InputLightFalloffTable::kFirstSample; i <= Enlighten::InputLightFalloffTable::kLastSample; ++i)
    {
        // The sample positions are plain distances while the attenuation function takes a squared
        // one: a position of 0.5 is evaluated at 0.25.
        const float s = Enlighten::InputLightFalloffTable::g_TableSampleIndices[i];
        EXPECT_FLOAT_EQ(table->m_ValueBlock[i], LightAttenuation(s * s)) << i;
    }
}

TEST_F(RuntimeManagerTest, ScriptedEnvironmentDataMustBeOneWholeCube)
{
    Load();
    EnlightenRuntimeManager& gi = Manager();
    gi.InvalidateEnvironment();
    // Taken after the invalidation, so the refused arrays below are compared with the state right
    // before them.
    const Hash128 invalidated = gi.GetEnvironmentHash();
    // One float longer than a cube, so that the call with one too many still names memory that
    // exists.
    std::vector<float> cube(kGIEnvironmentFloatCount + 1, 0.25f);
    EXPECT_FALSE(gi.SetEnvironmentData(cube.data(), kGIEnvironmentFloatCount - 1));
    EXPECT_FALSE(gi.SetEnvironmentData(cube.data(), kGIEnvironmentFloatCount + 1));
    EXPECT_EQ(gi.GetEnvironmentHash(), invalidated) << "a refused array changes nothing";
    // Neither the load nor the invalidation hands anything over without an update, so the count is
    // still 0 when the first accepted array comes.
    EXPECT_EQ(gi.GetEnvironmentHandOverCount(), 0);
    EXPECT_TRUE(gi.SetEnvironmentData(cube.data(), kGIEnvironmentFloatCount));
    EXPECT_EQ(gi.GetEnvironmentHandOverCount(), 1);
    // A null pointer with a count of 0 is a valid request and not a refused size: it ends the
    // scripted environment.
    EXPECT_TRUE(gi.SetEnvironmentData(nullptr, 0));
    EXPECT_EQ(gi.GetEnvironmentHash(), Hash128()) << "an empty array hands the scene's ambient back";
}

TEST_F(RuntimeManagerTest, UpdateEnvironmentCausesExactlyOneHandOver)
{
    Load();
    EnlightenRuntimeManager& gi = Manager();
    Step();
    // The load itself leads to an environment hand-over, so the baseline is read after the first
    // step and not assumed to be 0.
    const int32_t settled = gi.GetEnvironmentHandOverCount();
    Step();
    EXPECT_EQ(gi.GetEnvironmentHandOverCount(), settled) << "an unchanged environment is not sent again";
    // Two frames follow the request. The first sends the environment, and the second shows that
    // the request was used up.
    gi.UpdateEnvironment();
    Step();
    Step();
    EXPECT_EQ(gi.GetEnvironmentHandOverCount(), settled + 1);
}

// Shuts down and restarts the process-wide module, checking what other parts of the engine see in
// between: the seam, the player loop slot and the scene loading services.
TEST(GIModule, WithoutTheModuleEveryCallerGetsItsNeutralAnswerAndNoGIMemoryIsLeft)
{
    ASSERT_TRUE(IsEnlightenRuntimeManagerCreated()) << "the module starts with the runtime";
    ASSERT_EQ(&GetGIRuntimeManager(), GetEnlightenRuntimeManager());
    EXPECT_NE(GetPlayerLoopSlots().entries[kGIPlayerLoopEntry], nullptr);
    ASSERT_NE(GetSceneLoadingServices(), nullptr);
    EXPECT_TRUE(GetSceneLoadingServices()->m_GIRuntimeExists());

    GIModuleShutdown();
    // Read with the module gone, as the level the second shutdown has to come back to; nothing
    // here requires it to be 0.
    const int64_t withoutModule = GetMemoryLabelLiveBytes(kMemGI);
    EXPECT_EQ(GetEnlightenRuntimeManager(), nullptr);
    EXPECT_FALSE(IsEnlightenRuntimeManagerCreated());
    // The seam is handed out as a reference even without the module, so callers get neutral
    // answers and have no null to check for.
    GIRuntimeManager& seam = GetGIRuntimeManager();
    EXPECT_FALSE(seam.IsModulePresent());
    EXPECT_FALSE(seam.IsConverged());
    EXPECT_EQ(seam.GetDefaultLightFalloffTable(), nullptr);
    EXPECT_FALSE(UpdateGIMaterialsForTerrain(1, 0, 0, 1, 1));
    EXPECT_EQ(GetPlayerLoopSlots().entries[kGIPlayerLoopEntry], nullptr);
    const SceneLoadingServices* services = GetSceneLoadingServices();
    EXPECT_TRUE(services == nullptr || services->m_GIRuntimeExists == nullptr) << "scene loading sees no GI runtime";
    // A second shutdown finds nothing left to do and has to pass without harm, just as the doubled
    // start below does.
    GIModuleShutdown();

    GIModuleStart();
    GIModuleStart();
    ASSERT_NE(GetEnlightenRuntimeManager(), nullptr);
    EXPECT_EQ(GetCallbackRegistry().quitting.Contains(&GIModuleShutdown), true);
    // Builds the table so that the shutdown has a lazily made allocation to free; otherwise the
    // memory check would not cover it.
    GetEnlightenRuntimeManager()->GetDefaultLightFalloffTable();
    GIModuleShutdown();
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemGI), withoutModule) << "shutdown leaves nothing under GI";
    EXPECT_FALSE(GetCallbackRegistry().quitting.Contains(&GIModuleShutdown));
    // The module belongs to the whole process, so it is left running for the tests that come
    // after.
    GIModuleStart();
}

// Frames as the player runs them, none waited for: every upload reads pixels no solve is writing
// (the thread sanitizer watches), and the outputs still reach their textures.
TEST_F(RuntimeManagerTest, ConcurrencyFramesUploadOnlyWhatAFinishedSolveWrote)
{
    // At 100 percent the kit gets the most workers, which gives updates and solves the greatest
    // chance to overlap.
    SetCPUUsage(100);
    Load();
    EnlightenRuntimeManager& gi = Manager();
    QueueAlbedoOfEverySystem();
    int32_t frames = 0;
    // Ends after three uploads, or after 5000 frames if they do not come, in which case the check
    // after the loop fails and names the frame count.
    while (gi.GetOutputTextureCount() < 3 && frames < 5000)
    {
        gi.Update();
        ++frames;
        // A short pause lets the kit's threads finish a solve; without it the frames could be used
        // up while one solve still runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(gi.GetOutputTextureCount(), 3) << frames << " frames";
    // Waits for the last solve, so that tear-down does not start with one under way.
    gi.FlushUpdateManager();
}

TEST_F(RuntimeManagerTest, SetEmissiveRaisesTheProbesAndPublishedTexturesAreTheAtlasOutputs)
{
    ASSERT_TRUE(LoadConverged());
    EnlightenRuntimeManager& gi = Manager();
    // Taken from the converged scene, so any rise in it later comes from the new emissive colour.
    const float before = gi.GetProbeOutputs()[0].m_Coefficients[0];

    Object* wall = MapLeftWallRenderer();

    EXPECT_FALSE(gi.SetRendererEmissive(nullptr, ColorRGBAf(2, 2, 2, 1))) << "no renderer, no system";
    ASSERT_TRUE(gi.SetRendererEmissive(wall, ColorRGBAf(2, 2, 2, 1)));
    EXPECT_TRUE(gi.GetMaterialUpdates().PendingAlbedoUpdates().Contains(SystemGuid(0)));
    // One synchronous update hands the colour over and solves it to the end, so the probe outputs
    // are final when they are read. The ordinary mode is restored straight after.
    gi.SetSynchronousMode(true);
    gi.Update();
    gi.SetSynchronousMode(false);
    gi.FlushUpdateManager();
    EXPECT_TRUE(gi.GetMaterialUpdates().PendingAlbedoUpdates().Guids().empty());
    // Nothing was rendered (no device here): the colour alone lights the probes.
    EXPECT_GT(gi.GetProbeOutputs()[0].m_Coefficients[0], before + 0.1f) << "the wall now emits about 4.6";

    // One atlas: its irradiance and directionality textures are what the settings publish.
    ASSERT_EQ(gi.GetAtlasTextures().Size(), 1u);
    const AtlasTextureSet& set = *gi.GetAtlasTextures().Sets().begin()->second;
    SharedLightmapData* shared = m_Settings->GetSharedLightmapData();
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(shared->m_RealtimeTable.size(), 1u);
    Texture2D* irradiance = GetSystemOutputTexture(gi, SystemHash(0), 0);
    ASSERT_NE(irradiance, nullptr);
    // The atlas set keeps its textures by instance ID, hence the comparison with an ID and not
    // with a pointer.
    EXPECT_EQ(uint32_t(irradiance->GetInstanceID()), set.textures[0]);
    EXPECT_EQ(shared->m_RealtimeTable[0].lightmap, irradiance->GetTextureID());
    EXPECT_EQ(GetSystemOutputTexture(gi, SystemHash(1), 0), irradiance) << "both systems share the atlas";
    EXPECT_EQ(GetSystemOutputTexture(gi, UnwrittenSystemHash(), 0), nullptr);
    // The test took a reference when it asked for the shared data and gives it back here.
    shared->Release();
}

TEST_F(RuntimeManagerTest, TheDebugTexturesShowTheSystemsOutputRectangleAlbedoAndInputPoints)
{
    ASSERT_TRUE(LoadConverged());
    EnlightenRuntimeManager& gi = Manager();
    const EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
    // The right system sits away from the atlas origin, so a debug texture cut from column 0 would
    // show the wrong values.
    const Geo::GeoGuid right = SystemGuid(1);
    const EnlightenSystemInformation& information = mapping.m_Systems[1];
    const int32_t width = int32_t(m_Precomputed.m_Systems[1].m_OutputWidth);
    const int32_t height = int32_t(m_Precomputed.m_Systems[1].m_OutputHeight);

    // A pattern in the whole atlas (as the kit would write it), so the rectangle's place shows.
    Texture2D* output = GetSystemOutputTexture(gi, SystemHash(1), 0);
    ASSERT_NE(output, nullptr);
    std::vector<FloatColorRGBA> pattern(size_t(kAtlasSize * kAtlasSize));
    // Red grows by 0.5 per column and green by 1 per row, so a texel's value tells its place in
    // the atlas. Half steps are exact in floating point.
    for (int32_t y = 0; y < kAtlasSize; ++y)
        for (int32_t x = 0; x < kAtlasSize; ++x)
            pattern[size_t(y * kAtlasSize + x)] = {0.5f * float(x), float(y), 0.0f, 1.0f};
    ASSERT_TRUE(output->SetPixels(0, 0, kAtlasSize, kAtlasSize, int64_t(pattern.size()), pattern.data(), 0, 0));

    Texture2D* irradiance = BuildGIDebugTexture(gi, mapping, right, 3);
    ASSERT_NE(irradiance, nullptr);
    EXPECT_EQ(irradiance->GetWidth(), width);
    EXPECT_EQ(irradiance->GetHeight(), height);
    std::vector<FloatColorRGBA> shown(size_t(width * height)), atlas(size_t(width * height));
    ASSERT_TRUE(irradiance->GetPixels(0, 0, width, height, 0, shown.data(), 0));
    ASSERT_TRUE(GetSystemOutputTexture(gi, SystemHash(1), 0)->GetPixels(information.atlasOffsetX, information.atlasOffsetY,
        width, height, 0, atlas.data(), 0));
    // The comparison below would prove nothing about the rectangle's place if the offset were 0.
    ASSERT_GT(information.atlasOffsetX, 0);
    for (size_t t = 0; t < shown.size(); ++t)
    {
        EXPECT_FLOAT_EQ(shown[t].r, atlas[t].r) << "texel " << t;
        // t % width is the column within the rectangle. With an offset of 5, the third texel of a
        // row would hold 0.5 * (5 + 2) = 3.5.
        EXPECT_FLOAT_EQ(shown[t].r, 0.5f * float(information.atlasOffsetX + int32_t(t) % width)) << "texel " << t;
    }
    // The built texture belongs to the caller, so each one is destroyed here once it has been
    // looked at.
    DestroyObjectInstance(irradiance);

    Texture2D* points = BuildGIDebugTexture(gi, mapping, right, 7);
    ASSERT_NE(points, nullptr);
    const uint32_t clusters = m_Precomputed.m_Systems[1].m_ClusterCount;
    // The points fill a nearly square image. 10 clusters would give a side of 3 and a height of 10
    // / 3 + 1 = 4, which is 12 texels with the last two empty. The extra row means there is at
    // least one texel after the points, so reading texels[clusters] stays in range.
    const int32_t side = std::max(1, int32_t(std::sqrt(double(clusters))));
    EXPECT_EQ(points->GetWidth(), side);
    EXPECT_EQ(points->GetHeight(), int32_t(clusters / uint32_t(side) + 1));
    std::vector<ByteColorRGBA> texels(size_t(points->GetWidth() * points->GetHeight()));
    ASSERT_TRUE(points->GetPixels32(0, texels.data(), int64_t(texels.size())));
    EXPECT_EQ(texels[0].a, 255) << "a point's lighting is opaque";
    EXPECT_EQ(texels[clusters].a, 0) << "the texels after the points stay empty";
    DestroyObjectInstance(points);

    Texture2D* albedo = BuildGIDebugTexture(gi, mapping, right, 1);
    ASSERT_NE(albedo, nullptr) << "the albedo the hand-over keeps";
    DestroyObjectInstance(albedo);
    // An unknown kind and an unknown system both end in a null result, with nothing for the caller
    // to destroy.
    EXPECT_EQ(BuildGIDebugTexture(gi, mapping, right, 5), nullptr) << "not a debug kind";
    EXPECT_EQ(BuildGIDebugTexture(gi, mapping, {1, 2}, 3), nullptr) << "not a loaded system";
}

TEST_F(RuntimeManagerTest, TheDebugViewBuildsItsTextureOnceAKeyAndAgainWhenTheTypeChanges)
{
    ASSERT_TRUE(LoadConverged());
    EnlightenRuntimeManager& gi = Manager();
    Object* wall = MakeTexture<MeshRenderer>();
    EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
    EnlightenRendererInformation renderer;
    renderer.renderer = wall->GetInstanceID();
    // The view goes from the selected instance through the renderer lookup to a system index, so
    // this entry leads it to the left wall.
    renderer.systemId = 0;
    mapping.m_Renderers.push_back(renderer);
    mapping.m_Systems[0].rendererSize = 1;
    mapping.m_Systems[1].rendererIndex = 1;
    mapping.RebuildRendererLookup();

    GIDebugVisualisation view;
    view.Update(&gi, mapping, 0.0);
    EXPECT_EQ(view.GetCachedTexture(), nullptr) << "nothing selected";
    // A skip of 0 with nothing selected lands on the first renderer in the mapping.
    view.SkipInstances(0, mapping);
    ASSERT_EQ(view.selectedInstanceID, wall->GetInstanceID());
    view.Update(nullptr, mapping, 0.0);
    EXPECT_EQ(view.GetCachedTexture(), nullptr) << "no runtime manager";

    view.Update(&gi, mapping, 0.0);
    Texture2D* irradiance = view.GetCachedTexture();
    ASSERT_NE(irradiance, nullptr);
    EXPECT_EQ(irradiance->GetWidth(), int32_t(m_Precomputed.m_Systems[0].m_OutputWidth));
    EXPECT_EQ(irradiance->GetSettings().m_FilterMode, 1) << "the view's filter mode is the texture's only while drawn";
    view.Update(&gi, mapping, 0.0);
    EXPECT_EQ(view.GetCachedTexture(), irradiance) << "the same key keeps the texture";
    // The ID is kept because the pointer is dead once the view replaces its texture; the registry
    // can still be asked about the ID.
    const int32_t irradianceID = irradiance->GetInstanceID();
    // The texture type is part of the cache key, so the next update builds a new texture and
    // destroys the old one.
    view.texType = 4;
    view.Update(&gi, mapping, 0.0);
    EXPECT_NE(view.GetCachedTexture(), nullptr);
    EXPECT_EQ(FindRegisteredObject(irradianceID), nullptr) << "the old one is destroyed";
    // The view's texture is destroyed here, before the fixture takes the object system down.
    view.DropCachedTexture();
}

TEST_F(RuntimeManagerTest, ConcurrencyResettingTheInputTexturesLeavesTheKitNoBufferItFreed)
{
    ASSERT_TRUE(LoadConverged());
    EnlightenRuntimeManager& gi = Manager();
    // Frees buffers the kit was given to read from. The kit has to be told before that, or the
    // solves in the frames below would read freed memory.
    gi.ResetRuntimeInputTextures();
    // No device here: the material step cannot render the buffers again, and the frames go on
    // solving what the kit holds.
    for (int frame = 0; frame < 4; ++frame)
        Step();
    // A synchronous update solves all systems, so any that still held a freed buffer would read it
    // now.
    gi.SetSynchronousMode(true);
    gi.Update();
    gi.SetSynchronousMode(false);
    gi.FlushUpdateManager();
}

// SetRendererEmissive writes into a buffer the kit reads while solving, so the write has to wait
// until a running solve is done with it.
TEST_F(RuntimeManagerTest, ConcurrencyAScriptsEmissiveColourWaitsForTheSolveReadingTheBuffer)
{
    ASSERT_TRUE(LoadConverged());
    EnlightenRuntimeManager& gi = Manager();
    Object* wall = MapLeftWallRenderer();
    // A script sets the colour while the frame's solve may still run on the kit's threads.
    for (int frame = 0; frame < 8; ++frame)
    {
        // There is deliberately no flush in the loop: waiting here would end the solve before the
        // colour is written, and the overlap would be gone.
        gi.Update();
        // Red goes from 0 in steps of 0.25 up to 1.75, so each call brings a new colour and not a
        // repeat of the last one.
        ASSERT_TRUE(gi.SetRendererEmissive(wall, ColorRGBAf(0.25f * float(frame), 1, 1, 1)));
    }
    gi.FlushUpdateManager();
}
