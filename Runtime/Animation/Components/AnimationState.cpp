#include "Runtime/Animation/Components/AnimationState.h"

#include <cmath>

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Scripting/AnimationModuleClasses.h"
#include "Runtime/Mono/ManagedRuntimeStartup.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"

AnimationState::AnimationState(const core::string& name, AnimationClip* clip, int32_t wrapMode)
    : m_Name(name)
    , m_WrapMode(wrapMode)
    , m_MixingTransforms(kMemAnimation)
{
    m_Link.owner = this;
    if (clip != nullptr)
    {
        m_Clip = clip->GetInstanceID();
        m_Length = clip->GetLength();
    }
}

AnimationState::~AnimationState()
{
    if (!m_Link.record.HasHandle())
        return;
    // A script holding the companion sees a dead state from now on ("GetRef").
    if (ScriptingObjectPtr companion = GetScriptingGCHandleRecordTarget(m_Link.record))
        ConnectWrapperToNative(companion, static_cast<void*>(nullptr));
    ReleaseScriptingGCHandle(m_Link.record);
}

AnimationState* AnimationState::FromScriptingPointer(void* native)
{
    return native != nullptr ? static_cast<AnimationStateScriptingLink*>(native)->owner : nullptr;
}

ScriptingObjectPtr AnimationState::GetScriptingObject()
{
    if (!IsManagedRuntimeInitialized())
        return nullptr;
    return ResolveScriptingGCHandle(&m_Link.record, GetAnimationModuleClasses().animationState);
}

AnimationClip* AnimationState::GetClip() const
{
    return static_cast<AnimationClip*>(ResolveReferenceOfClass(m_Clip, AnimationClip::GetClassTypeRecord()));
}

void AnimationState::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    if (!enabled)
        m_Fading = false;
}

void AnimationState::SetTime(double time)
{
    m_Time = time;
}

void AnimationState::SetSpeed(float speed)
{
    m_Speed = speed;
    m_SyncedSpeed = speed;
    m_Backwards = speed < 0.0f;
}

void AnimationState::MakeCloneOf(const AnimationState& parent)
{
    m_IsClone = true;
    m_ParentName = parent.m_Name;
    m_Layer = parent.m_Layer;
    m_BlendMode = parent.m_BlendMode;
    m_Speed = parent.m_Speed;
    m_SyncedSpeed = parent.m_SyncedSpeed;
    m_Backwards = parent.m_Backwards;
}

void AnimationState::FadeTo(float target, float length, bool stopAtZero)
{
    m_StopAtZero = stopAtZero;
    if (!(length > 0.0f))
    {
        m_Fading = false;
        m_Weight = target;
        if (stopAtZero && target == 0.0f)
            SetEnabled(false);
        return;
    }
    m_Fading = true;
    m_FadeTarget = target;
    m_FadeRate = std::fabs(target - m_Weight) / length;
}

void AnimationState::Step(double deltaTime, int32_t componentWrapMode)
{
    if (!m_Enabled)
        return;
    if (m_Fading)
    {
        const float step = m_FadeRate * static_cast<float>(deltaTime);
        if (std::fabs(m_FadeTarget - m_Weight) <= step)
        {
            m_Weight = m_FadeTarget;
            m_Fading = false;
            if (m_StopAtZero && m_Weight == 0.0f)
            {
                SetEnabled(false);
                return;
            }
        }
        else
            m_Weight += m_Weight < m_FadeTarget ? step : -step;
    }
    m_Time += deltaTime * m_Speed;
    const int32_t wrapMode = m_WrapMode != 0 ? m_WrapMode : componentWrapMode;
    // Once (and the default) ends the state at either end and rewinds it.
    if ((wrapMode == 0 || wrapMode == 1) && (m_Time > m_Length || m_Time < 0.0))
    {
        SetEnabled(false);
        m_Time = 0.0;
    }
}

void AnimationState::AddMixingTransform(int32_t transform, bool recursive)
{
    for (MixingTransform& mixing : m_MixingTransforms)
        if (mixing.transform == transform)
        {
            mixing.recursive = recursive;
            m_ChangeFlags |= kAnimationStateMixingChanged;
            return;
        }
    m_MixingTransforms.push_back({transform, recursive});
    m_ChangeFlags |= kAnimationStateMixingChanged;
}

bool AnimationState::RemoveMixingTransform(int32_t transform)
{
    for (size_t i = 0; i < m_MixingTransforms.size(); ++i)
        if (m_MixingTransforms[i].transform == transform)
        {
            for (size_t j = i + 1; j < m_MixingTransforms.size(); ++j)
                m_MixingTransforms[j - 1] = m_MixingTransforms[j];
            m_MixingTransforms.pop_back();
            m_ChangeFlags |= kAnimationStateMixingChanged;
            return true;
        }
    return false;
}

bool AnimationState::IsMixingTransform(const Transform& transform) const
{
    if (m_MixingTransforms.empty())
        return true;
    bool itself = true;
    for (const Transform* at = &transform; at != nullptr; at = at->GetParent(), itself = false)
        for (const MixingTransform& mixing : m_MixingTransforms)
            if (mixing.transform == at->GetInstanceID() && (itself || mixing.recursive))
                return true;
    return false;
}
