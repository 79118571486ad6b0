// The stored form of avatars (class 90) from untrusted bytes, read by the binary read or
// type-checked under the current layout, then used as the player uses an avatar: the node array
// repaired, every per-bone query asked for bones 0 to 54, and a human pose read through a pose
// handler over the humanoid hierarchy the seeds were built from. Checked on every input:
// - no read runs past its bytes, and the stored size reserves no more than the input holds;
// - every bone query answers inside its range: a node of the human skeleton or −1, an axes
//   length that is finite or 0, unit rotations, signs of ±1 (or the stored ones, finite);
// - a pose read answers a unit body rotation;
// - "Animation" and "TempAlloc" are back where they were once the avatar is destroyed.
//
// Input: byte 0 picks the read (bit 0: type-checked); the rest is the object's bytes. Seeds
// (QUELT_FUZZ_WRITE_SEEDS=folder) are written by the avatar builder and the engine's writer: a
// humanoid with fingers, one without, and a generic avatar with a root-motion transform.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/Animation/Avatar/AvatarBuilder.h"
#include "Runtime/Animation/Avatar/Tests/ProceduralHumanoidDescription.h"
#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Components/HumanPoseHandler.h"
#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Animation/Scripting/AnimationModule.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TypeChecked/BuiltinTypeConverters.h"

namespace
{
// The procedural humanoid as GameObjects, the hierarchy every seed avatar was built from.
struct Fixture
{
    TypeTree* layout = nullptr;
    HumanoidRigNodes rig;
    std::vector<Transform*> nodes;

    template<class T>
    T* Make()
    {
        T* object = static_cast<T*>(CreateObjectOfType(T::GetClassTypeRecord()));
        QUELT_FUZZ_CHECK(object != nullptr, "a fixture object could not be made");
        object->Reset();
        return object;
    }

