/*
 * Implements a counted handle to a kit sound and the instance behind it, from creation through
 * loading to disposal. Handles hold a reference on the instance's record rather than on the
 * instance, and read the instance through the record's target, so clearing that target empties
 * them all at once. The instance keeps one reference of its own; when a dropped handle leaves only
 * that one, a sound that has finished loading goes to its manager for disposal. UpdateLoadState
 * has to be called repeatedly to carry a sound from container to subsound to loaded, and the
 * length and format getters answer zero until then.
 */
#include "Modules/Audio/Public/sound/SoundHandle.h"

#include <new>

#include "Modules/Audio/Kit/Sound.h"
#include "Modules/Audio/Public/AudioKitCall.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Modules/Audio/Public/sound/SoundClipInterface.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Modules/Audio/Public/sound/SoundSampleData.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
constexpr const char* kSoundHandleUnit = "Modules/Audio/Public/sound/SoundHandle";
// Sources are compiled in batches: the macro is this unit's own and is undone at the end.
#define QUELT_SOUND_HANDLE_CHECKED(call) CheckAudioKitCall((call), kSoundHandleUnit, __LINE__, #call)

void CheckSoundHandleThread(const char* signature)
{
    // Reported, then done anyway: the caller's state must not depend on where it was called.
    (void)AudioManager::IsOffMainThread(signature);
}
}

SoundHandle::SoundHandle(Instance* instance)
{
    // A disposed instance has no m_Self, so a handle made from it is empty, just as one made from
    // null.
    if (instance != nullptr && instance->m_Self != nullptr)
    {
        m_Record = instance->m_Self;
        m_Record->Retain();
    }
}

SoundHandle::SoundHandle(const SoundHandle& other) : m_Record(other.m_Record)
{
    if (m_Record != nullptr)
        m_Record->Retain();
}

SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    // Covers self-assignment and two empty handles; past this point the two records differ.
    if (other.m_Record == m_Record)
        return *this;
    WeakTargetRecord* old = m_Record;
    m_Record = other.m_Record;
    // The new record is retained before the old one is let go, so the handle is complete before
    // any disposal that the release below sets off.
    if (m_Record != nullptr)
        m_Record->Retain();
    if (old != nullptr)
    {
        // The target is read before Release, because this may be the last reference and the record
        // must not be touched afterwards. It is null when the instance was disposed of earlier,
        // and then only the record's count matters.
        Instance* instance = static_cast<Instance*>(old->GetTarget());
        old->Release();
        if (instance != nullptr)
            instance->ReleaseIfNotReferenced();
    }
    return *this;
}

void SoundHandle::Release()
{
    WeakTargetRecord* old = m_Record;
    if (old == nullptr)
        return;
    // Emptied first, so that code reached through the disposal below already sees this handle as
    // empty and a second Release returns at once.
    m_Record = nullptr;
    Instance* instance = static_cast<Instance*>(old->GetTarget());
    old->Release();
    if (instance != nullptr)
        instance->ReleaseIfNotReferenced();
}

SoundHandle::Instance* SoundHandle::GetInstance() const
{
    // Null both for an empty handle and for one whose instance has cleared the record's target, so
    // a handle that once worked can turn null later.
    return m_Record != nullptr ? static_cast<Instance*>(m_Record->GetTarget()) : nullptr;
}

SoundHandleShared::LoadState SoundHandle::GetLoadState() const
{
    const Instance* instance = GetInstance();
    return instance != nullptr ? instance->GetLoadState() : SoundHandleShared::kLoadStateNone;
}

SoundHandleAPI* SoundHandle::operator->() const
{
    return GetInstance();
}

SoundChannel SoundHandle::CreateChannel(bool paused)
{
    CheckSoundHandleThread("SoundChannel SoundHandle::CreateChannel(bool)");
    Instance* instance = GetInstance();
    // Only a missing or failed sound is turned away here; one that is still loading goes on to the
    // instance, which gets this handle to pass along.
    if (instance == nullptr || instance->GetLoadState() == SoundHandleShared::kLoadStateFailed)
        return SoundChannel();
    return instance->CreateChannel(*this, paused);
}

SoundClipInterface* SoundHandleAPI::GetSampleClip() const
{
    // m_Clip is the clip's weak record: it can outlive the clip, and its target must be asked for
    // again on each use.
    return m_Clip != nullptr ? static_cast<SoundClipInterface*>(m_Clip->GetTarget()) : nullptr;
}

int SoundHandleAPI::GetMusicChannelCount() const
{
    // The kit plays no tracker music: a sound has no music channels.
    return 0;
}

