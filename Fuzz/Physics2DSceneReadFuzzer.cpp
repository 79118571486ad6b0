// 2D rigid bodies, box, circle, capsule and edge colliders, 2D physics materials, the test joint,
// the nine joint components, the five effectors and constant 2D force from untrusted bytes, put on
// a hierarchy of 8 GameObjects, activated (which applies their loaded
// state) and stepped 30 fixed steps in a playing world, the contact and trigger messages sent to a
// native recorder on every GameObject. The 2D physics module is brought up for each input and
// taken down after it. Checked on every input:
// - every read is refused or yields components whose bodies and Transforms have finite poses after
//   every step;
// - every message a recorder gets names a live collider as the other side and, for a collision, a
//   record whose points are finite (the records and their lists are read under the address
//   sanitizer: nothing is read out of range);
// - every contact record an effector holds names a live contact between its two colliders;
// - "Physics2D" memory is back where it was once the scene, the world and the manager are gone.
//
// Input: byte 0 bit 0 picks the read (type-checked, else binary); then records of [kind] [length,
// 16-bit little-endian] [bytes]: kind % 8 is the class (0 a material, 1 a rigid body, 2 a box
// collider, 3 a circle collider, 4 the test joint, 5 a capsule collider, 6 an edge collider, 7 a
// joint, effector or constant-force component whose class is the record's first byte modulo 15,
// the rest its stored bytes), kind / 8 % 8 the GameObject a
// component joins (GameObject i hangs under (i - 1) / 2; 0 is the root), kind / 64 the stored
// layout of a type-checked read (0 the class's own, 1 to 3 its older versions, where it has them;
// the class's own where not; for a joint component 1 is version 3 and 2 version 1 of its own
// layout). A record of length 0 is the class's defaults as a component added
// anew (enabled). A collider uses the
// material read last; a joint whose connected body names no live rigid body is connected to the
// rigid body of its GameObject's parent, when there is one.
//
// Run with QUELT_FUZZ_WRITE_SEEDS=<folder> to write the seeds from the classes' and their stored
// forms' writers.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Fuzz/FuzzByteReader.h"
#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Bodies/Tests/StoredRigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Colliders/CapsuleCollider2D.h"
#include "Runtime/2D/Physics/Colliders/CircleCollider2D.h"
#include "Runtime/2D/Physics/Colliders/EdgeCollider2D.h"
#include "Runtime/2D/Physics/Colliders/Tests/StoredCollider2D.h"
#include "Runtime/2D/Physics/Colliders/Tests/Collider2DTestSupport.h"
#include "Runtime/2D/Physics/Contacts/Tests/Physics2DMessageRecorder.h"
#include "Runtime/2D/Physics/Effectors/AreaEffector2D.h"
#include "Runtime/2D/Physics/Effectors/BuoyancyEffector2D.h"
#include "Runtime/2D/Physics/Effectors/ConstantForce2D.h"
#include "Runtime/2D/Physics/Effectors/PlatformEffector2D.h"
#include "Runtime/2D/Physics/Effectors/PointEffector2D.h"
#include "Runtime/2D/Physics/Effectors/SurfaceEffector2D.h"
#include "Runtime/2D/Physics/Joints/DistanceJoint2D.h"
#include "Runtime/2D/Physics/Joints/FixedJoint2D.h"
#include "Runtime/2D/Physics/Joints/FrictionJoint2D.h"
#include "Runtime/2D/Physics/Joints/HingeJoint2D.h"
#include "Runtime/2D/Physics/Joints/RelativeJoint2D.h"
#include "Runtime/2D/Physics/Joints/SliderJoint2D.h"
#include "Runtime/2D/Physics/Joints/SpringJoint2D.h"
#include "Runtime/2D/Physics/Joints/TargetJoint2D.h"
#include "Runtime/2D/Physics/Joints/Tests/StoredJoint2D.h"
#include "Runtime/2D/Physics/Joints/Tests/TestJoint2D.h"
#include "Runtime/2D/Physics/Joints/WheelJoint2D.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Physics/Materials/PhysicsMaterial2D.h"
#include "Runtime/2D/Physics/Module/Physics2DModule.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/PairContact.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/MessageParameterTypes.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Serialization/TypeChecked/BuiltinTypeConverters.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

