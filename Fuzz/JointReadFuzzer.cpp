// Joints from untrusted bytes between two fixture bodies above a floor, and a character controller
// on that floor, stepped 30 times on the real kit scene with one Move of the controller each.
// Checked on every input:
// - every read is refused or yields joints and a controller whose steps keep every pose finite;
// - "Physics" memory is back where it was once the scene and the kit are torn down.
//
// Input: byte 0 bit 0 picks the read (type-checked, else binary), bit 1 the stored layout of the
// type-checked read (the class's version-1 layout where it has one, else its current one); then up
// to 16 records of [kind] [length, 16-bit little-endian] [bytes]: kind % 8 is the class (0 hinge,
// 1 character, 2 configurable, 3 spring, 4 fixed joint, 5 the character controller, which only
// the first such record gives, 6 and 7 fixed joints), kind / 8 % 2 the fixture body a joint
// joins, kind / 16 % 2 whether it connects to the other body (else to the world). A record of
// length 0 keeps the class's defaults.
#include <cmath>
#include <cstdint>
#include <vector>

#include "Fuzz/FuzzByteReader.h"
#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Fuzz/PhysicsFuzzObjects.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Character/CharacterController.h"
#include "Runtime/Physics/Character/Tests/ControllerStoredFixtures.h"
#include "Runtime/Physics/Joints/CharacterJoint.h"
#include "Runtime/Physics/Joints/ConfigurableJoint.h"
#include "Runtime/Physics/Joints/FixedJoint.h"
#include "Runtime/Physics/Joints/HingeJoint.h"
#include "Runtime/Physics/Joints/SpringJoint.h"
#include "Runtime/Physics/Joints/Tests/JointStoredFixtures.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"

