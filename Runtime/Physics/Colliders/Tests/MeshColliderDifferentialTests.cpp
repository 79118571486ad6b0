// A stack of capsules, spheres and boxes on a mesh collider floor, stepped through the physics
// manager's GameObjects and by Bullet driven directly on the same triangles: the poses agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/CapsuleCollider.h"
#include "Runtime/Physics/Colliders/MeshCollider.h"
#include "Runtime/Physics/Colliders/PhysicMaterial.h"
#include "Runtime/Physics/Colliders/Tests/TestPhysicMaterials.h"
#include "Runtime/Physics/Colliders/Tests/MeshColliderTestMeshes.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/Tests/BulletPilePeer.h"

namespace
{
// Runs one scene of fifteen bodies twice, as GameObjects stepped by the physics manager and as
// bare Bullet shapes stepped by bullet_pile_peer, and compares the final poses. StackScene
// supplies both sides, and its order ties them together: body i, inertia i and the returned
// transform i belong to the same entry. The enum picks the component on one side and the Bullet
// shape on the other. The manager's side has to be built first, because the peer takes its inertia
// tensors from those bodies. The floor's triangles are then written out again for Bullet in the
// order the Floor helper uses.
enum class StackShape
{
    kCapsule,
    kSphere,
    kBox,
};

struct StackBody
{
    StackShape shape;
    Vector3f position;
};

// Three capsules lying along X in a stack, two spheres dropped beside it, ten boxes in a tower.
std::vector<StackBody> StackScene()
{
    std::vector<StackBody> bodies;
    // Shapes one unit high placed 1.02 apart start with a gap of 0.02, so no pair overlaps at the
    // first step. The sideways shift makes the stack lean slightly: level 2 sits at (-2.96, 2.54,
    // 0).
    for (int level = 0; level < 3; ++level)
        bodies.push_back({StackShape::kCapsule, Vector3f(-3.0f + 0.02f * level, 0.5f + 1.02f * level, 0.0f)});
    bodies.push_back({StackShape::kSphere, Vector3f(0.0f, 2.0f, 3.0f)});
    // This is entry 4, which the test picks out by index at the end.
    bodies.push_back({StackShape::kSphere, Vector3f(1.3f, 3.5f, 3.0f)});
    // The tower leans as well: its top box, level 9, starts at (3.09, 9.68, 0).
    for (int level = 0; level < 10; ++level)
        bodies.push_back({StackShape::kBox, Vector3f(3.0f + 0.01f * level, 0.5f + 1.02f * level, 0.0f)});
    return bodies;
}

class MeshColliderDifferentialTest : public MeshColliderTestBase
{
protected:
    TestPhysicMaterials m_Materials;
};

TEST_F(MeshColliderDifferentialTest, AStackOnAMeshFloorStepsThroughTheManagerAsBulletStepsIt)
{
    const PhysicMaterial* floorMaterial = m_Materials.Make(1.0f, 1.0f);
    const PhysicMaterial* bodyMaterial = m_Materials.Make(bullet_pile_peer::kFriction, bullet_pile_peer::kBounce);
    Mesh& floorMesh = Floor(24, 1.0f);
    GameObject& floor = MakeGameObject("floor", {"MeshCollider"});
    MeshCollider& floorCollider = *Get<MeshCollider>(floor);
    floorCollider.SetMaterial(floorMaterial->GetInstanceID());
    floorCollider.SetSharedMesh(floorMesh.GetInstanceID());
    ASSERT_NE(floorCollider.GetShape(), nullptr);
    // Without a scale to bake, the collider works on the mesh's own kit mesh, so both sides step
    // on the same plain triangles.
    ASSERT_TRUE(floorCollider.UsesSharedKitMesh());

    std::vector<GameObject*> bodies;
    std::vector<btVector3> inertias;
    for (const StackBody& stackBody : StackScene())
    {
        const char* kind = stackBody.shape == StackShape::kCapsule ? "CapsuleCollider"
                           : stackBody.shape == StackShape::kSphere ? "SphereCollider"
                                                                     : "BoxCollider";
        GameObject& body = MakeGameObject("body", {"Rigidbody", kind}, stackBody.position);
        Collider* collider = static_cast<Collider*>(FindComponentOfType(body, *Collider::GetClassTypeRecord()));
        if (stackBody.shape == StackShape::kCapsule)
        {
            CapsuleCollider& capsule = *static_cast<CapsuleCollider*>(collider);
            capsule.SetDirection(0);
            capsule.SetHeight(2.0f);
        }
        collider->SetMaterial(bodyMaterial->GetInstanceID());
        Rigidbody& rigidbody = *Get<Rigidbody>(body);
        rigidbody.SetAngularDrag(0.0f);
        // The peer takes the body's own inertia (the layer integrates the capsule's exactly, Bullet
        // approximates it by a box); a lying capsule's principal axes are its own.
        const KitTransform frame = rigidbody.GetActor()->GetCMassLocalPose();
        // A w of exactly 1 means the mass frame is not turned, so the three tensor values belong
        // to the body's x, y and z and can be handed over as they are.
        ASSERT_EQ(frame.q.w, 1.0f);
        const Vector3f tensor = rigidbody.GetInertiaTensor();
        inertias.push_back(btVector3(tensor.x, tensor.y, tensor.z));
        bodies.push_back(&body);
    }
    for (int i = 0; i < bullet_pile_peer::kSteps; ++i)
        m_Manager->Simulate(0.02f);

    // The same triangles (the floor's 625 points, none welded away) as the layer's cook keeps them.
    const std::vector<StackBody> scene = StackScene();
    std::vector<Vector3f> points;
    const int cells = 24;
    for (int z = 0; z <= cells; ++z)
        for (int x = 0; x <= cells; ++x)
            points.push_back(Vector3f(x - 0.5f * cells, 0.0f, z - 0.5f * cells));
    std::vector<uint16_t> triangles;
    for (int z = 0; z < cells; ++z)
        for (int x = 0; x < cells; ++x)
        {
            // A row has 25 points, so the square at x = 2, z = 1 has a = 27, b = 28, c = 52 and d
            // = 53. The corner order must match the Floor helper, as it decides which way a
            // triangle faces. The highest index is 624, well within 16 bits.
            const uint16_t a = uint16_t(z * (cells + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + cells + 1), d = uint16_t(c + 1);
            triangles.insert(triangles.end(), {a, c, b, b, c, d});
        }
    btIndexedMesh part;
    part.m_numTriangles = int(triangles.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(triangles.data());
    // Three 16-bit indices make 6 bytes, and three floats make the 12 bytes of the vertex stride.
    part.m_triangleIndexStride = 6;
    part.m_numVertices = int(points.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(points.data());
    part.m_vertexStride = 12;
    part.m_indexType = PHY_SHORT;
    part.m_vertexType = PHY_FLOAT;
    btTriangleIndexVertexArray array;
    // Bullet keeps the pointers given in the part and copies no data, so points and triangles must
    // stay alive and unchanged until the stepping is done. The index type is passed again because
    // this argument overrides the one in the part and defaults to 32-bit indices.
    array.addIndexedMesh(part, PHY_SHORT);
    btBvhTriangleMeshShape tree(&array, true);
    btScaledBvhTriangleMeshShape floorShape(&tree, btVector3(1.0f, 1.0f, 1.0f));
    // Bullet takes the length between the two end centres, not the full height: height 2 less two
    // radii of 0.5 leaves 1. The X variant matches direction 0 on the collider.
    btCapsuleShapeX capsule(0.5f, 1.0f);
    btSphereShape sphere(0.5f);
    btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
    std::vector<bullet_pile_peer::PeerBody> peerBodies;
    for (size_t i = 0; i < scene.size(); ++i)
    {
        btCollisionShape* shape = scene[i].shape == StackShape::kCapsule ? static_cast<btCollisionShape*>(&capsule)
                                  : scene[i].shape == StackShape::kSphere ? static_cast<btCollisionShape*>(&sphere)
                                                                           : &box;
        // Bodies of one kind share a single shape object, so the three shapes have to outlive
        // StepBodies.
        peerBodies.push_back({shape, btVector3(scene[i].position.x, scene[i].position.y, scene[i].position.z), inertias[i]});
    }
    const std::vector<btTransform> bullet = bullet_pile_peer::StepBodies(peerBodies, floorShape, btTransform::getIdentity());

    ASSERT_EQ(bullet.size(), bodies.size());
    const bullet_pile_peer::PoseGap gap = bullet_pile_peer::LargestPoseGap(bodies, bullet);
    // Everything came to rest on the floor, not through it.
    for (GameObject* body : bodies)
        EXPECT_GT(body->GetTransform()->GetPosition().y, 0.4f);
    // Entry 4 started at 3.5. A centre below 0.6 for a radius of 0.5 rules out that it is still
    // falling or lies on another body.
    EXPECT_LT(bodies[4]->GetTransform()->GetPosition().y, 0.6f) << "the second sphere fell to the floor";
    EXPECT_LE(gap.distance, 1e-4f);
    EXPECT_LE(gap.angle, 1e-3f);
}
} // namespace
