/*
 * Checks how trees are drawn, from the distance and light arithmetic up to whole frames. The first
 * tests call the helper functions directly; the rest use a fixture that builds a flat terrain with
 * one prototype, places trees at measured distances from the origin and renders frames for one
 * test camera. A frame's results come out in two places: billboards as intermediate renderers in
 * that camera's map entry, mesh trees as nodes that the renderer hands to the culling. Trees are
 * normally added before the renderer is first asked for, because it takes in the tree list when it
 * is built.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Core/IntermediateRendererCameraMap.h"
#include "Runtime/Rendering/Core/IntermediateRenderers.h"
#include "Runtime/Rendering/Core/MeshIntermediateRenderer.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"
#include "Runtime/Terrain/Trees/TreeImposterRenderer.h"
#include "Runtime/Terrain/Trees/TreeRenderNode.h"
#include "Runtime/Terrain/Trees/TreeRenderer.h"
#include "Runtime/Terrain/Trees/Tests/TreeTestSupport.h"

namespace
{
constexpr int32_t kTreeTestCameraID = 7419;
constexpr const char* kTreeShadersError =
    "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings.";

TEST(TreeDistances, BillboardsStartAtTheNearerDistanceAndTheFadeBandFitsBeforeTheTreeDistance)
{
    // Each row gives the tree distance, billboard distance and cross-fade, then the expected
    // start, band width and mesh limit. The start is the smaller of the two distances and the
    // limit is start plus band: a band of 80 from 50 is cut to 100 - 50 = 50, so the limit is 100.
    struct Case
    {
        float tree, billboard, crossFade;
        float start, fade, limit;
    } const cases[] = {
        {100.0f, 50.0f, 5.0f, 50.0f, 5.0f, 55.0f},
        {100.0f, 50.0f, -1.0f, 50.0f, 0.0f, 50.0f},  // a negative band switches at B
        {100.0f, 200.0f, 5.0f, 100.0f, 0.0f, 100.0f}, // no room for billboards
        {100.0f, 50.0f, 80.0f, 50.0f, 50.0f, 100.0f}, // the band is cut at the tree distance
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.crossFade);
        const TreeDistances d = ComputeTreeDistances(c.tree, c.billboard, c.crossFade);
        EXPECT_EQ(d.billboardStart, c.start);
        EXPECT_EQ(d.crossFade, c.fade);
        EXPECT_EQ(d.meshLimit, c.limit);
    }
    // The band runs from 50 to 60, so at 55 the fade is (60 - 55) / 10 = 0.5. Its ends give the
    // plain values, 1 at 50 and 0 at 60.
    const TreeDistances band = ComputeTreeDistances(100.0f, 50.0f, 10.0f);
    EXPECT_EQ(ComputeTreeMeshFade(band, 40.0f), 1.0f);
    EXPECT_EQ(ComputeTreeMeshFade(band, 50.0f), 1.0f);
    EXPECT_FLOAT_EQ(ComputeTreeMeshFade(band, 55.0f), 0.5f);
    EXPECT_EQ(ComputeTreeMeshFade(band, 60.0f), 0.0f);
    // With no band there is no width to divide by; the start itself still counts as full mesh.
    EXPECT_EQ(ComputeTreeMeshFade(ComputeTreeDistances(100.0f, 50.0f, -1.0f), 50.0f), 1.0f);
}

TEST(TreeLightArrays, OnlyTheFirstFourLightsFillTheArraysEachFromWhereItShines)
{
    // Five lights for four slots, so the last one must be left out. The vector has its full size
    // before pointers to its elements are taken, which keeps them valid.
    std::vector<SharedLightData> lights(5);
    std::vector<const SharedLightData*> list;
    for (size_t i = 0; i < lights.size(); ++i)
    {
        const float yaw = float(i) * 0.5f;
        lights[i].localToWorld = QuaternionToMatrix4x4(AxisAngleToQuaternion(Vector3f(0, 1, 0), yaw));
        lights[i].finalColor = ColorRGBAf(float(i + 1), 0.5f, 0.25f, 1.0f);
        list.push_back(&lights[i]);
    }
    Vector4f directions[4], colors[4];
    ComputeTreeLightArrays(list.data(), list.size(), directions, colors);
    for (int32_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const float yaw = float(i) * 0.5f;
        // A yaw turns the light's forward axis to (sin, 0, cos), and the array holds its opposite,
        // the direction from a lit point back to the light. At 0.5 radians that is about (-0.479,
        // 0, -0.878).
        EXPECT_NEAR(directions[i].x, -std::sin(yaw), 1e-6f);
        EXPECT_NEAR(directions[i].z, -std::cos(yaw), 1e-6f);
        EXPECT_EQ(directions[i].w, 0.0f);
        EXPECT_EQ(colors[i].x, float(i + 1));
    }
    // No lights must clear all four slots, since the arrays still hold the values of the call
    // before.
    ComputeTreeLightArrays(nullptr, 0, directions, colors);
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(directions[i].x, 0.0f);
        EXPECT_EQ(directions[i].z, 0.0f);
        EXPECT_EQ(colors[i].x, 0.0f);
        EXPECT_EQ(colors[i].w, 0.0f);
    }
}

// A mesh tree's sheet filled again (its next frame) ends as a sheet filled once with the same
// values, byte for byte and hash for hash; one of another layout is laid out afresh.
TEST(TreeMeshSheet, FillingAFilledSheetAgainEqualsFillingAFreshOne)
{
    TreeInstance instance;
    instance.widthScale = 1.5f;
    instance.heightScale = 0.75f;
    instance.color = ColorRGBA32(200, 100, 50, 255);
    instance.lightmapColor = ColorRGBA32(255, 128, 255, 255);
    TreePrototypeData prototype;
    prototype.bendFactor = 0.5f;
    prototype.billboardWidth = 3.0f;
    // The first inputs play the earlier frame and the second the current one. They share the
    // position, and the second set brings a new fade along with wind, time and camera values.
    TreeMeshShaderInputs first, second;
    first.worldPosition = Vector3f(10.0f, 0.0f, 20.0f);
    first.fade = 1.0f;
    second.worldPosition = Vector3f(10.0f, 0.0f, 20.0f);
    second.fade = 0.25f;
    second.wind = Vector4f(1.0f, 0.0f, 0.5f, 0.2f);
    second.time = 3.5f;
    second.cameraForward = Vector3f(0.6f, 0.0f, 0.8f);
    second.verticalFade = 0.5f;

    ShaderParameterSheet fresh(kMemTempAlloc), again(kMemTempAlloc), other(kMemTempAlloc);
    FillTreeMeshSheet(fresh, instance, prototype, second);
    FillTreeMeshSheet(again, instance, prototype, first);
    const uint32_t firstHash = again.GetHash();
    FillTreeMeshSheet(again, instance, prototype, second);
    // This sheet starts with two names the fill writes and one it does not. Equality with the
    // fresh sheet then needs the 9s overwritten and _SomethingElse gone.
    other.SetFloat(TreeTestPropertyID("_SquashAmount"), 9.0f);
    other.SetFloat(TreeTestPropertyID("_SomethingElse"), 1.0f);
    other.SetVector(TreeTestPropertyID("_Wind"), Vector4f(9, 9, 9, 9));
    FillTreeMeshSheet(other, instance, prototype, second);
    EXPECT_NE(again.GetHash(), firstHash);
    for (const ShaderParameterSheet* sheet : {&again, &other})
    {
        ASSERT_EQ(sheet->GetCount(), fresh.GetCount());
        EXPECT_EQ(sheet->GetHash(), fresh.GetHash());
        EXPECT_EQ(sheet->GetLayoutHash(), fresh.GetLayoutHash());
        ASSERT_EQ(sheet->GetValueByteSize(), fresh.GetValueByteSize());
        EXPECT_EQ(std::memcmp(sheet->GetValueBytes(), fresh.GetValueBytes(), fresh.GetValueByteSize()), 0);
    }
    // (1 - fade) × 0.04 + fade with a fade of 0.25 gives 0.28, so the squash runs from 1 down to
    // 0.04 and does not reach 0.
    EXPECT_FLOAT_EQ(SheetFloat(again, "_SquashAmount"), 0.75f * 0.04f + 0.25f);
    // The billboard width of 3 at a width scale of 1.5 gives 4.5, and the two halves bring it to
    // 1.125.
    EXPECT_FLOAT_EQ(SheetVector(again, "_SquashPlaneNormal").w, 0.5f * 3.0f * 1.5f * 0.5f);
}

// A flat 1000 × 1000 terrain of mesh trees 4 high (one prototype of two materials), seen by a
// camera at the terrain's corner whose frustum holds the whole terrain.
class TreeRendererTest : public TreeShaderTestBase
{
protected:
    void SetUp() override
    {
        TreeShaderTestBase::SetUp();
        FillGlobalManagerTableTypes();
        // Kept so that TearDown can put it back: the manager table is global and outlives this
        // test.
        m_PreviousMapper = GetScriptMapper();
        m_Mapper = static_cast<ScriptMapper*>(CreateObjectOfType(ScriptMapper::GetClassTypeRecord()));
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerScriptMapper, m_Mapper));
        Shader* billboard = MakeParsedShader("Hidden/TerrainEngine/BillboardTree", {RunnableShaderTestSubShader()});
        // The renderer finds the billboard shader by this name through the mapper; the test that
        // clears the list depends on it.
        m_Mapper->GetShaders().Add(billboard->GetInstanceID(), core::string("Hidden/TerrainEngine/BillboardTree"));
        Shader* tree = MakeTreeShader(billboard, "Hidden/TerrainEngine/BillboardTree");

        m_Terrain = static_cast<TerrainData*>(CreateObjectOfType(TerrainData::GetClassTypeRecord()));
        m_Terrain->GetHeightmap().SetResolution(33);
        m_Terrain->GetHeightmap().SetSize(Vector3f(1000.0f, 50.0f, 1000.0f));
        auto* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        mesh->SetSubMeshCount(2, false);
        mesh->SetBounds(AABB(Vector3f(0.0f, 2.0f, 0.0f), Vector3f(1.0f, 2.0f, 1.0f)));
        m_Assets.push_back(mesh);
        std::vector<int32_t> materials;
        for (int32_t i = 0; i < 2; ++i)
        {
            m_Assets.push_back(Material::CreateMaterial(tree, 0));
            materials.push_back(m_Assets.back()->GetInstanceID());
        }
        GameObject& prefab = MakeMeshTreePrefab("Oak", *mesh, materials);
        m_GameObjects.push_back(&prefab);
        TreePrototype prototype;
        prototype.prefab.m_InstanceID = prefab.GetInstanceID();
        prototype.bendFactor = 0.5f;
        Trees().SetTreePrototypes(&prototype, 1);
        ASSERT_EQ(Trees().GetPrototypeData()[0].kind, kTreePrototypeMeshTree);
    }
    void TearDown() override
    {
        // The renderer refers to the terrain's tree database, so it has to go before the terrain.
        // Retired nodes are freed after it, so that any retired by its destruction are included.
        m_Renderer.reset();
        FreeRetiredTreeRenderNodes();
        GetIntermediateRendererCameraMap().Erase(kTreeTestCameraID);
        DestroyObjectInstance(m_Terrain);
        for (GameObject* gameObject : m_GameObjects)
            DestroyObject(gameObject);
        for (Object* object : m_Assets)
            DestroyObjectInstance(object);
        // The old mapper goes back into the table before the test's own is destroyed, so the table
        // does not point at a dead object.
        SetGlobalManagerByIndex(kGlobalManagerScriptMapper, m_PreviousMapper);
        DestroyObjectInstance(m_Mapper);
        TreeShaderTestBase::TearDown();
    }

    TreeDatabase& Trees() { return m_Terrain->GetTreeDatabase(); }
    /// A tree `distance` metres along the terrain's diagonal from the corner at the origin.
    void AddTree(float distance, float widthScale = 1.0f)
    {
        // Instance positions are fractions of the terrain's size. For 100 m, 100 / 1.41421 / 1000
        // is about 0.0707 on each axis, which is 70.7 m along x and z and 100 m from the corner.
        TreeInstance instance;
        const float along = distance / std::sqrt(2.0f) / 1000.0f;
        instance.position = Vector3f(along, 0.0f, along);
        instance.widthScale = widthScale;
        instance.heightScale = 1.0f;
        instance.color = ColorRGBA32(255, 128, 0, 255);
        instance.lightmapColor = ColorRGBA32(255, 255, 255, 255);
        // Goes straight into the list, so a renderer that already exists has to be told with
        // InjectTree().
        Trees().GetInstances().push_back(instance);
    }
    TreeRenderer& Renderer()
    {
        // Built on first use, so that trees a test adds before its first frame are already in the
        // database.
        if (!m_Renderer)
            m_Renderer = std::make_unique<TreeRenderer>(Trees(), Vector3f(0, 0, 0));
        return *m_Renderer;
    }
    static ScriptableCullingParameters Camera(const Vector3f& position = Vector3f(0, 0, 0))
    {
        ScriptableCullingParameters camera {};
        camera.m_Culling.m_Position = position;
        camera.m_Culling.m_SceneMask = 0x8000000000000000ull;
        // A plain scale of 1/3000 on three diagonal entries maps -3000..3000 m to -1..1, which
        // holds the 1000 m terrain. The camera's position does not enter the matrix, so moving the
        // camera changes the distances but not this volume.
        Matrix4x4f ortho = Matrix4x4f::identity;
        for (int32_t k : {0, 5, 10})
            ortho.m_Data[k] = 1.0f / 3000.0f;
        camera.m_Culling.m_CullingMatrix = ortho;
        camera.m_Forward = Vector3f(0, 0, 1);
        camera.m_Rotation = Vector3f(0.5f, 1.0f, 0.0f);
        camera.m_CameraKey.m_CameraInstanceID = kTreeTestCameraID;
        return camera;
    }
    void Render(float treeDistance, float billboardDistance, float crossFade, const Vector3f& camera = Vector3f(0, 0, 0))
    {
        // Clearing first leaves only this frame's draws in the entry. The layer passed below is 3,
        // and no lights are given.
        GetIntermediateRendererCameraMap().Clear(kTreeTestCameraID, 0);
        Renderer().Render(Camera(camera), nullptr, 0, 3, treeDistance, billboardDistance, crossFade);
    }
    /// The camera's intermediate renderers drawing `mesh`.
    std::vector<MeshIntermediateRenderer*> DrawsOf(const Mesh* mesh)
    {
        std::vector<MeshIntermediateRenderer*> draws;
        IntermediateRenderers* list = GetIntermediateRendererCameraMap().Find(kTreeTestCameraID);
        for (size_t i = 0; list != nullptr && i < list->GetCount(); ++i)
        {
            // The cast is unchecked and holds because only tree meshes are added under this camera
            // ID.
            auto& renderer = static_cast<MeshIntermediateRenderer&>(list->GetRenderer(i));
            if (renderer.GetMesh() == mesh)
                draws.push_back(&renderer);
        }
        return draws;
    }
    Mesh* TreeMesh() { return static_cast<Mesh*>(m_Assets[0]); }
    /// The nodes the renderer hands the culling, in order.
    std::vector<const TreeRenderNode*> CulledMeshNodes()
    {
        dynamic_array<CullingNode> nodes(kMemTempAlloc);
        dynamic_array<AABB> bounds(kMemTempAlloc);
        // The pointers returned are to nodes the renderer owns, so read them before the next
        // frame.
        Renderer().CollectTreeRenderers(nodes, bounds);
        std::vector<const TreeRenderNode*> meshes;
        for (const CullingNode& node : nodes)
            meshes.push_back(static_cast<const TreeRenderNode*>(node.m_Renderer));
        return meshes;
    }

    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
    TerrainData* m_Terrain = nullptr;
    std::unique_ptr<TreeRenderer> m_Renderer;
    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Assets;
};
} // namespace

// Nearer than B a tree is a whole mesh; in the band it fades and casts no shadow; between M and the
// tree distance it is a near billboard (farthest first); beyond the tree distance it is not drawn.
TEST_F(TreeRendererTest, TreesAreMeshesBeforeTheBandBillboardsAfterItAndNothingPastTheTreeDistance)
{
    // With a billboard start of 50 and a band of 5, the mesh limit is 55. So 10 is a full mesh,
    // 52.5 is halfway through the band, 70 and 90 are billboards, and 150 is past 100 and not
    // drawn.
    for (float distance : {10.0f, 52.5f, 70.0f, 90.0f, 150.0f})
        AddTree(distance);
    // Opened before Render, which builds the renderer and with it looks up the shaders.
    LogCapture log;
    Render(100.0f, 50.0f, 5.0f);
    EXPECT_FALSE(log.Contains(kTreeShadersError));
    TreeRenderer& renderer = Renderer();
    ASSERT_TRUE(renderer.IsDrawing());
    EXPECT_EQ(renderer.GetMeshTrees().size(), 2u);
    ASSERT_EQ(renderer.GetNearBillboards().size(), 2u);
    // The list holds instance indices in AddTree order: 3 is the tree at 90, 2 the one at 70.
    EXPECT_EQ(renderer.GetNearBillboards()[0], 3) << "the farthest billboard first";
    EXPECT_EQ(renderer.GetNearBillboards()[1], 2);
    EXPECT_TRUE(renderer.GetVisibleCells().empty()) << "a leaf with near trees is never drawn whole";

    // The mesh trees reach the culling as their nodes, two materials each; the fading one neither
    // casts nor receives shadows.
    const std::vector<const TreeRenderNode*> meshes = CulledMeshNodes();
    ASSERT_EQ(meshes.size(), 2u);
    const TreePrototypeData& prototype = Trees().GetPrototypeData()[0];
    for (size_t i = 0; i < meshes.size(); ++i)
    {
        SCOPED_TRACE(i);
        const bool fading = i == 1;
        EXPECT_EQ(meshes[i]->GetMesh(), TreeMesh());
        EXPECT_EQ(meshes[i]->GetLayer(), 3);
        ASSERT_EQ(meshes[i]->GetMaterialCount(), 2);
        for (int32_t m = 0; m < 2; ++m)
            EXPECT_EQ(meshes[i]->GetMaterialID(m), InstanceIDOrZero(prototype.materials[size_t(m)]));
        EXPECT_EQ(meshes[i]->GetShadowCastingMode(), fading ? 0u : 1u);
        EXPECT_EQ(meshes[i]->GetRendererData().GetReceiveShadows(), !fading);
        const ShaderParameterSheet* sheet = meshes[i]->GetCustomProperties();
        ASSERT_NE(sheet, nullptr);
        // Halfway through the band the fade is 0.5, giving 0.5 × 0.04 + 0.5 = 0.52; the full mesh
        // has 1.
        EXPECT_NEAR(SheetFloat(*sheet, "_SquashAmount"), fading ? 0.5f * 0.04f + 0.5f : 1.0f, 1e-5f);
        const Vector4f tint = SheetVector(*sheet, "_TreeInstanceColor");
        EXPECT_FLOAT_EQ(tint.x, 1.0f);
        EXPECT_FLOAT_EQ(tint.y, 128.0f / 255.0f);
        EXPECT_EQ(tint.z, 0.0f);
    }
    ASSERT_EQ(renderer.GetNearBillboardMeshes().size(), 1u);
    Mesh* nearMesh = renderer.GetNearBillboardMeshes()[0];
    // Both billboards share one mesh, with four vertices each.
    EXPECT_EQ(nearMesh->GetVertexCount(), 8u);
    ASSERT_EQ(DrawsOf(nearMesh).size(), 1u);
    EXPECT_EQ(DrawsOf(nearMesh)[0]->GetMaterialID(0), InstanceIDOrZero(renderer.GetBillboardMaterial()));
}

// A global because the hook is a plain function pointer and can carry no state.
uint64_t g_TreeFrameAllocations = 0;
void CountTreeFrameAllocation(size_t, MemLabelIdentifier label)
{
    if (label == kMemTerrain || label == kMemGeometry)
        ++g_TreeFrameAllocations;
}

// A still camera's frames after the first two find the cells, trees and billboards where the last
// one left them: the culling refills last frame's lists and the near billboards their mesh.
TEST_F(TreeRendererTest, AStillCameraRendersAgainWithoutAllocatingUnderTerrainOrGeometry)
{
    // The first four become meshes (52.5 lies in the band), the next four near billboards, and 150
    // is not drawn.
    for (float distance : {10.0f, 20.0f, 30.0f, 52.5f, 60.0f, 70.0f, 80.0f, 90.0f, 150.0f})
        AddTree(distance);
    // The first two frames may allocate: they build the lists and the billboard mesh that the
    // later frames refill.
    Render(100.0f, 50.0f, 5.0f);
    Render(100.0f, 50.0f, 5.0f);
    g_TreeFrameAllocations = 0;
    SetAllocationCountHook(&CountTreeFrameAllocation);
    for (int frame = 0; frame < 8; ++frame)
        Render(100.0f, 50.0f, 5.0f);
    // Removed before the checks, so neither they nor later tests run with the hook in place.
    SetAllocationCountHook(nullptr);
    EXPECT_EQ(g_TreeFrameAllocations, 0u);
    EXPECT_EQ(Renderer().GetMeshTrees().size(), 4u);
    EXPECT_EQ(Renderer().GetNearBillboards().size(), 4u);
}

TEST_F(TreeRendererTest, ABillboardDistanceBeyondTheTreeDistanceDrawsNoBillboards)
{
    for (float distance : {10.0f, 70.0f, 95.0f, 150.0f})
        AddTree(distance);
    // The start becomes the smaller distance, 100, which leaves no room for a band: the trees at
    // 10, 70 and 95 are full meshes and 150 is not drawn.
    Render(100.0f, 300.0f, 5.0f);
    TreeRenderer& renderer = Renderer();
    EXPECT_EQ(renderer.GetDistances().crossFade, 0.0f);
    EXPECT_EQ(renderer.GetMeshTrees().size(), 3u);
    EXPECT_TRUE(renderer.GetNearBillboards().empty());
    EXPECT_TRUE(renderer.GetVisibleCells().empty());
    const std::vector<const TreeRenderNode*> meshes = CulledMeshNodes();
    ASSERT_EQ(meshes.size(), 3u);
    for (const TreeRenderNode* mesh : meshes)
        EXPECT_FLOAT_EQ(SheetFloat(*mesh->GetCustomProperties(), "_SquashAmount"), 1.0f) << "no band: no fade";
}

// A leaf wholly beyond M is drawn as one billboard mesh; once the camera comes near, the cell's
// mesh is released and its trees go one by one.
TEST_F(TreeRendererTest, AFarCellIsOneBillboardMeshUntilTheCameraComesNear)
{
    // Close together, so that one leaf cell holds the three trees, and far past the mesh limit of
    // 55.
    for (float distance : {400.0f, 405.0f, 410.0f})
        AddTree(distance);
    Render(1000.0f, 50.0f, 5.0f);
    TreeRenderer& renderer = Renderer();
    ASSERT_EQ(renderer.GetVisibleCells().size(), 1u);
    TreeBillboardCell* cell = renderer.GetVisibleCells()[0];
    ASSERT_NE(cell->GetMesh(), nullptr);
    EXPECT_EQ(cell->GetMesh()->GetVertexCount(), 12u);
    const std::vector<MeshIntermediateRenderer*> draws = DrawsOf(cell->GetMesh());
    ASSERT_EQ(draws.size(), 1u);
    const ShaderParameterSheet* sheet = draws[0]->GetCustomProperties();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(SheetVector(*sheet, "_TreeBillboardDistances").x, 1000.0f * 1000.0f);
    float oneMinusCos = 0.0f, fade = 0.0f;
    ComputeTreeBillboardAngleParams(0.5f, oneMinusCos, fade);
    EXPECT_FLOAT_EQ(SheetVector(*sheet, "_TreeBillboardCameraPos").w, oneMinusCos);
    EXPECT_FLOAT_EQ(SheetVector(*sheet, "_TreeBillboardCameraUp").w, fade);
    EXPECT_TRUE(renderer.GetMeshTrees().empty());

    // Same camera again: the cell keeps its mesh.
    Mesh* shown = cell->GetMesh();
    Render(1000.0f, 50.0f, 5.0f);
    EXPECT_EQ(cell->GetMesh(), shown);
    // This is about 396 m along the diagonal, so the trees are about 4, 9 and 14 m away, all
    // within the mesh range.
    const Vector3f near(280.0f, 0.0f, 280.0f);
    Render(1000.0f, 50.0f, 5.0f, near);
    EXPECT_TRUE(renderer.GetVisibleCells().empty());
    // The cell itself outlives its mesh, so the pointer taken in the first frame can still be
    // read.
    EXPECT_EQ(cell->GetMesh(), nullptr);
    EXPECT_EQ(cell->GetState(), 0);
    EXPECT_EQ(renderer.GetMeshTrees().size(), 3u);
}

// A frame's billboard meshes (cells and near billboards alike) draw with one sheet of the frame's
// values that the next frame fills again in place, unless something still holds it (a
// node flattened for the render thread), which then keeps the values it had.
TEST_F(TreeRendererTest, TheBillboardSheetIsFilledAgainInPlaceUnlessItIsHeld)
{
    for (float distance : {10.0f, 70.0f, 90.0f})
        AddTree(distance);
    // The frame's one billboard sheet, which every billboard mesh of the camera draws with.
    const auto frameSheet = [this](float treeDistance) -> ShaderParameterSheet* {
        // A different tree distance in each frame marks whose values a sheet holds. It stays above
        // 90, so the same two billboards are drawn each time.
        Render(treeDistance, 50.0f, 5.0f);
        IntermediateRenderers* list = GetIntermediateRendererCameraMap().Find(kTreeTestCameraID);
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value; the null return lets the caller stop.
        EXPECT_NE(list, nullptr);
        if (list == nullptr || list->GetCount() == 0)
            return nullptr;
        ShaderParameterSheet* sheet = list->GetRenderer(0).GetCustomProperties();
        for (size_t i = 1; i < list->GetCount(); ++i)
            EXPECT_EQ(list->GetRenderer(i).GetCustomProperties(), sheet);
        return sheet;
    };
    ShaderParameterSheet* shared = frameSheet(100.0f);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->GetHash(), Renderer().GetBillboardSheet().GetHash());
    EXPECT_EQ(SheetVector(*shared, "_TreeBillboardDistances").x, 100.0f * 100.0f);

    // Nothing holds it past the frame: the next frame's values go into the same sheet.
    EXPECT_EQ(frameSheet(98.0f), shared);
    EXPECT_EQ(SheetVector(*shared, "_TreeBillboardDistances").x, 98.0f * 98.0f);

    // Held: the next frame draws with a new sheet and the held one keeps its values.
    shared->AddRef();
    // The reference taken above stands in for a flattened node, so the renderer may not overwrite
    // the sheet and needs another.
    ShaderParameterSheet* next = frameSheet(96.0f);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, shared);
    EXPECT_EQ(SheetVector(*next, "_TreeBillboardDistances").x, 96.0f * 96.0f);
    EXPECT_EQ(SheetVector(*shared, "_TreeBillboardDistances").x, 98.0f * 98.0f);
    // Balances the AddRef; shared must not be used after this.
    ReleaseSharedParameterSheet(shared);
}

TEST_F(TreeRendererTest, AZeroWidthTreeIsListedButDrawsNothing)
{
    AddTree(10.0f, 0.0f);
    Render(100.0f, 50.0f, 5.0f);
    // The hidden tree keeps its entry and its record, and is left out when nodes are collected for
    // the culling.
    EXPECT_EQ(Renderer().GetMeshTrees().size(), 1u);
    ASSERT_EQ(Renderer().GetMeshRecords().size(), 1u);
    EXPECT_TRUE(Renderer().GetMeshRecords()[0].hidden);
    EXPECT_TRUE(CulledMeshNodes().empty());
}

TEST_F(TreeRendererTest, ATreeAddedLaterJoinsTheCellsAndTheLightArraysReachTheGlobals)
{
    AddTree(10.0f);
    TreeRenderer& renderer = Renderer();
    // The renderer exists by now, so this tree is outside its cells until InjectTree() takes it
    // in.
    AddTree(20.0f);
    renderer.InjectTree();
    SharedLightData sun;
    sun.finalColor = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    const SharedLightData* lights[] = {&sun};
    GetIntermediateRendererCameraMap().Clear(kTreeTestCameraID, 0);
    renderer.Render(Camera(), lights, 1, 0, 100.0f, 50.0f, 5.0f);
    EXPECT_EQ(renderer.GetMeshTrees().size(), 2u);
    const ShaderParameterSheet& globals = GetGlobalShaderState().GetGlobalSheet();
    const int32_t index = globals.Find(kShaderParamVector, TreeTestPropertyID("_TerrainTreeLightColors"));
    ASSERT_GE(index, 0);
    // The array has four entries even for one light; the unused ones are zero, as the second
    // shows.
    ASSERT_EQ(globals.GetArraySize(index), 4);
    const auto* colors = reinterpret_cast<const Vector4f*>(globals.GetValueData(index));
    EXPECT_EQ(colors[0].y, 0.5f);
    EXPECT_EQ(colors[1].y, 0.0f);
}

// Mesh trees made before a probe range get their probes when the range comes.
TEST_F(TreeRendererTest, AProbeRangeGivesTheMeshTreesTheirProbesByInstance)
{
    for (float distance : {10.0f, 20.0f})
        AddTree(distance);
    TreeRenderer& renderer = Renderer();
    ASSERT_EQ(renderer.GetMeshNodes().size(), 2u);
    EXPECT_EQ(renderer.GetMeshNodes()[0]->GetRendererData().m_FlagsA & kRendererFixedLightProbeIndex, 0);
    // The range starts at probe 7 and has one entry: the tree at index 0 gets 7 + 0, while index 1
    // falls outside and keeps its flag clear.
    renderer.SetLightProbeRange(7, 1);
    const RendererData& first = renderer.GetMeshNodes()[0]->GetRendererData();
    const RendererData& second = renderer.GetMeshNodes()[1]->GetRendererData();
    EXPECT_NE(first.m_FlagsA & kRendererFixedLightProbeIndex, 0);
    EXPECT_EQ(first.m_LightProbeHint, 7);
    EXPECT_EQ(second.m_FlagsA & kRendererFixedLightProbeIndex, 0) << "past the range's count";
}

TEST_F(TreeRendererTest, AMissingBillboardShaderIsReportedAndDiffuseUsed)
{
    AddTree(10.0f);
    m_Mapper->GetShaders().Clear();
    LogCapture log;
    // A renderer of its own, built after the list is cleared and the capture opened, because the
    // lookup and its error happen in the constructor.
    TreeRenderer renderer(Trees(), Vector3f(0, 0, 0));
    EXPECT_TRUE(log.Contains(kTreeShadersError));
    EXPECT_TRUE(renderer.IsDrawing()) << "drawing goes on with the fall-back";
}

TEST_F(TreeRendererTest, WithoutAUsablePrototypeTheRendererNeverDraws)
{
    Trees().SetTreePrototypes(nullptr, 0);
    AddTree(10.0f);
    TreeRenderer renderer(Trees(), Vector3f(0, 0, 0));
    EXPECT_FALSE(renderer.IsDrawing());
    renderer.Render(Camera(), nullptr, 0, 0, 100.0f, 50.0f, 5.0f);
    // A renderer with nothing to draw makes no map entry. The check needs the entry erased by
    // earlier TearDowns, and the test avoids the fixture's Render, which touches the map.
    EXPECT_EQ(GetIntermediateRendererCameraMap().Find(kTreeTestCameraID), nullptr);
}
