// The terrain level's wind as its frames hand it to the draws: the level written by the sample
// game writer, loaded into the engine and culled for its camera at two times half a second apart,
// as the screenshots of the level are taken.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Memory/Pools/FixedSizePool.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Core/IntermediateRendererCameraMap.h"
#include "Runtime/Rendering/Culling/CullingNode.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Terrain/Component/Terrain.h"
#include "Runtime/Terrain/Manager/TerrainManager.h"
#include "Runtime/Terrain/Rendering/QuadTreeNodeRenderer.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Terrain/Trees/Tree.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"
#include "Runtime/Terrain/Trees/TreeRenderNode.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"
#include "Runtime/Terrain/Wind/Tests/WindPropertySheetGoldens.h"
#include "Runtime/Terrain/Wind/WindManager.h"
#include "Runtime/Terrain/Wind/WindPropertySheets.h"
#include "Runtime/Terrain/Wind/WindZone.h"
#include "Tests/SampleGame/SampleGame.h"
#include "Tests/SampleGame/Tests/SampleGameTestFixture.h"

namespace
{
// The level's terrain loaded on the null device, as the player's scene load leaves it, with the
// terrain manager running; all of it destroyed again.
class SampleTerrainWindTest : public SampleGameTest
{
protected:
    void TearDown() override
    {
        SetWorldPlaying(false);
        if (m_Loaded)
        {
            dynamic_array<Object*> data(kMemTempAlloc), winds(kMemTempAlloc);
            FindObjectsOfType(TerrainData::GetClassTypeRecord(), data);
            FindObjectsOfType(SpeedTreeWindAsset::GetClassTypeRecord(), winds);
            // Plain destruction skips the deactivation that takes the zone out of the wind's list.
            dynamic_array<Object*> zones(kMemTempAlloc);
            FindObjectsOfType(WindZone::GetClassTypeRecord(), zones);
            for (Object* zone : zones)
                if (GameObject* owner = static_cast<WindZone*>(zone)->GetGameObjectPtr())
                    owner->Deactivate(2);
            EXPECT_TRUE(GetWindManager().GetZones().empty());
            // The Wind Tree's renderer is in the scene: its GameObject leaves it first, since plain
            // destruction may take the Transform before the renderer that reads it on the way out.
            if (m_WindTree != nullptr)
                if (GameObject* owner = m_WindTree->GetGameObjectPtr())
                    owner->Deactivate(2);
            if (m_Terrain != nullptr)
                DestroyObjectInstance(m_Terrain);
            for (Object* object : data)
                DestroyObjectInstance(object);
            for (Object* wind : winds)
                DestroyObjectInstance(wind);
            DestroyLoaded();
            DestroyStoredObjectManager();
            StopTerrainManager();
            // The patch renderers' pool keeps its chunks for the process; the test gives back its own.
            if (FixedSizePool* pool = GetQuadTreeNodeRendererPool())
                pool->Release();
        }
        m_Device.reset();
        SampleGameTest::TearDown();
    }

    void LoadTerrainLevel(const char* folderName)
    {
        SampleGameOptions options;
        options.withTerrain = true;
        options.withManagedRuntime = false;
        const std::string folder = Write(folderName, options);
        FillNullGpuCapabilities(GetGpuCapabilities());
        m_Device = std::make_unique<SampleGameNullDevice>();
        StartTerrainManager();
        CreateStoredObjectManager();
        m_Loaded = true;
        RedirectSharedAssets(folder);
        ASSERT_NE(LoadManagers(folder).find("compatibility: \n"), std::string::npos);
        ASSERT_FALSE(GetStoredObjectManager()->LoadAllObjectsOfPath(core::string((folder + "/level0").c_str())));
        dynamic_array<Object*> cameras(kMemTempAlloc), terrains(kMemTempAlloc);
        FindObjectsOfType(Camera::GetClassTypeRecord(), cameras);
        FindObjectsOfType(Terrain::GetClassTypeRecord(), terrains);
        dynamic_array<Object*> trees(kMemTempAlloc);
        FindObjectsOfType(Tree::GetClassTypeRecord(), trees);
        ASSERT_EQ(trees.size(), 1u) << "the level holds one Tree component";
        m_WindTree = static_cast<Tree*>(trees[0]);
        ASSERT_EQ(cameras.size(), 1u);
        ASSERT_EQ(terrains.size(), 1u);
        m_Camera = static_cast<Camera*>(cameras[0]);
        m_Terrain = static_cast<Terrain*>(terrains[0]);
        dynamic_array<Object*> zones(kMemTempAlloc);
        FindObjectsOfType(WindZone::GetClassTypeRecord(), zones);
        ASSERT_EQ(zones.size(), 1u);
        // As a scene's load leaves them: their GameObjects live scene objects, then the components applied.
        for (Component* component : {static_cast<Component*>(m_Terrain), static_cast<Component*>(zones[0]),
                 static_cast<Component*>(m_WindTree)})
        {
            GameObject* owner = component->GetGameObjectPtr();
            ASSERT_NE(owner, nullptr);
            owner->SetIsPersistent(false);
            owner->ApplyLoadedState(3);
            component->ApplyLoadedState(8);
        }
        // The Wind Tree's renderer and the rest take their loaded state as well: its world bounds
        // are what the wind is asked for.
        GameObject* windTree = m_WindTree->GetGameObjectPtr();
        for (int32_t i = 0; i < windTree->GetComponentCount(); ++i)
            if (windTree->GetComponentPtrAtIndex(i) != m_WindTree)
                windTree->GetComponentAtIndex(i).ApplyLoadedState(8);
        ASSERT_NE(GetTerrainModuleInterface().GetActiveTerrain(), nullptr) << "the loaded terrain is not drawn";
        ASSERT_NE(GetTimeManager(), nullptr);
    }

