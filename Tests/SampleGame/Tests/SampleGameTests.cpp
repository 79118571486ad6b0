// The sample game read back by the player's own readers: the global managers through the two
// start-up loading steps, the levels and shared assets through the stored-object manager, from
// loose files and from the packed data archive; and the game the build writes, run by the player.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <filesystem>
#include <fstream>
#include <memory>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Values/EngineVersion.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerLoading.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/Loading/PreloadData.h"
#include "Runtime/Player/Prefs/PlayerPrefs.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Resources/ResourceManager.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Startup/PlayerInitialization.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexData.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Core/IntermediateRendererCameraMap.h"
#include "Runtime/Rendering/Core/IntermediateRenderers.h"
#include "Runtime/Rendering/Culling/CullingNode.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Terrain/Component/Terrain.h"
#include "Runtime/Memory/Pools/FixedSizePool.h"
#include "Runtime/Terrain/Manager/TerrainManager.h"
#include "Runtime/Terrain/Rendering/QuadTreeNodeRenderer.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/WindZone.h"
#include "Tests/SampleGame/SampleGame.h"
#include "Tests/SampleGame/Tests/SampleGamePlayerLog.h"
#include "Tests/SampleGame/Tests/SampleGameTestFixture.h"
#include "Tests/ShaderFixtures/BlitFixtureShaders.h"
#include "Tests/ShaderFixtures/ScreenSpaceShadowsFixtureShader.h"
#include "Tests/TestPaths.h"

namespace
{
// What every readable form of the game holds after the player settings' line.
const char* const kSampleGameContents =
    "InputManager: 18 axes, first Horizontal\n"
    "BuildSettings: scenes Assets/Scenes/Main.quelt=level0 Assets/Scenes/Second.quelt=level1, version current, "
    "graphics APIs 17 21\n"
    "QualitySettings: 6 levels, current Ultra, shadows 2 to 40 in 2 cascades split at 0.333333\n"
    "TimeManager: fixed 0.02\n"
    "level0:\n"
    "Ground: father -, children [Player, Camera Rig] at (0, 0, 0) turned (0, 0, 0) with MeshFilter, MeshRenderer\n"
    "Player: father Ground, children [Lantern] at (0, 1, 0) turned (0, 0, 0) with MeshFilter, MeshRenderer\n"
    "Camera Rig: father Ground, children [] at (0, 3, -6) turned (0.17365, 0, 0) with Camera\n"
    "Lantern: father Player, children [] at (0.8, 0.25, 0) turned (0, 0, 0) with MeshFilter, MeshRenderer\n"
    "Sun: father -, children [] at (0, 20, 0) turned (0.408218, -0.23457, 0.109382) with Light\n"
    "Walker: father -, children [] at (2, 0, 3) turned (0, 0, 0)\n"
    "Lamp: father -, children [] at (-1.5, 2.5, -1) turned (0, 0, 0) with Light\n"
    "1000: RenderSettings\n"
    "1003: Texture2D\n"
    "1004: Texture2D\n"
    "1005: Mesh\n"
    "1006: Material\n"
    "1009: Mesh\n"
    "1010: Material\n"
    "1013: Mesh\n"
    "1014: Material\n"
    "sharedassets0: preload data of 0 assets, 2: Shader, 5: Shader\n"
    "level1:\n"
    "Arena: father -, children [Gate, Tower] at (0, 0, 0) turned (0, 0, 0)\n"
    "Gate: father Arena, children [] at (0, 0, 10) turned (0, 0, 0)\n"
    "Tower: father Arena, children [Flag] at (-8, 0, 0) turned (0, 0.6, 0)\n"
    "Flag: father Tower, children [] at (0, 12, 0) turned (0, 0, 0)\n"
    "Sky: father -, children [] at (0, 50, 0) turned (0, 0, 0)\n"
    "sharedassets1: preload data of 0 assets\n";

// The managed manager's, the script mapper's, the navigation project settings', the 2D physics
// settings', the cloud web services', the analytics manager's, the crash-report manager's and the
// performance-report manager's slots are filled with default managers when the game has none.
const char* const kSampleGameLoadedSlots =
    "early: \n"
    "compatibility: \n"
    "rest: \n"
    "slots: 0 PlayerSettings 1 InputManager 2 TagManager 4 ScriptMapper 5 MonoManager 6 GraphicsSettings 7 TimeManager 8 DelayedCallManager "
    "10 BuildSettings 11 QualitySettings 12 ResourceManager 15 NavMeshProjectSettings 16 Physics2DSettings "
    "18 RuntimeInitializeOnLoadManager 19 CloudWebServicesManager 20 QueltAnalyticsManager 21 QueltConnectSettings 22 CrashReportManager 23 PerformanceReportingManager\n";

SampleGameOptions SampleGameOptionsOf(bool archive, bool incompatible, const char* company, const char* product)
{
    SampleGameOptions options;
    options.packIntoArchive = archive;
    options.incompatibleBuild = incompatible;
    if (company != nullptr)
        options.companyName = company;
    if (product != nullptr)
        options.productName = product;
    return options;
}
} // namespace

TEST_F(SampleGameTest, TheLooseGameLoadsThroughTheStartUpStepsAndTheStoredObjectManager)
{
    // The managed runtime's two folders stand beside the game's files in either form.
    const std::vector<std::string> kLooseFiles = {"Managed", "Mono", "Resources", "globalgamemanagers", "globalgamemanagers.assets",
        "level0", "level1", "sharedassets0.assets", "sharedassets1.assets"};
    struct Row
    {
        const char* name;
        bool writeArchiveFirst;  // the folder held the packed form before this write
        SampleGameOptions options;
        std::string expected;
        std::vector<std::string> errors;
    };
    const std::string playerDefaults = ", screen 640x480, fullscreen 0, native 0, dialog 0, splash 0\n";
    const Row rows[] = {
        {"the default names", false, SampleGameOptionsOf(false, false, nullptr, nullptr),
            std::string(kSampleGameLoadedSlots) + "PlayerSettings: company Quelt Samples, product Sample Game" +
                playerDefaults + kSampleGameContents,
            {}},
        // The packed form would be found first; it must be gone.
        {"other names, written over the packed form", true, SampleGameOptionsOf(false, false, "Tests Inc", "Other Game"),
            std::string(kSampleGameLoadedSlots) + "PlayerSettings: company Tests Inc, product Other Game" +
                playerDefaults + kSampleGameContents,
            {}},
        // The reader stops at the version; start-up refuses to go on.
        {"incompatible build settings", false, SampleGameOptionsOf(false, true, nullptr, nullptr),
            "early: \ncompatibility: Incompatible build settings.\n", {"Incompatible build settings."}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string folderName = std::string("loose-") + std::to_string(&row - rows);
        if (row.writeArchiveFirst)
            Write(folderName, SampleGameOptionsOf(true, false, nullptr, nullptr));
        const std::string folder = Write(folderName, row.options);
        EXPECT_EQ(FolderListing(folder), kLooseFiles);

        LogCapture capture;
        EXPECT_EQ(ReadGame(folder), row.expected);
        EXPECT_EQ(capture.Messages(), row.errors);
    }
}

TEST_F(SampleGameTest, AManagerWithoutFieldsIsStoredWithABareRoot)
{
    // The delayed-call manager is written through the type-tree build of its class, which has no
    // fields: its root stands alone.
    const std::string folder = Write("fieldless", SampleGameOptions());
    CreateStoredObjectManager();
    StoredObjectManager& manager = *GetStoredObjectManager();
    const core::string path((folder + "/globalgamemanagers").c_str());
    manager.Lock();
    const SerializedFile* file = manager.GetSerializedFileOfPath(path);
    ASSERT_NE(file, nullptr);
    int found = 0;
    for (const SerializedTypeEntry& entry : file->GetTypes())
    {
        if (entry.type == nullptr || entry.type->persistentTypeID != 98)
            continue;
        ++found;
        ASSERT_NE(entry.typeTree, nullptr);
        ASSERT_EQ(entry.typeTree->NodeCount(), 1u);
        const TypeTreeNode& root = entry.typeTree->Nodes()[0];
        EXPECT_EQ(root.m_ByteSize, 0);
        EXPECT_EQ(root.m_Index, 0);
    }
    manager.Unlock();
    EXPECT_EQ(found, 1) << "the class has a record in the file";
    DestroyStoredObjectManager();
}

TEST_F(SampleGameTest, ALightProbesResourceLoadsFromTheIndexWithItsProbesAndCoefficients)
{
    SampleGameOptions options;
    SampleGameOptions::Resource probes;
    probes.path = "checks/lightprobes";
    probes.lightProbeCount = 3;
    options.resources = {probes};
    const std::string folder = Write("lightprobes", options);
    CreateStoredObjectManager();
    const std::string loaded = LoadManagers(folder);
    ASSERT_NE(loaded.find("rest: \n"), std::string::npos) << loaded;
    ResourceManager* index = GetResourceManager();
    ASSERT_NE(index, nullptr);
    const ResourceManager::Range range = index->GetResourcesByPath(core::string("checks/lightprobes"));
    ASSERT_NE(range.first, range.second);
    auto* asset = dynamic_cast<LightProbes*>(ResolveInstanceID(range.first->second.m_InstanceID));
    ASSERT_NE(asset, nullptr);
    EXPECT_STREQ(asset->GetName(), "lightprobes");
    ASSERT_EQ(asset->GetProbeCount(), 3);
    EXPECT_EQ(asset->GetData().m_Positions[2].x, 2.0f);
    EXPECT_EQ(asset->GetBakedCoefficients().size(), 3u);
    EXPECT_EQ(asset->GetTetrahedronCount(), 0);
    DestroyObjectInstance(asset);
    DestroyLoaded();
    DestroyStoredObjectManager();
}

TEST_F(SampleGameTest, ARenderTextureResourceLoadsFromTheIndexWithItsSideAndFormats)
{
    SampleGameOptions options;
    options.resources = {{"checks/greeting", "hello", false, 0}, {"checks/target", "", false, 64}};
    const std::string folder = Write("rendertexture", options);
    CreateStoredObjectManager();
    const std::string loaded = LoadManagers(folder);
    ASSERT_NE(loaded.find("rest: \n"), std::string::npos) << loaded;
    ResourceManager* index = GetResourceManager();
    ASSERT_NE(index, nullptr);
    const ResourceManager::Range range = index->GetResourcesByPath(core::string("checks/target"));
    ASSERT_NE(range.first, range.second);
    auto* texture = dynamic_cast<RenderTexture*>(ResolveInstanceID(range.first->second.m_InstanceID));
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "target");
    EXPECT_EQ(texture->GetWidth(), 64);
    EXPECT_EQ(texture->GetHeight(), 64);
    EXPECT_EQ(texture->GetColorFormat(), kRTFormatColor8888);
    EXPECT_EQ(texture->GetDepthFormat(), kDepthFormat24);
    EXPECT_EQ(texture->GetAntiAliasing(), 1);
    DestroyObjectInstance(texture);
    DestroyLoaded();
    DestroyStoredObjectManager();
}

