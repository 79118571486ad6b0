/*
 * Makes each built-in shape and checks its components, mesh, collider setup and material. The
 * fixture installs a recorder in place of the real PrimitiveServices, so the tests see which steps
 * CreatePrimitive asked for and on which component, without real meshes or physics. Meshes come
 * from a built-in resource file that a test writes before creating shapes. Every object made is
 * remembered and destroyed in TearDown.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Geometry/CreatePrimitive.h"
#include "Runtime/Player/Geometry/PrimitiveServices.h"
#include "Runtime/Player/Geometry/Tests/PrimitiveTestClasses.h"
#include "Runtime/Player/Resources/Tests/BuiltinResourcesFileFixture.h"

namespace
{
// Records every step the mesh, physics and materials subsystems would take.
class PrimitiveServicesRecorder : public PrimitiveServices
{
public:
    void SetSharedMesh(Component& meshFilter, int32_t meshID) override
    {
        // The pointers keep only the latest component, while the vectors gather every call, so a
        // step taken twice shows up as an extra element.
        m_MeshFilter = &meshFilter;
        m_MeshIDs.push_back(meshID);
    }
    void SetCapsuleHeight(Component& capsuleCollider, float height) override
    {
        m_CapsuleCollider = &capsuleCollider;
        m_CapsuleHeights.push_back(height);
    }
    int32_t GetBuiltinStandardMaterial() override { return m_DefaultMaterial; }
    void SetMaterial(Component& renderer, int32_t materialID, int32_t index) override
    {
        m_Renderer = &renderer;
        m_Materials.push_back({materialID, index});
    }

    // 0 stands for no default material, as in the neutral services; tests that want one set it
    // themselves.
    int32_t m_DefaultMaterial = 0;
    Component* m_MeshFilter = nullptr;
    Component* m_CapsuleCollider = nullptr;
    Component* m_Renderer = nullptr;
    std::vector<int32_t> m_MeshIDs;
    std::vector<float> m_CapsuleHeights;
    std::vector<std::pair<int32_t, int32_t>> m_Materials;
};

// The local identifiers of the six primitive meshes in the built-in file.
constexpr int64_t kPrimitiveMeshLocalIDs[] = {10202, 10206, 10207, 10208, 10209, 10210};

// Lends its recorder to the global services slot for the length of one test and keeps track of the
// GameObjects that the test makes.
class CreatePrimitiveTest : public BuiltinResourcesFileTest
{
protected:
    void SetUp() override
    {
        BuiltinResourcesFileTest::SetUp();
        SetPrimitiveServices(&m_Services);
        // Taken before the test makes anything, so a later count can show that a refused type left
        // no object behind.
        m_GameObjectsBefore = CountGameObjects();
    }

    void TearDown() override
    {
        // The slot points at m_Services, a member of this fixture, so it must be put back to the
        // neutral services before the fixture goes away.
        SetPrimitiveServices(nullptr);
        // The objects go before the base class tears down the resource file setup beneath them.
        for (GameObject* made : m_Made)
            DestroyObject(made);
        BuiltinResourcesFileTest::TearDown();
    }

    void WritePrimitiveMeshes()
    {
        // All six meshes go into one file as objects of the test mesh class, each under its own
        // local identifier.
        std::vector<FileObject> objects;
        for (int64_t localID : kPrimitiveMeshLocalIDs)
            objects.push_back({localID, ResourcesTestMesh::GetClassTypeRecord()});
        WriteBuiltinFile(objects);
    }

    GameObject* Create(int32_t type)
    {
        GameObject* made = CreatePrimitive(type);
        // A refused type gives null, which must not reach the destroy loop in TearDown.
        if (made != nullptr)
            m_Made.push_back(made);
        return made;
    }

    static size_t CountGameObjects()
    {
        dynamic_array<Object*> objects(kMemTempAlloc);
        // Counting through the object registry also notices an object that was created but never
        // returned.
        FindObjectsOfType(GameObject::GetClassTypeRecord(), objects);
        return objects.size();
    }

    static std::vector<std::string> ComponentNames(const GameObject& gameObject)
    {
        std::vector<std::string> names;
        // Names are listed in component order, so comparing lists checks the order as well as the
        // set.
        for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
            names.push_back(gameObject.GetComponentAtIndex(i).GetTypeRecord()->className);
        return names;
    }

    PrimitiveServicesRecorder m_Services;
    std::vector<GameObject*> m_Made;
    size_t m_GameObjectsBefore = 0;
};

TEST_F(CreatePrimitiveTest, EachShapeHasItsNameComponentsMeshColliderAndMaterial)
{
    WritePrimitiveMeshes();
    m_Services.m_DefaultMaterial = 4242;
    struct Row
    {
        int32_t type;
        const char* name;
        const char* collider;
        int64_t meshLocalID;
        bool capsuleHeightTwo;
        bool colliderReset;
    };
    // The mesh identifiers do not follow the order of the types: the sphere, type 0, uses 10207,
    // and the cylinder, type 2, uses 10206.
    const Row rows[] = {
        {kPrimitiveSphere, "Sphere", "SphereCollider", 10207, false, false},
        {kPrimitiveCapsule, "Capsule", "CapsuleCollider", 10208, true, false},
        // A capsule collider, not a mesh collider.
        {kPrimitiveCylinder, "Cylinder", "CapsuleCollider", 10206, true, false},
        {kPrimitiveCube, "Cube", "BoxCollider", 10202, false, true},
        {kPrimitivePlane, "Plane", "MeshCollider", 10209, false, true},
        {kPrimitiveQuad, "Quad", "MeshCollider", 10210, false, true},
    };
    // A collider added to a GameObject is reset once on its own; fitting it resets it again.
    GameObject& plain = CreateGameObject("Plain", {"BoxCollider"});
    m_Made.push_back(&plain);
    // Index 1, because the Transform comes first. Measuring the resets that adding a collider
    // causes avoids fixing that number in the test.
    const int32_t addedResets = dynamic_cast<PrimitiveTestComponent&>(plain.GetComponentAtIndex(1)).m_ResetCount;

    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Assigning a fresh recorder empties the vectors but keeps the object's address, so the
        // installed pointer stays good. It also clears the default material, which is why that is
        // set again.
        m_Services = PrimitiveServicesRecorder();
        m_Services.m_DefaultMaterial = 4242;
        LogCapture capture;

        GameObject* made = Create(row.type);

        ASSERT_NE(made, nullptr);
        // A shape whose mesh and collider are available must be made without logging anything.
        EXPECT_TRUE(capture.Empty());
        EXPECT_STREQ(made->GetName(), row.name);
        EXPECT_TRUE(made->IsActiveInHierarchy());
        // This also backs the fixed indices below: filter at 1, collider at 2, renderer at 3.
        EXPECT_EQ(ComponentNames(*made), (std::vector<std::string>{"Transform", "MeshFilter", row.collider, "MeshRenderer"}));
        Component& filter = made->GetComponentAtIndex(1);
        Component& collider = made->GetComponentAtIndex(2);
        Component& renderer = made->GetComponentAtIndex(3);

        EXPECT_EQ(m_Services.m_MeshFilter, &filter);
        // The file knows the mesh by local identifier, but the service receives an instance ID, so
        // the expected value is converted. One element means the mesh was set exactly once.
        EXPECT_EQ(m_Services.m_MeshIDs, std::vector<int32_t>{BuiltinIDOf(row.meshLocalID)});
        if (row.capsuleHeightTwo)
        {
            EXPECT_EQ(m_Services.m_CapsuleCollider, &collider);
            EXPECT_EQ(m_Services.m_CapsuleHeights, std::vector<float>{2.0f});
        }
        else
        {
            EXPECT_TRUE(m_Services.m_CapsuleHeights.empty());
        }
        // The cube, plane and quad are reset once more to fit their mesh, giving addedResets + 1;
        // the sphere, capsule and cylinder stay at addedResets.
        EXPECT_EQ(dynamic_cast<PrimitiveTestComponent&>(collider).m_ResetCount, addedResets + (row.colliderReset ? 1 : 0));
        EXPECT_EQ(m_Services.m_Renderer, &renderer);
        // One call, giving material 4242 to the renderer's slot 0.
        EXPECT_EQ(m_Services.m_Materials, (std::vector<std::pair<int32_t, int32_t>>{{4242, 0}}));
    }
}

TEST_F(CreatePrimitiveTest, ATypeOutsideTheSixMakesNothing)
{
    WritePrimitiveMeshes();
    // 6 is the first number past the quad. -1 is compared as unsigned, where it becomes
    // 4294967295, and so fails the same range check.
    for (int32_t type : {6, -1, 1000})
    {
        SCOPED_TRACE(type);
        EXPECT_EQ(Create(type), nullptr);
        // Null alone would not show that nothing was made; the unchanged count does.
        EXPECT_EQ(CountGameObjects(), m_GameObjectsBefore);
        EXPECT_TRUE(m_Services.m_MeshIDs.empty());
    }
}

TEST_F(CreatePrimitiveTest, AMissingMeshIsReportedAndLeavesTheFilterEmpty)
{
    // The built-in file holds every mesh but the cube's.
    WriteBuiltinFile({{10207, ResourcesTestMesh::GetClassTypeRecord()}});
    LogCapture capture;

    GameObject* cube = Create(kPrimitiveCube);

    ASSERT_NE(cube, nullptr);
    // The lookup reports the missing mesh exactly once, and the cube is made all the same.
    EXPECT_EQ(capture.Messages(),
        std::vector<std::string>{"The resource Cube.fbx could not be loaded from the resource file!"});
    // With no mesh found, SetSharedMesh is not called at all, rather than called with 0.
    EXPECT_TRUE(m_Services.m_MeshIDs.empty());
    // Without a default material the renderer's first material becomes none.
    EXPECT_EQ(m_Services.m_Materials, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));
}

// A player without the physics module knows the collider classes but cannot make them: each shape
// then comes without its collider, with nothing logged, and is otherwise whole.
TEST_F(CreatePrimitiveTest, AColliderClassThatCannotBeMadeIsLeftOutQuietly)
{
    WritePrimitiveMeshes();
    m_Services.m_DefaultMaterial = 4242;
    // Remembers a type record together with the factory it had, so that the swap below can be
    // undone.
    struct SavedFactory
    {
        TypeRecord* record;
        ObjectFactory factory;
    };
    std::vector<SavedFactory> saved;
    for (const char* collider : {"SphereCollider", "CapsuleCollider", "BoxCollider", "MeshCollider"})
    {
        // The lookup gives a const record, but the factory has to be replaced in the registered
        // record itself, since that is the one CreatePrimitive consults.
        auto* record = const_cast<TypeRecord*>(FindTypeByName(collider));
        ASSERT_NE(record, nullptr) << collider;
        saved.push_back({record, record->factory});
        // With this factory in place, CreatePrimitive is expected to take the branch that leaves
        // the collider class out of the component list.
        record->factory = &CreateNoObjectInstance;
    }
    for (int32_t type = kPrimitiveSphere; type <= kPrimitiveQuad; ++type)
    {
        SCOPED_TRACE(type);
        m_Services = PrimitiveServicesRecorder();
        m_Services.m_DefaultMaterial = 4242;
        LogCapture capture;
        GameObject* made = Create(type);
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(capture.Empty()) << (capture.Messages().empty() ? "" : capture.Messages()[0]);
        // Without a collider the renderer moves up from index 3 to index 2, where the check below
        // looks for it.
        EXPECT_EQ(ComponentNames(*made), (std::vector<std::string>{"Transform", "MeshFilter", "MeshRenderer"}));
        EXPECT_EQ(m_Services.m_MeshIDs.size(), 1u);
        // The capsule and cylinder would normally set a height; with no collider found, that step
        // is skipped.
        EXPECT_TRUE(m_Services.m_CapsuleHeights.empty());
        EXPECT_EQ(m_Services.m_Renderer, &made->GetComponentAtIndex(2));
        EXPECT_EQ(m_Services.m_Materials, (std::vector<std::pair<int32_t, int32_t>>{{4242, 0}}));
    }
    // The type records are shared by the whole process, so later tests need their real factories
    // back.
    for (const SavedFactory& entry : saved)
        entry.record->factory = entry.factory;
}

TEST_F(CreatePrimitiveTest, WithoutServicesAPrimitiveStillHasItsComponents)
{
    WritePrimitiveMeshes();
    // SetUp installed the recorder; null swaps it for the neutral services, whose steps do
    // nothing.
    SetPrimitiveServices(nullptr);

    GameObject* sphere = Create(kPrimitiveSphere);

    ASSERT_NE(sphere, nullptr);
    // The components come from CreateGameObject, not from the services, so all of them are still
    // there.
    EXPECT_EQ(ComponentNames(*sphere), (std::vector<std::string>{"Transform", "MeshFilter", "SphereCollider", "MeshRenderer"}));
    // The recorder is no longer installed, so it must not have heard of the mesh.
    EXPECT_TRUE(m_Services.m_MeshIDs.empty());
}
}  // namespace