namespace
{
constexpr int kFuzzGameObjects = 8;
constexpr int kFuzzSteps = 30;
constexpr int kFuzzLayouts = 4;

enum FuzzClass
{
    kFuzzMaterial,
    kFuzzRigidbody,
    kFuzzBox,
    kFuzzCircle,
    kFuzzJoint,
    kFuzzCapsule,
    kFuzzEdge,
    kFuzzClassCount,
};

// Record kind 7: a joint, effector or constant-force component, its class picked by the record's
// first byte.
constexpr int kFuzzJointComponentKind = 7;
enum FuzzJointComponent
{
    kFuzzDistance,
    kFuzzHinge,
    kFuzzFixed,
    kFuzzFriction,
    kFuzzRelative,
    kFuzzTarget,
    kFuzzSlider,
    kFuzzSpring,
    kFuzzWheel,
    kFuzzAreaEffector,
    kFuzzPointEffector,
    kFuzzConstantForce,
    kFuzzBuoyancyEffector,
    kFuzzPlatformEffector,
    kFuzzSurfaceEffector,
    kFuzzJointComponentCount,
};
// The stored versions a joint component's layouts carry: its own, and the two older ones whose
// reads convert (3: no automatic distance or angle, a slider's speed in degrees; 1: a slider's
// angle 90 further round).
constexpr int16_t kFuzzJointVersions[] = {4, 3, 1};
constexpr int kFuzzJointLayouts = int(sizeof(kFuzzJointVersions) / sizeof(kFuzzJointVersions[0]));

/// A joint component's own layout under the stored class version `version` (its older versions
/// store the same fields; only their reads convert).
template<class T>
TypeTree* BuildJointLayout(const char* rootName, int16_t version)
{
    TypeTree* tree = BuildFuzzClassLayout<T>(rootName);
    tree->GetNode(tree->Root()).m_Version = version;
    return tree;
}

class FuzzedScene;
template<class T>
void AddFuzzedComponent(FuzzedScene& scene, int index, const char* rootName, const TypeTree& layout, bool typeChecked,
    const uint8_t* data, size_t size);

// A joint component kind: its class name, how its layout at a stored version is built and how a
// fuzzed one joins a GameObject.
struct FuzzJointKind
{
    const char* rootName;
    TypeTree* (*buildLayout)(const char* rootName, int16_t version);
    void (*add)(FuzzedScene& scene, int index, const char* rootName, const TypeTree& layout, bool typeChecked,
        const uint8_t* data, size_t size);
};

template<class T>
constexpr FuzzJointKind MakeFuzzJointKind(const char* rootName)
{
    return {rootName, &BuildJointLayout<T>, &AddFuzzedComponent<T>};
}

// In the order of the joint kinds' numbers.
const FuzzJointKind kFuzzJointKinds[kFuzzJointComponentCount] = {
    MakeFuzzJointKind<DistanceJoint2D>("DistanceJoint2D"),
    MakeFuzzJointKind<HingeJoint2D>("HingeJoint2D"),
    MakeFuzzJointKind<FixedJoint2D>("FixedJoint2D"),
    MakeFuzzJointKind<FrictionJoint2D>("FrictionJoint2D"),
    MakeFuzzJointKind<RelativeJoint2D>("RelativeJoint2D"),
    MakeFuzzJointKind<TargetJoint2D>("TargetJoint2D"),
    MakeFuzzJointKind<SliderJoint2D>("SliderJoint2D"),
    MakeFuzzJointKind<SpringJoint2D>("SpringJoint2D"),
    MakeFuzzJointKind<WheelJoint2D>("WheelJoint2D"),
    MakeFuzzJointKind<AreaEffector2D>("AreaEffector2D"),
    MakeFuzzJointKind<PointEffector2D>("PointEffector2D"),
    MakeFuzzJointKind<ConstantForce2D>("ConstantForce2D"),
    MakeFuzzJointKind<BuoyancyEffector2D>("BuoyancyEffector2D"),
    MakeFuzzJointKind<PlatformEffector2D>("PlatformEffector2D"),
    MakeFuzzJointKind<SurfaceEffector2D>("SurfaceEffector2D"),
};

StoredRigidbody2D StoredBody(int32_t version)
{
    StoredRigidbody2D stored;
    stored.version = version;
    return stored;
}

template<class Stored>
EnabledStoredCollider<Stored> StoredCollider(int32_t version)
{
    EnabledStoredCollider<Stored> stored;
    stored.version = version;
    return stored;
}

// The test joint as version 3 stored it: the collision flag under its old name (the read finds it
// through the rename the joint base registers), the automatic connected anchor stored but turned
// off by the read.
StoredAnchoredJoint2D StoredOlderJoint()
{
    StoredAnchoredJoint2D stored;
    stored.version = 3;
    stored.oldCollisionName = true;
    stored.enableCollision = true;
    stored.breakForce = 200.0f;
    stored.breakTorque = 30.0f;
    stored.anchor = Vector2f(0.0f, 0.5f);
    stored.connectedAnchor = Vector2f(0.0f, -0.5f);
    return stored;
}

struct Physics2DSceneFuzzState
{
    // By class and layout (0 the class's own; an older version a class does not have falls back to
    // its own). Made once, never freed: the process ends with them.
    TypeTree* layouts[kFuzzClassCount][kFuzzLayouts] = {};
    TypeTree* jointLayouts[kFuzzJointComponentCount][kFuzzJointLayouts] = {};
    // "Physics2D" with no 2D physics module up: every input must come back to it.
    int64_t idleBytes = 0;

    Physics2DSceneFuzzState()
    {
        EnsureAllClassesRegistered();
        RegisterBuiltinTypeConverters();
        // A manager the start-up made would be taken down by the first input's scope: every input
        // starts without one.
        DestroyPhysics2DModule();
        layouts[kFuzzMaterial][0] = BuildFuzzClassLayout<PhysicsMaterial2D>("PhysicsMaterial2D");
        layouts[kFuzzRigidbody][0] = BuildFuzzClassLayout<Rigidbody2D>("Rigidbody2D");
        for (int32_t version = 1; version <= 3; ++version)
            layouts[kFuzzRigidbody][version] = BuildFuzzStoredLayout(StoredBody(version), "Rigidbody2D");
        layouts[kFuzzBox][0] = BuildFuzzClassLayout<BoxCollider2D>("BoxCollider2D");
        layouts[kFuzzBox][1] = BuildFuzzStoredLayout(StoredCollider<StoredBoxCollider2D>(1), "BoxCollider2D");
        layouts[kFuzzCircle][0] = BuildFuzzClassLayout<CircleCollider2D>("CircleCollider2D");
        layouts[kFuzzCircle][1] = BuildFuzzStoredLayout(StoredCollider<StoredCircleCollider2D>(1), "CircleCollider2D");
        layouts[kFuzzJoint][0] = BuildFuzzClassLayout<TestJoint2D>("TestJoint2D");
        layouts[kFuzzJoint][1] = BuildFuzzStoredLayout(StoredOlderJoint(), "TestJoint2D");
        layouts[kFuzzCapsule][0] = BuildFuzzClassLayout<CapsuleCollider2D>("CapsuleCollider2D");
        layouts[kFuzzEdge][0] = BuildFuzzClassLayout<EdgeCollider2D>("EdgeCollider2D");
        for (auto& row : layouts)
            for (TypeTree*& layout : row)
                if (layout == nullptr)
                    layout = row[0];
        for (int version = 0; version < kFuzzJointLayouts; ++version)
        {
            const int16_t stored = kFuzzJointVersions[version];
            for (int which = 0; which < kFuzzJointComponentCount; ++which)
                jointLayouts[which][version] = kFuzzJointKinds[which].buildLayout(kFuzzJointKinds[which].rootName, stored);
        }
        idleBytes = GetMemoryLabelLiveBytes(kMemPhysics2D);
    }
};

Physics2DSceneFuzzState& FuzzState()
{
    static Physics2DSceneFuzzState* state = new Physics2DSceneFuzzState;
    return *state;
}

template<class T>
bool ReadFuzzed(T& object, const char* rootName, const TypeTree& layout, bool typeChecked, const uint8_t* data, size_t size)
{
    object.Reset();
    if (size == 0)
        return true;
    if (typeChecked)
        return ReadTypeCheckedFuzzRoot(layout, object, rootName, data, size, 0, GetFieldRenameRegistry());
    return ReadFuzzRoot(object, rootName, data, size);
}

bool IsFinite(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// What a recorder heard, checked as it hears it: the other side is named (its collider was alive
// to be read), and a collision's points are within their sets and finite.
void CheckHeardMessage(Physics2DMessageRecorder&, const HeardPhysics2DMessage& heard)
{
    QUELT_FUZZ_CHECK(!heard.other.empty(), "a 2D message names no other collider");
    QUELT_FUZZ_CHECK(heard.pointSets >= 0 && heard.points >= 0 && heard.points <= 2 * heard.pointSets,
        "a collision holds more points than its point sets can");
    QUELT_FUZZ_CHECK(IsFinite(heard.firstPoint) && IsFinite(heard.relativeVelocity), "a contact point that is not finite");
}

void CheckFiniteBodies(const GameObject& gameObject)
{
    const Transform* transform = gameObject.GetTransform();
    const Vector3f p = transform->GetPosition();
    const Quaternionf q = transform->GetRotation();
    QUELT_FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z), "a stepped position is not finite");
    QUELT_FUZZ_CHECK(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w),
        "a stepped rotation is not finite");
    const auto* rigidbody = static_cast<const Rigidbody2D*>(FindComponentOfType(gameObject, *Rigidbody2D::GetClassTypeRecord()));
    if (rigidbody == nullptr || rigidbody->GetBody() == nullptr)
        return;
    const solver2d::b2Body& body = *rigidbody->GetBody();
    QUELT_FUZZ_CHECK(std::isfinite(body.GetWorldCenter().x) && std::isfinite(body.GetWorldCenter().y) && std::isfinite(body.GetAngle()),
        "a stepped body's pose is not finite");
}

