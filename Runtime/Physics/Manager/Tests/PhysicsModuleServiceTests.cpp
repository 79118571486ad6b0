// What other modules ask of 3D physics through its service object: the colliders of a hierarchy,
// a body's state, velocity and kind, the gravity, a collider's material and mesh, cooked bytes of
// a mesh, and the automatic synchronisation of Transforms.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/MeshCollider.h"
#include "Runtime/Physics/Colliders/PhysicMaterial.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Colliders/Tests/MeshColliderTestMeshes.h"
#include "Runtime/Physics/Kit/KitActor.h"

namespace
{
using PhysicsModuleServiceTest = MeshColliderTestBase;

// Component pointers are compared rather than counts, in exact order, so the test pins how
// disabled colliders leave the list as well as which ones leave it.
TEST_F(PhysicsModuleServiceTest, CollidersOfAHierarchyLoseTheDisabledOnesToTheLastEntry)
{
    GameObject& root = MakeGameObject("root", {"BoxCollider", "SphereCollider", "CapsuleCollider"});
    GameObject& child = MakeGameObject("child", {"BoxCollider"});
    ASSERT_TRUE(child.GetTransform()->SetParent(root.GetTransform(), 0));
    // Index 0 is the Transform that MakeGameObject creates first, so the three colliders follow at
    // 1 to 3 in the order they were named.
    Component* a = &root.GetComponentAtIndex(1);
    Component* b = &root.GetComponentAtIndex(2);
    Component* c = &root.GetComponentAtIndex(3);
    Component* d = Get<BoxCollider>(child);
    static_cast<Collider*>(a)->SetEnabled(false);
    PhysicsModuleInterface& physics = GetPhysicsModuleInterface();
    struct Case
    {
        bool childActive, includeInactive, includeDisabled;
        std::vector<Component*> expected;
    };
    // In the third row the inactive child is skipped, leaving a, b, c; a is disabled, so the last
    // entry c moves into its place and the list shrinks to c, b. The second row removes nothing
    // and so shows the plain gathering order, the root's components before the child's.
    const Case cases[] = {
        // A's place goes to the last entry, the child's box.
        {true, false, false, {d, b, c}},
        {true, false, true, {a, b, c, d}},
        {false, false, false, {c, b}},
        {false, true, false, {d, b, c}},
    };
    for (const Case& row : cases)
    {
        child.SetActive(row.childActive);
        dynamic_array<Component*> found(kMemTempAlloc);
        // The null entry also guards the removal of disabled colliders: it must work only on what
        // this call appended, since the expected list keeps the null at index 0.
        found.push_back(nullptr); // what the caller had stays first
        physics.GetColliders(root, row.includeInactive, row.includeDisabled, found);
        EXPECT_EQ(std::vector<Component*>(found.begin(), found.end()),
            [&] { std::vector<Component*> all{nullptr}; all.insert(all.end(), row.expected.begin(), row.expected.end()); return all; }())
            << row.childActive << row.includeInactive << row.includeDisabled;
    }
    // The fixture's TearDown destroys each GameObject it made one by one, root first. A child
    // still parented would go with the root and leave a dangling pointer in that list, so it is
    // detached here.
    child.SetActive(true);
    ASSERT_TRUE(child.GetTransform()->SetParent(nullptr, 0));
}

TEST_F(PhysicsModuleServiceTest, ABodysStateVelocityAndKindAndTheGravityAreReadAndSet)
{
    GameObject& ball = MakeGameObject("ball", {"SphereCollider", "Rigidbody"}, Vector3f(0.0f, 5.0f, 0.0f));
    Rigidbody& body = *Get<Rigidbody>(ball);
    PhysicsModuleInterface& physics = GetPhysicsModuleInterface();
    PhysicsRigidbodyState state;
    state.position[0] = 2.0f;
    // The two components set here give 0.6² + 0.8² = 0.36 + 0.64 = 1, a unit quaternion, so
    // normalising it on the way in or out would not change the values compared below.
    state.rotation[2] = 0.6f;
    state.rotation[3] = 0.8f;
    state.velocity[1] = -3.0f;
    state.angularVelocity[0] = 1.5f;
    physics.SetRigidbodyState(body, state);
    PhysicsRigidbodyState read;
    ASSERT_TRUE(physics.GetRigidbodyState(body, read));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(read.position[i], state.position[i]) << i;
        EXPECT_FLOAT_EQ(read.velocity[i], state.velocity[i]) << i;
        EXPECT_FLOAT_EQ(read.angularVelocity[i], state.angularVelocity[i]) << i;
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(read.rotation[i], state.rotation[i]) << i;
    Vector3f velocity;
    ASSERT_TRUE(physics.GetRigidbodyVelocity(body, velocity));
    EXPECT_EQ(velocity, Vector3f(0.0f, -3.0f, 0.0f));
    EXPECT_FALSE(physics.IsKinematic(body));
    // The velocity is read before this switch, while the body is still dynamic, so the checks
    // above don't depend on what becoming kinematic does to it.
    body.SetIsKinematic(true);
    EXPECT_TRUE(physics.IsKinematic(body));
    Vector3f gravity;
    // Gravity is set on the manager and read through the service, which shows that both work on
    // the same value. The fixture makes a new manager for every test, so nothing is put back.
    m_Manager->SetGravity(Vector3f(0.0f, -3.0f, 1.0f));
    ASSERT_TRUE(physics.GetGravity(gravity));
    EXPECT_EQ(gravity, Vector3f(0.0f, -3.0f, 1.0f));

    // A component that is no body is left alone and answers nothing.
    SphereCollider& sphere = *Get<SphereCollider>(ball);
    physics.SetRigidbodyState(sphere, state);
    // The sevens are a marker: a failed read has to return false and also leave the caller's
    // vector as it was.
    Vector3f untouched(7.0f, 7.0f, 7.0f);
    EXPECT_FALSE(physics.GetRigidbodyVelocity(sphere, untouched));
    EXPECT_EQ(untouched, Vector3f(7.0f, 7.0f, 7.0f));
    EXPECT_FALSE(physics.GetRigidbodyState(sphere, read));
    // The Rigidbody on this same GameObject is kinematic by now, so false shows that the answer
    // comes from the component passed in and not from the body beside it.
    EXPECT_FALSE(physics.IsKinematic(sphere));
}

TEST_F(PhysicsModuleServiceTest, AColliderNamesItsMaterialAndAMeshColliderItsMesh)
{
    Mesh& cube = Cube();
    GameObject& solid = MakeGameObject("solid", {"MeshCollider"});
    MeshCollider& meshCollider = *Get<MeshCollider>(solid);
    // Mesh and material are both given and answered as instance IDs, where 0 stands for none. The
    // box below gets 0 twice, once for having no material and once for not being a mesh collider.
    meshCollider.SetSharedMesh(cube.GetInstanceID());
    auto* material = static_cast<PhysicMaterial*>(CreateObjectOfType(PhysicMaterial::GetClassTypeRecord()));
    meshCollider.SetMaterial(material->GetInstanceID());
    PhysicsModuleInterface& physics = GetPhysicsModuleInterface();
    EXPECT_EQ(physics.GetColliderMaterial(meshCollider), material->GetInstanceID());
    EXPECT_EQ(physics.GetMeshColliderMesh(meshCollider), cube.GetInstanceID());
    GameObject& box = MakeGameObject("box", {"BoxCollider"}, Vector3f(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(physics.GetColliderMaterial(*Get<BoxCollider>(box)), 0);
    EXPECT_EQ(physics.GetMeshColliderMesh(*Get<BoxCollider>(box)), 0);
    // The material belongs to no GameObject, so the fixture would not destroy it. The collider
    // lets go of its ID first, so that it never names a destroyed object.
    meshCollider.SetMaterial(0);
    DestroyObjectInstance(material);
}

TEST_F(PhysicsModuleServiceTest, CookedBytesOfAMeshAreWhatItsStoredCollisionMeshesAreReadFrom)
{
    Mesh& cube = Cube();
    PhysicsModuleInterface& physics = GetPhysicsModuleInterface();
    // The same convex flag has to go through cooking, reading back and release, because the two
    // kinds of mesh have separate release calls.
    for (const bool convex : {true, false})
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        physics.CookPhysicsMeshToBytes(cube, convex, false, false, bytes);
        ASSERT_FALSE(bytes.empty()) << convex;
        PhysicsCollisionMesh* mesh = physics.CreateMeshCollisionFromBytes(convex, bytes.data(), bytes.size());
        ASSERT_NE(mesh, nullptr) << convex;
        if (convex)
            physics.ReleaseConvexMesh(mesh);
        else
            physics.ReleaseTriangleMesh(mesh);
    }
    // No mesh, no bytes: what the caller's array held goes.
    GameObject& box = MakeGameObject("box", {"BoxCollider"});
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Without this byte the array would be empty from the start, and the last check would pass
    // even if the call never touched it.
    bytes.push_back(1);
    physics.CookPhysicsMeshToBytes(*Get<BoxCollider>(box), true, false, false, bytes);
    EXPECT_TRUE(bytes.empty());
}

TEST_F(PhysicsModuleServiceTest, AutomaticSynchronisationIsReadSetAndRunOnRequest)
{
    PhysicsModuleInterface& physics = GetPhysicsModuleInterface();
    EXPECT_TRUE(physics.GetAutoSyncTransforms());
    GameObject& box = MakeGameObject("box", {"BoxCollider"});
    const KitActor* actor = Get<BoxCollider>(box)->GetShape()->GetActor();
    // Off has to come first: the actor is still at 0 then, although the Transform is at 1. The
    // pass with it on moves the Transform to 2 and expects the actor there at once; run first, it
    // would leave the actor at 2 and break the off case's expected 0. The loop also ends with the
    // setting on, as it began.
    for (const bool on : {false, true})
    {
        physics.SetAutoSyncTransforms(on);
        EXPECT_EQ(physics.GetAutoSyncTransforms(), on);
        EXPECT_EQ(m_Manager->GetAutoSyncTransforms(), on);
        const float x = on ? 2.0f : 1.0f;
        box.GetTransform()->SetPosition(Vector3f(x, 0.0f, 0.0f));
        physics.AutoSyncTransforms();
        // Off, the static actor stays where it was until the next step's synchronisation.
        EXPECT_FLOAT_EQ(actor->GetGlobalPose().p.x, on ? x : 0.0f) << on;
    }
}
} // namespace

// The terrain checks a heightmap's side against the service's limit before it fills the samples:
// the limit given is the one the service's fields take.
TEST_F(PhysicsModuleServiceTest, TheLargestHeightFieldSideIsTheOneItsFieldsTake)
{
    PhysicsModuleInterface& physics = GetPhysicsModuleInterface();
    const uint32_t largest = physics.GetMaxHeightFieldSide();
    // The test goes one past the limit, so the limit must be below UINT32_MAX or largest + 1 would
    // wrap to 0.
    ASSERT_LT(largest, UINT32_MAX);
    // One buffer sized for the larger of the two row counts serves both passes, so the refused
    // description still points at enough samples. The cast to size_t comes before the doubling,
    // which keeps the product out of 32-bit arithmetic.
    std::vector<PhysicsHeightFieldSample> samples(size_t(largest + 1) * 2, PhysicsHeightFieldSample{0, 0x80, 0});
    PhysicsHeightFieldDescription description;
    description.columns = 2;
    description.sampleStride = sizeof(PhysicsHeightFieldSample);
    description.samples = samples.data();
    // Only the row count changes between the passes, so a refusal at largest + 1 can be put down
    // to the side length alone.
    for (const uint32_t rows : {largest, largest + 1})
    {
        description.rows = rows;
        LogCapture log;
        PhysicsHeightField* field = physics.CreateHeightField(description);
        EXPECT_EQ(field != nullptr, rows <= largest) << rows << " rows";
        physics.ReleaseHeightField(field);
    }
}
