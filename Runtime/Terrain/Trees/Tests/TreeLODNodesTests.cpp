/*
 * Checks the nodes TreeRenderer keeps for trees whose prefab has an LODGroup: their level masks,
 * placement, visibility, light probes, wind and rebuilding. The fixture's prefab has a trunk, a
 * crown and a billboard, so a tree owns three records in that order and tree i starts at record
 * 3i; the index arithmetic below rests on this. Tests put instances into the database, then
 * Renderer() builds the nodes on its first call. Later edits reach the nodes through
 * UpdateTreeInstance, InjectTree, or OnTreesChanged followed by Render. CollectTreeRenderers hands
 * the shown nodes to culling, and PrepareVisibleNodes takes the indices of those seen.
 */
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Billboards/BillboardAsset.h"
#include "Runtime/Rendering/Billboards/BillboardDrawing.h"
#include "Runtime/Rendering/Culling/LODGroup.h"
#include "Runtime/Rendering/Culling/LODGroupManager.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/BillboardRenderer.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Terrain/Trees/Tree.h"
#include "Runtime/Terrain/Trees/TreeRenderNode.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"
#include "Runtime/Terrain/Wind/WindPropertySheets.h"
#include "Runtime/Terrain/Wind/WindZone.h"
#include "Runtime/Terrain/Trees/TreeRenderer.h"

