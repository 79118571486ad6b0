#include "Runtime/Animation/Components/Animator.h"

#include <type_traits>

#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

static_assert(!std::is_abstract_v<Animator>, "scripts and files create Animators");
QUELT_IMPLEMENT_CATALOGUE_CLASS(Animator, 95)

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

void Animator::StartRecording(int32_t frameCount)
{
    // The evaluation record (its avatar and controller memories) is what a frame copies.
    if (!IsInitialized() || m_RecorderMode == kRecorderPlayback)
        return;
    m_Recorder.Init(frameCount);
    m_RecorderMode = kRecorderRecord;
}

void Animator::StartPlayback()
{
    if (m_RecorderMode == kRecorderRecord)
        return;
    m_RecorderMode = kRecorderPlayback;
}

void Animator::StopPlayback()
{
    m_RecorderMode = kRecorderOffline;
    m_Speed = m_Speed > 0.0f ? m_Speed : 0.0f;
}

void Animator::SetPlaybackTime(float time)
{
    if (!IsInitialized() || m_RecorderMode != kRecorderPlayback)
        return;
    m_PlaybackTime = m_Recorder.Seek(time).avatarMemory != nullptr ? time : 0.0f;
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

bool Animator::IsHuman() const
{
    const Avatar* avatar = GetAvatar();
    return avatar != nullptr && avatar->IsHuman();
}
