#include "Runtime/Animation/Components/Animator.h"

#include <type_traits>

#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Controllers/AnimatorOverrideControllerOperations.h"
#include "Runtime/Animation/Controllers/RuntimeAnimatorController.h"
#include "Runtime/Animation/Hierarchy/AvatarRootSearch.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

static_assert(!std::is_abstract_v<Animator>, "scripts and files create Animators");
// The animation module's registration registers the class (AnimatorBehaviours.cpp).
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(Animator, 95)

void Animator::Reset()
{
    Behaviour::Reset();
    m_Avatar = StoredReference<AvatarReferenceNames>();
    m_Controller = StoredReference<RuntimeAnimatorControllerReferenceNames>();
    m_CullingMode = 0;
    m_UpdateMode = 0;
    m_ApplyRootMotion = false;
    m_LinearVelocityBlending = false;
    m_HasTransformHierarchy = true;
    m_AllowConstantClipSamplingOptimization = true;
    m_Speed = 1.0f;
    m_LogWarnings = true;
    m_FireEvents = true;
}

template<class TransferFunction>
void Animator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Avatar, "m_Avatar");
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_CullingMode, "m_CullingMode");
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion");
    transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending");
    transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy");
    transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization");
    transfer.Align();
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Animator)

int32_t Animator::StringToHash(const char* name, size_t length)
{
    if (name == nullptr)
        return 0;
    return static_cast<int32_t>(Crc32End(Crc32Update(Crc32Begin(), name, length)));
}

Avatar* Animator::GetAvatar() const
{
    return static_cast<Avatar*>(ResolveReferenceOfClass(m_Avatar.m_InstanceID, Avatar::GetClassTypeRecord()));
}

void Animator::SetAvatar(Avatar* avatar)
{
    m_Avatar.m_InstanceID = avatar != nullptr ? avatar->GetInstanceID() : 0;
}

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const
{
    return static_cast<RuntimeAnimatorController*>(
        ResolveReferenceOfClass(m_Controller.m_InstanceID, RuntimeAnimatorController::GetClassTypeRecord()));
}

void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller)
{
    const AnimatorOverrideControllerOperations* overrides = GetAnimatorOverrideControllerOperations();
    if (controller != nullptr && overrides != nullptr && overrides->isOverrideController(*controller) &&
        ResolvePlainController(controller) == nullptr)
    {
        const core::string message = FormatString(
            "Could not set Runtime Animator Controller. The controller %s is an AnimatorOverrideController with no AnimatorController to override.",
            controller->GetName());
        ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, GetInstanceID());
        return;
    }
    m_Controller.m_InstanceID = controller != nullptr ? controller->GetInstanceID() : 0;
}

size_t Animator::GetClipCount() const
{
    const RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    return controller != nullptr ? controller->GetAnimationClips().size() : 0;
}

void Animator::GetClipStatistics(AnimationClipStats& statistics) const
{
    statistics = AnimationClipStats{};
}

Transform* Animator::GetAvatarRoot() const
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* own = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (own == nullptr)
        return nullptr;
    const Avatar* avatar = GetAvatar();
    const AvatarConstant* constant = avatar != nullptr ? avatar->GetAvatarConstant() : nullptr;
    const Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton == nullptr)
        return own;
    Transform* best = FindBestMatchingRoot(*skeleton, constant->m_SkeletonNameIDArray, *own, m_HasTransformHierarchy);
    return best != nullptr ? best : own;
}

bool Animator::IsOptimizable() const
{
    const Avatar* avatar = GetAvatar();
    return avatar != nullptr && avatar->IsValid();
}

void Animator::SetHasTransformHierarchy(bool value)
{
    if (m_HasTransformHierarchy == value)
        return;
    m_HasTransformHierarchy = value;
    Rebind(true);
}

bool Animator::IsHuman() const
{
    const Avatar* avatar = GetAvatar();
    return avatar != nullptr && avatar->IsHuman();
}
