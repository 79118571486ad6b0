// Source collection over a small scene of real mesh renderers, and over stand-ins of the collider
// and terrain components answered by the two test modules (re-run on the real modules once they
// answer these calls: the same tables).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Navigation/Building/Runtime/BuildSourceCollection.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildSource.h"
#include "Runtime/Navigation/Tests/FakePhysicsColliders.h"
#include "Runtime/Navigation/Tests/FakeTerrainModule.h"
#include "Runtime/Objects/ComponentRules/Tests/StandInComponents.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Rendering/Renderers/Tests/MeshRendererTestSupport.h"

namespace
{
using namespace NavBuild;

// Bit n of a mask admits layer n, so ~(1u << kOtherLayer) admits every layer but layer 5.
constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
constexpr uint32_t kOtherLayer = 5;

// Compares bits, not values: 0 and -0 count as different. An expected matrix must therefore be
// built by the same kind of steps as the collected one, not typed in as rounded numbers.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.m_Data, b.m_Data, sizeof(a.m_Data)) == 0;
}

// Common ground for the collection tests: it builds small hierarchies and wraps
// CollectBuildSources so that a test names only the arguments it cares about. Objects come out of
// the helpers inactive, and a test must activate those it wants collected.
class BuildSourceCollectionTest : public MeshRendererTest
{
protected:
    static Transform& TransformOf(GameObject& gameObject) { return *gameObject.GetTransform(); }

    // A GameObject with a Transform at `position` under `parent` (or a root), plus the components.
    GameObject& Place(const Vector3f& position, GameObject* parent, std::initializer_list<const char*> components = {})
    {
        GameObject& gameObject = MakeGameObjectWith({Transform::GetClassTypeRecord()});
        // The names must belong to registered types, since the lookup's result is dereferenced
        // unchecked. The collider and terrain names are registered by m_StandIns.
        for (const char* name : components)
            Attach(gameObject, *FindTypeByName(name));
        if (parent != nullptr)
        {
            EXPECT_TRUE(TransformOf(gameObject).SetParent(&TransformOf(*parent), 0));
        }
        // Set after the parent, so the position is relative to it: an object at x = 3 under
        // another at x = 3 ends up at x = 6 in the world.
        TransformOf(gameObject).SetLocalPosition(position);
        return gameObject;
    }

    // A mesh renderer showing `mesh` (0: none).
    GameObject& PlaceRenderer(const Vector3f& position, GameObject* parent, int32_t mesh)
    {
        GameObject& gameObject = Place(position, parent);
        Attach(gameObject, *MeshFilter::GetClassTypeRecord());
        Attach(gameObject, *MeshRenderer::GetClassTypeRecord());
        FilterOf(gameObject).SetSharedMesh(mesh);
        return gameObject;
    }

    // The component must already be attached under a registered type name; neither lookup is
    // checked before it is dereferenced.
    static Component& ComponentNamed(GameObject& gameObject, const char* name)
    {
        return *FindComponentOfType(gameObject, *FindTypeByName(name));
    }

    // Runs one collection and returns the sources in the order they were collected. A null root
    // means the whole scene, null bounds mean no bounds test, and the call's own result goes to
    // succeeded when that is given.
    std::vector<NavMeshBuildSource> Collect(Transform* root, int32_t geometry, const std::vector<NavMeshBuildMarkup>& markups = {},
        uint32_t layers = kAllLayers, const AABB* bounds = nullptr, int32_t defaultArea = 0, bool* succeeded = nullptr)
    {
        dynamic_array<NavMeshBuildSource> sources(kMemTempAlloc);
        // The list starts with a leftover entry, so a call that failed to clear it would return
        // one source too many in every test, including those that expect none.
        sources.push_back(NavMeshBuildSource()); // cleared by every call
        const bool result = CollectBuildSources(layers, bounds != nullptr ? *bounds : AABB(), root, bounds != nullptr, geometry,
            defaultArea, markups.data(), markups.size(), sources);
        if (succeeded != nullptr)
            *succeeded = result;
        return std::vector<NavMeshBuildSource>(sources.begin(), sources.end());
    }