// Each record's contact is read (a freed one is seen by the address sanitizer) and joins the
// record's two colliders on its two sides.
void CheckEffectorRecords(const GameObject& gameObject)
{
    const TypeRecord* effectorType = Effector2D::GetClassTypeRecord();
    for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        const Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr || !component->IsDerivedFrom(*effectorType))
            continue;
        for (const EffectorContact& record : static_cast<const Effector2D*>(component)->GetContacts())
        {
            QUELT_FUZZ_CHECK(record.contact != nullptr, "an effector record without a contact");
            const solver2d::b2Fixture* own = record.effectorIsA ? record.contact->m_FixtureA : record.contact->m_FixtureB;
            const solver2d::b2Fixture* other = record.effectorIsA ? record.contact->m_FixtureB : record.contact->m_FixtureA;
            QUELT_FUZZ_CHECK(own == record.effectorFixture && other == record.otherFixture,
                "an effector record's fixtures are not its contact's");
            QUELT_FUZZ_CHECK(Collider2D::FromFixture(own) == record.effectorCollider &&
                    Collider2D::FromFixture(other) == record.otherCollider,
                "an effector record's colliders are not its fixtures' owners");
        }
    }
}

template<class T>
T* MakeFuzzObject()
{
    T* object = static_cast<T*>(CreateObjectOfType(T::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(object != nullptr, "an object to read into could not be made");
    object->Reset();
    return object;
}

// The scene of one input: the hierarchy, left inactive while the records are read into it, the
// materials, and a wide static box below everything (not read: it gives falling bodies something to
// meet). Its own, not the scope's: a joint that breaks is destroyed by the engine, and the scene
// goes before the scope takes the module down.
class FuzzedScene
{
public:
    FuzzedScene()
    {
        m_Ground = &CreateGameObjectWithHideFlags("ground", false, 0, {"Transform"});
        m_Ground->GetTransform()->SetLocalPosition(Vector3f(0.0f, -0.5f, 0.0f));
        BoxCollider2D* ground = MakeFuzzObject<BoxCollider2D>();
        ground->SetSize(Vector2f(40.0f, 1.0f));
        ground->SetEnabled(true);
        m_Ground->AppendComponent(*ground);
        m_Ground->AppendComponent(*MakeFuzzObject<Physics2DMessageRecorder>());
        for (int i = 0; i < kFuzzGameObjects; ++i)
        {
            GameObject& gameObject = CreateGameObjectWithHideFlags("fuzzed", false, 0, {"Transform"});
            Transform& transform = *gameObject.GetTransform();
            if (i > 0)
                transform.SetParent(m_GameObjects[(i - 1) / 2]->GetTransform(), 0);
            // Spread out and turned a little, so that bodies fall onto one another.
            transform.SetLocalPosition(Vector3f(float(i % 3) - 1.0f, 0.6f, 0.0f));
            transform.SetLocalRotation(AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), 0.1f * float(i)));
            gameObject.AppendComponent(*MakeFuzzObject<Physics2DMessageRecorder>());
            m_GameObjects[i] = &gameObject;
        }
    }

    ~FuzzedScene()
    {
        DestroyGameObject(*m_GameObjects[0]);
        DestroyGameObject(*m_Ground);
        for (PhysicsMaterial2D* material : m_Materials)
            DestroyObjectInstance(material);
    }

    void AddMaterial(PhysicsMaterial2D& material) { m_Materials.push_back(&material); }
    int32_t LastMaterial() const { return m_Materials.empty() ? 0 : m_Materials.back()->GetInstanceID(); }
    GameObject& At(int index) { return *m_GameObjects[index]; }
    GameObject* ParentOf(int index) { return index > 0 ? m_GameObjects[(index - 1) / 2] : nullptr; }

    // The children's own flags first (they stay inactive under the inactive root), then the root:
    // the whole hierarchy becomes active, and applies its loaded state, in one activation.
    void Activate()
    {
        m_Ground->Activate();
        for (int i = kFuzzGameObjects - 1; i >= 0; --i)
            m_GameObjects[i]->Activate();
    }

    void CheckFinite() const
    {
        for (const GameObject* gameObject : m_GameObjects)
        {
            CheckFiniteBodies(*gameObject);
            CheckEffectorRecords(*gameObject);
        }
    }

private:
    GameObject* m_Ground = nullptr;
    GameObject* m_GameObjects[kFuzzGameObjects] = {};
    std::vector<PhysicsMaterial2D*> m_Materials;
};