    /// One frame of the camera at `time` since the level loaded: the terrains culled, then their
    /// tree nodes collected for the scene culling with their world bounds.
    void CullFrame(double time, dynamic_array<CullingNode>& nodes, dynamic_array<AABB>& bounds)
    {
        GetTimeManager()->SetFrameTime(time);
        ScriptableCullingParameters parameters {};
        ASSERT_TRUE(m_Camera->GetCullingParameters(parameters));
        nodes.clear();
        bounds.clear();
        GetTerrainModuleInterface().CullAllTerrains(parameters, parameters.m_Culling);
        GetTerrainModuleInterface().AddTreeSceneNodes(parameters, nodes, bounds);
        GetIntermediateRendererCameraMap().Erase(m_Camera->GetInstanceID());
    }

    std::unique_ptr<SampleGameNullDevice> m_Device;
    bool m_Loaded = false;
    Camera* m_Camera = nullptr;
    Terrain* m_Terrain = nullptr;
    Tree* m_WindTree = nullptr;
};

int32_t SampleWindPropertyID(const char* name)
{
    int32_t id = -1;
    InternPropertyName(id, name);
    return id;
}
} // namespace

// The level's trees are single-mesh trees of a prefab without a Tree component or LOD group: each
// drawn tree carries in "_Wind" the wind zones' force at the tree's world position, evaluated at
// the frame's time, and none of the SpeedTree wind values. The level's one zone is directional and
// unturned, so the force blows along +z with the zone's turbulence in w, and its pulse moves it
// between the two frames.
TEST_F(SampleTerrainWindTest, EachDrawnMeshTreeCarriesTheZonesForceAtItsPlaceAndFrameTime)
{
    LoadTerrainLevel("terrainwind");
    if (HasFatalFailure())
        return;
    ASSERT_EQ(GetWindManager().GetZones().size(), 1u);
    const WindZone& zone = *GetWindManager().GetZones()[0];
    EXPECT_TRUE(zone.IsDirectional());
    EXPECT_EQ(zone.GetWindMain(), 0.75f);
    EXPECT_EQ(zone.GetWindTurbulence(), kSampleGameTerrainWindTurbulence);

    dynamic_array<Object*> data(kMemTempAlloc);
    FindObjectsOfType(TerrainData::GetClassTypeRecord(), data);
    ASSERT_EQ(data.size(), 1u);
    const TreeDatabase& trees = static_cast<TerrainData*>(data[0])->GetTreeDatabase();

    SetWorldPlaying(true);
    LogCapture log;
    const int32_t windID = SampleWindPropertyID("_Wind");
    const double times[] = {1.0, 1.5};
    std::vector<std::vector<Vector4f>> forces;
    dynamic_array<CullingNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    for (const double time : times)
    {
        SCOPED_TRACE(time);
        CullFrame(time, nodes, bounds);
        ASSERT_EQ(nodes.size(), bounds.size());
        std::vector<Vector4f>& frame = forces.emplace_back();
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            const auto* node = dynamic_cast<const TreeRenderNode*>(nodes[i].m_Renderer);
            ASSERT_NE(node, nullptr) << "tree scene nodes are tree render nodes";
            SCOPED_TRACE(node->GetInstance());
            ASSERT_LT(size_t(node->GetInstance()), trees.GetInstances().size());
            ASSERT_EQ(node->GetKind(), kTreeNodeMeshTree);
            const ShaderParameterSheet* sheet = node->GetCustomProperties();
            ASSERT_NE(sheet, nullptr);
            const int32_t wind = sheet->Find(kShaderParamVector, windID);
            ASSERT_GE(wind, 0) << "a drawn mesh tree carries \"_Wind\"";
            const Vector4f carried = sheet->GetVectorAt(wind);
            // The wind box of a mesh tree: centred on the tree's world position, the prototype's
            // extents scaled by the tree's width and height.
            const TreeInstance& instance = trees.GetInstances()[size_t(node->GetInstance())];
            const Vector3f& extent = trees.GetPrototypeData()[size_t(instance.index)].bounds.m_Extent;
            const AABB box(Vector3f(kSampleGameTerrainPosition[0] + instance.position.x * kSampleGameTerrainSize[0],
                               kSampleGameTerrainPosition[1] + instance.position.y * kSampleGameTerrainSize[1],
                               kSampleGameTerrainPosition[2] + instance.position.z * kSampleGameTerrainSize[2]),
                Vector3f(extent.x * instance.widthScale, extent.y * instance.heightScale, extent.z * instance.widthScale));
            const Vector4f expected = GetWindManager().ComputeWindForce(box);
            EXPECT_EQ(carried.x, expected.x);
            EXPECT_EQ(carried.y, expected.y);
            EXPECT_EQ(carried.z, expected.z);
            EXPECT_EQ(carried.w, expected.w);
            EXPECT_NEAR(carried.x, 0.0f, 1e-6f);
            EXPECT_NEAR(carried.y, 0.0f, 1e-6f);
            EXPECT_GT(carried.z, 0.0f);
            EXPECT_NEAR(carried.w, carried.z * kSampleGameTerrainWindTurbulence / 0.75f, 1e-4f * carried.w);
            for (int32_t name = 0; name < kWindPropertyNameCount; ++name)
            {
                const int32_t id = GetWindPropertyNameID(name);
                for (int32_t entry = 0; entry < sheet->GetCount(); ++entry)
                    EXPECT_NE(sheet->GetNameID(entry), id) << GetPropertyName(id);
            }
            frame.push_back(carried);
        }
    }
    ASSERT_EQ(forces[0].size(), forces[1].size()) << "the still camera draws the same trees";
    ASSERT_FALSE(forces[0].empty()) << "the camera's frame draws no mesh tree";
    size_t moved = 0;
    for (size_t i = 0; i < forces[0].size(); ++i)
        moved += forces[0][i].z != forces[1][i].z ? 1 : 0;
    EXPECT_EQ(moved, forces[0].size()) << "the pulse moves every tree's force in half a second";
    EXPECT_EQ(log.Messages(), std::vector<std::string>{});
}