    // Keeps the order of the sources, so comparing the returned vector also checks the order and
    // any duplicates.
    static std::vector<int32_t> ComponentsOf(const std::vector<NavMeshBuildSource>& sources)
    {
        std::vector<int32_t> ids;
        for (const NavMeshBuildSource& source : sources)
            ids.push_back(source.componentID);
        return ids;
    }

    // Outlives the fixture's objects: they are destroyed in TearDown.
    StandInComponentScope m_StandIns{"BoxCollider", "TerrainCollider", "Terrain"};
};

// A hierarchy A > B > C of mesh renderers, and beside it renderers that must not be collected.
class RenderMeshCollectionTest : public BuildSourceCollectionTest
{
protected:
    // Builds one object for each reason to be left out: a disabled renderer, no mesh, another
    // layer, and an inactive parent. In world space a, b and c stand at x = 0, 3 and 6.
    void SetUp() override
    {
        BuildSourceCollectionTest::SetUp();
        const int32_t cube = MakeCubeMesh(false).GetInstanceID();
        a = &PlaceRenderer(Vector3f(0, 0, 0), nullptr, cube);
        b = &PlaceRenderer(Vector3f(3, 0, 0), a, cube);
        c = &PlaceRenderer(Vector3f(3, 0, 0), b, cube);
        disabled = &PlaceRenderer(Vector3f(0, 0, 9), nullptr, cube);
        meshless = &PlaceRenderer(Vector3f(0, 0, 12), nullptr, 0);
        otherLayer = &PlaceRenderer(Vector3f(0, 0, 15), nullptr, cube);
        otherLayer->SetLayer(kOtherLayer);
        hidden = &Place(Vector3f(0, 0, 18), nullptr);
        hiddenChild = &PlaceRenderer(Vector3f(0, 0, 0), hidden, cube);
        for (GameObject* gameObject : {a, b, c, disabled, meshless, otherLayer})
            gameObject->Activate();
        // The object itself stays active, so only the renderer's own switch can keep it out.
        RendererOf(*disabled).SetEnabled(false);
        // The child is active by itself but its parent is not, so collection has to look at the
        // whole chain of parents, not just the object's own flag.
        hiddenChild->Activate();
        // The case above means nothing if objects start out active, so that is asserted here.
        ASSERT_FALSE(hidden->IsSelfActive());
        m_CubeID = cube;
    }

    // Sources are identified by their renderer's ID, while markups name the ID of a Transform,
    // which RootOf gives. The two must not be mixed.
    int32_t IdOf(GameObject* gameObject) { return RendererOf(*gameObject).GetInstanceID(); }
    int32_t RootOf(GameObject* gameObject) { return TransformOf(*gameObject).GetInstanceID(); }

    GameObject* a = nullptr;
    GameObject* b = nullptr;
    GameObject* c = nullptr;
    GameObject* disabled = nullptr;
    GameObject* meshless = nullptr;
    GameObject* otherLayer = nullptr;
    GameObject* hidden = nullptr;
    GameObject* hiddenChild = nullptr;
    int32_t m_CubeID = 0;
};

