/*
 * Puts static and dynamic actors on top of Bullet's collision objects. Bullet keeps an object's
 * frame at its centre of mass, so the object's transform is the actor's pose times m_MassFrame,
 * and code that reads or writes a pose goes through that product. Attaching or detaching shapes,
 * or moving the centre of mass, leads to RebuildCollisionShape, which picks the Bullet shape,
 * refreshes the mass through OnCollisionShapeChanged and then tells the scene. Methods that touch
 * Bullet's state from outside hold KitLock, and since they call one another while holding it, the
 * lock has to allow re-entry.
 */
#include "Runtime/Physics/Kit/KitActor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArrayEdits.h"
#include "Runtime/Physics/Kit/KitBullet.h"
#include "Runtime/Physics/Kit/KitJoint.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Kit/KitShape.h"

namespace
{
KitTransform InversePose(const KitTransform& pose)
{
    return FromBullet(ToBullet(pose).inverse());
}

// Hands Bullet a kinematic body's target (or, without one, where it is) at each step.
class KitKinematicMotionState final : public btMotionState
{
public:
    explicit KitKinematicMotionState(KitRigidDynamic& body) : m_Body(body) {}
    // The target is an actor pose while Bullet wants the centre of mass frame, hence the product.
    // Without a target the body's present transform is handed back, so it stays put.
    void getWorldTransform(btTransform& worldTrans) const override
    {
        btRigidBody* bulletBody = m_Body.GetBulletBody();
        KitTransform target;
        if (m_Body.GetKinematicTarget(target))
            worldTrans = ToBullet(target) * ToBullet(m_Body.GetCMassLocalPose());
        else
            worldTrans = bulletBody->getWorldTransform();
    }
    // Left empty because poses are read straight from the Bullet object; nothing needs to be
    // pushed back.
    void setWorldTransform(const btTransform&) override {}

private:
    KitRigidDynamic& m_Body;
};
} // namespace

KitActor::KitActor(KitPhysics& physics, KitActorType type) : m_Physics(physics), m_Type(type), m_Shapes(kMemPhysics) {}

// The object goes first because it may still point at the compound. The shapes are not freed here:
// Release destroys them before it runs this destructor.
KitActor::~KitActor()
{
    delete m_Object;
    delete m_Compound;
}

KitTransform KitActor::GetGlobalPose() const
{
    MutexAutoLock lock(KitLock());
    // Most bodies keep their centre of mass at their origin: Bullet's frame is then the pose, and
    // the step's write-back of every body saves the product.
    if (IsIdentityPose(m_MassFrame))
        return FromBullet(m_Object->getWorldTransform());
    // Undoes the mass frame: with a centre of mass at (0, 1, 0) and Bullet's object at (0, 5, 0),
    // both unrotated, the actor is at (0, 4, 0).
    return FromBullet(m_Object->getWorldTransform() * ToBullet(InversePose(m_MassFrame)));
}

// Moves the actor at once, without a sweep. A pose with a NaN or an infinity is reported and the
// old one kept.
void KitActor::SetGlobalPose(const KitTransform& pose, bool wake)
{
    MutexAutoLock lock(KitLock());
    if (!IsFinitePose(pose))
    {
        m_Physics.ReportError(kKitErrorInvalidParameter, "KitActor::SetGlobalPose: the pose is not finite", __FILE__, __LINE__);
        return;
    }
    KitTransform normalised = pose;
    btQuaternion q = ToBullet(pose.q);
    // A zero quaternion has no length to divide by, so it is passed on as it is rather than turned
    // into NaNs.
    if (q.length2() > 0.0f)
        q.normalize();
    normalised.q = FromBullet(q);
    const btTransform transform = ToBullet(normalised) * ToBullet(m_MassFrame);
    m_Object->setWorldTransform(transform);
    // Bullet derives a kinematic body's velocity from the gap between the interpolation and world
    // transforms; moving both keeps a teleport from counting as motion.
    m_Object->setInterpolationWorldTransform(transform);
    if (m_Scene != nullptr)
    {
        // The scene has to hear of the move, as Bullet's broadphase would otherwise hold the
        // bounds of the old place.
        m_Scene->OnActorCollisionShapeChanged(*this);
        if (wake && m_Type == kKitActorRigidDynamic)
            m_Object->activate(true);
    }
}