namespace
{
Vector4f SheetVector(const ShaderParameterSheet& sheet, int32_t id)
{
    const int32_t index = sheet.Find(kShaderParamVector, id);
    return index >= 0 ? sheet.GetVectorAt(index) : Vector4f(NAN, NAN, NAN, NAN);
}
} // namespace

// The level's "Wind Tree" stands on its own in the camera's view, its Tree naming the level's
// wind asset and its material asking for wind: while visible, each frame (the first camera's)
// fills its renderer's block with the SpeedTree wind sheet of "Sample Wind", whose wind follows
// the directional zone; the sheet holds what the wind's shader-value table and the tree's own
// clocks give. With the asset's reference cut, the same tree gets the legacy "_Wind" instead: the
// zone's force turned into the tree's local space.
TEST_F(SampleTerrainWindTest, TheWindTreeCarriesTheSampleWindsSheetAndWithoutItTheZonesForceInItsLocalSpace)
{
    LoadTerrainLevel("terrainwindtree");
    if (HasFatalFailure())
        return;
    ASSERT_NE(GetSpeedTreeWindManager(), nullptr);
    ASSERT_EQ(GetSpeedTreeWindManager()->GetAssetWinds().size(), 1u) << "the loaded wind asset registers its wind";
    auto* asset = dynamic_cast<SpeedTreeWindAsset*>(FindRegisteredObject(m_WindTree->GetSpeedTreeWindAsset()));
    ASSERT_NE(asset, nullptr) << "the Wind Tree's wind asset does not resolve";
    EXPECT_EQ(std::string(asset->GetName()), "Sample Wind");
    GameObject& windTree = *m_WindTree->GetGameObjectPtr();
    EXPECT_EQ(std::string(windTree.GetName()), "Wind Tree");
    auto* renderer = static_cast<MeshRenderer*>(FindComponentOfType(windTree, *MeshRenderer::GetClassTypeRecord()));
    ASSERT_NE(renderer, nullptr);

    // In the camera's view: the renderer's bounds lie inside every culling plane.
    ScriptableCullingParameters parameters {};
    ASSERT_TRUE(m_Camera->GetCullingParameters(parameters));
    const AABB& treeBounds = renderer->GetWorldAABB();
    for (int32_t plane = 0; plane < 6; ++plane)
    {
        Plane p = parameters.m_Culling.m_CullingPlanes[plane];
        p.NormalizeUnsafe();
        EXPECT_GT(p.GetDistanceToPoint(treeBounds.m_Center), Magnitude(treeBounds.m_Extent)) << plane;
    }

    SetWorldPlaying(true);
    LogCapture log;
    const double times[] = {1.0, 1.5, 2.0};
    dynamic_array<CullingNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    Vector3f zoneBefore = Vector3f::zero;
    std::vector<Vector4f> windVectors;
    // The tree's clocks kept beside it: taken from the wind's totals when it becomes visible,
    // then moved on by the wind's increments once per manager time.
    TreeWindState clocks;
    ClearTreeWindState(clocks);
    clocks.resync = true;
    for (size_t frame = 0; frame < std::size(times); ++frame)
    {
        SCOPED_TRACE(times[frame]);
        // The player loop's order: the frame's clock, the wind's advance, then the camera.
        GetTimeManager()->Update();
        GetTimeManager()->SetFrameTime(times[frame]);
        UpdateSpeedTreeWind();
        CullFrame(times[frame], nodes, bounds);
        if (frame == 0)
            m_WindTree->OnBecameVisible();
        else
            UpdateVisibleTreesWind(*m_Camera);
        const SpeedTreeWind& wind = asset->GetWind();
        if (frame > 0)
        {
            // Asked for in the last frame, the wind moved towards the zone's wind of that frame.
            ASSERT_GT(Magnitude(zoneBefore), 0.0f);
            EXPECT_NEAR(wind.GetTargetStrength(), Magnitude(zoneBefore), 1e-5f);
            const Vector3f direction = zoneBefore / Magnitude(zoneBefore);
            EXPECT_NEAR(wind.GetTargetDirection().x, direction.x, 1e-6f);
            EXPECT_NEAR(wind.GetTargetDirection().y, direction.y, 1e-6f);
            EXPECT_NEAR(wind.GetTargetDirection().z, direction.z, 1e-6f);
        }
        zoneBefore = GetWindManager().ComputeWindDirection(AABB::zero, WindZone::kDirectional);
        EXPECT_GT(zoneBefore.z, 0.0f) << "the zone blows along +z";

        EXPECT_TRUE(renderer->GetUsesSpeedTreeWind());
        EXPECT_EQ(m_WindTree->GetLastWindTime(), float(times[frame]));
        const ShaderParameterSheet* sheet = renderer->GetPropertyBlock();
        ASSERT_NE(sheet, nullptr) << "the visible Wind Tree carries no wind";
        if (clocks.time != GetSpeedTreeWindManager()->GetCurrentTime())
        {
            clocks.time = GetSpeedTreeWindManager()->GetCurrentTime();
            wind.AccumulateClocks(clocks);
        }
        EXPECT_EQ(clocks.time, float(times[frame]));
        ExpectFilledWindSheet(*sheet, false, wind.GetShaderValues(), clocks);
        EXPECT_LT(sheet->Find(kShaderParamVector, SampleWindPropertyID("_Wind")), 0) << "no legacy wind beside the sheet";
        windVectors.push_back(SheetVector(*sheet, GetWindPropertyNameID(0)));
    }
    // The wind's vector follows the zone's strength, which its pulse moves.
    EXPECT_NE(windVectors[1].w, windVectors[2].w);

    // The reference cut: the zone's force, turned into the tree's local space (a quarter turn
    // about y takes the world's +z to the tree's -x).
    m_WindTree->SetSpeedTreeWindAsset(0);
    GetTimeManager()->Update();
    GetTimeManager()->SetFrameTime(2.5);
    UpdateSpeedTreeWind();
    CullFrame(2.5, nodes, bounds);
    UpdateVisibleTreesWind(*m_Camera);
    EXPECT_FALSE(renderer->GetUsesSpeedTreeWind());
    const ShaderParameterSheet* sheet = renderer->GetPropertyBlock();
    ASSERT_NE(sheet, nullptr);
    const Vector4f force = GetWindManager().ComputeWindForce(renderer->GetWorldAABB());
    ASSERT_GT(force.z, 0.0f);
    const Vector3f local = windTree.GetTransform()->InverseTransformDirection(Vector3f(force.x, force.y, force.z));
    const Vector4f carried = SheetVector(*sheet, SampleWindPropertyID("_Wind"));
    EXPECT_EQ(carried.x, local.x);
    EXPECT_EQ(carried.y, local.y);
    EXPECT_EQ(carried.z, local.z);
    EXPECT_EQ(carried.w, force.w);
    EXPECT_NEAR(carried.x, -force.z, 1e-4f * force.z);
    EXPECT_NEAR(carried.z, 0.0f, 1e-4f * force.z);
    EXPECT_LT(sheet->Find(kShaderParamFloat, GetWindPropertyNameID(kWindPropertyEnabled)), 0);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{});
}