TEST_F(RenderMeshCollectionTest, TheSceneGivesEnabledRenderersWithMeshesOnTheMaskAsMeshSources)
{
    const std::vector<NavMeshBuildSource> all = Collect(nullptr, kBuildSourcesFromRenderMeshes, {}, ~(1u << kOtherLayer));
    const std::vector<int32_t> collected = ComponentsOf(all);
    // No order is promised for a whole scene, so the IDs are compared as a set. The size check
    // that follows catches a renderer collected twice, which the set would hide.
    const std::set<int32_t> ids(collected.begin(), collected.end());
    EXPECT_EQ(ids, (std::set<int32_t>{IdOf(a), IdOf(b), IdOf(c)}));
    EXPECT_EQ(all.size(), 3u);
    for (const NavMeshBuildSource& source : all)
    {
        EXPECT_EQ(source.shape, kBuildSourceMesh);
        EXPECT_EQ(source.sourceObjectID, m_CubeID);
        EXPECT_EQ(source.area, 0);
        // A mesh source carries its scale in the matrix and leaves size at zero.
        EXPECT_EQ(source.size[0] + source.size[1] + source.size[2], 0.0f);
    }
    const auto ofC = std::find_if(all.begin(), all.end(), [&](const NavMeshBuildSource& s) { return s.componentID == IdOf(c); });
    ASSERT_NE(ofC, all.end());
    EXPECT_TRUE(SameMatrix(ofC->transform, TransformOf(*c).GetLocalToWorldMatrix()));
    // Element 12 is the x translation: 0 + 3 + 3 through the three levels, so the matrix is the
    // world one and not the local one.
    EXPECT_EQ(ofC->transform.m_Data[12], 6.0f);

    // The mask is what left the other layer out.
    const std::vector<NavMeshBuildSource> withOther = Collect(nullptr, kBuildSourcesFromRenderMeshes);
    // The fourth is otherLayer. The disabled, meshless and hidden renderers stay out even with
    // every layer admitted.
    EXPECT_EQ(withOther.size(), 4u);
}

TEST_F(RenderMeshCollectionTest, ARootGivesItsSubtreeInHierarchyOrderAndAnInactiveRootNothing)
{
    // Under a root the order is fixed, parent before child, so the vectors are compared as they
    // are.
    EXPECT_EQ(ComponentsOf(Collect(&TransformOf(*a), kBuildSourcesFromRenderMeshes)),
        (std::vector<int32_t>{IdOf(a), IdOf(b), IdOf(c)}));
    EXPECT_EQ(ComponentsOf(Collect(&TransformOf(*b), kBuildSourcesFromRenderMeshes)), (std::vector<int32_t>{IdOf(b), IdOf(c)}));
    // hiddenChild is active by itself and has a mesh, so only the inactive root can empty this
    // list.
    EXPECT_TRUE(Collect(&TransformOf(*hidden), kBuildSourcesFromRenderMeshes).empty());
    EXPECT_TRUE(Collect(&TransformOf(*disabled), kBuildSourcesFromRenderMeshes).empty());
    EXPECT_TRUE(Collect(&TransformOf(*meshless), kBuildSourcesFromRenderMeshes).empty());
}

// Checks how markups combine. For areas, the markup nearest above a renderer wins wherever it
// stands in the list, and among markups for the same root the later one wins. An ignore flag, once
// set for a root, is not undone by a later markup and removes the whole subtree.
TEST_F(RenderMeshCollectionTest, MarkupsOverrideAreasDownTheirSubtreeAndIgnoreFlagsStaySet)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<GameObject*, NavMeshBuildMarkup>> markups;
        std::vector<std::pair<GameObject*, int32_t>> expected; // collected renderers and their areas
    };
    // The fields are the override flag, the area, the ignore flag and the root's ID. The root
    // stays 0 here and is filled in for each case below.
    auto area = [](int32_t value) { return NavMeshBuildMarkup{1, value, 0, 0}; };
    const NavMeshBuildMarkup ignore{0, 0, 1, 0};
    const std::vector<Case> cases = {
        {"no markup: the default area", {}, {{a, 7}, {b, 7}, {c, 7}}},
        {"two markups for one root: the later area", {{a, area(3)}, {a, area(4)}}, {{a, 4}, {b, 4}, {c, 4}}},
        {"an ignore flag stays set under a later area", {{a, ignore}, {a, area(3)}}, {}},
        {"a child's markup overrides its parent's", {{a, area(3)}, {b, area(5)}}, {{a, 3}, {b, 5}, {c, 5}}},
        {"the child's markup first", {{b, area(5)}, {a, area(3)}}, {{a, 3}, {b, 5}, {c, 5}}},
        {"a leaf's markup", {{c, area(2)}}, {{a, 7}, {b, 7}, {c, 2}}},
        {"an ignored middle hides its subtree", {{b, ignore}}, {{a, 7}}},
        {"a markup outside the hierarchy", {{disabled, area(9)}}, {{a, 7}, {b, 7}, {c, 7}}},
    };
    for (const Case& test : cases)
    {
        std::vector<NavMeshBuildMarkup> markups;
        for (const auto& [target, markup] : test.markups)
        {
            markups.push_back(markup);
            markups.back().rootInstanceID = RootOf(target);
        }
        // The default area 7 is used by no markup in the table, so a 7 in the result shows that no
        // markup reached that renderer.
        const std::vector<NavMeshBuildSource> sources = Collect(&TransformOf(*a), kBuildSourcesFromRenderMeshes, markups, kAllLayers,
            nullptr, 7);
        std::vector<std::pair<int32_t, int32_t>> got, want;
        for (const NavMeshBuildSource& source : sources)
            got.push_back({source.componentID, source.area});
        for (const auto& [target, expectedArea] : test.expected)
            want.push_back({IdOf(target), expectedArea});
        // Compares pairs in order, so a wrong area, a missing renderer and a changed order all
        // fail, and the message names the case.
        EXPECT_EQ(got, want) << test.name;
    }
}