TEST_F(SampleGameTest, TheGraphicsSettingsOfSlotSixLoadAndWriteBackTheStoredBytes)
{
    const std::string folder = Write("graphics", SampleGameOptions());
    const std::string path = folder + "/globalgamemanagers";
    CreateStoredObjectManager();
    ASSERT_EQ(std::string(LoadEarlyGlobalManagers(path.c_str()).c_str()), "");
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    ASSERT_NE(graphics, nullptr);
    EXPECT_EQ(graphics->GetTypeRecord()->persistentTypeID, 30);
    EXPECT_EQ(graphics->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals).mode, 1);
    EXPECT_EQ(graphics->GetTransparencySortAxis().z, 1.0f);
    EXPECT_NE(graphics->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).shader.m_InstanceID, 0);
    // The Sun's shadow reaches its receivers only through the screen-space collection.
    for (int32_t tier = 0; tier < GraphicsSettings::kTierCount; ++tier)
        EXPECT_TRUE(graphics->GetTierSettings(tier).useCascadedShadowMaps) << "tier " << tier + 1;

    std::vector<uint8_t> stored;
    StoredObjectManager& manager = *GetStoredObjectManager();
    manager.Lock();
    if (const SerializedFile* file = manager.GetSerializedFileOfPath(core::string(path.c_str())))
    {
        for (const ObjectTableEntry& entry : file->GetObjects())
        {
            if (entry.pathID != kGlobalManagerGraphicsSettings + 1)
                continue;
            std::ifstream in(path, std::ios::binary);
            stored.resize(entry.byteSize);
            in.seekg(entry.byteStart);
            in.read(reinterpret_cast<char*>(stored.data()), static_cast<std::streamsize>(stored.size()));
        }
    }
    manager.Unlock();
    ASSERT_FALSE(stored.empty());
    GraphicsSettings& written = *const_cast<GraphicsSettings*>(graphics);
    // Written as the file stores it: its references as (file ID, path ID) of that file's list.
    manager.Lock();
    manager.SetActiveFile(StoredObjectManager::kWriteFileSlot, manager.PathToIndex(core::string(path.c_str()), false));
    manager.Unlock();
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(written, kTransferFileReferences), stored);
    manager.Lock();
    manager.ClearActiveFile(StoredObjectManager::kWriteFileSlot);
    manager.Unlock();
    DestroyLoaded();
    DestroyStoredObjectManager();
}

// The terrain's world height at normalised (u, v) on the triangles over its stored samples (each
// cell split along its diagonal from (ix, iz) to (ix + 1, iz + 1)), worked out in double.
double SampleGameStoredTriangleHeight(const Heightmap& heightmap, double u, double v)
{
    const int32_t side = heightmap.GetWidth();
    const auto sample = [&](int32_t x, int32_t z) {
        x = std::clamp(x, 0, side - 1);
        z = std::clamp(z, 0, side - 1);
        return double(heightmap.GetRawHeights()[size_t(x) * size_t(side) + size_t(z)]);
    };
    const double gx = u * (side - 1), gz = v * (side - 1);
    const int32_t ix = int32_t(gx), iz = int32_t(gz);
    const double fx = gx - ix, fz = gz - iz;
    const double h00 = sample(ix, iz), h11 = sample(ix + 1, iz + 1);
    const double raw = fx > fz ? h00 + (sample(ix + 1, iz) - h00) * fx + (h11 - sample(ix + 1, iz)) * fz
                               : h00 + (sample(ix, iz + 1) - h00) * fz + (h11 - sample(ix, iz + 1)) * fx;
    return raw * double(kSampleGameTerrainSize[1]) / 32766.0;
}

// The terrain level's asset loads with the scene: its heights are the written function's (the
// triangle formula over its samples, worked out here in double), its layers, grass and trees are
// there, its tree's shader gives the billboard copy the shader it names, and it writes back the
// bytes the file stores. Nothing is logged.
TEST_F(SampleGameTest, TheTerrainLevelsAssetLoadsWithItsHeightsAndWritesBackTheStoredBytes)
{
    SampleGameOptions options;
    options.withTerrain = true;
    options.withManagedRuntime = false;
    const std::string folder = Write("terrain", options);
    // The player's device without graphics, on which the level's shaders are supported.
    const SampleGameNullDevice device;
    CreateStoredObjectManager();
    RedirectSharedAssets(folder);
    StoredObjectManager& manager = *GetStoredObjectManager();
    const std::string level = folder + "/level0";
    const core::string storedPath(level.c_str());
    LogCapture log;
    ASSERT_FALSE(manager.LoadAllObjectsOfPath(storedPath));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{});
    auto* terrain =
        dynamic_cast<TerrainData*>(FindRegisteredObject(manager.GetInstanceIDForPathAndLocalID(storedPath, kSampleGameTerrainPathID)));
    ASSERT_NE(terrain, nullptr);
    EXPECT_STREQ(terrain->GetName(), "Sample Terrain");

    const Heightmap& heightmap = terrain->GetHeightmap();
    ASSERT_EQ(heightmap.GetWidth(), kSampleGameTerrainResolution);
    ASSERT_EQ(heightmap.GetHeight(), kSampleGameTerrainResolution);
    const int32_t side = kSampleGameTerrainResolution;
    const auto sample = [&](int32_t x, int32_t z) {
        x = std::clamp(x, 0, side - 1);
        z = std::clamp(z, 0, side - 1);
        return double(heightmap.GetRawHeights()[size_t(x) * size_t(side) + size_t(z)]);
    };
    for (int32_t z = 0; z < side; z += 16)
        for (int32_t x = 0; x < side; x += 16)
            EXPECT_NEAR(sample(x, z) / 32766.0, SampleGameTerrainHeight(x, z), 0.5 / 32766.0 + 1e-9) << x << ", " << z;
    const double scaleY = double(kSampleGameTerrainSize[1]);
    std::mt19937 random(2026);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 2000; ++i)
    {
        const double x = unit(random);
        const double z = unit(random);
        ASSERT_NEAR(heightmap.GetInterpolatedHeight(float(x), float(z)),
            SampleGameStoredTriangleHeight(heightmap, double(float(x)), double(float(z))), 1e-6 * scaleY)
            << x << ", " << z;
    }
    EXPECT_EQ(terrain->GetSplatDatabase().GetSplatPrototypes().size(), 5u);
    EXPECT_EQ(terrain->GetSplatDatabase().GetAlphaTextures().size(), 2u);
    // The alphamaps hold the height bands' weights as bytes.
    dynamic_array<uint8_t> alphamaps(kMemTempAlloc);
    terrain->GetSplatDatabase().GetAlphamapsAsBytes(alphamaps, false);
    const int32_t texels = kSampleGameTerrainAlphamapResolution;
    ASSERT_EQ(alphamaps.size(), size_t(texels) * size_t(texels) * kSampleGameTerrainLayers);
    for (int32_t y = 0; y < texels; y += 3)
        for (int32_t x = 0; x < texels; x += 3)
        {
            float weights[kSampleGameTerrainLayers];
            SampleGameTerrainSplatWeights(x, y, weights);
            for (size_t k = 0; k < kSampleGameTerrainLayers; ++k)
                EXPECT_NEAR(int(alphamaps[(size_t(y) * size_t(texels) + size_t(x)) * kSampleGameTerrainLayers + k]),
                    weights[k] * 255.0f, 0.51f) << "texel (" << x << ", " << y << ") layer " << k;
        }
    ASSERT_EQ(terrain->GetDetailDatabase().GetDetailPrototypes().size(), 1u);
    EXPECT_EQ(terrain->GetDetailDatabase().GetDetailPrototypes()[0].vertices.size(), 4u) << "the grass quad is built";
    EXPECT_EQ(terrain->GetTreeDatabase().GetInstances().size(), size_t(kSampleGameTerrainTrees));
    EXPECT_EQ(terrain->GetTreeDatabase().GetTreePrototypes().size(), 1u);
    ASSERT_EQ(terrain->GetTreeDatabase().GetPrototypeData().size(), 1u);
    const TreePrototypeData& tree = terrain->GetTreeDatabase().GetPrototypeData()[0];
    ASSERT_EQ(tree.billboardMaterials.size(), 1u);
    ASSERT_NE(tree.billboardMaterials[0], nullptr);
    ASSERT_NE(tree.billboardMaterials[0]->GetShader(), nullptr);
    EXPECT_STREQ(tree.billboardMaterials[0]->GetShader()->GetName(), "Test/TreeMeshImposter");
    ASSERT_NE(tree.materials[0], nullptr);
    ASSERT_NE(tree.materials[0]->GetShader(), nullptr);
    EXPECT_STREQ(tree.materials[0]->GetShader()->GetName(), "Test/TreeMesh");
    dynamic_array<Object*> zones(kMemTempAlloc);
    FindObjectsOfType(WindZone::GetClassTypeRecord(), zones);
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(static_cast<WindZone*>(zones[0])->GetWindMain(), 0.75f);
    dynamic_array<Object*> winds(kMemTempAlloc);
    FindObjectsOfType(SpeedTreeWindAsset::GetClassTypeRecord(), winds);
    EXPECT_EQ(winds.size(), 1u);

    std::vector<uint8_t> stored;
    manager.Lock();
    if (const SerializedFile* file = manager.GetSerializedFileOfPath(storedPath))
    {
        for (const ObjectTableEntry& entry : file->GetObjects())
        {
            if (entry.pathID != kSampleGameTerrainPathID)
                continue;
            std::ifstream in(level, std::ios::binary);
            stored.resize(entry.byteSize);
            in.seekg(entry.byteStart);
            in.read(reinterpret_cast<char*>(stored.data()), static_cast<std::streamsize>(stored.size()));
        }
    }
    manager.SetActiveFile(StoredObjectManager::kWriteFileSlot, manager.PathToIndex(storedPath, false));
    manager.Unlock();
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*terrain, kTransferFileReferences), stored);
    manager.Lock();
    manager.ClearActiveFile(StoredObjectManager::kWriteFileSlot);
    manager.Unlock();
    // The asset frees the maps it made before the textures go.
    DestroyObjectInstance(terrain);
    for (Object* wind : winds)
        DestroyObjectInstance(wind);
    DestroyLoaded();
    DestroyStoredObjectManager();
}