template<class T>
void AddFuzzedComponent(FuzzedScene& scene, int index, const char* rootName, const TypeTree& layout, bool typeChecked,
    const uint8_t* data, size_t size)
{
    GameObject& gameObject = scene.At(index);
    // One rigid body a GameObject: the component rules refuse a second.
    if (std::is_same_v<T, Rigidbody2D> && FindComponentOfType(gameObject, *T::GetClassTypeRecord()) != nullptr)
        return;
    T* component = MakeFuzzObject<T>();
    const bool read = ReadFuzzed(*component, rootName, layout, typeChecked, data, size);
    // A read reference may name any object: the component joins only its own GameObject.
    component->SetGameObjectInternal(nullptr);
    if (!read)
    {
        DestroyObjectInstance(component);
        return;
    }
    // The defaults of a component added anew, which is enabled.
    if (size == 0 && component->HasEnabledFlag())
        component->SetEnabled(true);
    component->CheckConsistency();
    if constexpr (std::is_base_of_v<Collider2D, T>)
    {
        if (const int32_t material = scene.LastMaterial())
            component->SetMaterial(material);
    }
    if constexpr (std::is_base_of_v<Joint2D, T>)
    {
        GameObject* parent = scene.ParentOf(index);
        if (component->CanConnectBody())
        if (dynamic_cast<const Rigidbody2D*>(FindRegisteredObject(component->GetConnectedBody())) == nullptr && parent != nullptr)
            if (Component* body = FindComponentOfType(*parent, *Rigidbody2D::GetClassTypeRecord()))
                component->SetConnectedBody(body->GetInstanceID());
    }
    gameObject.AppendComponent(*component);
}

// The joint component of the record's first byte, from the bytes after it; no bytes at all: a
// distance joint at its defaults.
void AddFuzzedJointComponent(FuzzedScene& scene, const Physics2DSceneFuzzState& state, int index, int layout,
    bool typeChecked, const uint8_t* bytes, size_t length)
{
    const int which = length > 0 ? bytes[0] % kFuzzJointComponentCount : kFuzzDistance;
    const uint8_t* stored = length > 0 ? bytes + 1 : bytes;
    const size_t size = length > 0 ? length - 1 : 0;
    const TypeTree& tree = *state.jointLayouts[which][layout % kFuzzJointLayouts];
    const FuzzJointKind& kind = kFuzzJointKinds[which];
    kind.add(scene, index, kind.rootName, tree, typeChecked, stored, size);
}

void ReadRecords(FuzzedScene& scene, const Physics2DSceneFuzzState& state, bool typeChecked, const uint8_t* data, size_t size)
{
    FuzzRecordReader records(data, size, 1);
    FuzzRecord record;
    while (records.Next(record))
    {
        const int kind = record.kind % 8;
        const int index = (record.kind / 8) % kFuzzGameObjects;
        const int layout = typeChecked ? record.kind / 64 : 0;
        const uint8_t* bytes = record.bytes;
        const size_t length = record.length;
        switch (kind)
        {
            case 0:
            {
                auto* material = MakeFuzzObject<PhysicsMaterial2D>();
                if (ReadFuzzed(*material, "PhysicsMaterial2D", *state.layouts[kFuzzMaterial][layout], typeChecked, bytes, length))
                {
                    material->CheckConsistency();
                    material->ApplyLoadedState(0);
                    scene.AddMaterial(*material);
                }
                else
                    DestroyObjectInstance(material);
                break;
            }
            case kFuzzBox:
                AddFuzzedComponent<BoxCollider2D>(scene, index, "BoxCollider2D", *state.layouts[kFuzzBox][layout], typeChecked,
                    bytes, length);
                break;
            case kFuzzCircle:
                AddFuzzedComponent<CircleCollider2D>(scene, index, "CircleCollider2D", *state.layouts[kFuzzCircle][layout],
                    typeChecked, bytes, length);
                break;
            case kFuzzCapsule:
                AddFuzzedComponent<CapsuleCollider2D>(scene, index, "CapsuleCollider2D", *state.layouts[kFuzzCapsule][layout],
                    typeChecked, bytes, length);
                break;
            case kFuzzEdge:
                AddFuzzedComponent<EdgeCollider2D>(scene, index, "EdgeCollider2D", *state.layouts[kFuzzEdge][layout],
                    typeChecked, bytes, length);
                break;
            case 4:
                AddFuzzedComponent<TestJoint2D>(scene, index, "TestJoint2D", *state.layouts[kFuzzJoint][layout], typeChecked,
                    bytes, length);
                break;
            case kFuzzJointComponentKind:
                AddFuzzedJointComponent(scene, state, index, layout, typeChecked, bytes, length);
                break;
            default:
                AddFuzzedComponent<Rigidbody2D>(scene, index, "Rigidbody2D", *state.layouts[kFuzzRigidbody][layout],
                    typeChecked, bytes, length);
                break;
        }
    }
}

void RegisterFuzzHandlers(MessageHandlerTable& table)
{
    RegisterCollider2DTestHandlers(table);
    Physics2DMessageRecorder::RegisterHandlers(table);
}

// One record of an input: the kind byte (class, GameObject, stored layout), the length and the bytes.
void AppendSeedRecord(std::vector<uint8_t>& input, int kind, int gameObject, int layout, const std::vector<uint8_t>& bytes)
{
    input.push_back(uint8_t(kind + 8 * gameObject + 64 * layout));
    input.push_back(uint8_t(bytes.size() & 0xff));
    input.push_back(uint8_t(bytes.size() >> 8));
    input.insert(input.end(), bytes.begin(), bytes.end());
}

// A joint component's record: its class byte, then the class's stored bytes.
template<class T>
void AppendJointComponentSeed(std::vector<uint8_t>& input, FuzzJointComponent which, int gameObject, int layout,
    const char* rootName, T& joint)
{
    std::vector<uint8_t> bytes{uint8_t(which)};
    const std::vector<uint8_t> stored = WriteFuzzRoot(joint, rootName);
    bytes.insert(bytes.end(), stored.begin(), stored.end());
    AppendSeedRecord(input, kFuzzJointComponentKind, gameObject, layout, bytes);
}