// A shape sits on one actor at most; m_Actor is the mark of that, and a second attach is refused
// with false.
bool KitActor::AttachShape(KitShape& shape)
{
    MutexAutoLock lock(KitLock());
    if (shape.m_Actor != nullptr)
    {
        m_Physics.ReportError(kKitErrorInvalidOperation, "KitActor::AttachShape: the shape is on an actor already", __FILE__, __LINE__);
        return false;
    }
    shape.m_Actor = this;
    m_Shapes.push_back(&shape);
    RebuildCollisionShape();
    return true;
}

// Attaches a batch with a single rebuild at the end instead of one for each shape. Null entries
// and shapes already on an actor are reported and skipped, so the result can be less than count; a
// shape listed twice is attached once.
uint32_t KitActor::AttachShapes(KitShape* const* shapes, uint32_t count)
{
    MutexAutoLock lock(KitLock());
    uint32_t attached = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (shapes[i] == nullptr || shapes[i]->m_Actor != nullptr)
        {
            m_Physics.ReportError(kKitErrorInvalidOperation, "KitActor::AttachShapes: a shape is on an actor already", __FILE__, __LINE__);
            continue;
        }
        shapes[i]->m_Actor = this;
        m_Shapes.push_back(shapes[i]);
        ++attached;
    }
    if (attached != 0)
        RebuildCollisionShape();
    return attached;
}

void KitActor::DetachShape(KitShape& shape, bool wakeOnLostTouch)
{
    MutexAutoLock lock(KitLock());
    auto found = std::find(m_Shapes.begin(), m_Shapes.end(), &shape);
    if (found == m_Shapes.end())
    {
        m_Physics.ReportError(kKitErrorInvalidOperation, "KitActor::DetachShape: the shape is not on this actor", __FILE__, __LINE__);
        return;
    }
    // The shape leaves the array first, so that the rebuild below no longer includes it.
    EraseArrayElement(m_Shapes, static_cast<size_t>(found - m_Shapes.begin()));
    if (m_Scene != nullptr)
    {
        // The scene is told while the shape still names its actor; m_Actor is cleared only
        // afterwards.
        m_Scene->OnShapeRemoved(shape);
        if (wakeOnLostTouch)
            m_Object->activate(true);
    }
    shape.m_Actor = nullptr;
    RebuildCollisionShape();
    // Destroy must follow the rebuild: until then Bullet's object or its old compound still points
    // at this shape's Bullet shape.
    shape.Destroy();
}

// Maps a child index from Bullet back to the kit shape. Compound children are added in the order
// of m_Shapes, so the index is the same in both. Without a compound the index says nothing about
// shapes and is ignored: the first shape is the answer, or null if there is none. An index outside
// a compound gives null.
KitShape* KitActor::ShapeForChild(int32_t childIndex) const
{
    if (m_Compound == nullptr)
        return m_Shapes.empty() ? nullptr : m_Shapes[0];
    return childIndex >= 0 && static_cast<size_t>(childIndex) < m_Shapes.size() ? m_Shapes[childIndex] : nullptr;
}