// The null device counting the buffers it is asked to make.
class SampleGameBufferCountingDevice : public NullGfxDevice
{
public:
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t flags) override
    {
        ++created;
        return NullGfxDevice::CreateBuffer(desc, initialData, flags);
    }
    int created = 0;
};

// Allocations of the terrain's own labels, counted on the thread that makes them.
uint64_t g_SampleGameTerrainFrameAllocations = 0;
void CountSampleGameTerrainFrameAllocation(size_t, MemLabelIdentifier label)
{
    if (label == kMemTerrain || label == kMemGeometry)
        ++g_SampleGameTerrainFrameAllocations;
}

// The terrain level loaded on the null device and culled for its still camera frame after frame,
// as the camera's culling does (the terrains, then their tree nodes): once the first two frames
// have chosen the patches and made the detail meshes, tree nodes and billboards, frames 3 to 10
// allocate nothing under "Terrain" or "Geometry" and make no device buffer. (The patches' own
// buffers are made when their nodes draw: the patch renderer's tests count those.)
TEST_F(SampleGameTest, TheTerrainLevelsStillCameraAllocatesNothingUnderTerrainOrGeometryAfterTwoFrames)
{
    SampleGameOptions options;
    options.withTerrain = true;
    options.withManagedRuntime = false;
    const std::string folder = Write("terrainframes", options);
    FillNullGpuCapabilities(GetGpuCapabilities());
    auto* buffers = new SampleGameBufferCountingDevice();
    const SampleGameNullDevice device(buffers);
    StartTerrainManager();
    CreateStoredObjectManager();
    RedirectSharedAssets(folder);
    // The managers first: the shader name registry finds the terrain's shaders.
    ASSERT_NE(LoadManagers(folder).find("compatibility: \n"), std::string::npos);
    StoredObjectManager& manager = *GetStoredObjectManager();
    const core::string storedPath((folder + "/level0").c_str());
    LogCapture log;
    ASSERT_FALSE(manager.LoadAllObjectsOfPath(storedPath));
    dynamic_array<Object*> cameras(kMemTempAlloc), terrains(kMemTempAlloc);
    FindObjectsOfType(Camera::GetClassTypeRecord(), cameras);
    FindObjectsOfType(Terrain::GetClassTypeRecord(), terrains);
    ASSERT_EQ(cameras.size(), 1u);
    ASSERT_EQ(terrains.size(), 1u);
    auto& camera = *static_cast<Camera*>(cameras[0]);
    auto& terrain = *static_cast<Terrain*>(terrains[0]);
    // As a scene's load leaves them: its GameObject a live scene object, then the component applied.
    GameObject* terrainObject = terrain.GetGameObjectPtr();
    ASSERT_NE(terrainObject, nullptr);
    terrainObject->SetIsPersistent(false);
    terrainObject->ApplyLoadedState(3);
    terrain.ApplyLoadedState(8);
    ASSERT_NE(GetTerrainModuleInterface().GetActiveTerrain(), nullptr) << "the loaded terrain is not drawn";

    ScriptableCullingParameters parameters {};
    ASSERT_TRUE(camera.GetCullingParameters(parameters));
    dynamic_array<CullingNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    nodes.reserve(1024);
    bounds.reserve(1024);
    for (int frame = 1; frame <= 10; ++frame)
    {
        SCOPED_TRACE(frame);
        if (frame == 3)
        {
            EXPECT_GT(buffers->created, 0) << "the first frames made the patches' buffers";
            buffers->created = 0;
            g_SampleGameTerrainFrameAllocations = 0;
            SetAllocationCountHook(&CountSampleGameTerrainFrameAllocation);
        }
        nodes.clear();
        bounds.clear();
        GetTerrainModuleInterface().CullAllTerrains(parameters, parameters.m_Culling);
        GetTerrainModuleInterface().AddTreeSceneNodes(parameters, nodes, bounds);
        const IntermediateRenderers* drawn = GetIntermediateRendererCameraMap().Find(camera.GetInstanceID());
        EXPECT_TRUE(drawn != nullptr && drawn->GetCount() > 0) << "the camera's frame draws nothing of the terrain";
        GetIntermediateRendererCameraMap().Erase(camera.GetInstanceID());
    }
    SetAllocationCountHook(nullptr);
    EXPECT_EQ(g_SampleGameTerrainFrameAllocations, 0u);
    EXPECT_EQ(buffers->created, 0);
    EXPECT_EQ(terrain.GetRendererSets().size(), 1u);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{});

    dynamic_array<Object*> data(kMemTempAlloc), winds(kMemTempAlloc);
    FindObjectsOfType(TerrainData::GetClassTypeRecord(), data);
    FindObjectsOfType(SpeedTreeWindAsset::GetClassTypeRecord(), winds);
    DestroyObjectInstance(&terrain);
    for (Object* object : data)
        DestroyObjectInstance(object);
    for (Object* wind : winds)
        DestroyObjectInstance(wind);
    DestroyLoaded();
    DestroyStoredObjectManager();
    StopTerrainManager();
    // The patch renderers' pool keeps its chunks for the process; the test gives back the one it made.
    if (FixedSizePool* pool = GetQuadTreeNodeRendererPool())
        pool->Release();
}

TEST_F(SampleGameTest, TheStoredDepthNormalsAndShadowCollectorShadersResolveToTheBuiltinOnesBesideTheGame)
{
    const std::string folder = Write("depthnormals", SampleGameOptions());
    CreateStoredObjectManager();
    RegisterBuiltinResourcePaths(folder.c_str());
    LogCapture capture;
    ASSERT_EQ(std::string(LoadEarlyGlobalManagers((folder + "/globalgamemanagers").c_str()).c_str()), "");
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    ASSERT_NE(graphics, nullptr);

    // The depth-normals reference is the built-in table's row, so the player's lookups by name and
    // the settings agree on the one object; the collector lies outside the table.
    std::string error;
    const int64_t row = BuiltinTableLocalIdentifier(kBuiltinDepthNormalsShaderName, error);
    ASSERT_NE(row, 0) << error;
    struct StoredShader
    {
        int32_t kind;
        int64_t localIdentifier;
        const char* name;
    };
    const StoredShader shaders[] = {
        {kBuiltinShaderDepthNormals, row, "Hidden/Internal-DepthNormalsTexture"},
        {kBuiltinShaderScreenSpaceShadows, kBuiltinScreenSpaceShadowsLocalIdentifier, kScreenSpaceShadowsShaderName},
    };
    for (const StoredShader& expected : shaders)
    {
        SCOPED_TRACE(expected.name);
        const int32_t stored = graphics->GetBuiltinShaderSettings(expected.kind).shader.m_InstanceID;
        EXPECT_EQ(graphics->GetBuiltinShaderSettings(expected.kind).mode, BuiltinShaderSettings::kModeDefault);
        EXPECT_EQ(stored, GetStoredObjectManager()->GetInstanceIDForPathAndLocalID(core::string(kBuiltinResourcesFilePath),
                              expected.localIdentifier));
        const auto* shader = dynamic_cast<const Shader*>(ResolveReferenceOfClass(stored, Shader::GetClassTypeRecord()));
        ASSERT_NE(shader, nullptr);
        EXPECT_STREQ(shader->GetName(), expected.name);
    }
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{});
    DestroyLoaded();
    DestroyStoredObjectManager();
}

TEST_F(SampleGameTest, ThePackedGameIsTheDataArchiveAloneAndLoadsOnceItIsMounted)
{
    // Written over the loose form, which must not be left beside the archive.
    Write("packed", SampleGameOptions());
    const std::string folder = Write("packed", SampleGameOptionsOf(true, false, "Packed Co", "Packed Game"));
    // The built-in resources stay loose beside the archive, where the player's redirect finds them,
    // with the licence of the built-in font they embed.
    EXPECT_EQ(FolderListing(folder), (std::vector<std::string>{"Managed", "Mono", "Resources", "data.quelt3d"}));
    EXPECT_EQ(FolderListing(folder + "/Resources"),
        (std::vector<std::string>{"DejaVuSans-LICENSE.txt", "quelt default resources"}));
    const auto bytesOf = [](const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    };
    const std::string builtin = bytesOf(folder + "/Resources/quelt default resources");
    EXPECT_FALSE(builtin.empty());
    EXPECT_EQ(builtin, bytesOf(TestProgramPath("BuiltinResources/Resources/quelt default resources")));

    ASSERT_TRUE(GetFileSystem()->MountPlayerDataArchive(folder.c_str(), (folder + "/data.quelt3d").c_str()));
    LogCapture capture;
    EXPECT_EQ(ReadGame(folder), std::string(kSampleGameLoadedSlots) +
            "PlayerSettings: company Packed Co, product Packed Game, screen 640x480, fullscreen 0, native 0, "
            "dialog 0, splash 0\n" +
            kSampleGameContents);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{});
}