// A scene of every class as the classes write them: a bouncy material; a dynamic body with a box
// and an offset circle at the root; on its first child a body with frozen rotation, a trigger
// circle and the test joint to the root's body; a kinematic body with full contacts and a rounded
// box on the second child; a wide box on the third (under the first child, whose body it joins).
// The joint components join the children to the root's body (a hinge with motor and limits, a
// wheel, a friction joint on the first; a slider with motor and limits, a spring, a sprung fixed
// joint and a relative joint on the second), pull the root's body (a target joint) and hang it on
// the ground (a rope); a distance joint on the third, which has no body, builds nothing.
std::vector<uint8_t> WriteCurrentSceneSeed(Physics2DTestScope& scope, bool typeChecked)
{
    std::vector<uint8_t> input{uint8_t(typeChecked ? 1 : 0)};
    auto add = [&](int kind, int gameObject, const char* rootName, auto& object) {
        AppendSeedRecord(input, kind, gameObject, 0, WriteFuzzRoot(object, rootName));
    };
    auto make = [&scope](auto* typed) { return static_cast<decltype(typed)>(scope.MakeObject(std::remove_pointer_t<decltype(typed)>::GetClassTypeRecord())); };

    PhysicsMaterial2D& material = *make(static_cast<PhysicsMaterial2D*>(nullptr));
    material.SetFriction(0.9f);
    material.SetBounciness(0.7f);
    add(kFuzzMaterial, 0, "PhysicsMaterial2D", material);

    Rigidbody2D& root = *make(static_cast<Rigidbody2D*>(nullptr));
    root.SetMass(2.5f);
    root.SetGravityScale(0.5f);
    add(kFuzzRigidbody, 0, "Rigidbody2D", root);
    BoxCollider2D& rootBox = *make(static_cast<BoxCollider2D*>(nullptr));
    rootBox.SetSize(Vector2f(2.0f, 0.5f));
    rootBox.SetEnabled(true);
    add(kFuzzBox, 0, "BoxCollider2D", rootBox);
    CircleCollider2D& rootCircle = *make(static_cast<CircleCollider2D*>(nullptr));
    rootCircle.SetRadius(0.25f);
    rootCircle.SetOffset(Vector2f(0.5f, 0.5f));
    rootCircle.SetEnabled(true);
    add(kFuzzCircle, 0, "CircleCollider2D", rootCircle);

    Rigidbody2D& child = *make(static_cast<Rigidbody2D*>(nullptr));
    child.SetConstraints(Rigidbody2D::kFreezeRotation);
    add(kFuzzRigidbody, 1, "Rigidbody2D", child);
    CircleCollider2D& trigger = *make(static_cast<CircleCollider2D*>(nullptr));
    trigger.SetIsTrigger(true);
    trigger.SetEnabled(true);
    add(kFuzzCircle, 1, "CircleCollider2D", trigger);
    TestJoint2D& joint = *make(static_cast<TestJoint2D*>(nullptr));
    joint.SetAnchor(Vector2f(0.0f, 0.5f));
    joint.SetBreakForce(50.0f);
    add(kFuzzJoint, 1, "TestJoint2D", joint);

    Rigidbody2D& kinematic = *make(static_cast<Rigidbody2D*>(nullptr));
    kinematic.SetBodyType(Rigidbody2D::kKinematic, true);
    kinematic.SetUseFullKinematicContacts(true);
    add(kFuzzRigidbody, 2, "Rigidbody2D", kinematic);
    BoxCollider2D& rounded = *make(static_cast<BoxCollider2D*>(nullptr));
    rounded.SetEdgeRadius(0.2f);
    rounded.SetEnabled(true);
    add(kFuzzBox, 2, "BoxCollider2D", rounded);

    BoxCollider2D& wide = *make(static_cast<BoxCollider2D*>(nullptr));
    wide.SetSize(Vector2f(20.0f, 1.0f));
    wide.SetEnabled(true);
    add(kFuzzBox, 3, "BoxCollider2D", wide);

    auto addJoint = [&](FuzzJointComponent which, int gameObject, const char* rootName, auto& component) {
        component.SetEnabled(true);
        AppendJointComponentSeed(input, which, gameObject, 0, rootName, component);
    };
    JointMotor2D motor;
    motor.m_MotorSpeed = 90.0f;
    motor.m_MaximumMotorForce = 50.0f;
    HingeJoint2D& hinge = *make(static_cast<HingeJoint2D*>(nullptr));
    hinge.SetMotor(motor);
    JointAngleLimits2D angles;
    angles.m_LowerAngle = 45.0f;
    angles.m_UpperAngle = -30.0f;
    hinge.SetLimits(angles);
    hinge.SetBreakTorque(40.0f);
    addJoint(kFuzzHinge, 1, "HingeJoint2D", hinge);
    WheelJoint2D& wheel = *make(static_cast<WheelJoint2D*>(nullptr));
    wheel.SetMotor(motor);
    addJoint(kFuzzWheel, 1, "WheelJoint2D", wheel);
    FrictionJoint2D& friction = *make(static_cast<FrictionJoint2D*>(nullptr));
    friction.SetMaxForce(3.0f);
    addJoint(kFuzzFriction, 1, "FrictionJoint2D", friction);
    SliderJoint2D& slider = *make(static_cast<SliderJoint2D*>(nullptr));
    slider.SetMotor(motor);
    JointTranslationLimits2D translations;
    translations.m_LowerTranslation = -0.5f;
    translations.m_UpperTranslation = 0.5f;
    slider.SetLimits(translations);
    addJoint(kFuzzSlider, 2, "SliderJoint2D", slider);
    SpringJoint2D& spring = *make(static_cast<SpringJoint2D*>(nullptr));
    spring.SetFrequency(3.0f);
    addJoint(kFuzzSpring, 2, "SpringJoint2D", spring);
    FixedJoint2D& fixed = *make(static_cast<FixedJoint2D*>(nullptr));
    fixed.SetFrequency(2.0f);
    addJoint(kFuzzFixed, 2, "FixedJoint2D", fixed);
    RelativeJoint2D& relative = *make(static_cast<RelativeJoint2D*>(nullptr));
    relative.SetCorrectionScale(0.5f);
    addJoint(kFuzzRelative, 2, "RelativeJoint2D", relative);
    TargetJoint2D& target = *make(static_cast<TargetJoint2D*>(nullptr));
    target.SetAutoConfigureTarget(false);
    target.SetTarget(Vector2f(1.0f, 2.0f));
    addJoint(kFuzzTarget, 0, "TargetJoint2D", target);
    DistanceJoint2D& rope = *make(static_cast<DistanceJoint2D*>(nullptr));
    rope.SetMaxDistanceOnly(true);
    rope.SetBreakForce(100.0f);
    addJoint(kFuzzDistance, 0, "DistanceJoint2D", rope);
    DistanceJoint2D& rod = *make(static_cast<DistanceJoint2D*>(nullptr));
    addJoint(kFuzzDistance, 3, "DistanceJoint2D", rod);
    return input;
}