unsigned int SoundHandleAPI::GetLengthPCM() const
{
    CheckSoundHandleThread("unsigned int SoundHandleAPI::GetLengthPCM() const");
    unsigned int length = 0;
    const SoundHandleAPI* instance = this;
    // UpdateLoadState sets the loaded state only once m_Sound is set, so m_Sound needs no null
    // test here. Before that the answer stays 0.
    if (m_LoadState == SoundHandleShared::kLoadStateLoaded)
        QUELT_SOUND_HANDLE_CHECKED(instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_PCM));
    return length;
}

float SoundHandleAPI::GetLengthMS() const
{
    CheckSoundHandleThread("float SoundHandleAPI::GetLengthMS() const");
    unsigned int length = 0;
    const SoundHandleAPI* instance = this;
    if (m_LoadState == SoundHandleShared::kLoadStateLoaded)
        QUELT_SOUND_HANDLE_CHECKED(instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_MS));
    return static_cast<float>(length);
}

int SoundHandleAPI::GetNumChannels() const
{
    CheckSoundHandleThread("int SoundHandleAPI::GetNumChannels() const");
    int channels = 0;
    const SoundHandleAPI* instance = this;
    if (m_LoadState == SoundHandleShared::kLoadStateLoaded)
        QUELT_SOUND_HANDLE_CHECKED(instance->m_Sound->getFormat(NULL, NULL, &channels, NULL));
    return channels;
}

int SoundHandleAPI::GetBitsPerSample() const
{
    CheckSoundHandleThread("int SoundHandleAPI::GetBitsPerSample() const");
    int bits = 0;
    const SoundHandleAPI* instance = this;
    if (m_LoadState == SoundHandleShared::kLoadStateLoaded)
        QUELT_SOUND_HANDLE_CHECKED(instance->m_Sound->getFormat(NULL, NULL, NULL, &bits));
    return bits;
}

float SoundHandleAPI::GetFrequency() const
{
    CheckSoundHandleThread("float SoundHandleAPI::GetFrequency() const");
    float frequency = 0.0f;
    const SoundHandleAPI* instance = this;
    if (m_LoadState == SoundHandleShared::kLoadStateLoaded)
        QUELT_SOUND_HANDLE_CHECKED(instance->m_Sound->getDefaults(&frequency, NULL, NULL, NULL));
    return frequency;
}

unsigned int SoundHandleAPI::GetMemoryInfoInternal() const
{
    unsigned int total = sizeof(SoundHandle::Instance);
    // Until the sound is loaded the kit is not asked, and only the instance's own size counts.
    if (m_LoadState != SoundHandleShared::kLoadStateLoaded)
        return total;
    unsigned int size = 0;
    // With a container the figure is the container's; m_Sound is asked only when it stands alone,
    // as after UpdateLoadState has moved the container into m_Sound.
    if (m_FSB != nullptr)
        QUELT_SOUND_HANDLE_CHECKED(m_FSB->getMemoryInfo(FMOD_MEMORY_ALL, 0, &size, NULL));
    else if (m_Sound != nullptr)
        QUELT_SOUND_HANDLE_CHECKED(m_Sound->getMemoryInfo(FMOD_MEMORY_ALL, 0, &size, NULL));
    return total + size;
}

unsigned int SoundHandleAPI::GetMemoryInfo(bool siblings) const
{
    CheckSoundHandleThread("unsigned int SoundHandleAPI::GetMemoryInfo(bool) const");
    if (!siblings)
        return GetMemoryInfoInternal();
    // The cast relies on each SoundHandleAPI being the base part of a SoundHandle::Instance.
    const SoundHandle::Instance* self = static_cast<const SoundHandle::Instance*>(this);
    unsigned int total = 0;
    const SoundHandle::Instance* member = self;
    // The siblings form a closed ring, so the walk ends when it is back at its start. A sound
    // without siblings points to itself and is counted once.
    do
    {
        total += member->GetMemoryInfoInternal();
        member = member->GetNextSibling();
    } while (member != self);
    return total;
}

namespace
{
SoundSampleDataTarget MakeSampleDataTarget(const SoundHandleAPI& sound)
{
    SoundSampleDataTarget target;
    target.sound = sound.GetFMODSound();
    target.instancePerChannel = (sound.GetFlags() & kSoundFlagInstancePerChannel) != 0;
    // The clip may be gone while its sound lives on; the name and id then keep the target's
    // defaults.
    if (SoundClipInterface* clip = sound.GetSampleClip())
    {
        target.clipName = clip->GetSoundClipName();
        target.clipInstanceID = clip->GetSoundClipInstanceID();
    }
    return target;
}
}

bool SoundHandleAPI::SetData(const float* data, unsigned int frames, unsigned int offsetFrames)
{
    CheckSoundHandleThread("bool SoundHandleAPI::SetData(const float*, unsigned int, unsigned int)");
    if (m_Sound == nullptr)
        return false;
    return SetSoundSampleData(MakeSampleDataTarget(*this), data, frames, offsetFrames);
}