TEST_F(SampleGameTest, AFolderThatCannotBeMadeIsReportedWithItsPath)
{
    const std::string blocker = WriteScratchFile("plain-file", std::vector<uint8_t>{1});
    const std::string folder = blocker + "/QueltPlayer_Data";
    for (const bool archive : {false, true})
    {
        SCOPED_TRACE(archive ? "packed" : "loose");
        std::string error;
        EXPECT_FALSE(WriteSampleGame(folder, SampleGameOptionsOf(archive, false, nullptr, nullptr), &error));
        EXPECT_EQ(error, "cannot create the data folder " + folder);
    }
}

// A render pipeline's assembly that is not there stops the game with the place it was to go.
TEST_F(SampleGameTest, AMissingRenderPipelineAssemblyIsReportedWithItsPath)
{
    const std::string folder = ScratchPath("missing-pipeline");
    SampleGameOptions options;
    options.withScripts = true;
    options.renderPipelineAssembly = ScratchPath("no-such-folder") + "/Pipeline.dll";
    options.renderPipelineAssetNamespace = "Pipelines";
    options.renderPipelineAssetClass = "PipelineAsset";
    std::string error;
    EXPECT_FALSE(WriteSampleGame(folder, options, &error));
    EXPECT_EQ(error, "cannot copy the render pipeline's assembly to " + folder + "/Managed/Pipeline.dll");
}

// The GI level's data goes beside the scenes the build settings name: where it cannot be written
// the game is not either, and the error says where the precompute failed.
TEST_F(SampleGameTest, TheGILevelIsNotWrittenWhereItsGIDataCannotBe)
{
    const std::string folder = ScratchPath("gi-unwritable");
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    std::ofstream(folder + "/Assets") << "a file where the scenes' folder goes";
    SampleGameOptions options;
    options.withGI = true;
    std::string error;
    EXPECT_FALSE(WriteSampleGame(folder, options, &error));
    EXPECT_NE(error.find(folder + "/Assets/Scenes/GI/Main"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(folder + "/level0")) << "no level names GI data that is not there";
}

TEST_F(SampleGameTest, ThePackedGameNeedsTheFileSystemAndSaysSoWithoutIt)
{
    const std::string folder = ScratchPath("no-file-system");
    DestroyFileSystem();
    std::string error;
    const bool written = WriteSampleGame(folder, SampleGameOptionsOf(true, false, nullptr, nullptr), &error);
    CreateFileSystem();
    EXPECT_FALSE(written);
    EXPECT_EQ(error, "the archive is written through the file system, which is not created");
    EXPECT_FALSE(std::filesystem::exists(folder)) << "nothing is written";
}

namespace
{
// `make run`'s forms: the arguments its run target gives the player, and whether the player opens
// a window (in the private X server when no display answers, as scripts/with-xserver.sh gives it).
struct SampleGameRunForm
{
    const char* arguments;
    bool windowed;
};
const SampleGameRunForm kSampleGameRunHeadless = {"-batchmode -nographics", false};
const SampleGameRunForm kSampleGameRunOpenGL = {"-force-glcore45 -screen-width 640 -screen-height 480", true};
const SampleGameRunForm kSampleGameRunVulkan = {"-force-vulkan -screen-width 640 -screen-height 480", true};

// The run target's limit (its RUN_LIMIT_SECONDS).
constexpr int kSampleGameRunLimitSeconds = 120;

// One `make run` replayed: the build's player beside a copy of the build's game (the screenshot
// lands in the data folder), per-user folders of the scratch folder, so the run leaves nothing in
// the user's own or in the build; a windowed form without DISPLAY, through the private X server's
// script (which shares the tests' server when they run in one). Answers the run and, for a
// windowed form, the screenshot.
struct SampleGameRunResult
{
    ProgramRun run;
    int status = -1;
    bool hasScreenshot = false;
    ComparedImage screenshot;
    std::string screenshotError;
};

// `environment`: variables set for the player ("NAME=VALUE ", each followed by a space).
SampleGameRunResult RunSampleGameAsMakeRunDoes(const ScratchFolder& home, const SampleGameRunForm& form,
    const SampleGameOptions* variant = nullptr, const char* extraArguments = "", const char* environment = "")
{
    SampleGameRunResult result;
    const std::string folder = home.Path() + "/game";
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    if (link(TestPlayerPath("QueltPlayer").c_str(), (folder + "/QueltPlayer").c_str()) != 0)
        std::filesystem::copy_file(TestPlayerPath("QueltPlayer"), folder + "/QueltPlayer", failure);
    EXPECT_FALSE(failure) << failure.message();
    if (variant != nullptr)
    {
        // A variant of the game written in place of the build's.
        std::string error;
        EXPECT_TRUE(WriteSampleGame(folder + "/QueltPlayer_Data", *variant, &error)) << error;
    }
    else
    {
        // A copy (its runtime files stay links).
        std::filesystem::copy(TestPlayerPath("QueltPlayer_Data"), folder + "/QueltPlayer_Data",
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, failure);
        EXPECT_FALSE(failure) << failure.message();
    }
    std::filesystem::remove(folder + "/QueltPlayer_Data/" + kSampleGameScreenshotName, failure);

    const std::string folders = "HOME='" + home.Path() + "' XDG_CONFIG_HOME='" + home.Path() + "/config' XDG_CACHE_HOME='" +
        home.Path() + "/cache' XDG_DATA_HOME='" + home.Path() + "/data' ";
    const std::string server = form.windowed ? "env -u DISPLAY '" + TestSourcePath("scripts/with-xserver.sh") + "' " : "";
    result.run = RunProgram("cd '" + folder + "' && " + folders + environment + server + "timeout -k 10 " +
        std::to_string(kSampleGameRunLimitSeconds) + " ./QueltPlayer " + form.arguments + extraArguments + " -logfile -");
    if (WIFEXITED(result.run.waitStatus))
        result.status = WEXITSTATUS(result.run.waitStatus);
    result.hasScreenshot =
        ReadPngImage(folder + "/QueltPlayer_Data/" + kSampleGameScreenshotName, result.screenshot, result.screenshotError);
    return result;
}

// The run's own checks: it ended by itself with status 0 after the script quit the player, and
// the built-in shaders came from the resources file the build placed in the game's folder.
void ExpectSampleGameRunQuitByItself(const SampleGameRunResult& result)
{
    ASSERT_TRUE(WIFEXITED(result.run.waitStatus)) << result.run.output;
    EXPECT_NE(result.status, 124) << "the player did not quit within " << kSampleGameRunLimitSeconds << " s\n" << result.run.output;
    EXPECT_EQ(result.status, 0) << result.run.output;
    EXPECT_NE(result.run.output.find("Player quits after"), std::string::npos) << result.run.output;
    EXPECT_EQ(result.run.output.find("could not be loaded from the resource file"), std::string::npos) << result.run.output;
    // A class registered twice at start-up (by itself and again by its module) is one of these.
    EXPECT_EQ(result.run.output.find("conflicts with that of another class"), std::string::npos) << result.run.output;
}

struct SampleGameSceneColour
{
    const char* what;
    uint8_t rgb[3];
    size_t leastPixels;
};
const SampleGameSceneColour kSampleGameSceneColours[] = {
    {"the sky (the camera's background)", {16, 32, 96}, 10000},
    {"the ground's light checker cells", {224, 224, 224}, 5000},
    {"the ground's dark checker cells", {48, 96, 48}, 5000},
    {"the orange Player cube", {255, 128, 0}, 2000},
    {"the yellow Lantern cube", {255, 223, 32}, 200},
};
// The build's game is lit ("Sample/Lit"): the colours its reference names at its check pixels,
// the Sun's shadow among them.
const SampleGameSceneColour kSampleGameLitSceneColours[] = {
    {"the sky (the camera's background)", {16, 32, 96}, 10000},
    {"the ground's lit light checker cells", {219, 222, 230}, 2000},
    {"the ground's lit dark checker cells", {56, 109, 54}, 5000},
    {"the ground's dark cells in the Player's shadow from the Sun", {19, 35, 18}, 300},
    {"the orange Player cube's lit face", {220, 109, 0}, 400},
    {"the yellow Lantern cube", {196, 175, 26}, 100},
};

// The screenshot's pixels within 2 of `rgb` in each channel, in the columns from `left` to before
// `right`.
size_t CountSampleGameColour(const ComparedImage& image, const uint8_t rgb[3], uint32_t left, uint32_t right)
{
    size_t pixels = 0;
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = left; x < right && x < image.width; ++x)
        {
            const uint8_t* pixel = image.Pixel(x, y);
            bool near = true;
            for (int channel = 0; channel < 3; ++channel)
                near = near && std::abs(int(pixel[channel]) - int(rgb[channel])) <= 2;
            pixels += near ? 1 : 0;
        }
    return pixels;
}

// The screenshot shows the lit sample scene: the sky, both colours of the ground's checker, the
// Sun's shadow, the orange Player cube and the yellow Lantern, each on a fair share of the
// picture's pixels (a blank or one-colour picture has at most one of them).
void ExpectSampleGameScreenshotShowsTheScene(const SampleGameRunResult& result)
{
    ASSERT_TRUE(result.hasScreenshot) << result.screenshotError << "\n" << result.run.output;
    EXPECT_EQ(result.screenshot.width, 640u);
    EXPECT_EQ(result.screenshot.height, 480u);
    for (const SampleGameSceneColour& colour : kSampleGameLitSceneColours)
        EXPECT_GE(CountSampleGameColour(result.screenshot, colour.rgb, 0, result.screenshot.width), colour.leastPixels)
            << colour.what << "\n" << result.run.output;
}

// The mock display's view: each half of the window one eye's middle, the scene in both, and the
// two halves not the same picture (the eyes see it from 0.064 apart).
void ExpectSampleGameXRViewShowsTheSceneInEachHalf(const SampleGameRunResult& result)
{
    ASSERT_TRUE(result.hasScreenshot) << result.screenshotError << "\n" << result.run.output;
    const ComparedImage& image = result.screenshot;
    ASSERT_EQ(image.width, 640u);
    ASSERT_EQ(image.height, 480u);
    const uint32_t half = image.width / 2;
    for (const SampleGameSceneColour& colour : kSampleGameSceneColours)
    {
        // Each half holds about half of what the whole mono picture holds.
        EXPECT_GE(CountSampleGameColour(image, colour.rgb, 0, half), colour.leastPixels / 2) << "left: " << colour.what;
        EXPECT_GE(CountSampleGameColour(image, colour.rgb, half, image.width), colour.leastPixels / 2)
            << "right: " << colour.what;
    }
    size_t differing = 0;
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < half; ++x)
            differing += std::memcmp(image.Pixel(x, y), image.Pixel(x + half, y), 3) != 0 ? 1 : 0;
    EXPECT_GE(differing, 1000u) << "the two eyes' halves are the same picture";
}
} // namespace