// The older stored forms: a rigid body of each older version (version 1 with a fixed angle,
// versions 2 and 3 kinematic by their flag) on three GameObjects, with a version 1 box and circle
// on each (their offsets stored as "m_Center"), and a version 3 test joint on the first of them,
// joined to the parent's body (none here: the root has no body, so to the ground).
std::vector<uint8_t> WriteOlderFormsSeed()
{
    std::vector<uint8_t> input{1};
    for (int32_t version = 1; version <= 3; ++version)
    {
        StoredRigidbody2D body = StoredBody(version);
        body.fixedAngle = version == 1;
        body.isKinematic = version == 3;
        body.constraints = version == 2 ? Rigidbody2D::kFreezeRotation : 0;
        AppendSeedRecord(input, kFuzzRigidbody, version, version, WriteFuzzRoot(body, "Rigidbody2D"));
        EnabledStoredCollider<StoredBoxCollider2D> box = StoredCollider<StoredBoxCollider2D>(1);
        box.offset = Vector2f(0.0f, 0.25f * float(version));
        AppendSeedRecord(input, kFuzzBox, version, 1, WriteFuzzRoot(box, "BoxCollider2D"));
        EnabledStoredCollider<StoredCircleCollider2D> circle = StoredCollider<StoredCircleCollider2D>(1);
        circle.offset = Vector2f(0.5f, 0.0f);
        AppendSeedRecord(input, kFuzzCircle, version, 1, WriteFuzzRoot(circle, "CircleCollider2D"));
    }
    StoredAnchoredJoint2D joint = StoredOlderJoint();
    AppendSeedRecord(input, kFuzzJoint, 1, 1, WriteFuzzRoot(joint, "TestJoint2D"));
    return input;
}

// The joint components of the older class versions whose reads convert, on the three bodies of a
// hierarchy: a version 1 slider (its angle turned back by 90) and a version 3 one (no automatic
// angle, its speed taken from degrees), a version 3 spring and a version 3 distance joint (no
// automatic distance), each joined to its parent's body or the ground.
std::vector<uint8_t> WriteOlderJointComponentsSeed(Physics2DTestScope& scope)
{
    std::vector<uint8_t> input{1};
    for (int gameObject = 0; gameObject < 3; ++gameObject)
        AppendSeedRecord(input, kFuzzRigidbody, gameObject, 0, {});
    auto make = [&scope](auto* typed) { return static_cast<decltype(typed)>(scope.MakeObject(std::remove_pointer_t<decltype(typed)>::GetClassTypeRecord())); };
    JointMotor2D motor;
    motor.m_MotorSpeed = 180.0f;
    SliderJoint2D& first = *make(static_cast<SliderJoint2D*>(nullptr));
    first.SetAngle(90.0f);
    first.SetMotor(motor);
    first.SetEnabled(true);
    AppendJointComponentSeed(input, kFuzzSlider, 1, 2, "SliderJoint2D", first);
    AppendJointComponentSeed(input, kFuzzSlider, 2, 1, "SliderJoint2D", first);
    SpringJoint2D& spring = *make(static_cast<SpringJoint2D*>(nullptr));
    spring.SetDistance(0.75f);
    spring.SetEnabled(true);
    AppendJointComponentSeed(input, kFuzzSpring, 1, 1, "SpringJoint2D", spring);
    DistanceJoint2D& distance = *make(static_cast<DistanceJoint2D*>(nullptr));
    distance.SetDistance(1.25f);
    distance.SetEnabled(true);
    AppendJointComponentSeed(input, kFuzzDistance, 0, 1, "DistanceJoint2D", distance);
    return input;
}

// Values the classes never write, in the stored forms: a material of NaN friction and too much
// bounciness, a version 3 body of NaN mass, infinite gravity scale and enumerations out of range,
// a version 1 box of NaN size, negative edge radius and infinite offset, a version 1 circle of NaN
// radius, all on the root, with a plain box on its first child to meet.
std::vector<uint8_t> WriteRepairsSeed()
{
    std::vector<uint8_t> input{1};
    const float nan = std::nanf("");
    const float inf = INFINITY;
    StoredPhysicsMaterial2D material;
    material.friction = nan;
    material.bounciness = 1.0e9f;
    AppendSeedRecord(input, kFuzzMaterial, 0, 0, WriteFuzzRoot(material, "PhysicsMaterial2D"));
    StoredRigidbody2D body = StoredBody(3);
    body.mass = nan;
    body.gravityScale = inf;
    body.linearDrag = -inf;
    body.interpolate = 7;
    body.sleepingMode = -2;
    body.collisionDetection = 9;
    AppendSeedRecord(input, kFuzzRigidbody, 0, 3, WriteFuzzRoot(body, "Rigidbody2D"));
    EnabledStoredCollider<StoredBoxCollider2D> box = StoredCollider<StoredBoxCollider2D>(1);
    box.size = Vector2f(nan, 2.0f);
    box.edgeRadius = -1.0f;
    box.offset = Vector2f(inf, 0.0f);
    box.density = nan;
    AppendSeedRecord(input, kFuzzBox, 0, 1, WriteFuzzRoot(box, "BoxCollider2D"));
    EnabledStoredCollider<StoredCircleCollider2D> circle = StoredCollider<StoredCircleCollider2D>(1);
    circle.radius = nan;
    AppendSeedRecord(input, kFuzzCircle, 0, 1, WriteFuzzRoot(circle, "CircleCollider2D"));
    AppendSeedRecord(input, kFuzzBox, 1, 0, {});
    return input;
}

// Overwrites the first float of the stored bytes equal to `from` (a value the seed made unique).
void ReplaceSeedFloat(std::vector<uint8_t>& bytes, float from, float to)
{
    for (size_t at = 0; at + sizeof(float) <= bytes.size(); ++at)
    {
        float value;
        std::memcpy(&value, &bytes[at], sizeof(float));
        if (value == from)
        {
            std::memcpy(&bytes[at], &to, sizeof(float));
            return;
        }
    }
}

