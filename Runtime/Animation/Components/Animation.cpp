#include "Runtime/Animation/Components/Animation.h"

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Legacy/SampleAnimation.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(Animation, 111, &Animation::InitializeClass, nullptr, &Animation::CleanupClass)

Animation::Animation(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode)
{
    m_Link.owner = this;
}

Animation::~Animation()
{
    LegacyAnimationManager::Remove(m_Link);
}

void Animation::InitializeClass()
{
    LegacyAnimationManager::Create();
}

void Animation::CleanupClass()
{
    LegacyAnimationManager::Destroy();
}

void Animation::Reset()
{
    Behaviour::Reset();
    m_Animation = AnimationClipReference();
    m_Animations.clear();
    m_WrapMode = 0;
    m_PlayAutomatically = true;
    m_AnimatePhysics = false;
    m_CullingType = 0;
}

template<class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Animation, "m_Animation");
    transfer.Transfer(m_Animations, "m_Animations");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically");
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    transfer.Align();
    transfer.Transfer(m_CullingType, "m_CullingType");
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Animation)

void Animation::AddToManager()
{
    if (LegacyAnimationManager* manager = GetLegacyAnimationManager())
        manager->Add(m_Link, m_AnimatePhysics);
}

void Animation::RemoveFromManager()
{
    LegacyAnimationManager::Remove(m_Link);
}

void Animation::SetAnimatePhysics(bool animatePhysics)
{
    if (m_AnimatePhysics == animatePhysics)
        return;
    m_AnimatePhysics = animatePhysics;
    LegacyAnimationManager* manager = GetLegacyAnimationManager();
    if (m_Link.next != nullptr && manager != nullptr)
        manager->Add(m_Link, m_AnimatePhysics);
}

void Animation::UpdateAnimation(double time)
{
    ++m_UpdateCount;
    m_LastUpdateTime = time;
    GameObject* gameObject = GetGameObjectPtr();
    AnimationClip* clip = static_cast<AnimationClip*>(ResolveReferenceOfClass(m_Animation.m_InstanceID, AnimationClip::GetClassTypeRecord()));
    if (gameObject == nullptr || clip == nullptr)
        return;
    uint64_t extraSystems = 0;
    const TimeManager* timeManager = GetTimeManager();
    if (m_AnimatePhysics && timeManager != nullptr && timeManager->IsInFixedTimeStep())
        if (const TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
            extraSystems = dispatch->GetSystemsForKinds(kAnimatedWithPhysics);
    const int32_t wrapMode = clip->GetWrapMode() != 0 ? clip->GetWrapMode() : m_WrapMode;
    SampleAnimation(*gameObject, *clip, wrapMode, static_cast<float>(time), extraSystems);
}