bool SoundHandleAPI::GetData(float* data, unsigned int frames, unsigned int offsetFrames) const
{
    CheckSoundHandleThread("bool SoundHandleAPI::GetData(float*, unsigned int, unsigned int) const");
    if (m_Sound == nullptr)
        return false;
    return GetSoundSampleData(MakeSampleDataTarget(*this), data, frames, offsetFrames);
}

uint32_t SoundHandle::Instance::UserDataTypeId()
{
    // The id is looked up once, on the first call, and kept for the rest of the run.
    static const uint32_t id = SoundUserDataGeneric::TypeIdOf("SoundHandle::Instance");
    return id;
}

SoundHandle::Instance* SoundHandle::Instance::Create(FMOD_MODE mode, SoundClipInterface* clip)
{
    void* memory = AllocateMemory(sizeof(Instance), 16, kMemAudio, kAllocateOptionReturnNullIfOutOfMemory,
        __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    // The record is made before the instance and takes the raw memory as its target. This holds
    // because the instance is constructed at exactly that address, and it lets a failed record be
    // undone by freeing the memory, with no destructor to run.
    WeakTargetRecord* self = WeakTargetRecord::Create(memory);
    if (self == nullptr)
    {
        FreeMemory(memory, kMemAudio);
        return nullptr;
    }
    WeakTargetRecord* clipRecord = clip != nullptr ? clip->GetSoundClipRecord() : nullptr;
    return new (memory) Instance(mode, self, clipRecord);
}

void SoundHandle::Instance::Delete(Instance* instance)
{
    if (instance == nullptr)
        return;
    // Placement new in Create means the destructor is called by hand, and the memory goes back
    // under the same label it was allocated with.
    instance->~Instance();
    FreeMemory(instance, kMemAudio);
}

SoundHandle::Instance::Instance(FMOD_MODE mode, WeakTargetRecord* self, WeakTargetRecord* clip) : m_Self(self)
{
    m_UserData.typeId = UserDataTypeId();
    m_UserData.owner = this;
    m_UserData.typeName = "SoundHandle::Instance";
    m_Mode = mode;
    // A non-blocking open starts with the container, whose subsound can be fetched only once it is
    // ready. Any other mode starts one step later, where UpdateLoadState waits on m_Sound.
    m_LoadState = (mode & FMOD_NONBLOCKING) != 0 ? SoundHandleShared::kLoadStateLoadingContainer
                                                 : SoundHandleShared::kLoadStateLoadingSubSound;
    m_Clip = clip;
    // This reference keeps the clip's record alive, not the clip.
    if (m_Clip != nullptr)
        m_Clip->Retain();
}

SoundHandle::Instance::~Instance()
{
    StopChannels();
    if (m_Self != nullptr)
    {
        // Handles that still hold the record read as empty from here on, instead of reaching freed
        // memory. After Dispose, m_Self is already null and this block is skipped.
        m_Self->ClearTarget();
        m_Self->Release();
        m_Self = nullptr;
    }
    LeaveSiblingRing();
    // Releasing a container also frees its subsounds, so m_Sound is released only when there is no
    // container; releasing both would free the subsound twice.
    QUELT_SOUND_HANDLE_CHECKED(m_FSB != nullptr ? m_FSB->release() : m_Sound != nullptr ? m_Sound->release() : FMOD_OK);
    m_FSB = nullptr;
    m_Sound = nullptr;
    if (m_Manager != nullptr)
        m_Manager->ForgetLoaded(*this);
    m_ListNode.Unlink();
    // Detaches nodes that are still linked before the lists themselves are destroyed.
    m_Channels.UnlinkAll();
    m_PendingChannels.UnlinkAll();
    if (m_Clip != nullptr)
        m_Clip->Release();
    m_Clip = nullptr;
}

void SoundHandle::Instance::StopChannels()
{
    // Each stop destroys the channel, which unlinks it: take the oldest until none is left, but
    // never the same one twice (a kit that failed to stop it leaves it linked).
    SoundChannelInstance* last = nullptr;
    while (SoundChannelInstance* channel = m_Channels.Oldest())
    {
        if (channel == last)
        {
            m_Channels.Remove(channel->m_InstanceNode);
            continue;
        }
        last = channel;
        channel->Stop();
    }
}

void SoundHandle::Instance::LeaveSiblingRing()
{
    // For a sound alone in its ring both neighbours are itself, so this changes nothing, and
    // leaving twice is harmless.
    m_SiblingPrevious->m_SiblingNext = m_SiblingNext;
    m_SiblingNext->m_SiblingPrevious = m_SiblingPrevious;
    m_SiblingPrevious = this;
    m_SiblingNext = this;
}

void SoundHandle::Instance::JoinSiblingRing(Instance& other)
{
    // Leaves the old ring first, then goes in directly after `other`. With a ring A, B and C
    // joining A, C gets A as previous and B as next, then B and A are pointed at C, giving A, C,
    // B. The next link of `other` is overwritten last because the two lines before it still read
    // it.
    LeaveSiblingRing();
    m_SiblingPrevious = &other;
    m_SiblingNext = other.m_SiblingNext;
    other.m_SiblingNext->m_SiblingPrevious = this;
    other.m_SiblingNext = this;
}

void SoundHandle::Instance::Dispose()
{
    CheckSoundHandleThread("void SoundHandle::Instance::Dispose()");
    if (m_Self == nullptr)
        return;
    {
        // Stopping channels drops the handles they hold. This extra reference keeps the count
        // above 1 meanwhile, so ReleaseIfNotReferenced cannot start a second disposal halfway
        // through. The target is cleared inside the same scope, so when keepAlive goes it finds no
        // instance to dispose of either.
        SoundHandle keepAlive(this);
        StopChannels();
        m_Self->ClearTarget();
    }
    m_Self->Release();
    // A null m_Self marks the instance as disposed: a further Dispose or ReleaseIfNotReferenced
    // returns at once.
    m_Self = nullptr;
    LeaveSiblingRing();
    // Handing over to the manager comes last, and no member is touched after it.
    if (m_Manager != nullptr)
        m_Manager->DisposeSound(this);
}

void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    // A count of 1 is the instance's own reference. With one handle the count is 2; dropping that
    // handle makes it 1 and the sound is let go, while with two handles it falls from 3 to 2 and
    // the sound stays.
    if (m_Self == nullptr || m_Self->GetReferenceCount() != 1)
        return;
    // A sound still loading is left alone even when no handle refers to it.
    if ((m_LoadState == SoundHandleShared::kLoadStateLoaded || m_LoadState == SoundHandleShared::kLoadStateFailed) &&
        m_Manager != nullptr)
        m_Manager->DisposeSound(this);
}

