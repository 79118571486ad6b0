#pragma once
// A loaded kit sound as the engine holds it (SoundHandle::Instance) and the weak handles on it.
// The sound manager's lists own the instances; a handle holds only a reference to the instance's
// weak record, so it reads as empty once the instance was disposed. The last handle going queues a
// loaded or failed sound for release; a sound still opening stays where it is until it finishes.
// Main thread: every operation reports a call from another thread and then goes on.
#include <cstdint>

#include "Modules/Audio/Kit/AudioKitTypes.h"
#include "Modules/Audio/Public/sound/SoundList.h"
#include "Modules/Audio/Public/sound/SoundUserData.h"
#include "Modules/Audio/Public/sound/WeakTargetRecord.h"
#include "Runtime/Core/Files/StreamedResource.h"

class SoundChannel;
class SoundChannelInstance;
class SoundClipInterface;
class SoundHandleAPI;
class SoundManager;

namespace SoundHandleShared
{
enum LoadState : int32_t
{
    kLoadStateNone = 0,
    kLoadStateLoadingContainer = 1,
    kLoadStateLoadingSubSound = 2,
    kLoadStateLoaded = 3,
    kLoadStateFailed = 4,
};
}

/// The sound is never shared by GetHandle, every further channel gets an instance of its own, and
/// its data cannot be written (streams, and tracker music of some load types).
constexpr uint32_t kSoundFlagInstancePerChannel = 1u << 0;

class SoundHandle
{
public:
    class Instance;

    SoundHandle() = default;
    /// A handle on `instance` (null: empty).
    explicit SoundHandle(Instance* instance);
    SoundHandle(const SoundHandle& other);
    SoundHandle& operator=(const SoundHandle& other);
    ~SoundHandle() { Release(); }

    /// Drops the reference; the instance is queued for release if this was its last handle.
    void Release();
    /// The instance, null for an empty handle or a disposed sound.
    Instance* GetInstance() const;
    SoundHandleAPI* operator->() const;
    bool IsValid() const { return GetInstance() != nullptr; }
    /// The sound's load state; kLoadStateNone for an empty or dead handle.
    SoundHandleShared::LoadState GetLoadState() const;
    bool operator==(const SoundHandle& other) const { return m_Record == other.m_Record; }

    /// An empty channel for an empty, dead or failed sound; else Instance::CreateChannel.
    SoundChannel CreateChannel(bool paused);

private:
    WeakTargetRecord* m_Record = nullptr;
};

/// What clips and scripts ask of a loaded sound; 0 (false) for what cannot be answered.
class SoundHandleAPI
{
public:
    SoundHandleShared::LoadState GetLoadState() const { return m_LoadState; }
    int GetMusicChannelCount() const;
    unsigned int GetLengthPCM() const;
    float GetLengthMS() const;
    int GetNumChannels() const;
    int GetBitsPerSample() const;
    float GetFrequency() const;
    /// The record's size plus the kit's memory of the loaded sound; with `siblings` the sum over
    /// every instance made for further channels of the same sound.
    unsigned int GetMemoryInfo(bool siblings) const;
    /// Floats to and from the sound's samples (frames and offsets in frames).
    bool SetData(const float* data, unsigned int frames, unsigned int offsetFrames);
    bool GetData(float* data, unsigned int frames, unsigned int offsetFrames) const;

    FMOD::Sound* GetFMODSound() const { return m_Sound; }
    FMOD::Sound* GetFMODContainer() const { return m_FSB; }
    FMOD_MODE GetMode() const { return m_Mode; }
    uint32_t GetFlags() const { return m_Flags; }
    int32_t GetSubsoundIndex() const { return m_SubsoundIndex; }
    const StreamedResource& GetResource() const { return m_Resource; }
    /// The clip that asked for the sound, null once it is gone.
    SoundClipInterface* GetSampleClip() const;

protected:
    SoundHandleAPI() = default;
    ~SoundHandleAPI() = default;
    unsigned int GetMemoryInfoInternal() const;

    SoundUserDataGeneric m_UserData;
    int32_t m_SubsoundIndex = -1;
    FMOD::Sound* m_FSB = nullptr;
    FMOD::Sound* m_Sound = nullptr;
    SoundHandleShared::LoadState m_LoadState = SoundHandleShared::kLoadStateNone;
    FMOD_MODE m_Mode = 0;
    WeakTargetRecord* m_Clip = nullptr;
    uint32_t m_Flags = 0;
    StreamedResource m_Resource;
};

class SoundHandle::Instance : public SoundHandleAPI
{
public:
    /// Allocated under "Audio", 16-byte aligned; null when out of memory or without a record.
    static Instance* Create(FMOD_MODE mode, SoundClipInterface* clip);
    /// Destroys and frees; null is ignored.
    static void Delete(Instance* instance);
    /// The type id every sound's user data carries.
    static uint32_t UserDataTypeId();

    /// Stops its channels, turns its handles empty, leaves the sibling ring and queues it.
    void Dispose();
    /// One poll of the kit's open state.
    void UpdateLoadState();
    /// Queues it for release when only its own reference is left and it has finished opening.
    void ReleaseIfNotReferenced();
    /// A channel on this sound: started at once when loaded, else waiting for the load.
    SoundChannel CreateChannel(SoundHandle& handle, bool paused);
    bool IsDisposed() const { return m_Disposed; }
    WeakTargetRecord* GetSelf() const { return m_Self; }
    int32_t GetUpdateCount() const { return m_UpdateCount; }
    /// The next member of the sibling ring (itself when alone).
    Instance* GetNextSibling() const { return m_SiblingNext; }
    /// Joins the ring of `other`, right after it.
    void JoinSiblingRing(Instance& other);
    /// The kit sound that memory and loop questions go to: the container if set, else the sound.
    FMOD::Sound* GetKitSound() const { return m_FSB != nullptr ? m_FSB : m_Sound; }

private:
    friend class SoundManager;
    friend class SoundHandle;
    friend class SoundHandleAPI;
    friend class SoundChannelInstance;

    Instance(FMOD_MODE mode, WeakTargetRecord* self, WeakTargetRecord* clip);
    ~Instance();
    void LeaveSiblingRing();
    /// Stops every channel of its channel list.
    void StopChannels();

    SoundListNode<Instance> m_ListNode{this};
    SoundList<SoundChannelInstance> m_Channels;
    SoundList<SoundChannelInstance> m_PendingChannels;
    Instance* m_SiblingPrevious = this;
    Instance* m_SiblingNext = this;
    int32_t m_UpdateCount = 0;
    bool m_Disposed = false;
    WeakTargetRecord* m_Self = nullptr;
    /// The manager whose lists hold it.
    SoundManager* m_Manager = nullptr;
    /// When it last came onto the loaded list, and whether the sharing index holds it.
    uint64_t m_LoadedSerial = 0;
    bool m_Indexed = false;
};