// Chooses what Bullet collides with: the empty shape for no shapes, the shape itself where its
// frame matches the object's, and otherwise a new compound. The old compound is kept aside until
// the object and the scene have let go of it.
void KitActor::RebuildCollisionShape()
{
    MutexAutoLock lock(KitLock());
    btCompoundShape* oldCompound = m_Compound;
    m_Compound = nullptr;
    if (m_Type == kKitActorRigidStatic)
    {
        // A static's only shape that Bullet centres elsewhere (a height field) is Bullet's object
        // itself, moved by the offset, rather than a compound's child: Bullet's contact fixes for
        // the inner edges of a height field only work on an object's own shape.
        const bool offsetOnly = m_Shapes.size() == 1 && IsIdentityPose(m_Shapes[0]->GetLocalPose());
        const KitTransform frame = offsetOnly ? m_Shapes[0]->GetBulletLocalPose() : KitTransform();
        // Compared byte by byte, so 0 and -0 count as different; that only repeats the assignment
        // below.
        if (std::memcmp(&frame, &m_MassFrame, sizeof(frame)) != 0)
        {
            // The pose must be read before m_MassFrame changes, since it is computed from it. The
            // object is then placed anew so that the actor's own pose stays the same although the
            // frame moved.
            const KitTransform pose = GetGlobalPose();
            m_MassFrame = frame;
            m_Object->setWorldTransform(ToBullet(pose) * ToBullet(m_MassFrame));
        }
    }
    btCollisionShape* shape = m_Physics.m_EmptyShape;
    // A bare shape has no offset of its own, so it is used only when it coincides with the
    // object's frame. A dynamic body with a shifted centre of mass therefore gets a compound even
    // for one shape, while a static may use an off-centre shape because its mass frame has taken
    // up the offset.
    const bool single = m_Shapes.size() == 1 && IsIdentityPose(m_Shapes[0]->GetLocalPose()) &&
                        (m_Shapes[0]->IsAtActorOrigin() ? IsIdentityPose(m_MassFrame) : m_Type == kKitActorRigidStatic);
    if (single)
        shape = m_Shapes[0]->m_BulletShape;
    else if (!m_Shapes.empty())
    {
        // The argument turns on Bullet's tree over the children, used from nine shapes up; for
        // fewer a plain walk is enough.
        m_Compound = new btCompoundShape(m_Shapes.size() > 8);
        // Children are placed relative to the centre of mass: with it at (0, -0.5, 0), a shape at
        // the actor's origin becomes a child at (0, 0.5, 0).
        const btTransform toObject = ToBullet(InversePose(m_MassFrame));
        for (KitShape* child : m_Shapes)
            m_Compound->addChildShape(toObject * ToBullet(child->GetBulletLocalPose()), child->m_BulletShape);
        shape = m_Compound;
    }
    m_Object->setCollisionShape(shape);

    // Contact response only when some shape simulates; trigger shapes only overlap.
    bool simulates = false;
    for (KitShape* child : m_Shapes)
        simulates |= (child->GetFlags() & (kKitShapeSimulation | kKitShapeTrigger)) == kKitShapeSimulation;
    int flags = m_Object->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    flags = simulates ? (flags & ~btCollisionObject::CF_NO_CONTACT_RESPONSE) : (flags | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    m_Object->setCollisionFlags(flags);
    OnCollisionShapeChanged();
    if (m_Scene != nullptr)
        m_Scene->OnActorCollisionShapeChanged(*this);
    // Safe to free only here: the object was pointed at the new shape and the scene was told
    // before this.
    delete oldCompound;
}

// Ends the actor's life; the pointer is dead afterwards. The order matters: the actor leaves the
// scene, then its joints are told, then the shapes are destroyed, and only then the Bullet object
// they served. The destructor is called by hand because the memory goes back through FreeMemory
// under the physics label, not through delete.
void KitActor::Release()
{
    MutexAutoLock lock(KitLock());
    if (m_Scene != nullptr)
        m_Scene->RemoveActor(*this, true);
    KitJoint::OnActorReleased(*this);
    for (KitShape* shape : m_Shapes)
    {
        shape->m_Actor = nullptr;
        shape->Destroy();
    }
    m_Shapes.clear();
    this->~KitActor();
    FreeMemory(this, kMemPhysics);
}

KitRigidStatic::KitRigidStatic(KitPhysics& physics, const KitTransform& pose) : KitActor(physics, kKitActorRigidStatic)
{
    m_Object = new btCollisionObject();
    // The tag and the pointer lead from a Bullet object back to its actor.
    m_Object->setUserIndex(kKitObjectTag);
    m_Object->setUserPointer(this);
    m_Object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK |
                                btCollisionObject::CF_NO_CONTACT_RESPONSE);
    // Bullet needs a shape at all times, so the shared empty one stands in until a shape is
    // attached; contact response stays off until RebuildCollisionShape finds a simulating shape.
    m_Object->setCollisionShape(physics.m_EmptyShape);
    if (IsFinitePose(pose))
        m_Object->setWorldTransform(ToBullet(pose));
}