// `make run HEADLESS=1`: batch mode on the null device, no window; the player the build made, on
// the game the build wrote beside it, quits by itself with status 0.
TEST(SampleGameRun, HeadlessThePlayerRunsTheBuiltGameInBatchModeUntilItsScriptQuitsWithStatus0)
{
    ScratchFolder home("QueltSampleGameRun");
    ASSERT_FALSE(home.Path().empty());
    ASSERT_TRUE(std::filesystem::exists(TestPlayerPath("QueltPlayer_Data/globalgamemanagers")));
    ExpectSampleGameRunQuitByItself(RunSampleGameAsMakeRunDoes(home, kSampleGameRunHeadless));
}

// The terrain level played headless: its script's Terrain.SampleHeight answers, at its 2,000
// seeded points, are the triangles over the samples the level stores (loaded here from its file),
// within 1e-4 of the height scale; the level's script quits by itself.
TEST_F(SampleGameTest, TheTerrainLevelsScriptSamplesTheStoredTrianglesThroughTheBindings)
{
    ScratchFolder home("QueltSampleGameTerrainHeights");
    ASSERT_FALSE(home.Path().empty());
    SampleGameOptions options;
    options.withScripts = true;
    options.withTerrain = true;
    const SampleGameRunResult result = RunSampleGameAsMakeRunDoes(home, kSampleGameRunHeadless, &options);
    ASSERT_EQ(result.status, 0) << result.run.output;
    EXPECT_NE(result.run.output.find("TerrainLevel quits at frame "), std::string::npos) << result.run.output;

    const std::string folder = home.Path() + "/game/QueltPlayer_Data";
    const SampleGameNullDevice device;
    CreateStoredObjectManager();
    RedirectSharedAssets(folder);
    StoredObjectManager& manager = *GetStoredObjectManager();
    const core::string storedPath((folder + "/level0").c_str());
    ASSERT_FALSE(manager.LoadAllObjectsOfPath(storedPath));
    auto* terrain =
        dynamic_cast<TerrainData*>(FindRegisteredObject(manager.GetInstanceIDForPathAndLocalID(storedPath, kSampleGameTerrainPathID)));
    ASSERT_NE(terrain, nullptr);

    std::istringstream lines(result.run.output);
    int samples = 0;
    for (std::string line; std::getline(lines, line);)
    {
        double x = 0.0, z = 0.0, height = 0.0;
        if (std::sscanf(line.c_str(), "TerrainLevel height %lf %lf %lf", &x, &z, &height) != 3)
            continue;
        ++samples;
        const double u = (x - kSampleGameTerrainPosition[0]) / kSampleGameTerrainSize[0];
        const double v = (z - kSampleGameTerrainPosition[2]) / kSampleGameTerrainSize[2];
        EXPECT_NEAR(height, SampleGameStoredTriangleHeight(terrain->GetHeightmap(), u, v), 1e-4 * kSampleGameTerrainSize[1])
            << "at (" << x << ", " << z << ")";
    }
    EXPECT_EQ(samples, kSampleGameTerrainHeightSamples) << result.run.output;
    // The asset frees the maps it made before the textures go.
    DestroyObjectInstance(terrain);
    dynamic_array<Object*> winds(kMemTempAlloc);
    FindObjectsOfType(SpeedTreeWindAsset::GetClassTypeRecord(), winds);
    for (Object* wind : winds)
        DestroyObjectInstance(wind);
    DestroyLoaded();
    DestroyStoredObjectManager();
}

// `make run` and `make run DEVICE=vulkan` without a display: a 640 x 480 window in the private X
// server, and the screenshot the script takes shows the scene.
TEST(SampleGameRunWindow, OnOpenGLInThePrivateXServerTheScreenshotShowsTheScene)
{
    ScratchFolder home("QueltSampleGameRun");
    ASSERT_FALSE(home.Path().empty());
    const SampleGameRunResult result = RunSampleGameAsMakeRunDoes(home, kSampleGameRunOpenGL);
    ExpectSampleGameRunQuitByItself(result);
    ExpectSampleGameScreenshotShowsTheScene(result);
}

TEST(SampleGameRunWindow, OnVulkanInThePrivateXServerTheScreenshotShowsTheScene)
{
    ScratchFolder home("QueltSampleGameRun");
    ASSERT_FALSE(home.Path().empty());
    const SampleGameRunResult result = RunSampleGameAsMakeRunDoes(home, kSampleGameRunVulkan);
    ExpectSampleGameRunQuitByItself(result);
    ExpectSampleGameScreenshotShowsTheScene(result);
}

// What a test needs to write a variant of the game itself: every class registered and the file
// system, made for the test when there is none and destroyed with it.
class SampleGameWriterCore
{
public:
    SampleGameWriterCore() : m_MadeFileSystem(!FileSystemExists())
    {
        EnsureAllClassesRegistered();
        if (m_MadeFileSystem)
            CreateFileSystem();
    }
    ~SampleGameWriterCore()
    {
        if (m_MadeFileSystem)
            DestroyFileSystem();
    }
    SampleGameWriterCore(const SampleGameWriterCore&) = delete;
    SampleGameWriterCore& operator=(const SampleGameWriterCore&) = delete;

private:
    bool m_MadeFileSystem;
};

// The game with its materials on "Sample/Lit": on each device, directly and with the threaded
// device (Vulkan with the validation layer on), the player draws it without a shader or
// validation message, the threaded screenshot
// equals the direct one byte for byte, and the screenshot shows the sky with the meshes shaded by
// the lights: the Player still covers its share of the picture in orange tones, none of them the
// unlit colour (the light on each face is the ambient plus the lights' cosines, never exactly 1),
// and the ground's light cells no longer show their unlit grey.
TEST(SampleGameRunWindow, WithLitMaterialsThePlayerDrawsTheLitShaderWithoutAMessageOnBothDevices)
{
    const SampleGameWriterCore core;
    SampleGameOptions options;
    options.withScripts = true;
    options.litMaterials = true;
    for (const SampleGameRunForm* form : {&kSampleGameRunOpenGL, &kSampleGameRunVulkan})
    {
        ComparedImage direct;
        for (const char* threading : {" -force-gfx-direct", " -force-gfx-mt"})
        {
            SCOPED_TRACE(std::string(form->arguments) + threading);
            ScratchFolder home("QueltSampleGameLit");
            ASSERT_FALSE(home.Path().empty());
            const char* validation = form == &kSampleGameRunVulkan
                ? "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation "
                  "VK_LAYER_ENABLES=VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT "
                : "";
            const SampleGameRunResult result = RunSampleGameAsMakeRunDoes(home, *form, &options, threading, validation);
            ExpectSampleGameRunQuitByItself(result);
            for (const char* message : {"Shader Unsupported", "Shader compilation failed", "GLSL compilation failed", "GLSL link",
                     "Creation of internal variant",
                     "Validation Error", "Validation Warning", "VUID-", "SYNC-HAZARD"})
                EXPECT_EQ(result.run.output.find(message), std::string::npos) << message << "\n" << result.run.output;
            ASSERT_TRUE(result.hasScreenshot) << result.screenshotError << "\n" << result.run.output;
            const ComparedImage& image = result.screenshot;
            if (!direct.rgba.empty())
            {
                EXPECT_TRUE(image.rgba == direct.rgba) << "the threaded device's screenshot differs from the direct one's";
                continue;
            }
            direct = image;
            EXPECT_GE(CountSampleGameColour(image, kSampleGameSceneColours[0].rgb, 0, image.width), kSampleGameSceneColours[0].leastPixels);
            size_t orange = 0;
            for (uint32_t y = 0; y < image.height; ++y)
                for (uint32_t x = 0; x < image.width; ++x)
                {
                    const uint8_t* pixel = image.Pixel(x, y);
                    orange += pixel[0] > 120 && pixel[1] * 10 > pixel[0] * 3 && pixel[1] * 10 < pixel[0] * 7 && pixel[2] < 24 ? 1 : 0;
                }
            EXPECT_GE(orange, 2000u) << "the Player's orange tones";
            EXPECT_LT(CountSampleGameColour(image, kSampleGameSceneColours[3].rgb, 0, image.width), 100u) << "the unlit orange";
            EXPECT_LT(CountSampleGameColour(image, kSampleGameSceneColours[1].rgb, 0, image.width), 1000u) << "the unlit light grey";
        }
    }
}

