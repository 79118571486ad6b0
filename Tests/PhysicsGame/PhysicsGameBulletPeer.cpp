/*
 * Rebuilds the scene in a separate Bullet world and steps it so that poses can be read back body
 * by body. ReadPhysicsGamePeerInputs takes inertias and joint frames from the engine's built
 * scene, and the constructor turns them, with the scene description, into shapes, bodies and
 * constraints. Step then advances that world and Pose reads the result. Inertias, bodies and poses
 * share the scene's body index, so a skipped body leaves an empty slot instead of shifting the
 * rest. The scene is held by reference and must outlive the peer.
 */
#include "Tests/PhysicsGame/PhysicsGameBulletPeer.h"

#include <cmath>

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Joints/Joint.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitD6Joint.h"
#include "Runtime/Physics/Kit/KitRevoluteJoint.h"
#include "Runtime/Physics/Kit/Tests/BulletSpinCap.h"
#include "Tests/PhysicsGame/PhysicsGameNativeScene.h"

namespace
{
constexpr int kSolverIterations = 6;
constexpr float kBounceThreshold = 2.0f;
constexpr float kSleepThreshold = 0.005f;

btVector3 ToBullet(const Vector3f& v)
{
    return btVector3(v.x, v.y, v.z);
}

btTransform ToBullet(const KitTransform& pose)
{
    return btTransform(btQuaternion(pose.q.x, pose.q.y, pose.q.z, pose.q.w), ToBullet(pose.p));
}

// The constraint the engine made of a joint, as the peer rebuilds it.
PhysicsGamePeerJoint PeerJoint(int32_t body, const KitJoint& joint)
{
    PhysicsGamePeerJoint peer;
    peer.body = body;
    peer.bodyFrame = ToBullet(joint.GetLocalPose(0));
    peer.worldFrame = ToBullet(joint.GetLocalPose(1));
    if (joint.GetJointType() == kKitJointRevolute)
    {
        // The limits start at zero, which means locked, so writing index 3 alone leaves a hinge
        // about x. With -0.5 and 0.5 the body swings half a radian each way and does nothing else.
        const KitJointAngularLimitPair& limit = static_cast<const KitRevoluteJoint&>(joint).GetLimit();
        peer.lower[3] = limit.lower;
        peer.upper[3] = limit.upper;
        return peer;
    }
    const KitD6Joint& d6 = static_cast<const KitD6Joint&>(joint);
    for (uint32_t axis = 0; axis < 6; ++axis)
    {
        // Any motion but free, a limited one included, becomes a lock at 0. The free pair 1 and -1
        // also survives the wrapping into plus or minus pi that Bullet applies to angular limits,
        // so it stays inverted.
        const bool free = d6.GetMotion(KitD6Axis(axis)) == kKitD6Free;
        peer.lower[axis] = free ? 1.0f : 0.0f;
        peer.upper[axis] = free ? -1.0f : 0.0f;
    }
    const KitD6JointDrive& twist = d6.GetDrive(kKitD6DriveTwist);
    peer.driveStiffness = twist.stiffness;
    peer.driveDamping = twist.damping;
    const KitTransform& target = d6.GetDrivePosition();
    btVector3 angles;
    // The spring wants one angle, so the target rotation is split in the XYZ order the constraint
    // is built with (RO_XYZ) and only x is kept; a target's turn about y or z is dropped.
    btGeneric6DofSpring2Constraint::matrixToEulerXYZ(btMatrix3x3(btQuaternion(target.q.x, target.q.y, target.q.z, target.q.w)), angles);
    peer.driveTarget = angles.x();
    return peer;
}

// The meaning of size depends on the shape: a radius in x for a sphere; radius, full height and
// axis number for a capsule; full edge lengths for a box. btBoxShape wants half extents, so 2, 1,
// 4 becomes 1, 0.5, 2.
std::unique_ptr<btCollisionShape> MakeShape(const PhysicsGameBody& body)
{
    switch (body.shape)
    {
        case PhysicsGameShape::kSphere: return std::make_unique<btSphereShape>(body.size.x);
        case PhysicsGameShape::kCapsule:
        {
            // Bullet's capsule height leaves the caps out.
            const float radius = body.size.x;
            // Radius 0.5 and height 2 leave a cylinder of 1. A height below twice the radius would
            // turn negative, so it is held at 0 and the capsule becomes a sphere.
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

bool ReadPhysicsGamePeerInputs(const PhysicsGameNativeScene& native, std::vector<btVector3>& inertias,
    std::vector<PhysicsGamePeerJoint>& joints, std::string& error)
{
    const PhysicsGameScene& scene = native.Scene();
    inertias.clear();
    joints.clear();
    for (size_t i = 0; i < scene.bodies.size(); ++i)
    {
        const Rigidbody& body = native.Body(i);
        // A btRigidBody takes its inertia as three numbers along its own axes, so a mass frame
        // turned against the body cannot be passed on. For a unit quaternion, w of exactly 1 means
        // no turn.
        if (body.GetActor() == nullptr || body.GetActor()->GetCMassLocalPose().q.w != 1.0f)
        {
            error = scene.bodies[i].name + ": no kit actor, or its principal axes are not its own";
            return false;
        }
        const Vector3f tensor = body.GetInertiaTensor();
        inertias.push_back(btVector3(tensor.x, tensor.y, tensor.z));
    }
    for (size_t j = 0; j < scene.joints.size(); ++j)
    {
        const KitJoint* kitJoint = native.JointOf(j).GetKitJoint();
        if (kitJoint == nullptr)
        {
            error = "joint " + std::to_string(j) + " has no kit joint";
            return false;
        }
        joints.push_back(PeerJoint(scene.joints[j].body, *kitJoint));
    }
    return true;
}

// Member order matters: the dispatcher and the world take addresses of members declared above
// them, and bodies are destroyed before the shapes they use.
struct PhysicsGameBulletPeer::World
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    // The mesh array points into these two vectors without copying, so neither may be resized once
    // the floor is built.
    std::vector<Vector3f> floorPoints;
    std::vector<uint16_t> floorTriangles;
    btTriangleIndexVertexArray floorArray;
    std::unique_ptr<btBvhTriangleMeshShape> floorTree;
    std::unique_ptr<btScaledBvhTriangleMeshShape> floorShape;
    btCollisionObject floor;
    std::unique_ptr<btBoxShape> triggerShape;
    btCollisionObject trigger;
    bool triggerAdded = false;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    /// By the scene's body index; null for a body left out.
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btGeneric6DofSpring2Constraint>> constraints;
};

PhysicsGameBulletPeer::PhysicsGameBulletPeer(const PhysicsGameScene& scene, const std::vector<btVector3>& inertias,
    const std::vector<PhysicsGamePeerJoint>& joints, bool everyBody)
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
    // The mask leaves out the static group, so the floor and the trigger are not paired with each
    // other.
    w.world.addCollisionObject(&w.floor, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);

    if (everyBody)
    {
        w.triggerShape = std::make_unique<btBoxShape>(ToBullet(scene.trigger.size) * 0.5f);
        w.trigger.setCollisionShape(w.triggerShape.get());
        w.trigger.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBullet(scene.trigger.position)));
        w.trigger.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        w.world.addCollisionObject(&w.trigger, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        w.triggerAdded = true;
    }

    w.bodies.resize(scene.bodies.size());
    for (size_t i = 0; i < scene.bodies.size(); ++i)
    {
        const PhysicsGameBody& body = scene.bodies[i];
        // A body without a matching inertia is skipped too; its slot stays null and the loop over
        // the joints passes over its joints.
        if ((body.role != PhysicsGameRole::kCompared && !everyBody) || i >= inertias.size())
            continue;
        w.shapes.push_back(MakeShape(body));
        // With no motion state, Bullet starts the body from m_startWorldTransform and Pose can
        // read the body's own transform.
        btRigidBody::btRigidBodyConstructionInfo info(body.mass, nullptr, w.shapes.back().get(), inertias[i]);
        const Quaternionf& q = body.rotation;
        info.m_startWorldTransform = btTransform(btQuaternion(q.x, q.y, q.z, q.w), ToBullet(body.position));
        info.m_friction = body.material.friction;
        info.m_restitution = body.material.bounciness;
        info.m_angularDamping = 0.0f;
        w.bodies[i] = std::make_unique<btRigidBody>(info);
        w.bodies[i]->setLinearVelocity(ToBullet(body.velocity));
        // The threshold is an energy per unit of mass, v * v / 2, while Bullet compares speeds:
        // the square root of 2 * 0.005 gives 0.1, used for linear and angular speed alike.
        w.bodies[i]->setSleepingThresholds(std::sqrt(2.0f * kSleepThreshold), std::sqrt(2.0f * kSleepThreshold));
        w.world.addRigidBody(w.bodies[i].get());
    }

    for (const PhysicsGamePeerJoint& joint : joints)
    {
        if (joint.body < 0 || size_t(joint.body) >= w.bodies.size() || w.bodies[size_t(joint.body)] == nullptr)
            continue;
        // Bullet's fixed body sits unturned at the origin, so a frame in its space is a world
        // frame.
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
    // Members declared after the world are destroyed before it, so everything registered is taken
    // out first; otherwise the world's destructor would walk pointers to dead objects. Constraints
    // go before bodies because removing one still touches the bodies it links.
    World& w = *m_World;
    for (auto& constraint : w.constraints)
        w.world.removeConstraint(constraint.get());
    for (auto& body : w.bodies)
        if (body != nullptr)
            w.world.removeRigidBody(body.get());
    if (w.triggerAdded)
        w.world.removeCollisionObject(&w.trigger);
    w.world.removeCollisionObject(&w.floor);
}

void PhysicsGameBulletPeer::Step()
{
    // With zero substeps Bullet runs one tick of the given nonzero length and carries no leftover
    // time, so calls and steps match: at a timestep of 0.02, 50 calls cover one second.
    m_World->world.stepSimulation(m_Scene.fixedTimestep, 0, m_Scene.fixedTimestep);
}

bool PhysicsGameBulletPeer::Pose(size_t body, btTransform& pose) const
{
    // On false, `pose` is left as it was.
    if (body >= m_World->bodies.size() || m_World->bodies[body] == nullptr)
        return false;
    pose = m_World->bodies[body]->getWorldTransform();
    return true;
}