KitRigidDynamic::KitRigidDynamic(KitPhysics& physics, const KitTransform& pose) : KitActor(physics, kKitActorRigidDynamic)
{
    btRigidBody::btRigidBodyConstructionInfo info(m_Mass, nullptr, physics.m_EmptyShape, ToBullet(m_Inertia));
    // Bullet's own damping stays at zero because ApplyDamping does that work; both together would
    // damp twice.
    info.m_linearDamping = 0.0f;
    info.m_angularDamping = 0.0f;
    btRigidBody* body = new btRigidBody(info);
    m_Object = body;
    m_Object->setUserIndex(kKitObjectTag);
    m_Object->setUserPointer(this);
    m_Object->setCollisionFlags(btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    // With a pose that is not finite the body stays at the construction info's default, the
    // identity.
    if (IsFinitePose(pose))
    {
        m_Object->setWorldTransform(ToBullet(pose));
        m_Object->setInterpolationWorldTransform(ToBullet(pose));
    }
    // Created here but handed to Bullet only while the body is kinematic; see SetFlag.
    m_MotionState = new KitKinematicMotionState(*this);
    UpdateSleepThresholds();
}

// Runs before the base destructor deletes the Bullet body, so the body can still be told to forget
// the motion state.
KitRigidDynamic::~KitRigidDynamic()
{
    GetBulletBody()->setMotionState(nullptr);
    delete m_MotionState;
}

btRigidBody* KitRigidDynamic::GetBulletBody() const
{
    // The cast holds because the constructor puts a btRigidBody into m_Object.
    return static_cast<btRigidBody*>(m_Object);
}

void KitRigidDynamic::OnCollisionShapeChanged()
{
    UpdateMassProperties();
}

// Zero mass is how Bullet marks a body that forces can't move. m_Mass and m_Inertia keep their
// values meanwhile, so they come back when the body stops being kinematic.
void KitRigidDynamic::UpdateMassProperties()
{
    btRigidBody* body = GetBulletBody();
    if ((m_Flags & kKitBodyKinematic) != 0)
        body->setMassProps(0.0f, btVector3(0.0f, 0.0f, 0.0f));
    else
        body->setMassProps(m_Mass, ToBullet(m_Inertia));
    body->updateInertiaTensor();
}

void KitRigidDynamic::SetMass(float mass)
{
    MutexAutoLock lock(KitLock());
    // Written as a negated comparison so that NaN, which fails every comparison, is refused as
    // well.
    if (!(mass > 0.0f) || !std::isfinite(mass))
    {
        m_Physics.ReportError(kKitErrorInvalidParameter, "KitRigidDynamic::SetMass: the mass must be finite and positive", __FILE__, __LINE__);
        return;
    }
    m_Mass = mass;
    UpdateMassProperties();
}

void KitRigidDynamic::SetMassSpaceInertiaTensor(const Vector3f& inertia)
{
    MutexAutoLock lock(KitLock());
    // A zero component is allowed: Bullet takes it as an inverse inertia of zero, so torque can't
    // turn the body about that axis.
    if (!IsFiniteVector(inertia) || inertia.x < 0.0f || inertia.y < 0.0f || inertia.z < 0.0f)
    {
        m_Physics.ReportError(kKitErrorInvalidParameter, "KitRigidDynamic::SetMassSpaceInertiaTensor: the tensor must be finite and not negative", __FILE__, __LINE__);
        return;
    }
    m_Inertia = inertia;
    UpdateMassProperties();
}

void KitRigidDynamic::SetCMassLocalPose(const KitTransform& pose)
{
    MutexAutoLock lock(KitLock());
    if (!IsFinitePose(pose))
    {
        m_Physics.ReportError(kKitErrorInvalidParameter, "KitRigidDynamic::SetCMassLocalPose: the pose is not finite", __FILE__, __LINE__);
        return;
    }
    // The actor stays where it is: only Bullet's object frame moves to the new centre of mass.
    const KitTransform actorPose = GetGlobalPose();
    m_CMassLocalPose = pose;
    m_MassFrame = pose;
    const btTransform transform = ToBullet(actorPose) * ToBullet(m_MassFrame);
    m_Object->setWorldTransform(transform);
    m_Object->setInterpolationWorldTransform(transform);
    // The compound's children are placed relative to the mass frame, so they have to be laid out
    // again.
    RebuildCollisionShape();
}

// This is the speed of the centre of mass, which is Bullet's object origin, not of the actor's
// origin.
Vector3f KitRigidDynamic::GetLinearVelocity() const
{
    MutexAutoLock lock(KitLock());
    return FromBullet(GetBulletBody()->getLinearVelocity());
}

Vector3f KitRigidDynamic::GetAngularVelocity() const
{
    MutexAutoLock lock(KitLock());
    return FromBullet(GetBulletBody()->getAngularVelocity());
}

// The velocity is stored even without a wake or a scene; a sleeping body then keeps it until
// something wakes it.
void KitRigidDynamic::SetLinearVelocity(const Vector3f& velocity, bool wake)
{
    MutexAutoLock lock(KitLock());
    if (!IsFiniteVector(velocity))
    {
        m_Physics.ReportError(kKitErrorInvalidParameter, "KitRigidDynamic::SetLinearVelocity: the velocity is not finite", __FILE__, __LINE__);
        return;
    }
    GetBulletBody()->setLinearVelocity(ToBullet(velocity));
    if (wake && m_Scene != nullptr)
        m_Object->activate(true);
}

void KitRigidDynamic::SetAngularVelocity(const Vector3f& velocity, bool wake)
{
    MutexAutoLock lock(KitLock());
    if (!IsFiniteVector(velocity))
    {
        m_Physics.ReportError(kKitErrorInvalidParameter, "KitRigidDynamic::SetAngularVelocity: the velocity is not finite", __FILE__, __LINE__);
        return;
    }
    GetBulletBody()->setAngularVelocity(ToBullet(velocity));
    if (wake && m_Scene != nullptr)
        m_Object->activate(true);
}

// Adds to the velocity directly, so the mass plays no part, and wakes a body that is in a scene.
void KitRigidDynamic::AddVelocityChange(const Vector3f& deltaVelocity)
{
    MutexAutoLock lock(KitLock());
    if (!IsFiniteVector(deltaVelocity))
    {
        m_Physics.ReportError(kKitErrorInvalidParameter, "KitRigidDynamic::AddVelocityChange: the change is not finite", __FILE__, __LINE__);
        return;
    }
    btRigidBody* body = GetBulletBody();
    body->setLinearVelocity(body->getLinearVelocity() + ToBullet(deltaVelocity));
    if (m_Scene != nullptr)
        m_Object->activate(true);
}

// Only stored; ApplyDamping uses it at the step. It is a rate per second, so values above 1 are
// valid.
void KitRigidDynamic::SetLinearDamping(float damping)
{
    if (!(damping >= 0.0f) || !std::isfinite(damping))
    {
        m_Physics.ReportError(kKitErrorInvalidParameter, "KitRigidDynamic::SetLinearDamping: the damping must be finite and not negative", __FILE__, __LINE__);
        return;
    }
    m_LinearDamping = damping;
}

void KitRigidDynamic::SetAngularDamping(float damping)
{
    if (!(damping >= 0.0f) || !std::isfinite(damping))
    {
        m_Physics.ReportError(kKitErrorInvalidParameter, "KitRigidDynamic::SetAngularDamping: the damping must be finite and not negative", __FILE__, __LINE__);
        return;
    }
    m_AngularDamping = damping;
}

// Zero, negative values and NaN are ignored without a report and the earlier limit stays. Infinity
// is accepted and means no cap.
void KitRigidDynamic::SetMaxAngularVelocity(float value)
{
    if (value > 0.0f)
        m_MaxAngularVelocity = value;
}

void KitRigidDynamic::SetMaxDepenetrationVelocity(float value)
{
    if (value > 0.0f)
        m_MaxDepenetrationVelocity = value;
}

// Takes one flag at a time: the branches compare for equality, so a combination of bits would be
// stored but reach no branch.
void KitRigidDynamic::SetFlag(KitBodyFlags flag, bool on)
{
    MutexAutoLock lock(KitLock());
    const uint32_t old = m_Flags;
    m_Flags = on ? (m_Flags | flag) : (m_Flags & ~static_cast<uint32_t>(flag));
    // Setting a flag again must do nothing, or a repeated kinematic flag would clear the
    // velocities.
    if (old == m_Flags)
        return;
    btRigidBody* body = GetBulletBody();
    if (flag == kKitBodyDisableGravity)
    {
        // The Bullet flag keeps the world from giving the body its gravity, and the body's own
        // value is set to match. Outside a scene it is zero; Bullet fills it in when the body is
        // added to a world.
        body->setFlags(on ? (body->getFlags() | BT_DISABLE_WORLD_GRAVITY) : (body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY));
        body->setGravity(on || m_Scene == nullptr ? btVector3(0.0f, 0.0f, 0.0f) : ToBullet(m_Scene->GetGravity()));
    }
    else if (flag == kKitBodyKinematic)
    {
        int flags = body->getCollisionFlags();
        flags = on ? (flags | btCollisionObject::CF_KINEMATIC_OBJECT) : (flags & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setCollisionFlags(flags);
        // Bullet asks a kinematic body's motion state for its transform at each step; a dynamic
        // body has none and is moved by the solver alone.
        body->setMotionState(on ? m_MotionState : nullptr);
        if (on)
        {
            body->setLinearVelocity(btVector3(0.0f, 0.0f, 0.0f));
            body->setAngularVelocity(btVector3(0.0f, 0.0f, 0.0f));
            // Bullet skips sleeping kinematic bodies when it reads their motion states, so this
            // one must never fall asleep.
            body->setActivationState(DISABLE_DEACTIVATION);
        }
        else
        {
            // Forgotten so that a later switch back to kinematic doesn't jump to an old target.
            m_HasTarget = false;
            // Forced, because Bullet's plain setActivationState refuses to leave
            // DISABLE_DEACTIVATION.
            body->forceActivationState(ACTIVE_TAG);
            body->setDeactivationTime(0.0f);
        }
        UpdateMassProperties();
        // Bullet files kinematic and moving bodies in different broadphase groups.
        if (m_Scene != nullptr)
            m_Scene->OnActorCollisionShapeChanged(*this);
    }
    else if (flag == kKitBodyEnableCcd)
    {
        btVector3 centre;
        btScalar radius = 0.0f;
        body->getCollisionShape()->getBoundingSphere(centre, radius);
        // Bullet sweeps only when one step moves the body further than the threshold: a bounding
        // radius of 1 gives a threshold of 0.5 and a swept sphere of 0.2. Zeros turn the sweep
        // off.
        body->setCcdMotionThreshold(on ? radius * 0.5f : 0.0f);
        body->setCcdSweptSphereRadius(on ? radius * 0.2f : 0.0f);
    }
}

// Bits 0 to 2 lock movement along world x, y and z, bits 3 to 5 the rotation about them. Flags of
// 5 lock x and z, giving a linear factor of (0, 1, 0).
void KitRigidDynamic::SetLockFlags(uint32_t flags)
{
    MutexAutoLock lock(KitLock());
    m_LockFlags = flags & 0x3F;
    btRigidBody* body = GetBulletBody();
    const auto factor = [flags](int bit) { return (flags & (1u << bit)) != 0 ? 0.0f : 1.0f; };
    body->setLinearFactor(btVector3(factor(0), factor(1), factor(2)));
    body->setAngularFactor(btVector3(factor(3), factor(4), factor(5)));
    btVector3 v = body->getLinearVelocity();
    btVector3 w = body->getAngularVelocity();
    for (int axis = 0; axis < 3; ++axis)
    {
        // The factors only scale what is applied from now on, so speed already present on a locked
        // axis has to be removed or the body would drift on.
        v[axis] *= factor(axis);
        w[axis] *= factor(axis + 3);
    }
    body->setLinearVelocity(v);
    body->setAngularVelocity(w);
}

// Leaves target untouched when it returns false.
bool KitRigidDynamic::GetKinematicTarget(KitTransform& target) const
{
    if (!m_HasTarget)
        return false;
    target = m_Target;
    return true;
}

// Only stores the actor pose to reach; the body moves when Bullet asks the motion state for it
// during the step.
void KitRigidDynamic::SetKinematicTarget(const KitTransform& target)
{
    MutexAutoLock lock(KitLock());
    if ((m_Flags & kKitBodyKinematic) == 0 || m_Scene == nullptr || !IsFinitePose(target))
    {
        m_Physics.ReportError(kKitErrorInvalidOperation, "KitRigidDynamic::SetKinematicTarget: only a kinematic body in a scene takes a finite target", __FILE__, __LINE__);
        return;
    }
    m_Target = target;
    m_HasTarget = true;
}

void KitRigidDynamic::SetSleepThreshold(float threshold)
{
    MutexAutoLock lock(KitLock());
    if (!(threshold >= 0.0f) || !std::isfinite(threshold))
    {
        m_Physics.ReportError(kKitErrorInvalidParameter, "KitRigidDynamic::SetSleepThreshold: the threshold must be finite and not negative", __FILE__, __LINE__);
        return;
    }
    m_SleepThreshold = threshold;
    UpdateSleepThresholds();
}

void KitRigidDynamic::UpdateSleepThresholds()
{
    // The threshold is kinetic energy per unit mass; Bullet compares speeds.
    const float speed = std::sqrt(2.0f * m_SleepThreshold);
    GetBulletBody()->setSleepingThresholds(speed, speed);
}

bool KitRigidDynamic::IsSleeping() const
{
    MutexAutoLock lock(KitLock());
    // A body that only wants to deactivate still counts as awake.
    return m_Object->getActivationState() == ISLAND_SLEEPING;
}

void KitRigidDynamic::WakeUp()
{
    MutexAutoLock lock(KitLock());
    // A kinematic body is left alone, as its activation state already keeps it from sleeping.
    if (m_Scene != nullptr && (m_Flags & kKitBodyKinematic) == 0)
        m_Object->activate(true);
}

void KitRigidDynamic::PutToSleep()
{
    MutexAutoLock lock(KitLock());
    if ((m_Flags & kKitBodyKinematic) != 0)
        return;
    btRigidBody* body = GetBulletBody();
    // Cleared first, so that the body doesn't carry on with its old speed when it wakes.
    body->setLinearVelocity(btVector3(0.0f, 0.0f, 0.0f));
    body->setAngularVelocity(btVector3(0.0f, 0.0f, 0.0f));
    body->setActivationState(ISLAND_SLEEPING);
}

void KitRigidDynamic::SetSolverIterationCounts(uint32_t positionIterations, uint32_t velocityIterations)
{
    // Kept within 1 to 255: 0 becomes 1 and 300 becomes 255.
    m_PositionIterations = std::clamp<uint32_t>(positionIterations, 1, 255);
    m_VelocityIterations = std::clamp<uint32_t>(velocityIterations, 1, 255);
}

// The solver changes velocities in place, so this copy is useful only if taken before it runs.
void KitRigidDynamic::CapturePreSolverVelocity()
{
    m_PreSolverLinearVelocity = FromBullet(GetBulletBody()->getLinearVelocity());
}

// Dividing by 1 + dt * damping can slow a body but never reverse it, however large the damping:
// with dt 0.02 and damping 5, a speed of 11 becomes 10. The spin cap comes last, so it applies to
// the damped value.
void KitRigidDynamic::ApplyDamping(float dt)
{
    btRigidBody* body = GetBulletBody();
    if (m_LinearDamping > 0.0f)
        body->setLinearVelocity(body->getLinearVelocity() / (1.0f + dt * m_LinearDamping));
    if (m_AngularDamping > 0.0f)
        body->setAngularVelocity(body->getAngularVelocity() / (1.0f + dt * m_AngularDamping));
    // Bullet has no cap of its own: a spin above the body's maximum keeps its axis at the maximum
    // speed.
    const btVector3 angular = body->getAngularVelocity();
    const btScalar speed2 = angular.length2();
    // Squares are compared to save the root for spins that need the cut. A spin of (0, 14, 0) with
    // a maximum of 7 is scaled by 0.5 to (0, 7, 0).
    if (speed2 > m_MaxAngularVelocity * m_MaxAngularVelocity)
        body->setAngularVelocity(angular * (m_MaxAngularVelocity / std::sqrt(speed2)));
}
