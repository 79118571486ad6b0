#include "Tests/PhysicsGame/PhysicsGameBulletPeer.h"

#include <cmath>

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include "Runtime/Physics/Kit/Tests/BulletSpinCap.h"

namespace
{
constexpr int kSolverIterations = 6;
constexpr float kBounceThreshold = 2.0f;
constexpr float kSleepThreshold = 0.005f;

btVector3 ToBullet(const Vector3f& v)
{
    return btVector3(v.x, v.y, v.z);
}

std::unique_ptr<btCollisionShape> MakeShape(const PhysicsGameBody& body)
{
    switch (body.shape)
    {
        case PhysicsGameShape::kSphere: return std::make_unique<btSphereShape>(body.size.x);
        case PhysicsGameShape::kCapsule:
        {
            // Bullet's capsule height leaves the caps out.
            const float radius = body.size.x;
            const float cylinder = std::fmax(body.size.y - 2.0f * radius, 0.0f);
            const int direction = int(body.size.z);
            if (direction == 0)
                return std::make_unique<btCapsuleShapeX>(radius, cylinder);
            if (direction == 2)
                return std::make_unique<btCapsuleShapeZ>(radius, cylinder);
            return std::make_unique<btCapsuleShape>(radius, cylinder);
        }
        case PhysicsGameShape::kBox: break;
    }
    return std::make_unique<btBoxShape>(ToBullet(body.size) * 0.5f);
}
} // namespace

struct PhysicsGameBulletPeer::World
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    std::vector<Vector3f> floorPoints;
    std::vector<uint16_t> floorTriangles;
    btTriangleIndexVertexArray floorArray;
    std::unique_ptr<btBvhTriangleMeshShape> floorTree;
    std::unique_ptr<btScaledBvhTriangleMeshShape> floorShape;
    btCollisionObject floor;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    /// By the scene's body index; null for a body left out.
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btGeneric6DofSpring2Constraint>> constraints;
};

PhysicsGameBulletPeer::PhysicsGameBulletPeer(const PhysicsGameScene& scene, const std::vector<btVector3>& inertias,
    const std::vector<PhysicsGamePeerJoint>& joints)
    : m_Scene(scene), m_World(std::make_unique<World>())
{
    World& w = *m_World;
    w.world.setGravity(ToBullet(scene.gravity));
    w.world.getSolverInfo().m_numIterations = kSolverIterations;
    w.world.getSolverInfo().m_restitutionVelocityThreshold = kBounceThreshold;
    w.world.getSolverInfo().m_solverMode &= ~SOLVER_RANDMIZE_ORDER;
    w.world.setInternalTickCallback(&CapBulletSpins, nullptr, true);

    PhysicsGameFloorMesh(scene, w.floorPoints, w.floorTriangles);
    btIndexedMesh part;
    part.m_numTriangles = int(w.floorTriangles.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(w.floorTriangles.data());
    part.m_triangleIndexStride = 3 * sizeof(uint16_t);
    part.m_numVertices = int(w.floorPoints.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(w.floorPoints.data());
    part.m_vertexStride = sizeof(Vector3f);
    part.m_indexType = PHY_SHORT;
    part.m_vertexType = PHY_FLOAT;
    w.floorArray.addIndexedMesh(part, PHY_SHORT);
    w.floorTree = std::make_unique<btBvhTriangleMeshShape>(&w.floorArray, true);
    w.floorShape = std::make_unique<btScaledBvhTriangleMeshShape>(w.floorTree.get(), btVector3(1.0f, 1.0f, 1.0f));
    w.floor.setCollisionShape(w.floorShape.get());
    w.floor.setWorldTransform(btTransform::getIdentity());
    w.floor.setFriction(scene.floorMaterial.friction);
    w.floor.setRestitution(scene.floorMaterial.bounciness);
    w.floor.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    w.world.addCollisionObject(&w.floor, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);

    w.bodies.resize(scene.bodies.size());
    for (size_t i = 0; i < scene.bodies.size(); ++i)
    {
        const PhysicsGameBody& body = scene.bodies[i];
        if (body.role != PhysicsGameRole::kCompared || i >= inertias.size())
            continue;
        w.shapes.push_back(MakeShape(body));
        btRigidBody::btRigidBodyConstructionInfo info(body.mass, nullptr, w.shapes.back().get(), inertias[i]);
        const Quaternionf& q = body.rotation;
        info.m_startWorldTransform = btTransform(btQuaternion(q.x, q.y, q.z, q.w), ToBullet(body.position));
        info.m_friction = body.material.friction;
        info.m_restitution = body.material.bounciness;
        info.m_angularDamping = 0.0f;
        w.bodies[i] = std::make_unique<btRigidBody>(info);
        w.bodies[i]->setLinearVelocity(ToBullet(body.velocity));
        w.bodies[i]->setSleepingThresholds(std::sqrt(2.0f * kSleepThreshold), std::sqrt(2.0f * kSleepThreshold));
        w.world.addRigidBody(w.bodies[i].get());
    }

    for (const PhysicsGamePeerJoint& joint : joints)
    {
        if (joint.body < 0 || size_t(joint.body) >= w.bodies.size() || w.bodies[size_t(joint.body)] == nullptr)
            continue;
        auto constraint = std::make_unique<btGeneric6DofSpring2Constraint>(*w.bodies[size_t(joint.body)],
            btTypedConstraint::getFixedBody(), joint.bodyFrame, joint.worldFrame, RO_XYZ);
        for (int axis = 0; axis < 6; ++axis)
        {
            constraint->setLimit(axis, joint.lower[axis], joint.upper[axis]);
            constraint->setBounce(axis, 0.0f);
        }
        if (joint.driveStiffness > 0.0f)
        {
            constraint->enableSpring(3, true);
            constraint->setStiffness(3, joint.driveStiffness, true);
            constraint->setDamping(3, joint.driveDamping, true);
            constraint->setEquilibriumPoint(3, joint.driveTarget);
        }
        w.world.addConstraint(constraint.get(), false);
        w.constraints.push_back(std::move(constraint));
    }
}

PhysicsGameBulletPeer::~PhysicsGameBulletPeer()
{
    World& w = *m_World;
    for (auto& constraint : w.constraints)
        w.world.removeConstraint(constraint.get());
    for (auto& body : w.bodies)
        if (body != nullptr)
            w.world.removeRigidBody(body.get());
    w.world.removeCollisionObject(&w.floor);
}

void PhysicsGameBulletPeer::Step()
{
    m_World->world.stepSimulation(m_Scene.fixedTimestep, 0, m_Scene.fixedTimestep);
}

bool PhysicsGameBulletPeer::Pose(size_t body, btTransform& pose) const
{
    if (body >= m_World->bodies.size() || m_World->bodies[body] == nullptr)
        return false;
    pose = m_World->bodies[body]->getWorldTransform();
    return true;
}