// The effectors and constant 2D force as the classes write them, and with values to repair: a
// dynamic body with a box at the root, pushed by a constant force (its relative force stored NaN);
// on the first child a kinematic body with an area effector (variation, drag, target 1) serving a
// trigger box that covers the root's box; on the second a kinematic body with a point effector
// (inverse squared, source 1, NaN magnitude, masked to every layer but one) serving a trigger
// circle, and a solid box used by the effector but not a trigger.
std::vector<uint8_t> WriteEffectorsSeed(Physics2DTestScope& scope, bool typeChecked)
{
    std::vector<uint8_t> input{uint8_t(typeChecked ? 1 : 0)};
    auto make = [&scope](auto* typed) { return static_cast<decltype(typed)>(scope.MakeObject(std::remove_pointer_t<decltype(typed)>::GetClassTypeRecord())); };
    auto component = [&](FuzzJointComponent which, int gameObject, const char* rootName, auto& object, float nanFrom) {
        object.SetEnabled(true);
        std::vector<uint8_t> bytes{uint8_t(which)};
        std::vector<uint8_t> stored = WriteFuzzRoot(object, rootName);
        if (nanFrom != 0.0f)
            ReplaceSeedFloat(stored, nanFrom, std::nanf(""));
        bytes.insert(bytes.end(), stored.begin(), stored.end());
        AppendSeedRecord(input, kFuzzJointComponentKind, gameObject, 0, bytes);
    };

    AppendSeedRecord(input, kFuzzRigidbody, 0, 0, {});
    AppendSeedRecord(input, kFuzzBox, 0, 0, {});
    ConstantForce2D& push = *make(static_cast<ConstantForce2D*>(nullptr));
    push.SetForce(Vector2f(3.0f, 1.0f));
    push.SetRelativeForce(Vector2f(321.0f, 0.0f));
    push.SetTorque(45.0f);
    component(kFuzzConstantForce, 0, "ConstantForce2D", push, 321.0f);

    for (int gameObject = 1; gameObject <= 2; ++gameObject)
    {
        Rigidbody2D& holder = *make(static_cast<Rigidbody2D*>(nullptr));
        holder.SetBodyType(Rigidbody2D::kKinematic, true);
        AppendSeedRecord(input, kFuzzRigidbody, gameObject, 0, WriteFuzzRoot(holder, "Rigidbody2D"));
    }
    AreaEffector2D& area = *make(static_cast<AreaEffector2D*>(nullptr));
    area.SetForceAngle(60.0f);
    area.SetForceVariation(5.0f);
    area.SetDrag(0.5f);
    area.SetAngularDrag(2.0f);
    area.SetForceTarget(1);
    component(kFuzzAreaEffector, 1, "AreaEffector2D", area, 0.0f);
    BoxCollider2D& zone = *make(static_cast<BoxCollider2D*>(nullptr));
    zone.SetSize(Vector2f(4.0f, 4.0f));
    zone.SetIsTrigger(true);
    zone.SetUsedByEffector(true);
    zone.SetEnabled(true);
    AppendSeedRecord(input, kFuzzBox, 1, 0, WriteFuzzRoot(zone, "BoxCollider2D"));

    PointEffector2D& point = *make(static_cast<PointEffector2D*>(nullptr));
    point.SetForceMagnitude(654.0f);
    point.SetForceMode(PointEffector2D::kForceModeInverseSquared);
    point.SetForceSource(1);
    point.SetDistanceScale(0.5f);
    point.SetColliderMask(~(1 << 3));
    component(kFuzzPointEffector, 2, "PointEffector2D", point, 654.0f);
    CircleCollider2D& well = *make(static_cast<CircleCollider2D*>(nullptr));
    well.SetRadius(3.0f);
    well.SetIsTrigger(true);
    well.SetUsedByEffector(true);
    well.SetEnabled(true);
    AppendSeedRecord(input, kFuzzCircle, 2, 0, WriteFuzzRoot(well, "CircleCollider2D"));
    BoxCollider2D& solid = *make(static_cast<BoxCollider2D*>(nullptr));
    solid.SetUsedByEffector(true);
    solid.SetEnabled(true);
    AppendSeedRecord(input, kFuzzBox, 2, 0, WriteFuzzRoot(solid, "BoxCollider2D"));
    return input;
}

// The buoyancy, platform and surface effectors as the classes write them, with values to repair:
// dynamic boxes at the root and on the fourth GameObject falling through a buoyancy effector's
// trigger box on the first child (its density stored NaN, a flow with variation); on the second
// child a one-way platform turned by its offset with grouping and side bounce (its surface arc
// stored infinite) serving a solid box; on the fifth GameObject a surface effector (its force
// scale stored NaN, speed variation, contact force, no friction) serving a solid box.
std::vector<uint8_t> WriteEffectorKindsSeed(Physics2DTestScope& scope, bool typeChecked)
{
    std::vector<uint8_t> input{uint8_t(typeChecked ? 1 : 0)};
    auto component = [&](FuzzJointComponent which, int gameObject, const char* rootName, auto& object, float nanFrom,
                         float to) {
        std::vector<uint8_t> bytes{uint8_t(which)};
        std::vector<uint8_t> stored = WriteFuzzRoot(object, rootName);
        ReplaceSeedFloat(stored, nanFrom, to);
        bytes.insert(bytes.end(), stored.begin(), stored.end());
        AppendSeedRecord(input, kFuzzJointComponentKind, gameObject, 0, bytes);
    };
    auto usedBox = [&](int gameObject, const Vector2f& size, bool trigger) {
        auto& box = *static_cast<BoxCollider2D*>(scope.MakeObject(BoxCollider2D::GetClassTypeRecord()));
        box.SetSize(size);
        box.SetIsTrigger(trigger);
        box.SetUsedByEffector(true);
        box.SetEnabled(true);
        AppendSeedRecord(input, kFuzzBox, gameObject, 0, WriteFuzzRoot(box, "BoxCollider2D"));
    };
    for (int gameObject : {0, 3})
    {
        AppendSeedRecord(input, kFuzzRigidbody, gameObject, 0, {});
        AppendSeedRecord(input, kFuzzBox, gameObject, 0, {});
    }

    auto& fluid = *static_cast<BuoyancyEffector2D*>(scope.MakeObject(BuoyancyEffector2D::GetClassTypeRecord()));
    fluid.SetEnabled(true);
    fluid.SetDensity(432.0f);
    fluid.SetSurfaceLevel(0.5f);
    fluid.SetFlowAngle(30.0f);
    fluid.SetFlowMagnitude(2.0f);
    fluid.SetFlowVariation(3.0f);
    component(kFuzzBuoyancyEffector, 1, "BuoyancyEffector2D", fluid, 432.0f, std::nanf(""));
    usedBox(1, Vector2f(6.0f, 3.0f), true);

    auto& platform = *static_cast<PlatformEffector2D*>(scope.MakeObject(PlatformEffector2D::GetClassTypeRecord()));
    platform.SetEnabled(true);
    platform.SetRotationalOffset(20.0f);
    platform.SetUseOneWayGrouping(true);
    platform.SetUseSideBounce(true);
    platform.SetSurfaceArc(123.0f);
    component(kFuzzPlatformEffector, 2, "PlatformEffector2D", platform, 123.0f, std::numeric_limits<float>::infinity());
    usedBox(2, Vector2f(2.0f, 0.25f), false);

    auto& belt = *static_cast<SurfaceEffector2D*>(scope.MakeObject(SurfaceEffector2D::GetClassTypeRecord()));
    belt.SetEnabled(true);
    belt.SetSpeed(3.0f);
    belt.SetSpeedVariation(1.5f);
    belt.SetForceScale(0.625f);
    belt.SetUseContactForce(true);
    belt.SetUseFriction(false);
    component(kFuzzSurfaceEffector, 4, "SurfaceEffector2D", belt, 0.625f, std::nanf(""));
    usedBox(4, Vector2f(3.0f, 0.5f), false);
    return input;
}

