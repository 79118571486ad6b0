#include "Runtime/Animation/Components/HumanPoseHandler.h"

#include <new>

#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Humanoid/HumanoidTables.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Transform/Transform.h"

HumanPoseHandler::HumanPoseHandler(const Avatar* avatar, const Transform* root)
    : m_Avatar(avatar != nullptr ? avatar->GetInstanceID() : 0)
    , m_Root(root != nullptr ? root->GetInstanceID() : 0)
{
}

HumanPoseHandler* HumanPoseHandler::Create(const Avatar* avatar, const Transform* root)
{
    void* block = AllocateMemory(sizeof(HumanPoseHandler), alignof(HumanPoseHandler), kMemAnimation);
    return new (block) HumanPoseHandler(avatar, root);
}

void HumanPoseHandler::Destroy(HumanPoseHandler* handler)
{
    if (handler == nullptr)
        return;
    handler->~HumanPoseHandler();
    FreeMemory(handler, kMemAnimation);
}

const Avatar* HumanPoseHandler::GetAvatar() const
{
    return static_cast<const Avatar*>(ResolveReferenceOfClass(m_Avatar, Avatar::GetClassTypeRecord()));
}

void HumanPoseHandler::GetHumanPose(Vector3f& bodyPosition, Quaternionf& bodyRotation, float* muscles, int32_t muscleCount) const
{
    bodyPosition = Vector3f(0.0f, 0.0f, 0.0f);
    bodyRotation = Quaternionf{};
    const int32_t count = muscleCount < kHumanExtendedMuscleCount ? muscleCount : kHumanExtendedMuscleCount;
    for (int32_t i = 0; i < count; ++i)
        muscles[i] = 0.0f;
}

void HumanPoseHandler::SetHumanPose(const Vector3f& bodyPosition, const Quaternionf& bodyRotation, const float* muscles, int32_t muscleCount)
{
    const Avatar* avatar = GetAvatar();
    if (avatar == nullptr || !avatar->IsHuman())
        return;
}