// The real-time GI level as a new user runs it, with -force-glcore and -force-vulkan (the validation
// layer on): the player loads the room's precomputed GI beside the scene, the script sees it
// converge within its 120 frames in synchronous mode, the probe at the room's centre rises once
// the panel is lit through DynamicGI.SetEmissive, the synchronous mode goes off again, and the
// game quits by itself with status 0. Engine code logs nothing but the missing boot config: a GI
// system or probe set that failed to load, a missing output or a device error would show there.
TEST(SampleGameRunWindow, TheGILevelConvergesAndItsLitPanelRaisesTheRoomsProbeOnBothDevices)
{
    const SampleGameWriterCore core;
    SampleGameOptions options;
    options.withScripts = true;
    options.withGI = true;
    const SampleGameRunForm glcore = {"-force-glcore -screen-width 640 -screen-height 480", true};
    const char* validation = "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation ";
    struct Row
    {
        const SampleGameRunForm* form;
        const char* environment;
    };
    for (const Row& row : {Row {&glcore, ""}, Row {&kSampleGameRunVulkan, validation}})
    {
        SCOPED_TRACE(row.form->arguments);
        ScratchFolder home("QueltSampleGameGI");
        ASSERT_FALSE(home.Path().empty());
        const SampleGameRunResult result = RunSampleGameAsMakeRunDoes(home, *row.form, &options, "", row.environment);
        ASSERT_TRUE(WIFEXITED(result.run.waitStatus)) << result.run.output;
        EXPECT_EQ(result.status, 0) << result.run.output;
        const std::string& log = result.run.output;

        const std::vector<std::string> converged = SampleGameLinesStartingWith(log, "DynamicGI.isConverged=");
        ASSERT_EQ(converged.size(), 1u) << log;
        int32_t frame = 0;
        ASSERT_EQ(std::sscanf(converged[0].c_str(), "DynamicGI.isConverged=True at frame %d", &frame), 1) << converged[0];
        EXPECT_LE(frame, 120);
        EXPECT_EQ(SampleGameLinesStartingWith(log, "DynamicGI.synchronousMode="),
            (std::vector<std::string> {"DynamicGI.synchronousMode=True", "DynamicGI.synchronousMode=False"}))
            << log;
        EXPECT_EQ(SampleGameLinesStartingWith(log, "GIRoom panel renderer found="),
            std::vector<std::string> {"GIRoom panel renderer found=True"})
            << log;
        const std::vector<std::string> before = SampleGameLinesStartingWith(log, "GIRoom probe before ");
        const std::vector<std::string> after = SampleGameLinesStartingWith(log, "GIRoom probe after ");
        ASSERT_EQ(before.size(), 1u) << log;
        ASSERT_EQ(after.size(), 1u) << log;
        const double probeBefore = std::strtod(before[0].c_str() + std::strlen("GIRoom probe before "), nullptr);
        const double probeAfter = std::strtod(after[0].c_str() + std::strlen("GIRoom probe after "), nullptr);
        // The panel's emission of 4 lights the room far more than the Sun's bounce through the window.
        EXPECT_GT(probeAfter, probeBefore + 0.5) << before[0] << "\n" << after[0];
        EXPECT_EQ(SampleGameLinesStartingWith(log, "GIRoom quits at frame ").size(), 1u) << log;
        EXPECT_EQ(SampleGameEngineMessages(log), std::vector<std::string> {"no boot config - using default values"}) << log;
        for (const char* message : {"Validation Error", "Validation Warning", "VUID-"})
            EXPECT_EQ(log.find(message), std::string::npos) << message << "\n" << log;
    }
}

// The build's XR devices enabled ("split", then "OpenVR", whose runtime this machine lacks) and
// "-vrmode split" on the command line: on each device the player loads the mock display, renders
// the game's camera into its eye textures and shows the display's view of both eyes side by side,
// each half showing the scene.
TEST(SampleGameRunWindow, WithXRDevicesEnabledThePlayerShowsTheMockDisplaysEyesSideBySideOnBothDevices)
{
    const SampleGameWriterCore core;
    SampleGameOptions options;
    options.withScripts = true;
    options.enabledVRDevices = {"split", "OpenVR"};
    struct Row
    {
        const SampleGameRunForm* form;
        // -1: the quality level's own two samples (the stack then resolves into multisampled
        // eye textures); 0: none.
        int32_t antiAliasing;
    };
    const Row rows[] = {{&kSampleGameRunOpenGL, -1}, {&kSampleGameRunVulkan, -1}, {&kSampleGameRunOpenGL, 0},
        {&kSampleGameRunVulkan, 0}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.form->arguments << ", anti-aliasing " << row.antiAliasing);
        options.qualityAntiAliasing = row.antiAliasing;
        ScratchFolder home("QueltSampleGameXR");
        ASSERT_FALSE(home.Path().empty());
        const SampleGameRunResult result = RunSampleGameAsMakeRunDoes(home, *row.form, &options, " -vrmode split");
        ExpectSampleGameRunQuitByItself(result);
        EXPECT_NE(result.run.output.find("[VRDevice] Successfully created device split."), std::string::npos)
            << result.run.output;
        ExpectSampleGameXRViewShowsTheSceneInEachHalf(result);
    }
}

// The splash screen on with the mock display: the XR device takes the first scene over and shows
// its own splash (the built-in splash image and the engine logo both load from the built-in
// resources file), and the game's first scene and its script start only once that has faded, more
// than four seconds later. Seconds, not frames: on a loaded machine the splash's 4.5 s may pass in
// 20 frames or fewer.
TEST(SampleGameRunWindow, WithTheSplashScreenAndAnXRDeviceTheGameStartsAfterTheXRSplashOnBothDevices)
{
    EnsureAllClassesRegistered();
    const bool madeFileSystem = !FileSystemExists();
    if (madeFileSystem)
        CreateFileSystem();
    SampleGameOptions options;
    options.withScripts = true;
    options.splashScreen = true;
    options.enabledVRDevices = {"split"};
    for (const SampleGameRunForm* form : {&kSampleGameRunOpenGL, &kSampleGameRunVulkan})
    {
        SCOPED_TRACE(form->arguments);
        ScratchFolder home("QueltSampleGameXRSplash");
        ASSERT_FALSE(home.Path().empty());
        const SampleGameRunResult result = RunSampleGameAsMakeRunDoes(home, *form, &options, " -vrmode split");
        ExpectSampleGameRunQuitByItself(result);
        EXPECT_NE(result.run.output.find("[VRDevice] Successfully created device split."), std::string::npos)
            << result.run.output;
        const char* const startLine = "Player.Start seconds since startup ";
        const size_t start = result.run.output.find(startLine);
        ASSERT_NE(start, std::string::npos) << result.run.output;
        const double startSeconds = std::atof(result.run.output.c_str() + start + std::strlen(startLine));
        EXPECT_GT(startSeconds, 4.0) << "the first scene started before the XR splash ended\n" << result.run.output;
    }
    if (madeFileSystem)
        DestroyFileSystem();
}

// "-vrmode OpenVR" with the player's simulated VR runtime in the game's plug-in folder: on Vulkan the
// runtime's instance and device extensions are asked for before the instance is made and enabled
// (lavapipe offers them), and the device loads and runs the game, its eyes handed to the runtime
// every frame, without a validation message. On GL the device loads and runs the game.
TEST(SampleGameRunWindow, TheOpenVRRuntimeInThePluginFolderIsLoadedByName)
{
    EnsureAllClassesRegistered();
    const bool madeFileSystem = !FileSystemExists();
    if (madeFileSystem)
        CreateFileSystem();
    SampleGameOptions options;
    options.withScripts = true;
    options.enabledVRDevices = {"OpenVR", "split"};
    options.pluginLibraries = {TestProgramPath("libopenvr_api.so")};
    {
        ScratchFolder home("QueltSampleGameOpenVR");
        ASSERT_FALSE(home.Path().empty());
        // The validation layer, loaded for the player's process, prints what it finds.
        setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
        const SampleGameRunResult result = RunSampleGameAsMakeRunDoes(home, kSampleGameRunVulkan, &options, " -vrmode OpenVR");
        unsetenv("VK_INSTANCE_LAYERS");
        ExpectSampleGameRunQuitByItself(result);
        for (const char* line : {"name=VK_KHR_get_physical_device_properties2, enabled=1",
                 "name=VK_KHR_external_memory_capabilities, enabled=1", "name=VK_KHR_external_memory, enabled=1",
                 "name=VK_KHR_get_memory_requirements2, enabled=1", "name=VK_KHR_dedicated_allocation, enabled=1",
                 "OpenVR initialized!", "[VRDevice] Successfully created device OpenVR.", "OpenVR Shutdown"})
            EXPECT_NE(result.run.output.find(line), std::string::npos) << line << "\n" << result.run.output;
        EXPECT_EQ(result.run.output.find("Validation"), std::string::npos) << result.run.output;
        EXPECT_EQ(result.run.output.find("VULKAN DEBUG"), std::string::npos) << result.run.output;
    }
    {
        ScratchFolder home("QueltSampleGameOpenVR");
        ASSERT_FALSE(home.Path().empty());
        const SampleGameRunResult result = RunSampleGameAsMakeRunDoes(home, kSampleGameRunOpenGL, &options, " -vrmode OpenVR");
        ExpectSampleGameRunQuitByItself(result);
        for (const char* line : {"OpenVR initialized!", "[VRDevice] Successfully created device OpenVR.", "OpenVR Shutdown"})
            EXPECT_NE(result.run.output.find(line), std::string::npos) << line << "\n" << result.run.output;
    }
    if (madeFileSystem)
        DestroyFileSystem();
}

namespace
{
// A remote screen host's side of the NScreen segment, made with the system's calls alone: the
// 336-byte header (the wanted size first, the process-shared mutex at 296) and room for a
// 1280 x 720 window. Removed when it goes.
class SampleGameNScreenHost
{
public:
    static constexpr size_t kHeader = 336;
    static constexpr size_t kSize = kHeader + 1280 * 720 * 4;