namespace
{
// An LOD tree prefab: a trunk renderer in levels 0 and 1, a crown renderer in level 0 only, and a
// billboard as level 2, on a 100 × 100 terrain.
class TreeLODNodesTest : public ShaderObjectTestBase
{
protected:
    // The prototype is registered last, since it needs the finished prefab with its LOD levels.
    // The assertion at the end makes sure it was taken as an LOD tree, the kind whose nodes the
    // tests look at.
    void SetUp() override
    {
        ShaderObjectTestBase::SetUp();
        m_Terrain = static_cast<TerrainData*>(CreateObjectOfType(TerrainData::GetClassTypeRecord()));
        m_Terrain->GetHeightmap().SetResolution(33);
        // Tree positions are fractions of this size, so a tree at x = 0.75 stands at 75.
        m_Terrain->GetHeightmap().SetSize(Vector3f(100.0f, 10.0f, 100.0f));
        Shader* shader = MakeParsedShader("Nature/SpeedTree", {RunnableShaderTestSubShader()});
        m_Material = Material::CreateMaterial(shader, 0);
        m_Mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        // The mesh spans 0 to 6 in height. With the crown lifted by 2, trunk and crown together
        // span 0 to 8, the figure behind the culling bounds checked later.
        m_Mesh->SetBounds(AABB(Vector3f(0.0f, 3.0f, 0.0f), Vector3f(1.0f, 3.0f, 1.0f)));

        m_Prefab = &MakeGameObject("Fir", {"Transform", "LODGroup"});
        GameObject& trunk = MakePart("Trunk", Vector3f(0.0f, 0.0f, 0.0f));
        GameObject& crown = MakePart("Crown", Vector3f(0.0f, 2.0f, 0.0f));
        GameObject& board = MakeGameObject("Board", {"Transform", "BillboardRenderer"});
        m_Asset = static_cast<BillboardAsset*>(CreateObjectOfType(BillboardAsset::GetClassTypeRecord()));
        m_Asset->SetMaterial(m_Material->GetInstanceID());
        auto& billboard = ComponentOf<BillboardRenderer>(board);
        billboard.SetBillboard(m_Asset->GetInstanceID());
        const int32_t trunkID = ComponentOf<MeshRenderer>(trunk).GetInstanceID();
        const int32_t crownID = ComponentOf<MeshRenderer>(crown).GetInstanceID();
        // The screen heights fall from level to level, and a level's index is its bit in the node
        // masks: the crown has 1 << 0 = 0x1, the trunk 0x1 | 0x2 = 0x3, the billboard 1 << 2 =
        // 0x4.
        LOD levels[3];
        levels[0].screenRelativeHeight = 0.5f;
        levels[0].renderers.push_back(trunkID);
        levels[0].renderers.push_back(crownID);
        levels[1].screenRelativeHeight = 0.2f;
        // The same renderer ID as in level 0, so the trunk gains a second mask bit and not a
        // second node.
        levels[1].renderers.push_back(trunkID);
        levels[2].screenRelativeHeight = 0.05f;
        levels[2].renderers.push_back(billboard.GetInstanceID());
        ComponentOf<LODGroup>(*m_Prefab).SetLODs(levels, 3);

        TreePrototype prototype;
        prototype.prefab.m_InstanceID = m_Prefab->GetInstanceID();
        LogCapture log;
        Trees().SetTreePrototypes(&prototype, 1);
        ASSERT_EQ(Trees().GetPrototypeData()[0].kind, kTreePrototypeLODTree);
    }
    void TearDown() override
    {
        // The renderer was built on the terrain's database, so it goes first; the nodes it retired
        // are freed next, while the terrain, the material and the meshes still exist.
        m_Renderer.reset();
        FreeRetiredTreeRenderNodes();
        DestroyObjectInstance(m_Terrain);
        // The parts are not parented to the prefab here, so each object is destroyed by itself,
        // ahead of the asset, material and mesh they refer to by ID.
        for (GameObject* gameObject : m_GameObjects)
            DestroyObject(gameObject);
        for (Object* object : std::initializer_list<Object*> {m_Asset, m_Material, m_Mesh})
            DestroyObjectInstance(object);
        ShaderObjectTestBase::TearDown();
    }
    // Records the objects in creation order, for teardown and for lookup by index: 0 is the
    // prefab, 1 the trunk, 2 the crown, 3 the billboard.
    GameObject& MakeGameObject(const char* name, std::initializer_list<const char*> components)
    {
        GameObject& gameObject = CreateGameObject(name, components);
        m_GameObjects.push_back(&gameObject);
        return gameObject;
    }
    // The local position is the part's place in the prefab, which the renderer has to keep and
    // scale with the tree.
    GameObject& MakePart(const char* name, const Vector3f& local)
    {
        GameObject& part = MakeGameObject(name, {"Transform", "MeshFilter", "MeshRenderer"});
        part.GetTransform()->SetLocalPosition(local);
        ComponentOf<MeshFilter>(part).SetSharedMesh(m_Mesh->GetInstanceID());
        auto& renderer = ComponentOf<MeshRenderer>(part);
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(m_Material->GetInstanceID(), 0);
        return part;
    }
    // The object must have a component of this type, because the search result is dereferenced
    // straight away.
    template<class Kind>
    static Kind& ComponentOf(GameObject& gameObject)
    {
        return *static_cast<Kind*>(FindComponentOfType(gameObject, *Kind::GetClassTypeRecord()));
    }
    TreeDatabase& Trees() { return m_Terrain->GetTreeDatabase(); }
    // Writes to the database alone. Trees added before the first Renderer() call get their nodes
    // when the renderer is built; one added later needs InjectTree. A width of 0 makes a tree
    // whose nodes are hidden.
    void AddTree(float x, float z, float width = 1.0f)
    {
        TreeInstance tree;
        tree.position = Vector3f(x, 0.0f, z);
        tree.widthScale = width;
        tree.heightScale = 2.0f;
        tree.rotation = 0.5f;
        Trees().GetInstances().push_back(tree);
    }
    // Built on the first call from the instances present then, so trees, materials and wind have
    // to be set up before it.
    TreeRenderer& Renderer()
    {
        if (!m_Renderer)
        {
            // No billboard shader is registered: the renderer reports it and draws on.
            LogCapture log;
            m_Renderer = std::make_unique<TreeRenderer>(Trees(), Vector3f(0, 0, 0));
        }
        return *m_Renderer;
    }

    TerrainData* m_Terrain = nullptr;
    Material* m_Material = nullptr;
    Mesh* m_Mesh = nullptr;
    BillboardAsset* m_Asset = nullptr;
    GameObject* m_Prefab = nullptr;
    std::unique_ptr<TreeRenderer> m_Renderer;
    std::vector<GameObject*> m_GameObjects;
};
} // namespace