void SoundHandle::Instance::UpdateLoadState()
{
    CheckSoundHandleThread("void SoundHandle::Instance::UpdateLoadState()");
    FMOD_OPENSTATE state = FMOD_OPENSTATE_LOADING;
    // Each call moves the sound on by one step at most, so a container with a subsound needs at
    // least two calls to become loaded. An open state that the kit fails to give leaves everything
    // as it is for the next call.
    switch (m_LoadState)
    {
    case SoundHandleShared::kLoadStateLoadingContainer:
    {
        if (m_FSB == nullptr || m_FSB->getOpenState(&state, nullptr, nullptr) != FMOD_OK)
            return;
        if (state == FMOD_OPENSTATE_ERROR)
        {
            m_LoadState = SoundHandleShared::kLoadStateFailed;
            return;
        }
        if (state != FMOD_OPENSTATE_READY)
            return;
        int numSubSounds = 0;
        FMOD::Sound* sound = m_FSB;
        QUELT_SOUND_HANDLE_CHECKED(sound->getNumSubSounds(&numSubSounds));
        FMOD::Sound* subSound = nullptr;
        // With 3 subsounds and index 1 the second one becomes m_Sound and is waited for in turn.
        // With no subsounds, a negative index or one the kit refuses, the container itself is
        // taken as the sound.
        if (numSubSounds >= 1 && m_SubsoundIndex >= 0 && m_FSB->getSubSound(m_SubsoundIndex, &subSound) == FMOD_OK &&
            subSound != nullptr)
        {
            m_Sound = subSound;
            m_LoadState = SoundHandleShared::kLoadStateLoadingSubSound;
        }
        else
        {
            m_Sound = m_FSB;
            // The container is now owned through m_Sound alone, so the destructor and the memory
            // figures treat it as a plain sound.
            m_FSB = nullptr;
            m_LoadState = SoundHandleShared::kLoadStateLoaded;
            QUELT_SOUND_HANDLE_CHECKED(m_Sound->setUserData(&m_UserData));
        }
        return;
    }
    case SoundHandleShared::kLoadStateLoadingSubSound:
        if (m_Sound == nullptr || m_Sound->getOpenState(&state, nullptr, nullptr) != FMOD_OK)
            return;
        if (state == FMOD_OPENSTATE_ERROR)
            m_LoadState = SoundHandleShared::kLoadStateFailed;
        else if (state == FMOD_OPENSTATE_READY)
        {
            // The user data leads from the kit's sound back to this instance. It points into the
            // instance, which releases the kit sound in its destructor.
            QUELT_SOUND_HANDLE_CHECKED(m_Sound->setUserData(&m_UserData));
            m_LoadState = SoundHandleShared::kLoadStateLoaded;
        }
        return;
    default: return;
    }
}

#undef QUELT_SOUND_HANDLE_CHECKED