TEST_F(RenderMeshCollectionTest, BoundsKeepOnlyRenderersWhoseWorldBoxesOverlapThem)
{
    // An AABB is given as centre and half size: this one spans x from -1 to 1, which leaves out b
    // at 3 and c at 6.
    const AABB aroundA(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    EXPECT_EQ(ComponentsOf(Collect(&TransformOf(*a), kBuildSourcesFromRenderMeshes, {}, kAllLayers, &aroundA)),
        (std::vector<int32_t>{IdOf(a)}));
    // Spans x from 2.5 to 6.5. The root a lies outside but b and c are still found, so a rejected
    // parent does not end the walk through its children.
    const AABB aroundBAndC(Vector3f(4.5f, 0, 0), Vector3f(2, 1, 1));
    EXPECT_EQ(ComponentsOf(Collect(&TransformOf(*a), kBuildSourcesFromRenderMeshes, {}, kAllLayers, &aroundBAndC)),
        (std::vector<int32_t>{IdOf(b), IdOf(c)}));
}

TEST_F(BuildSourceCollectionTest, CollidersWithoutAPhysicsModuleFailWithAnEmptyList)
{
    // Starts as true so that the false below can only come from the call.
    bool succeeded = true;
    EXPECT_TRUE(Collect(nullptr, kBuildSourcesFromPhysicsColliders, {}, kAllLayers, nullptr, 0, &succeeded).empty());
    EXPECT_FALSE(succeeded);
    // Render meshes need no physics.
    Collect(nullptr, kBuildSourcesFromRenderMeshes, {}, kAllLayers, nullptr, 0, &succeeded);
    // The flag still held false from the collider call, so true shows that this call set it.
    EXPECT_TRUE(succeeded);
}

TEST_F(BuildSourceCollectionTest, ColliderShapesBecomeSourcesByKind)
{
    FakePhysicsColliders physics;
    Mesh& colliderMesh = *MakeMesh();
    const Quaternionf turn = Quaternionf(0.0f, 0.38268343f, 0.0f, 0.92387953f); // 45° about y
    struct Case
    {
        int32_t kind;
        int32_t shape;
    };
    // The last row uses a kind outside the four named ones, which is taken as a box.
    const std::vector<Case> cases = {{PhysicsColliderShape::kMesh, kBuildSourceMesh}, {PhysicsColliderShape::kBox, kBuildSourceBox},
        {PhysicsColliderShape::kSphere, kBuildSourceSphere}, {PhysicsColliderShape::kCapsule, kBuildSourceCapsule},
        {7, kBuildSourceBox}};
    std::vector<Component*> colliders;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        GameObject& holder = Place(Vector3f(float(i) * 10.0f, 0, 0), nullptr, {"BoxCollider"});
        holder.Activate();
        colliders.push_back(&ComponentNamed(holder, "BoxCollider"));
        FakePhysicsColliders::Collider& collider =
            physics.Add(*colliders.back(), cases[i].kind, AABB(Vector3f(float(i) * 10.0f, 0, 0), Vector3f(1, 1, 1)));
        // The y position and all three sizes differ from the query box given to Add, so a source
        // built from that box instead of the shape would be noticed.
        const float position[3] = {float(i) * 10.0f, 2.0f, 3.0f}, size[3] = {2.0f, 4.0f, 6.0f};
        std::memcpy(collider.shape.position, position, sizeof(position));
        std::memcpy(collider.shape.size, size, sizeof(size));
        collider.shape.rotation[1] = turn.y;
        collider.shape.rotation[3] = turn.w;
        // Only the mesh kind gets a mesh, and the checks below expect an object ID from that kind
        // alone.
        collider.shape.mesh = cases[i].kind == PhysicsColliderShape::kMesh ? &colliderMesh : nullptr;
    }
    const std::vector<NavMeshBuildSource> sources = Collect(nullptr, kBuildSourcesFromPhysicsColliders, {}, kAllLayers, nullptr, 4);
    ASSERT_EQ(sources.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const NavMeshBuildSource& source = sources[i];
        const Vector3f position(float(i) * 10.0f, 2.0f, 3.0f);
        // A mesh collider's size goes into the matrix as scale and the source's size stays 0. For
        // the other kinds the matrix holds only position and rotation, and the size travels in the
        // source, so it is not applied twice.
        Matrix4x4f expected;
        if (cases[i].kind == PhysicsColliderShape::kMesh)
            expected.SetTRS(position, turn, Vector3f(2, 4, 6));
        else
            expected.SetTR(position, turn);
        EXPECT_EQ(source.shape, cases[i].shape) << "kind " << cases[i].kind;
        EXPECT_TRUE(SameMatrix(source.transform, expected)) << "kind " << cases[i].kind;
        const bool mesh = cases[i].kind == PhysicsColliderShape::kMesh;
        EXPECT_EQ(source.size[1], mesh ? 0.0f : 4.0f) << "kind " << cases[i].kind;
        EXPECT_EQ(source.sourceObjectID, mesh ? colliderMesh.GetInstanceID() : 0) << "kind " << cases[i].kind;
        EXPECT_EQ(source.area, 4);
        // Sources come in the order the colliders were added, which is what lets index i pair the
        // two lists.
        EXPECT_EQ(source.componentID, colliders[i]->GetInstanceID());
    }
}