// A renderer in several levels is one node with all their bits; the billboard is the last level's.
TEST_F(TreeLODNodesTest, EachTreeHasOneNodeARendererWithTheMaskOfAllItsLevels)
{
    AddTree(0.25f, 0.25f);
    AddTree(0.75f, 0.5f);
    TreeRenderer& renderer = Renderer();
    const dynamic_array<TreeNodeRecord>& records = renderer.GetLODRecords();
    ASSERT_EQ(records.size(), 6u) << "trunk, crown and billboard for each tree";
    ASSERT_EQ(renderer.GetInstanceNodes().size(), 2u);
    // Each entry is the index of the tree's first record: 0 for the first tree, 3 for the second.
    EXPECT_EQ(renderer.GetInstanceNodes()[0], 0);
    EXPECT_EQ(renderer.GetInstanceNodes()[1], 3);
    ASSERT_NE(renderer.GetLODGroupManager(), nullptr);
    EXPECT_EQ(renderer.GetLODGroupManager()->GetGroupCount(), 3u) << "the dummy entry and one group a tree";
    const uint8_t masks[3] = {0x3, 0x1, 0x4};
    const TreeRenderNodeKind kinds[3] = {kTreeNodeLODMesh, kTreeNodeLODMesh, kTreeNodeLODBillboard};
    for (size_t r = 0; r < records.size(); ++r)
    {
        SCOPED_TRACE(r);
        EXPECT_EQ(records[r].node.m_LodMask, masks[r % 3]);
        // Group 0 is the dummy entry, so records 0 to 2 expect group 1 and records 3 to 5 expect
        // group 2.
        EXPECT_EQ(records[r].node.GetLodGroupIndex(), uint32_t(1 + r / 3));
        EXPECT_EQ(records[r].node.m_LodDataIndex, uint16_t(renderer.GetLODGroupManager()->GetLODDataIndex()));
        EXPECT_FALSE(records[r].hidden);
        EXPECT_EQ(renderer.GetLODNodes()[r]->GetKind(), kinds[r % 3]);
        EXPECT_EQ(renderer.GetLODNodes()[r]->GetInstance(), int64_t(r / 3));
    }
    // The group stands at the tree, as large as its taller side times the group's size.
    const LODGroupData& group = renderer.GetLODGroupManager()->GetGroup(2);
    // Group 2 is the second tree: 0.75 × 100 = 75 and 0.5 × 100 = 50.
    EXPECT_FLOAT_EQ(group.worldReferencePoint.x, 75.0f);
    EXPECT_FLOAT_EQ(group.worldReferencePoint.z, 50.0f);
    // The factor 2 is the height scale, the larger of it and the width scale 1.
    EXPECT_FLOAT_EQ(group.worldSize, 2.0f * ComponentOf<LODGroup>(*m_Prefab).GetSize());
    // The crown keeps its place in the prefab, scaled with the tree.
    const Matrix4x4f& crown = renderer.GetLODNodes()[4]->GetRendererData().m_WorldMatrix;
    // Node 4 is 3 + 1, the second tree's crown. Column 3 holds the translation, so 2 up in the
    // prefab times the height scale 2 gives 4.
    EXPECT_NEAR(crown.GetColumn(3).y, 4.0f, 1e-4f);
    // The billboard takes the tree's size and turn.
    const TreeRenderNode& board = *renderer.GetLODNodes()[5];
    EXPECT_EQ(board.GetBillboardAsset(), m_Asset);
    EXPECT_FLOAT_EQ(board.GetBillboardHeight(), 2.0f);
    EXPECT_FLOAT_EQ(board.GetBillboardRotation(), 0.5f);

    dynamic_array<CullingNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    renderer.CollectTreeRenderers(nodes, bounds);
    ASSERT_EQ(nodes.size(), 6u);
    ASSERT_EQ(bounds.size(), 6u);
    // Entry 3 is the second tree's trunk, yet its bounds cover the whole tree: the trunk alone
    // would have a half height of 3 × 2 = 6, while both parts together give 4 × 2 = 8.
    EXPECT_FLOAT_EQ(bounds[3].m_Center.x, 75.0f);
    EXPECT_FLOAT_EQ(bounds[3].m_Extent.y, 8.0f) << "trunk and crown span 0 to 8: half of it times the height scale 2";
}

