/*
 * Builds small tree prefabs in memory, hands them to a terrain's tree database as its prototype
 * and checks the record the database derives from them. The usual path is that the fixture makes
 * meshes, materials and game objects, Refresh stores the prototype and returns the rebuilt record,
 * and a LogCapture opened beforehand holds the warnings. Mesh trees, LOD trees and refused prefabs
 * are covered, then instance matrices, edits of the instance list and data read from an older
 * block. Prefabs, meshes and materials go into lists from which TearDown destroys them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Culling/LODGroup.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/BillboardRenderer.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"
#include "Runtime/Terrain/Trees/TreeDatabaseTransfer.h"
#include "Runtime/Terrain/Trees/Tests/TreeTestSupport.h"

namespace
{
int32_t PropertyID(const char* name)
{
    int32_t id = -1;
    InternPropertyName(id, name);
    return id;
}

/// The tree arrays as a detail block of version 1 or older holds them.
struct OldBlockTrees
{
    TreeDatabase* trees;
    static const char* GetTypeString() { return "DetailDatabase"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The flag marks the data as old: after a read with true, GetPrototypesIgnoreScale()
        // returns true, which the last test relies on.
        trees->TransferFields(transfer, true);
    }
};

// Gives each test a fresh TerrainData and three shaders, and keeps lists of what must be destroyed
// afterwards. The helpers that create objects register them, so a test needs no clean-up of its
// own.
class TreePrototypeDataTest : public TreeShaderTestBase
{
protected:
    void SetUp() override
    {
        TreeShaderTestBase::SetUp();
        m_Shader = MakeParsedShader("Nature/Bush", {RunnableShaderTestSubShader()});
        m_BillboardShader = MakeParsedShader("Hidden/TreeBillboard", {RunnableShaderTestSubShader()});
        // This shader names m_BillboardShader as its dependency, so billboard copies of its
        // materials switch to that shader. m_Shader has no such dependency and takes the warning
        // path.
        m_TreeShader = MakeTreeShader(m_BillboardShader, "Hidden/TreeBillboard");
        m_Terrain = static_cast<TerrainData*>(CreateObjectOfType(TerrainData::GetClassTypeRecord()));
    }
    void TearDown() override
    {
        // The terrain goes first, while the prefabs and materials its prototype records were built
        // from still exist.
        DestroyObjectInstance(m_Terrain);
        for (GameObject* gameObject : m_GameObjects)
            DestroyObject(gameObject);
        for (Object* object : m_Assets)
            DestroyObjectInstance(object);
        TreeShaderTestBase::TearDown();
    }

    GameObject& MakeGameObject(const char* name, std::initializer_list<const char*> components)
    {
        GameObject& gameObject = CreateGameObject(name, components);
        m_GameObjects.push_back(&gameObject);
        return gameObject;
    }
    template<class Kind>
    Kind& ComponentOf(GameObject& gameObject)
    {
        // The lookup result is dereferenced unchecked, so the game object must already carry a
        // component of this kind.
        return *static_cast<Kind*>(FindComponentOfType(gameObject, *Kind::GetClassTypeRecord()));
    }
    Mesh& MakeMesh(const AABB& bounds)
    {
        auto* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        mesh->SetBounds(bounds);
        m_Assets.push_back(mesh);
        return *mesh;
    }
    Material& MakeTreeMaterial(const char* name, Shader* shader)
    {
        Material* material = Material::CreateMaterial(shader, 0);
        material->SetName(name);
        m_Assets.push_back(material);
        return *material;
    }
    /// A prefab with a MeshFilter on `mesh` and a MeshRenderer with `materials`.
    GameObject& MakeMeshTree(const char* name, const Mesh& mesh, std::vector<const Material*> materials)
    {
        std::vector<int32_t> ids;
        // A null entry becomes instance ID 0, an empty material slot, which is how the
        // missing-material case is made.
        for (const Material* material : materials)
            ids.push_back(material != nullptr ? material->GetInstanceID() : 0);
        GameObject& prefab = MakeMeshTreePrefab(name, mesh, ids);
        m_GameObjects.push_back(&prefab);
        return prefab;
    }
    /// The database's record for `prefab` as its only prototype.
    const TreePrototypeData& Refresh(const GameObject& prefab, float bendFactor = 0.75f)
    {
        // The returned reference points into the database's own array. Treat it as good only until
        // the next refresh, and copy out whatever must be compared across two of them.
        TreePrototype prototype;
        prototype.prefab.m_InstanceID = prefab.GetInstanceID();
        prototype.bendFactor = bendFactor;
        TreeDatabase& trees = m_Terrain->GetTreeDatabase();
        // This replaces the whole prototype list and rebuilds the records before it returns, so
        // index 0 is the prefab just passed in.
        trees.SetTreePrototypes(&prototype, 1);
        return trees.GetPrototypeData()[0];
    }
    static LOD Level(std::initializer_list<int32_t> renderers)
    {
        LOD level;
        for (int32_t id : renderers)
            level.renderers.push_back(id);
        return level;
    }

    Shader* m_Shader = nullptr;
    Shader* m_BillboardShader = nullptr;
    Shader* m_TreeShader = nullptr;
    TerrainData* m_Terrain = nullptr;
    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Assets;
};
} // namespace

TEST_F(TreePrototypeDataTest, AMeshTreeSizesItsBillboardFromTheUnscaledMeshAndScalesItsBounds)
{
    // Centre 5 and half height 5 put the mesh between y = 0 and y = 10. The unequal x and z
    // extents keep the axes apart in the scaled bounds.
    const Mesh& mesh = MakeMesh(AABB(Vector3f(0.0f, 5.0f, 0.0f), Vector3f(1.0f, 5.0f, 2.0f)));
    GameObject& prefab = MakeMeshTree("Oak", mesh, {&MakeTreeMaterial("Bark", m_TreeShader)});
    prefab.GetTransform()->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    const TreePrototypeData& data = Refresh(prefab);
    EXPECT_EQ(data.kind, kTreePrototypeMeshTree);
    EXPECT_EQ(data.mesh, mesh.GetInstanceID());
    EXPECT_EQ(data.prefab, prefab.GetInstanceID());
    // Unscaled: 2 × 5 = 10 high, with the top at 5 + 5 = 10. Taking in the prefab's scale of 2
    // would give 20.
    EXPECT_FLOAT_EQ(data.billboardHeight, 10.0f);
    EXPECT_FLOAT_EQ(data.billboardTop, 10.0f);
    EXPECT_FLOAT_EQ(data.billboardWidth, 3.8f);
    EXPECT_FLOAT_EQ(data.billboardAspect, 0.38f);
    EXPECT_EQ(data.bendFactor, 0.75f);
    EXPECT_EQ(data.scale, Vector3f(2.0f, 2.0f, 2.0f));
    // The bounds do take the scale: the centre goes from 5 to 10 and the extents from (1, 5, 2) to
    // (2, 10, 4).
    EXPECT_EQ(data.bounds.m_Center, Vector3f(0.0f, 10.0f, 0.0f));
    EXPECT_EQ(data.bounds.m_Extent, Vector3f(2.0f, 10.0f, 4.0f));
}

TEST_F(TreePrototypeDataTest, EachMaterialGetsItsColourCutoffAndTwoCopiesTheBillboardOneOnTheDependency)
{
    const Mesh& mesh = MakeMesh(AABB(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
    Material& leaves = MakeTreeMaterial("Leaves", m_TreeShader);
    // The record keeps 0.5 / cutoff, so 0.25 becomes 2. Bark sets no cutoff and ends at 1, the
    // value a cutoff of 0.5 would give.
    leaves.SetFloat(PropertyID("_Cutoff"), 0.25f);
    leaves.SetColor(PropertyID("_Color"), Vector4f(0.5f, 0.6f, 0.7f, 1.0f));
    Material& bark = MakeTreeMaterial("Bark", m_TreeShader);
    LogCapture log;
    const TreePrototypeData& data = Refresh(MakeMeshTree("Birch", mesh, {&leaves, &bark}));
    // Entries()[0] exists only when this check fails, and gtest evaluates the streamed message
    // only then.
    EXPECT_TRUE(log.Entries().empty()) << log.Entries()[0].message;
    ASSERT_EQ(data.kind, kTreePrototypeMeshTree);
    ASSERT_EQ(data.materials.size(), 2u);
    EXPECT_EQ(data.halfOverCutoff[0], 2.0f);
    EXPECT_EQ(data.halfOverCutoff[1], 1.0f);
    EXPECT_EQ(data.colors[0].g, 0.6f);
    EXPECT_EQ(data.colors[1].r, 1.0f) << "no _Color: white";
    EXPECT_EQ(data.colors[1].a, 1.0f);
    for (size_t i = 0; i < 2; ++i)
    {
        ASSERT_NE(data.materials[i], nullptr);
        ASSERT_NE(data.billboardMaterials[i], nullptr);
        EXPECT_EQ(data.materials[i]->GetHideFlags(), 61u);
        EXPECT_EQ(data.billboardMaterials[i]->GetHideFlags(), 61u);
        EXPECT_STREQ(data.materials[i]->GetName(), i == 0 ? "Leaves" : "Bark");
        EXPECT_EQ(data.materials[i]->GetShader(), m_TreeShader);
        EXPECT_EQ(data.billboardMaterials[i]->GetShader(), m_BillboardShader);
    }
    EXPECT_EQ(data.billboardMaterials[0]->GetFloat(PropertyID("_HalfOverCutoff")), 2.0f);
    EXPECT_EQ(data.billboardMaterials[0]->GetVector(PropertyID("_Color")).y, 0.6f);

    // A second refresh replaces every copy: none of the first stays alive.
    const int32_t first[4] = {data.materials[0]->GetInstanceID(), data.materials[1]->GetInstanceID(),
        data.billboardMaterials[0]->GetInstanceID(), data.billboardMaterials[1]->GetInstanceID()};
    // The IDs are taken before this call because it replaces the records that data refers to. A
    // lookup by ID can then tell that an object is gone without touching its old pointer.
    m_Terrain->GetTreeDatabase().RefreshPrototypes();
    for (int32_t id : first)
        EXPECT_EQ(FindRegisteredObject(id), nullptr);
}

TEST_F(TreePrototypeDataTest, AShaderWithoutABillboardDependencyWarnsAndStaysAMeshTree)
{
    const Mesh& mesh = MakeMesh(AABB(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
    LogCapture log;
    GameObject& prefab = MakeMeshTree("Pine", mesh, {&MakeTreeMaterial("Needles", m_Shader)});
    const TreePrototypeData& data = Refresh(prefab);
    EXPECT_EQ(data.kind, kTreePrototypeMeshTree);
    EXPECT_TRUE(log.Contains("The tree Pine must use the Nature/Soft Occlusion shader. Otherwise billboarding/lighting "
                             "will not work correctly."));
    // Apart from the warning this is a normal mesh tree: the billboard copy is still made, and
    // stays on the material's own shader.
    ASSERT_NE(data.billboardMaterials[0], nullptr);
    EXPECT_EQ(data.billboardMaterials[0]->GetShader(), m_Shader);
}

// Every refusal leaves the record Invalid with a warning naming the prefab, sent with the prefab.
TEST_F(TreePrototypeDataTest, PrefabsThatAreNoTreeAreRefusedWithTheirWarning)
{
    const Mesh& mesh = MakeMesh(AABB(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
    Material& material = MakeTreeMaterial("Bark", m_Shader);
    GameObject& noMaterial = MakeMeshTree("Bare", mesh, {});
    GameObject& missingMaterial = MakeMeshTree("Patchy", mesh, {&material, nullptr});
    GameObject& noRenderer = MakeGameObject("Stump", {"Transform", "MeshFilter"});
    ComponentOf<MeshFilter>(noRenderer).SetSharedMesh(mesh.GetInstanceID());
    struct RefusalCase
    {
        GameObject* prefab;
        const char* warning;
    };
    const RefusalCase cases[] = {
        {&noMaterial, "The tree Bare couldn't be instanced because it has no material."},
        {&missingMaterial, "The tree Patchy couldn't be instanced because one of the materials is missing."},
        {&noRenderer, "The tree Stump couldn't be instanced because the prefab contains no valid mesh renderer."},
    };
    for (const RefusalCase& refusal : cases)
    {
        SCOPED_TRACE(refusal.warning);
        // A new capture for each case, so the count of exactly one warning cannot include an
        // earlier case's message.
        LogCapture log;
        const TreePrototypeData& data = Refresh(*refusal.prefab);
        EXPECT_EQ(data.kind, kTreePrototypeInvalid);
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, refusal.warning);
        EXPECT_EQ(log.Entries()[0].type, kLogTypeWarning);
        EXPECT_EQ(log.Entries()[0].instanceID, refusal.prefab->GetInstanceID());
    }

    // A prototype without a prefab: an error with the asset, its trees kept.
    TreeDatabase& trees = m_Terrain->GetTreeDatabase();
    TreeInstance tree;
    tree.position = Vector3f(0.5f, 0.0f, 0.5f);
    // The tree is put in before the prototype list is replaced, so the size check at the end shows
    // that an invalid prototype does not cost the terrain its trees.
    trees.GetInstances().push_back(tree);
    LogCapture log;
    const TreePrototype none;
    trees.SetTreePrototypes(&none, 1);
    EXPECT_EQ(trees.GetPrototypeData()[0].kind, kTreePrototypeInvalid);
    EXPECT_TRUE(log.Contains("A tree couldn't be loaded because the prefab is missing."));
    EXPECT_EQ(log.Entries()[0].instanceID, m_Terrain->GetInstanceID());
    EXPECT_EQ(trees.GetInstances().size(), 1u);
}

TEST_F(TreePrototypeDataTest, ABillboardMayOnlyBeTheLastLevelOfAnLODTree)
{
    const Mesh& mesh = MakeMesh(AABB(Vector3f(0.0f, 2.0f, 0.0f), Vector3f(1.0f, 2.0f, 1.0f)));
    Material& material = MakeTreeMaterial("Bark", m_Shader);
    // Root with the group and a mesh (which the group makes an LOD tree only), a billboard apart.
    GameObject& prefab = MakeMeshTree("Elm", mesh, {&material});
    // The prefab now qualifies both as a mesh tree and as an LOD tree. The group takes precedence,
    // so mesh and materials stay empty in the record.
    ASSERT_NE(prefab.AddComponentByName("LODGroup", nullptr), nullptr);
    GameObject& billboardObject = MakeGameObject("Elm Billboard", {"Transform", "BillboardRenderer"});
    const int32_t meshRenderer = ComponentOf<MeshRenderer>(prefab).GetInstanceID();
    const int32_t billboard = ComponentOf<BillboardRenderer>(billboardObject).GetInstanceID();
    auto& group = ComponentOf<LODGroup>(prefab);

    // Index 0 is the nearest level, so here the billboard comes before a mesh level and is
    // refused.
    const LOD wrongOrder[2] = {Level({billboard}), Level({meshRenderer})};
    group.SetLODs(wrongOrder, 2);
    LogCapture log;
    EXPECT_EQ(Refresh(prefab).kind, kTreePrototypeInvalid);
    EXPECT_TRUE(log.Contains("The tree Elm couldn't be instanced because billboard can only appear as the last LOD."));

    const LOD rightOrder[2] = {Level({meshRenderer}), Level({billboard})};
    group.SetLODs(rightOrder, 2);
    const TreePrototypeData& data = Refresh(prefab);
    EXPECT_EQ(data.kind, kTreePrototypeLODTree);
    EXPECT_EQ(data.billboardRenderer, billboard);
    EXPECT_EQ(data.lodGroup, group.GetInstanceID());
    EXPECT_EQ(data.mesh, 0) << "an LOD tree only";
    EXPECT_TRUE(data.materials.empty());
    // These are the mesh's bounds unchanged. The billboard has no asset and adds nothing to them.
    EXPECT_EQ(data.bounds.m_Center, Vector3f(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(data.bounds.m_Extent, Vector3f(1.0f, 2.0f, 1.0f));
    // Refresh passed its default of 0.75, but an LOD tree's record does not take it over.
    EXPECT_EQ(data.bendFactor, 0.0f);
}

TEST_F(TreePrototypeDataTest, AnLODTreeTakesOnlyMeshAndBillboardRenderersAndNeedsBounds)
{
    GameObject& skinned = MakeGameObject("Skin", {"Transform", "SkinnedMeshRenderer"});
    GameObject& prefab = MakeGameObject("Willow", {"Transform", "LODGroup"});
    auto& group = ComponentOf<LODGroup>(prefab);
    const LOD skinnedLevel[1] = {Level({ComponentOf<SkinnedMeshRenderer>(skinned).GetInstanceID()})};
    group.SetLODs(skinnedLevel, 1);
    {
        LogCapture log;
        EXPECT_EQ(Refresh(prefab).kind, kTreePrototypeInvalid);
        EXPECT_TRUE(log.Contains("The tree Willow couldn't be instanced because one of its LODs contains renderer of "
                                 "type other than MeshRenderer and BillboardRenderer."));
    }
    // A billboard without an asset has no bounds.
    GameObject& billboardObject = MakeGameObject("Willow Billboard", {"Transform", "BillboardRenderer"});
    // A billboard in the last level is allowed, so this prefab passes the type and order checks
    // and fails only when its bounds are sought.
    const LOD billboardLevel[1] = {Level({ComponentOf<BillboardRenderer>(billboardObject).GetInstanceID()})};
    group.SetLODs(billboardLevel, 1);
    LogCapture log;
    EXPECT_EQ(Refresh(prefab).kind, kTreePrototypeInvalid);
    EXPECT_TRUE(log.Contains("The tree Willow couldn't be instanced because bounds could not be determined."));
}

TEST_F(TreePrototypeDataTest, OnlyAnLODTreeTurnsWithItsInstance)
{
    TreeInstance instance;
    instance.widthScale = 2.0f;
    instance.heightScale = 3.0f;
    instance.rotation = 3.14159265f * 0.5f;
    const Vector3f position(10.0f, 1.0f, 20.0f);
    TreePrototypeData data;
    // Together with the instance scales, x becomes 2 × 1 = 2 and y becomes 3 × 2 = 6. The record
    // is filled by hand and needs no prefab.
    data.scale = Vector3f(1.0f, 2.0f, 1.0f);
    for (TreePrototypeKind kind : {kTreePrototypeMeshTree, kTreePrototypeLODTree})
    {
        data.kind = kind;
        const Matrix4x4f matrix = data.GetInstanceMatrix(position, instance);
        const Vector3f x = matrix.MultiplyVector3(Vector3f(1.0f, 0.0f, 0.0f));
        // Points take the translation and vectors do not, so the origin gives the position and the
        // axes give rotation and scale.
        const Vector3f origin = matrix.MultiplyPoint3(Vector3f(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(origin, position);
        EXPECT_NEAR(matrix.MultiplyVector3(Vector3f(0.0f, 1.0f, 0.0f)).y, 6.0f, 1e-5f);
        if (kind == kTreePrototypeLODTree)
        {
            // A quarter turn about y takes +x to -z.
            EXPECT_NEAR(x.x, 0.0f, 1e-5f);
            EXPECT_NEAR(x.z, -2.0f, 1e-5f);
        }
        else
        {
            // A mesh tree ignores the instance's rotation: +x stays +x, at length 2.
            EXPECT_NEAR(x.x, 2.0f, 1e-5f);
            EXPECT_NEAR(x.z, 0.0f, 1e-5f);
        }
        const Vector3f unrotated = data.GetInstanceMatrixUnrotated(position, instance).MultiplyVector3(Vector3f(1.0f, 0.0f, 0.0f));
        EXPECT_NEAR(unrotated.x, 2.0f, 1e-5f);
    }
}

TEST_F(TreePrototypeDataTest, InstanceEditsAreCheckedValidatedAndTold)
{
    TreeDatabase& trees = m_Terrain->GetTreeDatabase();
    const Mesh& mesh = MakeMesh(AABB(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
    // Without this prototype at index 0 the validation below would have no valid tree to keep.
    Refresh(MakeMeshTree("Ash", mesh, {&MakeTreeMaterial("Bark", m_Shader)}));
    TreeInstance tree;
    tree.position = Vector3f(0.25f, 0.0f, 0.25f);
    trees.GetInstances().push_back(tree);

    tree.position = Vector3f(0.75f, 0.5f, 0.75f);
    trees.SetTreeInstance(0, tree);
    EXPECT_EQ(trees.GetInstances()[0].position, Vector3f(0.75f, 0.5f, 0.75f));
    LogCapture log;
    // With one tree in the list, 1 is just past the end and -1 is below it. Each call is refused
    // with one log entry, and neither adds a tree.
    trees.SetTreeInstance(1, tree);
    trees.SetTreeInstance(-1, tree);
    EXPECT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(trees.GetInstances().size(), 1u);

    // A whole new list is validated: the tree of a prototype that does not exist goes.
    tree.index = 4;
    // GetInstances() gives the raw list, so a tree pushed here is not checked until
    // SetTreeInstances() runs.
    trees.GetInstances().push_back(tree);
    trees.SetTreeInstances();
    EXPECT_EQ(trees.GetInstances().size(), 1u);
    EXPECT_TRUE(log.Contains("Tree removed: invalid prototype 4"));

    trees.RemoveTreePrototype();
    EXPECT_TRUE(log.Contains("only implemented in editor"));
    EXPECT_FALSE(trees.NeedUpgradeScaledTreePrototypes()) << "current data keeps the prefabs' scale";
}

// Data of an older block kept trees at their prefab's scale of 1: its prototypes ignore the scale,
// and the asset says when an upgrade would change them.
TEST_F(TreePrototypeDataTest, PrototypesOfAnOlderBlockIgnoreThePrefabsScale)
{
    const Mesh& mesh = MakeMesh(AABB(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
    GameObject& prefab = MakeMeshTree("Yew", mesh, {&MakeTreeMaterial("Bark", m_TreeShader)});
    TreeDatabase& trees = m_Terrain->GetTreeDatabase();
    StoredBytes stored(false);
    // In stored order: no tree instances, then one prototype with an empty prefab reference and a
    // bend factor of 0.5, the value the last check finds again.
    stored.I32(0).I32(1).I32(0).Value(int64_t(0)).Value(0.5f);
    OldBlockTrees block{&trees};
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(stored.Bytes(), block);
    ASSERT_FALSE(result.outOfRange);
    ASSERT_TRUE(trees.GetPrototypesIgnoreScale());
    // The stored reference cannot name a prefab made at run time, so the ID is put in by hand. The
    // records do not follow until RefreshPrototypes() is called.
    trees.GetTreePrototypes()[0].prefab.m_InstanceID = prefab.GetInstanceID();

    struct ScaleCase
    {
        Vector3f scale;
        bool needsUpgrade;
    };
    // The comparison has a tolerance: 1.000001 still counts as a scale of 1, while 2 calls for an
    // upgrade. The case with 2 comes last, so the prefab is left at that scale for the checks
    // below.
    for (const ScaleCase& entry : {ScaleCase{Vector3f(1.0f, 1.0f, 1.000001f), false}, ScaleCase{Vector3f(2.0f, 2.0f, 2.0f), true}})
    {
        prefab.GetTransform()->SetLocalScale(entry.scale);
        EXPECT_EQ(trees.NeedUpgradeScaledTreePrototypes(), entry.needsUpgrade) << entry.scale.z;
    }
    trees.RefreshPrototypes();
    const TreePrototypeData& data = trees.GetPrototypeData()[0];
    EXPECT_EQ(data.kind, kTreePrototypeMeshTree);
    // The prefab is at scale 2 here, so a scale of 1 and unscaled extents show that its transform
    // was ignored.
    EXPECT_EQ(data.scale, Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(data.bounds.m_Extent, Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(data.bendFactor, 0.5f);
}