namespace
{
constexpr int kJointFuzzRecords = 16;
constexpr int kJointFuzzSteps = 30;

struct JointFuzzState
{
    JointFuzzState() { FillGlobalManagerTableTypes(); }
};

// The layout an older writer stored the class under.
template<class Old>
TypeTree& JointFuzzOldLayout()
{
    static TypeTree* layout = [] {
        TypeTree* tree = new TypeTree(kMemTempAlloc);
        Old old;
        TypeTreeBuildTransfer build;
        build.Init(tree, 0, &old, static_cast<int32_t>(sizeof(Old)));
        build.TransferRoot(old, Old::GetTypeString());
        return tree;
    }();
    return *layout;
}

template<class T>
const TypeTree& JointFuzzTreeFor(const char* rootName, bool old)
{
    if (old)
    {
        if constexpr (std::is_same_v<T, HingeJoint>)
            return JointFuzzOldLayout<OldBounceHingeJoint>();
        if constexpr (std::is_same_v<T, CharacterJoint>)
            return JointFuzzOldLayout<VersionOneCharacterJoint>();
        if constexpr (std::is_same_v<T, ConfigurableJoint>)
            return JointFuzzOldLayout<VersionOneConfigurableJoint>();
        if constexpr (std::is_same_v<T, CharacterController>)
            return JointFuzzOldLayout<VersionOneCharacterController>();
    }
    return FuzzDefaultLayout<T>(rootName);
}

template<class T>
void AddFuzzedJoint(GameObject& owner, Rigidbody* connected, const char* rootName, uint8_t selector, const uint8_t* data,
    size_t size)
{
    T* joint = static_cast<T*>(CreateObjectOfType(T::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(joint != nullptr, "a joint to read into could not be made");
    joint->Reset();
    bool read = true;
    if (size != 0)
    {
        if ((selector & 1) != 0)
            read = ReadTypeCheckedFuzzRoot(JointFuzzTreeFor<T>(rootName, (selector & 2) != 0), *joint, rootName, data, size, 0);
        else
            read = ReadFuzzRoot(*joint, rootName, data, size);
    }
    // A read reference may name any object: the joint joins its own body and the chosen one.
    joint->SetGameObjectInternal(nullptr);
    if (!read)
    {
        DestroyObjectInstance(joint);
        return;
    }
    joint->SetConnectedBody(connected != nullptr ? connected->GetInstanceID() : 0);
    joint->CheckConsistency();
    owner.AppendComponent(*joint);
    joint->ApplyLoadedState(0);
}

// The controller's fields from the bytes onto its own GameObject; false when the reader refused.
bool AddFuzzedController(GameObject& owner, uint8_t selector, const uint8_t* data, size_t size)
{
    auto* controller = static_cast<CharacterController*>(CreateObjectOfType(CharacterController::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(controller != nullptr, "a controller to read into could not be made");
    controller->Reset();
    bool read = true;
    if (size != 0)
    {
        if ((selector & 1) != 0)
            read = ReadTypeCheckedFuzzRoot(JointFuzzTreeFor<CharacterController>("CharacterController", (selector & 2) != 0),
                *controller, "CharacterController", data, size, 0);
        else
            read = ReadFuzzRoot(*controller, "CharacterController", data, size);
    }
    controller->SetGameObjectInternal(nullptr);
    if (!read)
    {
        DestroyObjectInstance(controller);
        return false;
    }
    controller->CheckConsistency();
    owner.AppendComponent(*controller);
    controller->ApplyLoadedState(0);
    return true;
}

void CheckFinitePose(const Vector3f& p, const Quaternionf& q)
{
    QUELT_FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z), "a stepped position is not finite");
    QUELT_FUZZ_CHECK(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w),
        "a stepped rotation is not finite");
}

// The body's kit pose as well as its Transform's: a Transform keeps its last finite pose when
// the step hands it a non-finite one.
void CheckFiniteJointPose(GameObject& gameObject)
{
    const Transform* transform = gameObject.GetTransform();
    CheckFinitePose(transform->GetPosition(), transform->GetRotation());
    const auto* body = static_cast<const Rigidbody*>(FindComponentOfType(gameObject, *Rigidbody::GetClassTypeRecord()));
    if (body != nullptr && body->GetActor() != nullptr)
    {
        const KitTransform pose = body->GetActor()->GetGlobalPose();
        CheckFinitePose(pose.p, pose.q);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzObjectState<JointFuzzState>();
    if (size == 0)
        return 0;
    const uint8_t selector = data[0];
    const int64_t physicsBytes = GetMemoryLabelLiveBytes(kMemPhysics);
    PhysicsManager* manager = &BeginPhysicsFuzzWorld();
    GameObject& floor = CreateGameObject("floor", {"Transform", "BoxCollider"});
    floor.GetTransform()->SetPosition(Vector3f(0.0f, -0.5f, 0.0f));
    floor.GetTransform()->SetLocalScale(Vector3f(20.0f, 1.0f, 20.0f));
    GameObject& walker = CreateGameObject("walker", {"Transform"});
    walker.GetTransform()->SetPosition(Vector3f(-3.0f, 1.1f, 0.0f));
    CharacterController* controller = nullptr;
    GameObject* bodies[2];
    for (int i = 0; i < 2; ++i)
    {
        bodies[i] = &CreateGameObject("body", {"Transform", "Rigidbody", "BoxCollider"});
        bodies[i]->GetTransform()->SetPosition(Vector3f(1.5f * i, 2.0f, 0.0f));
    }

    FuzzRecordReader records(data, size, 1);
    FuzzRecord record;
    for (int count = 0; count < kJointFuzzRecords && records.Next(record); ++count)
    {
        const uint8_t kind = record.kind;
        const uint8_t* bytes = record.bytes;
        const size_t length = record.length;
        const int side = (kind / 8) % 2;
        GameObject& owner = *bodies[side];
        Rigidbody* connected = (kind / 16) % 2 != 0
                                   ? static_cast<Rigidbody*>(FindComponentOfType(*bodies[1 - side], *Rigidbody::GetClassTypeRecord()))
                                   : nullptr;
        if (kind % 8 == 5)
        {
            if (controller == nullptr && AddFuzzedController(walker, selector, bytes, length))
                controller = static_cast<CharacterController*>(FindComponentOfType(walker, *CharacterController::GetClassTypeRecord()));
            continue;
        }
        switch (kind % 8)
        {
            case 0: AddFuzzedJoint<HingeJoint>(owner, connected, "HingeJoint", selector, bytes, length); break;
            case 1: AddFuzzedJoint<CharacterJoint>(owner, connected, "CharacterJoint", selector, bytes, length); break;
            case 2: AddFuzzedJoint<ConfigurableJoint>(owner, connected, "ConfigurableJoint", selector, bytes, length); break;
            case 3: AddFuzzedJoint<SpringJoint>(owner, connected, "SpringJoint", selector, bytes, length); break;
            default: AddFuzzedJoint<FixedJoint>(owner, connected, "FixedJoint", selector, bytes, length); break;
        }
    }

    for (int step = 0; step < kJointFuzzSteps; ++step)
    {
        if (controller != nullptr)
            controller->Move(Vector3f(0.05f, -0.1f, 0.02f));
        manager->Simulate(0.02f);
    }
    for (GameObject* body : bodies)
        CheckFiniteJointPose(*body);
    CheckFiniteJointPose(walker);

    for (GameObject* body : bodies)
        DestroyGameObject(*body);
    DestroyGameObject(walker);
    DestroyGameObject(floor);
    EndPhysicsFuzzWorld(*manager);
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemPhysics) == physicsBytes, "physics memory outlived the scene");
    return 0;
}