// A tree without width keeps its nodes but none of them reaches the culling; an edit that gives
// it width back shows them again, and moves the crown with the prefab's place kept.
TEST_F(TreeLODNodesTest, AZeroWidthTreeHasHiddenRecordsUntilAnEditGivesItWidth)
{
    AddTree(0.25f, 0.25f, 0.0f);
    TreeRenderer& renderer = Renderer();
    // The records exist even for a tree without width, so the edit below can show them again
    // without a rebuild.
    ASSERT_EQ(renderer.GetLODRecords().size(), 3u);
    for (const TreeNodeRecord& record : renderer.GetLODRecords())
        EXPECT_TRUE(record.hidden);
    dynamic_array<CullingNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    renderer.CollectTreeRenderers(nodes, bounds);
    EXPECT_TRUE(nodes.empty());

    // The scales go straight into the database; UpdateTreeInstance(0) then carries them over to
    // the three records of that tree.
    Trees().GetInstances()[0].widthScale = 1.0f;
    Trees().GetInstances()[0].heightScale = 1.0f;
    renderer.UpdateTreeInstance(0);
    for (const TreeNodeRecord& record : renderer.GetLODRecords())
        EXPECT_FALSE(record.hidden);
    renderer.CollectTreeRenderers(nodes, bounds);
    EXPECT_EQ(nodes.size(), 3u);
    const Matrix4x4f& crown = renderer.GetLODNodes()[1]->GetRendererData().m_WorldMatrix;
    EXPECT_NEAR(crown.GetColumn(3).y, 2.0f, 1e-4f) << "the crown 2 up in the prefab at height scale 1";
}

TEST_F(TreeLODNodesTest, TheLightProbeRangeGivesProbesToTheFirstCountInstancesOnly)
{
    for (float x : {0.1f, 0.3f, 0.5f})
        AddTree(x, 0.5f);
    TreeRenderer& renderer = Renderer();
    // Instance i below the count takes probe 10 + i: instances 0 and 1 get 10 and 11, while
    // instance 2 gets no fixed index and the hint -1.
    renderer.SetLightProbeRange(10, 2);
    for (const TreeRenderNode* node : renderer.GetLODNodes())
    {
        SCOPED_TRACE(node->GetInstance());
        const RendererData& data = node->GetRendererData();
        if (data.GetLightProbeUsage() == 0)
            continue;
        const bool fixed = (data.m_FlagsA & kRendererFixedLightProbeIndex) != 0;
        EXPECT_EQ(fixed, node->GetInstance() < 2);
        EXPECT_EQ(data.m_LightProbeHint, fixed ? int32_t(10 + node->GetInstance()) : -1);
    }
    // The cleared flag is checked on each node, including those passed over above for using no
    // light probes.
    renderer.SetLightProbeRange(-1, 0);
    for (const TreeRenderNode* node : renderer.GetLODNodes())
        EXPECT_EQ(node->GetRendererData().m_FlagsA & kRendererFixedLightProbeIndex, 0);
}

// An asset whose material is gone leaves the billboard node hidden.
TEST_F(TreeLODNodesTest, ABillboardWithoutItsMaterialIsHidden)
{
    AddTree(0.25f, 0.25f);
    // Taken away before Renderer() first runs, so the nodes are built from an asset without a
    // material. The trunk has the material from its own renderer and stays shown.
    m_Asset->SetMaterial(0);
    const dynamic_array<TreeNodeRecord>& records = Renderer().GetLODRecords();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_FALSE(records[0].hidden);
    EXPECT_TRUE(records[2].hidden);
}