    explicit SampleGameNScreenHost(int32_t screenId) : m_Name("/QueltRemoteGameNScreen" + std::to_string(screenId))
    {
        const int fd = shm_open(m_Name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
        if (fd < 0)
            return;
        void* map = ftruncate(fd, off_t(kSize)) == 0 ? mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
        close(fd);
        if (map == MAP_FAILED)
            return;
        m_Map = static_cast<uint8_t*>(map);
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
        pthread_mutex_init(reinterpret_cast<pthread_mutex_t*>(m_Map + 296), &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    ~SampleGameNScreenHost()
    {
        if (m_Map != nullptr)
        {
            pthread_mutex_destroy(reinterpret_cast<pthread_mutex_t*>(m_Map + 296));
            munmap(m_Map, kSize);
        }
        shm_unlink(m_Name.c_str());
    }
    SampleGameNScreenHost(const SampleGameNScreenHost&) = delete;
    SampleGameNScreenHost& operator=(const SampleGameNScreenHost&) = delete;

    bool IsOpen() const { return m_Map != nullptr; }
    void SetInt(size_t offset, int32_t value) { std::memcpy(m_Map + offset, &value, sizeof(value)); }
    /// The window's pixels as the player left them, rows bottom first, as an image rows top first.
    ComparedImage Pixels(uint32_t width, uint32_t height) const
    {
        ComparedImage image;
        image.width = width;
        image.height = height;
        image.rgba.resize(size_t(width) * height * 4);
        for (uint32_t row = 0; row < height; ++row)
            std::memcpy(&image.rgba[size_t(row) * width * 4], m_Map + kHeader + size_t(height - 1 - row) * width * 4,
                size_t(width) * 4);
        return image;
    }

private:
    std::string m_Name;
    uint8_t* m_Map = nullptr;
};
} // namespace

// "-nscreenid N": the player mirrors its 1280 x 720 window into the host's segment every frame,
// every pixel opaque and the scene in it, and the host's key and click reach the scripts; without a
// host it says so once and plays on.
TEST(SampleGameRunWindow, WithANScreenHostThePlayerMirrorsItsWindowIntoTheSegment)
{
    const int32_t screenId = 700000 + int32_t(getpid() % 100000);
    const SampleGameRunForm form = {"-force-glcore45 -screen-width 1280 -screen-height 720", true};
    {
        ScratchFolder home("QueltSampleGameNScreen");
        ASSERT_FALSE(home.Path().empty());
        const SampleGameRunResult alone =
            RunSampleGameAsMakeRunDoes(home, form, nullptr, (" -nscreenid " + std::to_string(screenId)).c_str());
        ExpectSampleGameRunQuitByItself(alone);
        const std::string said = "NScreenSharedMem: Unable to open shared memory";
        const size_t first = alone.run.output.find(said);
        EXPECT_NE(first, std::string::npos) << alone.run.output;
        EXPECT_EQ(alone.run.output.find(said, first + 1), std::string::npos) << "said once\n" << alone.run.output;
    }
    SampleGameNScreenHost host(screenId);
    ASSERT_TRUE(host.IsOpen());
    host.SetInt(0, 1280);
    host.SetInt(4, 720);
    // The host's input: the mouse at (640, 360) with its first button pressed, and key A (97) down.
    host.SetInt(16, 640);
    host.SetInt(20, 360);
    host.SetInt(24, 0);
    host.SetInt(28, 0);
    host.SetInt(32, 1);
    host.SetInt(36, 97);
    host.SetInt(164, 4);
    ScratchFolder home("QueltSampleGameNScreen");
    ASSERT_FALSE(home.Path().empty());
    const SampleGameRunResult result =
        RunSampleGameAsMakeRunDoes(home, form, nullptr, (" -nscreenid " + std::to_string(screenId)).c_str());
    ExpectSampleGameRunQuitByItself(result);
    EXPECT_EQ(result.run.output.find("NScreenSharedMem:"), std::string::npos) << result.run.output;
    const ComparedImage pixels = host.Pixels(1280, 720);
    size_t opaque = 0;
    for (size_t alpha = 3; alpha < pixels.rgba.size(); alpha += 4)
        opaque += pixels.rgba[alpha] == 255 ? 1 : 0;
    EXPECT_EQ(opaque, size_t(1280) * 720);
    for (const SampleGameSceneColour& colour : kSampleGameLitSceneColours)
        EXPECT_GE(CountSampleGameColour(pixels, colour.rgb, 0, pixels.width), colour.leastPixels) << colour.what;
    // The injected key and click reach the scripts' Input.
    EXPECT_NE(result.run.output.find("Player sees key A held"), std::string::npos) << result.run.output;
    EXPECT_NE(result.run.output.find("Player sees mouse button 0 held at 640,360"), std::string::npos) << result.run.output;
}

namespace
{
// The exported table's records by kind, each a line's fields after its kind.
std::map<std::string, std::vector<std::vector<std::string>>> ReadSampleGameTableRecords(const std::string& path)
{
    std::map<std::string, std::vector<std::vector<std::string>>> records;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
    {
        std::istringstream fields(line);
        std::string kind;
        if (!(fields >> kind) || kind[0] == '#')
            continue;
        std::vector<std::string> values;
        for (std::string value; fields >> value;)
            values.push_back(value);
        records[kind].push_back(values);
    }
    return records;
}

float SampleGameTableFloat(const std::string& text)
{
    return std::stof(text);
}

template<class Class>
Class* SampleGameComponentOf(GameObject& gameObject)
{
    return static_cast<Class*>(FindComponentOfType(gameObject, *Class::GetClassTypeRecord()));
}

// A vertex channel's floats, vertex after vertex.
std::vector<float> SampleGameChannelValues(const VertexData& data, int32_t channelIndex, uint32_t components)
{
    std::vector<float> values;
    const ChannelInfo& channel = data.GetChannel(channelIndex);
    const StreamInfo& stream = data.GetStream(channel.stream);
    for (uint32_t v = 0; v < data.GetVertexCount(); ++v)
    {
        float value[4] = {};
        std::memcpy(value, data.GetDataPtr() + stream.offset + size_t(v) * stream.stride + channel.offset, components * sizeof(float));
        values.insert(values.end(), value, value + components);
    }
    return values;
}
} // namespace

// With lit materials every drawn mesh's material is on "Sample/Lit" (its stored form is checked
// by the shader fixtures' tests), with the texture and colour it has on the unlit shader.
TEST_F(SampleGameTest, TheLitMaterialsAreOnTheLitShaderWithTheirTexturesAndColours)
{
    SampleGameOptions options;
    options.litMaterials = true;
    const std::string folder = Write("lit-game", options);
    CreateStoredObjectManager();
    RedirectSharedAssets(folder);
    StoredObjectManager& manager = *GetStoredObjectManager();
    ASSERT_FALSE(manager.LoadAllObjectsOfPath(core::string((folder + "/level0").c_str())));
    dynamic_array<Object*> renderers(kMemTempAlloc);
    FindObjectsOfType(MeshRenderer::GetClassTypeRecord(), renderers);
    ASSERT_EQ(renderers.size(), 3u);
    std::map<std::string, std::pair<std::string, float>> seen;
    for (Object* object : renderers)
    {
        const MeshRenderer& renderer = *static_cast<const MeshRenderer*>(object);
        ASSERT_EQ(renderer.GetMaterialCount(), 1);
        const Material* material = dynamic_cast<const Material*>(FindRegisteredObject(renderer.GetMaterial(0)));
        ASSERT_NE(material, nullptr);
        ASSERT_NE(material->GetShader(), nullptr);
        EXPECT_STREQ(material->GetShader()->GetName(), "Sample/Lit");
        const auto& saved = material->GetSavedProperties();
        const auto texture = saved.m_TexEnvs.find(PropertyNameToId("_MainTex"));
        const auto color = saved.m_Colors.find(PropertyNameToId("_Color"));
        ASSERT_NE(texture, saved.m_TexEnvs.end());
        ASSERT_NE(color, saved.m_Colors.end());
        const Object* bound = FindRegisteredObject(texture->second.m_Texture);
        ASSERT_NE(bound, nullptr);
        seen[material->GetName()] = {bound->GetName(), color->second.g};
    }
    const std::map<std::string, std::pair<std::string, float>> expected = {
        {"Ground", {"Checker", 1.0f}}, {"Player", {"White", 0.5f}}, {"Lantern", {"White", 0.875f}}};
    EXPECT_EQ(seen, expected);
    DestroyLoaded();
    DestroyStoredObjectManager();
}

// What the references draw is what the player loads: every record of the exported table against
// the main scene read back from the written level by the real readers.
TEST_F(SampleGameTest, TheExportedTableDescribesTheDrawnMainSceneAsItLoads)
{
    const std::string folder = Write("table-game", SampleGameOptions());
    const std::string table = ScratchPath("table/SampleGameScene.table");
    std::filesystem::create_directories(ScratchPath("table"));
    std::string error;
    ASSERT_TRUE(WriteSampleGameSceneTable(table, &error)) << error;
    auto records = ReadSampleGameTableRecords(table);
    for (const char* kind : {"node", "camera", "mesh", "vertex", "triangle", "texture", "material", "light", "ambient", "quality"})
        EXPECT_FALSE(records[kind].empty()) << kind;

    CreateStoredObjectManager();
    RedirectSharedAssets(folder);
    StoredObjectManager& manager = *GetStoredObjectManager();
    ASSERT_FALSE(manager.LoadAllObjectsOfPath(core::string((folder + "/level0").c_str())));
    std::map<std::string, GameObject*> byName;
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    FindObjectsOfType(GameObject::GetClassTypeRecord(), gameObjects);
    for (Object* object : gameObjects)
        byName[object->GetName()] = static_cast<GameObject*>(object);
    std::map<std::string, GameObject*> byRow;
    for (const auto& node : records["node"])
    {
        ASSERT_EQ(node.size(), 10u);
        std::string name = node[1];
        std::replace(name.begin(), name.end(), '_', ' ');
        SCOPED_TRACE(name);
        ASSERT_EQ(byName.count(name), 1u);
        GameObject& gameObject = *byName[name];
        byRow[node[0]] = &gameObject;
        const Transform& transform = *gameObject.GetTransform();
        const Transform* parent = transform.GetParent();
        EXPECT_EQ(parent != nullptr ? std::string(parent->GetGameObjectPtr()->GetName()) : std::string("-1"),
            node[2] == "-1" ? std::string("-1") : byRow.count(node[2]) ? std::string(byRow[node[2]]->GetName()) : "?");
        const Vector3f position = transform.GetLocalPosition();
        const Quaternionf rotation = transform.GetLocalRotation();
        const float loaded[7] = {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w};
        // The loaded pose within a hundred-thousandth: a rotation normalised on the way in or
        // out by another compiler moves no pixel.
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR(loaded[i], SampleGameTableFloat(node[3 + i]), 1e-5f) << i;
    }

    ASSERT_EQ(records["camera"].size(), 1u);
    const auto& cameraRecord = records["camera"][0];
    ASSERT_EQ(cameraRecord.size(), 8u);
    ASSERT_EQ(byRow.count(cameraRecord[7]), 1u);
    Camera* camera = SampleGameComponentOf<Camera>(*byRow[cameraRecord[7]]);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetClearFlags(), 2u);
    EXPECT_EQ(camera->GetFov(), SampleGameTableFloat(cameraRecord[0]));
    EXPECT_EQ(camera->GetNear(), SampleGameTableFloat(cameraRecord[1]));
    EXPECT_EQ(camera->GetFar(), SampleGameTableFloat(cameraRecord[2]));
    const ColorRGBAf& background = camera->GetBackgroundColor();
    const float backgroundValues[4] = {background.r, background.g, background.b, background.a};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(backgroundValues[i], SampleGameTableFloat(cameraRecord[3 + i])) << i;

    for (const auto& meshRecord : records["mesh"])
    {
        SCOPED_TRACE("mesh of node " + meshRecord[0]);
        ASSERT_EQ(byRow.count(meshRecord[0]), 1u);
        MeshFilter* filter = SampleGameComponentOf<MeshFilter>(*byRow[meshRecord[0]]);
        ASSERT_NE(filter, nullptr);
        const Mesh* mesh = dynamic_cast<const Mesh*>(FindRegisteredObject(filter->GetSharedMesh()));
        ASSERT_NE(mesh, nullptr);
        std::vector<float> positions;
        std::vector<float> uvs;
        std::vector<float> normals;
        for (const auto& vertex : records["vertex"])
        {
            if (vertex[0] != meshRecord[0])
                continue;
            ASSERT_EQ(vertex.size(), 9u);
            for (int i = 1; i <= 3; ++i)
                positions.push_back(SampleGameTableFloat(vertex[i]));
            for (int i = 4; i <= 5; ++i)
                uvs.push_back(SampleGameTableFloat(vertex[i]));
            for (int i = 6; i <= 8; ++i)
                normals.push_back(SampleGameTableFloat(vertex[i]));
        }
        std::vector<uint16_t> indices;
        for (const auto& triangle : records["triangle"])
        {
            if (triangle[0] == meshRecord[0])
                for (int i = 1; i <= 3; ++i)
                    indices.push_back(uint16_t(std::stoi(triangle[i])));
        }
        const VertexData& vertices = mesh->GetGeometry().m_VertexData;
        EXPECT_EQ(SampleGameChannelValues(vertices, 0, 3), positions);
        EXPECT_EQ(SampleGameChannelValues(vertices, 3, 2), uvs);
        EXPECT_EQ(SampleGameChannelValues(vertices, 1, 3), normals);
        const dynamic_array<uint8_t>& stored = mesh->GetGeometry().m_IndexBuffer;
        std::vector<uint16_t> loadedIndices(stored.size() / sizeof(uint16_t));
        std::memcpy(loadedIndices.data(), stored.data(), loadedIndices.size() * sizeof(uint16_t));
        EXPECT_EQ(loadedIndices, indices);
    }

    std::map<std::string, const Texture2D*> textures;
    dynamic_array<Object*> loadedTextures(kMemTempAlloc);
    FindObjectsOfType(Texture2D::GetClassTypeRecord(), loadedTextures);
    for (Object* object : loadedTextures)
        textures[object->GetName()] = static_cast<const Texture2D*>(object);
    for (const auto& textureRecord : records["texture"])
    {
        SCOPED_TRACE("texture " + textureRecord[0]);
        ASSERT_EQ(textureRecord.size(), 4u);
        ASSERT_EQ(textures.count(textureRecord[0]), 1u);
        const Texture2D& texture = *textures[textureRecord[0]];
        EXPECT_EQ(texture.GetWidth(), std::stoi(textureRecord[1]));
        EXPECT_EQ(texture.GetHeight(), std::stoi(textureRecord[2]));
        EXPECT_EQ(texture.GetSettings().m_FilterMode, 1);
        EXPECT_EQ(texture.GetSettings().m_Aniso, 0);
        EXPECT_EQ(texture.GetSettings().m_WrapU, 0);
        EXPECT_EQ(texture.GetSettings().m_WrapV, 0);
        EXPECT_EQ(texture.GetMipmapCount(), 1);
        std::ifstream file(ScratchPath("table/" + textureRecord[3]), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ASSERT_NE(texture.GetPixelData(), nullptr);
        ASSERT_EQ(bytes.size(), size_t(texture.GetWidth() * texture.GetHeight() * 4));
        EXPECT_EQ(std::memcmp(texture.GetPixelData()->GetBytes(), bytes.data(), bytes.size()), 0);
    }

    for (const auto& materialRecord : records["material"])
    {
        SCOPED_TRACE("material of node " + materialRecord[0]);
        ASSERT_EQ(materialRecord.size(), 6u);
        ASSERT_EQ(byRow.count(materialRecord[0]), 1u);
        MeshRenderer* renderer = SampleGameComponentOf<MeshRenderer>(*byRow[materialRecord[0]]);
        ASSERT_NE(renderer, nullptr);
        ASSERT_EQ(renderer->GetMaterialCount(), 1);
        const Material* material = dynamic_cast<const Material*>(FindRegisteredObject(renderer->GetMaterial(0)));
        ASSERT_NE(material, nullptr);
        const Shader* shader = material->GetShader();
        ASSERT_NE(shader, nullptr);
        EXPECT_STREQ(shader->GetName(), "Sample/Unlit");
        const auto& saved = material->GetSavedProperties();
        const auto texture = saved.m_TexEnvs.find(PropertyNameToId("_MainTex"));
        ASSERT_NE(texture, saved.m_TexEnvs.end());
        const Object* bound = FindRegisteredObject(texture->second.m_Texture);
        ASSERT_NE(bound, nullptr);
        EXPECT_EQ(std::string(bound->GetName()), materialRecord[1]);
        const auto color = saved.m_Colors.find(PropertyNameToId("_Color"));
        ASSERT_NE(color, saved.m_Colors.end());
        const float values[4] = {color->second.r, color->second.g, color->second.b, color->second.a};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(values[i], SampleGameTableFloat(materialRecord[2 + i])) << i;
    }

    // The lights: "Sun" directional with soft shadows, "Lamp" a point light with hard ones.
    ASSERT_EQ(records["light"].size(), 2u);
    for (const auto& lightRecord : records["light"])
    {
        SCOPED_TRACE("light of node " + lightRecord[0]);
        ASSERT_EQ(lightRecord.size(), 11u);
        ASSERT_EQ(byRow.count(lightRecord[0]), 1u);
        const Light* light = SampleGameComponentOf<Light>(*byRow[lightRecord[0]]);
        ASSERT_NE(light, nullptr);
        const SharedLightData& data = light->GetLightData();
        EXPECT_EQ(data.m_Type, lightRecord[1] == "directional" ? kLightDirectional : kLightPoint);
        EXPECT_EQ(data.m_Color.r, SampleGameTableFloat(lightRecord[2]));
        EXPECT_EQ(data.m_Color.g, SampleGameTableFloat(lightRecord[3]));
        EXPECT_EQ(data.m_Color.b, SampleGameTableFloat(lightRecord[4]));
        EXPECT_EQ(data.m_Intensity, SampleGameTableFloat(lightRecord[5]));
        EXPECT_EQ(data.m_Range, SampleGameTableFloat(lightRecord[6]));
        EXPECT_EQ(data.m_Shadows.m_Type, lightRecord[7] == "soft" ? 2 : lightRecord[7] == "hard" ? 1 : 0);
        EXPECT_EQ(data.m_Shadows.m_Strength, SampleGameTableFloat(lightRecord[8]));
        EXPECT_EQ(data.m_Shadows.m_Bias, SampleGameTableFloat(lightRecord[9]));
        EXPECT_EQ(data.m_Shadows.m_NormalBias, SampleGameTableFloat(lightRecord[10]));
    }
    EXPECT_EQ(records["light"][0][0], "4");
    EXPECT_EQ(records["light"][0][7], "soft");
    EXPECT_EQ(records["light"][1][7], "hard");
    ASSERT_EQ(records["ambient"].size(), 1u);
    dynamic_array<Object*> settings(kMemTempAlloc);
    FindObjectsOfType(RenderSettings::GetClassTypeRecord(), settings);
    ASSERT_EQ(settings.size(), 1u);
    const RenderSettings& render = *static_cast<const RenderSettings*>(settings[0]);
    EXPECT_EQ(render.GetAmbientMode(), RenderSettings::kAmbientFlat);
    EXPECT_EQ(render.GetAmbientSkyColor().r, SampleGameTableFloat(records["ambient"][0][0]));
    EXPECT_EQ(render.GetAmbientSkyColor().g, SampleGameTableFloat(records["ambient"][0][1]));
    EXPECT_EQ(render.GetAmbientSkyColor().b, SampleGameTableFloat(records["ambient"][0][2]));
    ASSERT_EQ(records["quality"].size(), 1u);
    EXPECT_EQ(records["quality"][0], (std::vector<std::string>{"all", "40", "2", "0.333333343"}));
    DestroyLoaded();
    DestroyStoredObjectManager();
}