TEST_F(BuildSourceCollectionTest, TheColliderQueryIsTheBoundsOrTheWholeWorldAndARootAsksForItsHierarchy)
{
    FakePhysicsColliders physics;
    // The mask 0x30 admits layers 4 and 5; it must reach the physics query unchanged.
    Collect(nullptr, kBuildSourcesFromPhysicsColliders, {}, 0x30);
    EXPECT_EQ(physics.overlapQueries, 1);
    EXPECT_EQ(physics.lastQuery.m_Center, Vector3f(0, 0, 0));
    // Without bounds the query is a box around the origin with half size 1e10, standing for the
    // whole world.
    EXPECT_EQ(physics.lastQuery.m_Extent, Vector3f(1e10f, 1e10f, 1e10f));
    EXPECT_EQ(physics.lastLayerMask, 0x30);
    EXPECT_EQ(physics.lastTriggerInteraction, 0);
    const AABB bounds(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    Collect(nullptr, kBuildSourcesFromPhysicsColliders, {}, kAllLayers, &bounds);
    EXPECT_EQ(physics.lastQuery.m_Center, bounds.m_Center);
    EXPECT_EQ(physics.lastQuery.m_Extent, bounds.m_Extent);

    // Under a root: the hierarchy's colliders, checked against the mask here, not by a query.
    GameObject& root = Place(Vector3f(0, 0, 0), nullptr, {"BoxCollider"});
    // Each object from here on except this one fails for a single reason: a disabled collider,
    // another layer, a collider that cannot be described, or an ignore markup. A lost check
    // therefore shows up as one extra ID.
    GameObject& kept = Place(Vector3f(0, 0, 0), &root, {"BoxCollider"});
    GameObject& off = Place(Vector3f(0, 0, 0), &root, {"BoxCollider"});
    GameObject& otherLayer = Place(Vector3f(0, 0, 0), &root, {"BoxCollider"});
    GameObject& undescribed = Place(Vector3f(0, 0, 0), &root, {"BoxCollider"});
    GameObject& ignored = Place(Vector3f(0, 0, 0), &root, {"BoxCollider"});
    otherLayer.SetLayer(kOtherLayer);
    for (GameObject* holder : {&root, &kept, &off, &otherLayer, &undescribed, &ignored})
        holder->Activate();
    const AABB far(Vector3f(500, 0, 0), Vector3f(1, 1, 1)); // no query would find these
    for (GameObject* holder : {&root, &kept, &off, &otherLayer, &undescribed, &ignored})
        physics.Add(ComponentNamed(*holder, "BoxCollider"), PhysicsColliderShape::kBox, far);
    // The indices follow the order of the Add loop: 2 is off and 4 is undescribed. Both lists must
    // keep the same order.
    physics.colliders[2].enabled = false;
    physics.colliders[4].describable = false;
    const NavMeshBuildMarkup markup{0, 0, 1, TransformOf(ignored).GetInstanceID()};
    const std::vector<NavMeshBuildSource> sources =
        Collect(&TransformOf(root), kBuildSourcesFromPhysicsColliders, {markup}, ~(1u << kOtherLayer));
    EXPECT_EQ(physics.hierarchyQueries, 1);
    // Still the two queries from the start of the test, so collecting under a root made no overlap
    // query of its own.
    EXPECT_EQ(physics.overlapQueries, 2);
    EXPECT_EQ(ComponentsOf(sources), (std::vector<int32_t>{ComponentNamed(root, "BoxCollider").GetInstanceID(),
                                         ComponentNamed(kept, "BoxCollider").GetInstanceID()}));
}

// Terrains on stand-in components, answered by the test terrain module.
class TerrainCollectionTest : public BuildSourceCollectionTest
{
protected:
    // Places an active object with a Terrain component and registers it with the test module. The
    // same position serves as the local one and as the module's, so a parent should stand at the
    // origin. The reference points into the module's list, which the next call extends, so use it
    // at once, copy it, or take references after the last terrain is added.
    FakeTerrainModule::Terrain& AddTerrain(const Vector3f& position, GameObject* parent, bool withData = true)
    {
        GameObject& holder = Place(position, parent, {"Terrain"});
        holder.Activate();
        FakeTerrainModule::Terrain terrain;
        terrain.component = &ComponentNamed(holder, "Terrain");
        terrain.data = withData ? MakeMesh() : nullptr; // any object stands for the terrain data
        terrain.position = position;
        m_Terrains.terrains.push_back(terrain);
        return m_Terrains.terrains.back();
    }
    static int32_t IdOf(const FakeTerrainModule::Terrain& terrain) { return terrain.component->GetInstanceID(); }

    FakeTerrainModule m_Terrains;
};

TEST_F(TerrainCollectionTest, ActiveTerrainsWithDataOnTheMaskBecomeTerrainSources)
{
    GameObject& root = Place(Vector3f(0, 0, 0), nullptr);
    root.Activate();
    AddTerrain(Vector3f(10, 1, 20), &root);
    AddTerrain(Vector3f(40, 0, 0), nullptr, false);
    // On its own object rather than under root, this terrain has data and is active, so the mask
    // alone decides about it.
    AddTerrain(Vector3f(60, 0, 0), nullptr).component->GetGameObjectPtr()->SetLayer(kOtherLayer);
    AddTerrain(Vector3f(80, 0, 0), nullptr);
    // Taken only now, after the last AddTerrain, because that call changes the list these
    // references point into. Indices 0 and 3 are the two terrains that should be collected.
    const FakeTerrainModule::Terrain& first = m_Terrains.terrains[0];
    const FakeTerrainModule::Terrain& last = m_Terrains.terrains[3];

    const std::vector<NavMeshBuildSource> all = Collect(nullptr, kBuildSourcesFromRenderMeshes, {}, ~(1u << kOtherLayer), nullptr, 3);
    ASSERT_EQ(ComponentsOf(all), (std::vector<int32_t>{IdOf(first), IdOf(last)}));
    // The expected matrix is a pure translation to the position the module reports.
    Matrix4x4f translation;
    translation.SetTranslate(Vector3f(10, 1, 20));
    EXPECT_TRUE(SameMatrix(all[0].transform, translation));
    EXPECT_EQ(all[0].shape, kBuildSourceTerrain);
    // The source names the terrain's data, while componentID names the Terrain component.
    EXPECT_EQ(all[0].sourceObjectID, first.data->GetInstanceID());
    EXPECT_EQ(all[0].area, 3);

    // A root keeps the terrains at or below it; bounds keep those whose world boxes they meet;
    // markups reach terrains as any other object.
    EXPECT_EQ(ComponentsOf(Collect(&TransformOf(root), kBuildSourcesFromRenderMeshes)), (std::vector<int32_t>{IdOf(first)}));
    // Spans x from 83 to 85 and z from 3 to 5, clear of the terrain's position at x = 80, z = 0.
    // It is found by its world box, not by its position.
    const AABB nearLast(Vector3f(84, 0, 4), Vector3f(1, 1, 1));
    EXPECT_EQ(ComponentsOf(Collect(nullptr, kBuildSourcesFromRenderMeshes, {}, kAllLayers, &nearLast)),
        (std::vector<int32_t>{IdOf(last)}));
    // The markup names the parent, not the terrain's own object, so area 6 has to be handed down
    // the hierarchy.
    const NavMeshBuildMarkup area{1, 6, 0, TransformOf(root).GetInstanceID()};
    EXPECT_EQ(Collect(&TransformOf(root), kBuildSourcesFromRenderMeshes, {area})[0].area, 6);
    const NavMeshBuildMarkup ignore{0, 0, 1, TransformOf(root).GetInstanceID()};
    EXPECT_TRUE(Collect(&TransformOf(root), kBuildSourcesFromRenderMeshes, {ignore}).empty());
}

TEST_F(TerrainCollectionTest, WithCollidersATerrainNeedsItsTerrainColliderAmongTheCollectedOnes)
{
    FakePhysicsColliders physics;
    // Copies, not references: the next AddTerrain changes the list, and the component pointer in a
    // copy is enough to identify the terrain later.
    const FakeTerrainModule::Terrain collided = AddTerrain(Vector3f(0, 0, 0), nullptr);
    const FakeTerrainModule::Terrain outside = AddTerrain(Vector3f(100, 0, 0), nullptr);
    AddTerrain(Vector3f(200, 0, 0), nullptr); // no collider at all
    for (const FakeTerrainModule::Terrain* terrain : {&collided, &outside})
    {
        GameObject& holder = *terrain->component->GetGameObjectPtr();
        Attach(holder, *FindTypeByName("TerrainCollider"));
        // A terrain collider has no shape the builder takes: only its terrain is collected.
        physics.Add(ComponentNamed(holder, "TerrainCollider"), PhysicsColliderShape::kBox, terrain->position == Vector3f(0, 0, 0)
                ? AABB(Vector3f(4, 0, 4), Vector3f(4, 1, 4))
                : AABB(Vector3f(104, 0, 4), Vector3f(4, 1, 4))).describable = false;
    }
    // Reaches x = 50. The first collider covers x from 0 to 8 and is met; the second covers 100 to
    // 108 and is not, so its terrain is left out although it has a collider.
    const AABB query(Vector3f(0, 0, 0), Vector3f(50, 50, 50));
    EXPECT_EQ(ComponentsOf(Collect(nullptr, kBuildSourcesFromPhysicsColliders, {}, kAllLayers, &query)),
        (std::vector<int32_t>{IdOf(collided)}));
    // Without bounds the query reaches the second one too.
    EXPECT_EQ(ComponentsOf(Collect(nullptr, kBuildSourcesFromPhysicsColliders)), (std::vector<int32_t>{IdOf(collided), IdOf(outside)}));
}
} // namespace