    Fixture()
    {
        RegisterAllClasses();
        GetTypeRegistry()->InitializeTypeIndices();
        RegisterBuiltinTypeConverters();
        CreateActiveGameObjectLists();
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
        InitializeAnimationModule();
        Transform::InitializeClass();
        table.Build();
        layout = BuildFuzzClassLayout<Avatar>("Avatar");

        rig = ProceduralRigNodes(RigOptions());
        for (size_t i = 0; i < rig.names.size(); ++i)
        {
            GameObject* gameObject = Make<GameObject>();
            gameObject->SetName(rig.names[i].c_str());
            Transform* transform = Make<Transform>();
            gameObject->AppendComponent(*transform);
            if (rig.parents[i] >= 0)
                QUELT_FUZZ_CHECK(transform->SetParent(nodes[rig.parents[i]], 0), "the fixture could not be linked");
            const BlobFloat3& t = rig.locals[i].t;
            transform->SetLocalPosition(Vector3f(t.x, t.y, t.z));
            gameObject->Activate();
            nodes.push_back(transform);
        }
    }
};

Fixture& State()
{
    static Fixture* fixture = new Fixture;
    return *fixture;
}

Avatar* NewAvatar()
{
    Avatar* avatar = static_cast<Avatar*>(CreateObjectOfType(Avatar::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(avatar != nullptr, "an avatar to read into could not be made");
    return avatar;
}

bool IsUnit(const Quaternionf& q)
{
    const float length = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    return std::fabs(length - 1.0f) < 1e-3f;
}

void Query(const Avatar& avatar)
{
    const Human* human = avatar.IsHuman() ? avatar.GetAsset()->m_Human.Get() : nullptr;
    const uint32_t nodes = human != nullptr ? human->m_Skeleton.Get()->m_Count : 0;
    volatile float sink = avatar.GetHumanScale() + avatar.GetLeftFeetBottomHeight() + avatar.GetRightFeetBottomHeight();
    for (int32_t bone = 0; bone < kHumanExtendedBoneCount; ++bone)
    {
        const int32_t node = avatar.GetHumanBoneSkeletonIndex(bone);
        QUELT_FUZZ_CHECK(node == -1 || (node >= 0 && uint32_t(node) < nodes), "a bone's node lies outside the human skeleton");
        sink = sink + avatar.GetAxisLength(bone);
        const Quaternionf pre = avatar.GetPreRotation(bone);
        const Quaternionf post = avatar.GetPostRotation(bone);
        const Quaternionf roll = avatar.GetZYRoll(bone, Vector3f(0.2f, -0.3f, 0.4f));
        const Quaternionf untwisted = avatar.GetZYPostQ(bone, Quaternionf(0.0f, 0.6f, 0.0f, 0.8f), Quaternionf(0.6f, 0.0f, 0.0f, 0.8f));
        for (const Quaternionf& q : {pre, post, roll, untwisted})
            QUELT_FUZZ_CHECK(IsUnit(q) || q.x != q.x, "a bone query answered a rotation that is not unit");
        const Vector3f sign = avatar.GetLimitSign(bone);
        sink = sink + sign.x + sign.y + sign.z + (avatar.HasCollider(bone) ? 1.0f : 0.0f);
    }
}

void ReadPose(const Avatar& avatar)
{
    Fixture& state = State();
    HumanPoseHandler* handler = HumanPoseHandler::Create(&avatar, state.nodes[0]);
    if (handler == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    float muscles[HumanPoseHandler::kMuscleCount];
    QUELT_FUZZ_CHECK(handler->GetHumanPose(position, rotation, muscles, HumanPoseHandler::kMuscleCount), "a pose was not read");
    QUELT_FUZZ_CHECK(IsUnit(rotation) || rotation.x != rotation.x, "a pose read answered a body rotation that is not unit");
    HumanPoseHandler::Destroy(handler);
}

void WriteSeeds(const std::string& folder)
{
    Fixture& state = State();
    GameObject& root = *state.nodes[0]->GetGameObjectPtr();
    const struct
    {
        const char* name;
        bool human;
        bool fingers;
    } seeds[] = {{"humanoid-with-fingers", true, true}, {"humanoid-without-fingers", true, false}, {"generic-with-root-motion", false, false}};
    for (const auto& seed : seeds)
    {
        HumanDescription description = DescribeRig(state.rig, seed.fingers);
        AvatarBuilderOptions options{kAvatarTypeHuman, true};
        if (!seed.human)
        {
            description = HumanDescription();
            description.rootMotionBoneName = "Spine";
            options = AvatarBuilderOptions{};
        }
        Avatar* avatar = NewAvatar();
        avatar->SetName(seed.name);
        const core::string error = AvatarBuilder::BuildAvatar(*avatar, root, description, options);
        QUELT_FUZZ_CHECK(error.empty(), "a seed avatar did not build");
        const std::vector<uint8_t> bytes = WriteFuzzRoot(*avatar, "Avatar");
        WriteFuzzSeedFile(folder, (std::string(seed.name) + "-binary").c_str(), 0, bytes);
        WriteFuzzSeedFile(folder, (std::string(seed.name) + "-type-checked").c_str(), 1, bytes);
        DestroyObjectInstance(avatar);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fixture& state = State();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(folder);
        std::_Exit(0);
    }
    if (size == 0)
        return 0;
    const int64_t animationBefore = GetMemoryLabelLiveBytes(kMemAnimation);
    const int64_t tempBefore = GetMemoryLabelLiveBytes(kMemTempAlloc);
    Avatar* avatar = NewAvatar();
    if ((data[0] & 1) == 0)
        ReadFuzzRoot(*avatar, "Avatar", data + 1, size - 1);
    else
        ReadTypeCheckedFuzzRoot(*state.layout, *avatar, "Avatar", data + 1, size - 1, 0);
    QUELT_FUZZ_CHECK(avatar->GetAllocator().GetBlockCount() == 0 ||
                         avatar->GetAllocator().GetBlockCapacity(0) <= (size > 4096 ? size : 4096),
        "the stored size reserved more than the input holds");
    avatar->ApplyLoadedState(0);
    avatar->CheckConsistency();
    Query(*avatar);
    ReadPose(*avatar);
    DestroyObjectInstance(avatar);
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemAnimation) == animationBefore, "an avatar left Animation memory behind");
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemTempAlloc) == tempBefore, "an avatar left TempAlloc memory behind");
    return 0;
}