// Capsules and edges as the classes write them: an edge floor of three points at the root, a
// vertical capsule and a horizontal one on bodies dropped onto it, and a rounded two-point edge on
// a third body.
std::vector<uint8_t> WriteCapsulesAndEdgesSeed(Physics2DTestScope& scope, bool typeChecked)
{
    std::vector<uint8_t> input{uint8_t(typeChecked ? 1 : 0)};
    EdgeCollider2D& floor = *static_cast<EdgeCollider2D*>(scope.MakeObject(EdgeCollider2D::GetClassTypeRecord()));
    const Vector2f floorPoints[] = {Vector2f(-4.0f, -1.0f), Vector2f(0.0f, -1.5f), Vector2f(4.0f, -1.0f)};
    floor.SetPoints(floorPoints, 3);
    floor.SetEnabled(true);
    AppendSeedRecord(input, kFuzzEdge, 0, 0, WriteFuzzRoot(floor, "EdgeCollider2D"));
    for (int gameObject = 1; gameObject <= 3; ++gameObject)
        AppendSeedRecord(input, kFuzzRigidbody, gameObject, 0, {});
    for (const int32_t direction : {0, 1})
    {
        CapsuleCollider2D& capsule =
            *static_cast<CapsuleCollider2D*>(scope.MakeObject(CapsuleCollider2D::GetClassTypeRecord()));
        capsule.SetSize(direction == 0 ? Vector2f(0.5f, 1.5f) : Vector2f(2.0f, 0.75f));
        capsule.SetDirection(direction);
        capsule.SetEnabled(true);
        AppendSeedRecord(input, kFuzzCapsule, 1 + direction, 0, WriteFuzzRoot(capsule, "CapsuleCollider2D"));
    }
    EdgeCollider2D& rod = *static_cast<EdgeCollider2D*>(scope.MakeObject(EdgeCollider2D::GetClassTypeRecord()));
    const Vector2f rodPoints[] = {Vector2f(-0.5f, 0.0f), Vector2f(0.5f, 0.25f)};
    rod.SetPoints(rodPoints, 2);
    rod.SetEdgeRadius(0.125f);
    rod.SetEnabled(true);
    AppendSeedRecord(input, kFuzzEdge, 3, 0, WriteFuzzRoot(rod, "EdgeCollider2D"));
    return input;
}

void WriteSeeds(const std::string& folder)
{
    Physics2DTestScope scope;
    for (const bool typeChecked : {false, true})
    {
        const std::vector<uint8_t> input = WriteCurrentSceneSeed(scope, typeChecked);
        WriteFuzzSeedFile(folder, typeChecked ? "scene-type-checked" : "scene-binary", input[0],
            std::vector<uint8_t>(input.begin() + 1, input.end()));
    }
    const std::pair<const char*, std::vector<uint8_t>> stored[] = {{"older-versions", WriteOlderFormsSeed()},
        {"repairs", WriteRepairsSeed()}, {"older-joint-components", WriteOlderJointComponentsSeed(scope)},
        {"effectors-binary", WriteEffectorsSeed(scope, false)}, {"effectors-type-checked", WriteEffectorsSeed(scope, true)},
        {"effector-kinds-binary", WriteEffectorKindsSeed(scope, false)},
        {"effector-kinds-type-checked", WriteEffectorKindsSeed(scope, true)},
        {"capsules-and-edges-binary", WriteCapsulesAndEdgesSeed(scope, false)},
        {"capsules-and-edges-type-checked", WriteCapsulesAndEdgesSeed(scope, true)}};
    for (const auto& [name, input] : stored)
        WriteFuzzSeedFile(folder, name, input[0], std::vector<uint8_t>(input.begin() + 1, input.end()));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Physics2DSceneFuzzState& state = FuzzState();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(folder);
        std::_Exit(0);
    }
    if (size == 0)
        return 0;
    const bool typeChecked = (data[0] & 1) != 0;
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemPhysics2D) == state.idleBytes, "2D physics memory outlived an input");
    {
        Physics2DTestScope scope(&RegisterFuzzHandlers);
        const bool wasPlaying = IsWorldPlaying();
        SetWorldPlaying(true);
        Physics2DMessageRecorder::OnHeard() = &CheckHeardMessage;
        {
            FuzzedScene scene;
            ReadRecords(scene, state, typeChecked, data, size);
            scene.Activate();
            for (int step = 0; step < kFuzzSteps; ++step)
            {
                // The fixed behaviours (constant 2D force) before the world's step, as the player
                // loop runs them.
                GetFixedUpdateBehaviourManager()->Update();
                scope.Step();
                scene.CheckFinite();
                Physics2DMessageRecorder::Heard().clear();
            }
        }
        Physics2DMessageRecorder::OnHeard() = nullptr;
        Physics2DMessageRecorder::Heard().clear();
        SetWorldPlaying(wasPlaying);
    }
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemPhysics2D) == state.idleBytes, "2D physics memory outlived the scene");
    return 0;
}