// A species with SpeedTree wind: each tree keeps one wind state whose sheets its nodes draw with;
// while playing, the visible nodes make it evaluate once a frame, and not at all while stopped.
TEST_F(TreeLODNodesTest, LODTreesOfASpeciesWithWindEvaluateTheirWindOnceAFrameWhileVisible)
{
    RegisterTreeClass();
    // Starts the wind manager afresh, so no wind state of an earlier test is carried in; the end
    // of this test does the same for the next one.
    CleanupSpeedTreeWind(nullptr);
    InitializeSpeedTreeWind(nullptr);
    auto* asset = static_cast<SpeedTreeWindAsset*>(CreateObjectOfType(SpeedTreeWindAsset::GetClassTypeRecord()));
    asset->ApplyLoadedState(0);
    // A directional zone: the world has wind, so the species' wind has values.
    GameObject& windObject = MakeGameObject("Wind", {"Transform", "WindZone"});
    ComponentOf<WindZone>(windObject).SetMode(0);
    ComponentOf<WindZone>(windObject).SetEnabled(true);
    // The wind object was appended after the prefab and its parts, so index 1 is still the trunk.
    GameObject& trunk = *m_GameObjects[1];
    auto* tree = static_cast<Tree*>(trunk.AddComponentByName("Tree", nullptr));
    ASSERT_NE(tree, nullptr);
    // The wind asset has to be on the trunk before the first Renderer() call, which builds the
    // wind instances checked below.
    tree->SetSpeedTreeWindAsset(asset->GetInstanceID());
    int32_t windQuality = -1;
    InternPropertyName(windQuality, "_WindQuality");
    // Trunk, crown and billboard asset share this one material, so a single write reaches the
    // three of them.
    m_Material->GetSavedProperties().m_Floats[windQuality] = 2.0f;
    AddTree(0.25f, 0.25f);
    AddTree(0.75f, 0.75f);
    TreeRenderer& renderer = Renderer();
    ASSERT_EQ(renderer.GetWindInstances().size(), 2u);
    // Held by reference, so the checks after each call read the state that call left. It must not
    // be used once the renderer is reset.
    const TreeRenderer::WindInstance& first = renderer.GetWindInstances()[0];
    ASSERT_NE(first.meshSheet, nullptr);
    ASSERT_NE(first.billboardSheet, nullptr);
    EXPECT_EQ(renderer.GetLODNodes()[0]->GetCustomProperties(), first.meshSheet);
    EXPECT_EQ(renderer.GetLODNodes()[1]->GetCustomProperties(), first.meshSheet) << "the tree's nodes share it";
    EXPECT_EQ(renderer.GetLODNodes()[2]->GetCustomProperties(), first.billboardSheet);

    dynamic_array<uint8_t> done(kMemTempAlloc);
    // Node indices, here the three nodes of the first tree; the second tree counts as unseen.
    const int32_t visible[] = {0, 1, 2};
    // The playing state is shared beyond this fixture, so the earlier value is put back at the
    // end.
    const bool wasPlaying = IsWorldPlaying();
    SetWorldPlaying(false);
    renderer.PrepareVisibleNodes(visible, 3, done);
    EXPECT_EQ(first.flags, 0) << "no wind while the world is not playing";

    SetWorldPlaying(true);
    renderer.PrepareVisibleNodes(visible, 3, done);
    // Compared under its mask, because other bits such as kWindHasValues can be set along with it.
    EXPECT_EQ(first.flags & TreeRenderer::kWindEvaluated, TreeRenderer::kWindEvaluated);
    EXPECT_EQ(renderer.GetWindInstances()[1].flags, 0) << "the second tree was not seen";
    ASSERT_GE(done.size(), 3u);
    EXPECT_EQ(done[0] + done[1] + done[2], 3);
    const int32_t enabled = first.meshSheet->Find(kShaderParamFloat, GetWindPropertyNameID(kWindPropertyEnabled));
    EXPECT_GE(enabled, 0) << "the sheet holds the wind layout";

    // Flattened, the seen tree's mesh nodes draw with wind values (word 2) and its billboard (word
    // 1) hands its draws the tree's wind clock; the unseen tree's meshes have no values (word 3).
    ASSERT_TRUE(first.flags & TreeRenderer::kWindHasValues) << "the asset's wind reaches the tree";
    ASSERT_EQ(renderer.GetLODNodes().size(), 6u);
    // The clock travels as the raw bits of the float in an integer; a plain conversion would give
    // another number.
    EXPECT_EQ(renderer.GetLODNodes()[2]->GetWindValue(), std::bit_cast<int32_t>(first.state.clocks[0]));
    // The unseen tree's billboard as a later frame's update would leave it: its clock is handed on.
    renderer.GetLODNodes()[5]->SetWind(false, std::bit_cast<int32_t>(2.5f));
    RenderNodeQueue queue;
    struct Flattened
    {
        size_t node;
        uint32_t word;
    } const flattened[] = {{0, 2}, {1, 2}, {2, 1}, {3, 3}, {4, 3}, {5, 1}};
    for (const Flattened& expected : flattened)
    {
        SCOPED_TRACE(expected.node);
        TreeRenderNode& node = *renderer.GetLODNodes()[expected.node];
        RenderNodeFlattenContext context;
        context.m_Renderer = &node;
        context.m_NodeIndex = static_cast<uint32_t>(queue.AddNode());
        const uint32_t index = node.AddAsRenderNode(queue, context);
        ASSERT_NE(index, kNoRenderNode);
        const RenderNode& flat = queue.GetNode(index);
        EXPECT_EQ(flat.m_RendererWord, expected.word);
        if (node.GetKind() == kTreeNodeLODBillboard)
        {
            ASSERT_NE(flat.m_CustomData, nullptr);
            // Node 2 belongs to the seen tree and carries its evaluated clock; node 5 carries the
            // 2.5 set by hand above.
            const float clock = expected.node == 2 ? first.state.clocks[0] : 2.5f;
            // Compared as bits, so the clock must arrive unchanged; EXPECT_FLOAT_EQ would let it
            // differ by a few units in the last place.
            EXPECT_EQ(std::bit_cast<uint32_t>(static_cast<const BillboardNodeData*>(flat.m_CustomData)->fourthParameter),
                std::bit_cast<uint32_t>(clock));
        }
    }
    queue.Cleanup();
    dynamic_array<CullingNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    // Collecting opens a new frame: the flags move to previousFlags and start again at 0, so the
    // wind can be evaluated once more.
    renderer.CollectTreeRenderers(nodes, bounds);
    EXPECT_EQ(first.flags, 0) << "a new frame";
    EXPECT_EQ(first.previousFlags & TreeRenderer::kWindEvaluated, TreeRenderer::kWindEvaluated);
    SetWorldPlaying(wasPlaying);

    // Reset here and not left to TearDown, because the renderer's wind comes from the asset
    // destroyed next; the reset in TearDown then finds nothing to do.
    m_Renderer.reset();
    asset->ReleaseBeforeDestroy();
    DestroyObjectInstance(asset);
    CleanupSpeedTreeWind(nullptr);
    InitializeSpeedTreeWind(nullptr);
}

TEST_F(TreeLODNodesTest, ATreeAddedLaterGetsItsNodesAndAChangeRebuildsThemAtTheNextFrame)
{
    AddTree(0.25f, 0.25f);
    TreeRenderer& renderer = Renderer();
    AddTree(0.5f, 0.5f);
    // Makes the nodes of the instance just appended, behind the ones already there, so the second
    // tree starts at record 3.
    renderer.InjectTree();
    EXPECT_EQ(renderer.GetLODRecords().size(), 6u);
    EXPECT_EQ(renderer.GetInstanceNodes()[1], 3);
    Trees().GetInstances().pop_back();
    // Leaves the records as they are, so six outlive the removed tree until the next Render.
    renderer.OnTreesChanged();
    EXPECT_EQ(renderer.GetLODRecords().size(), 6u) << "the nodes wait for the next frame";
    ScriptableCullingParameters camera {};
    // Rebuilds from the one instance left, 1 × 3 = 3 records, and gives each the layer 7 passed
    // here.
    renderer.Render(camera, nullptr, 0, 7, 100.0f, 50.0f, 5.0f);
    EXPECT_EQ(renderer.GetLODRecords().size(), 3u);
    for (const TreeNodeRecord& record : renderer.GetLODRecords())
        EXPECT_EQ(record.node.m_Layer, 7) << "the frame's layer";
}
