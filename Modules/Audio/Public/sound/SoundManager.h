#pragma once
// Owns every sound the engine handed to the kit and every channel that plays one. Clips ask for a
// handle by their resource, sub-sound and mode; a loaded sound on the same data is shared, others
// are created (non-blocking ones polled once per frame until they open). Channels asked for while
// a sound opens start when it is loaded. Releasing is deferred to the update: a sound whose last
// handle went is released there once the kit has finished opening it. One manager, made by the
// audio manager at the end of kit start-up and destroyed before the kit closes. Main thread.
#include <cstdint>
#include <unordered_map>

#include "Modules/Audio/Kit/AudioKitTypes.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Modules/Audio/Public/sound/SoundHandle.h"
#include "Modules/Audio/Public/sound/SoundList.h"
#include "Runtime/Core/Files/StreamedResource.h"

class SoundManager
{
public:
    explicit SoundManager(FMOD::System& system);
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    /// A shared loaded sound on the same data (unless `forceNew`), or a new one; empty on failure.
    SoundHandle GetHandle(const StreamedResource& resource, int subSoundIndex, FMOD_MODE mode, uint32_t flags,
        SoundClipInterface* clip, bool forceNew);
    /// A handle for a sound the caller created itself (the instance stays the caller's when an
    /// instance on the same kit sound is already loaded).
    SoundHandle GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t flags, SoundClipInterface* clip);
    /// Creates a sound from `name` (or data, as `info` says) as loaded; the kit's result.
    FMOD_RESULT CreateSoundInternal(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* info, SoundHandle& out,
        uint32_t flags, SoundClipInterface* clip);
    /// Creates the instance and its kit sound (the FSB type hint first when `info` is null).
    FMOD_RESULT CreateFMODSoundInstance(SoundHandle::Instance** out, const char* name, FMOD_MODE mode,
        SoundClipInterface* clip, uint32_t size, uint64_t offset, FMOD_CREATESOUNDEXINFO* info);
    SoundHandle IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, uint32_t flags,
        int subSoundIndex, SoundHandleShared::LoadState state);

    /// The frame's work: channel updates, load polls, pending starts, disposal. The number of
    /// loading sounds polled.
    int Update();
    /// Returns when every disposed sound was released.
    void FlushDisposedSounds();
    /// Queues the instance for release by a later update.
    void DisposeSound(SoundHandle::Instance* instance);
    /// Does not block: false only if the sound failed.
    bool AwaitLoading(SoundHandle::Instance* instance);
    /// Disposes every sound of the clip (or of its resource once it has no clip), flushes, and
    /// takes the clip off the modified list.
    void UnloadClip(SoundClipInterface* clip);
    /// Puts the clip at the front of the list of clips whose loaded state or data differs from
    /// what loading gives.
    void RegisterModifiedClip(SoundClipInterface* clip);
    /// Puts every modified clip back: a preloaded one reverts, any other unloads its sound.
    void OnExitPlayMode();
    /// OnExitPlayMode of the audio manager's sound manager, when there is one.
    static void OnExitPlayModeStatic();
    size_t GetModifiedClipCount() const { return m_ModifiedClips.Count(); }

    FMOD::System& GetSystem() const { return m_System; }
    size_t GetLoadingSoundCount() const { return m_LoadingSounds.Count(); }
    size_t GetLoadedSoundCount() const { return m_LoadedSounds.Count(); }
    size_t GetDisposedSoundCount() const { return m_DisposedSounds.Count(); }
    size_t GetChannelCount() const { return m_Channels.Count(); }
    bool IsLoading(const SoundHandle::Instance& instance) const { return instance.m_ListNode.GetList() == &m_LoadingSounds; }
    bool IsLoaded(const SoundHandle::Instance& instance) const { return instance.m_ListNode.GetList() == &m_LoadedSounds; }
    bool IsQueuedForDisposal(const SoundHandle::Instance& instance) const
    {
        return instance.m_ListNode.GetList() == &m_DisposedSounds;
    }
    int32_t m_LoadingCount = 0;
    int32_t m_LoadedCount = 0;
    int32_t m_DisposedCount = 0;
    int32_t m_DisposePendingCount = 0;

private:
    friend class SoundChannelInstance;
    friend class SoundHandle::Instance;

    /// Starts a channel that waited for its sound: the kit's result (a refusal is reported unless
    /// `quiet`; the channel stays waiting).
    FMOD_RESULT StartPendingChannel(SoundHandle::Instance& instance, SoundChannelInstance& channel, bool quiet);
    /// Tries the waiting channels of loaded sounds that the kit refused as not ready.
    void RetryPendingChannels();
    /// Puts the instance on the loaded list (and in the sharing index when it may be shared).
    void MoveToLoaded(SoundHandle::Instance& instance);
    /// Takes the instance out of the sharing index when it is there; its list is left alone.
    void ForgetLoaded(SoundHandle::Instance& instance);
    static uint64_t SharingKey(const StreamedResource& resource, int subSoundIndex, FMOD_MODE mode);

    FMOD::System& m_System;
    /// Waiting channels of loaded sounds that the kit refused as not ready.
    int m_PendingRetries = 0;
    SoundList<SoundChannelInstance> m_Channels;
    SoundList<SoundHandle::Instance> m_LoadingSounds;
    SoundList<SoundHandle::Instance> m_LoadedSounds;
    SoundList<SoundHandle::Instance> m_DisposedSounds;
    SoundList<SoundClipInterface> m_ModifiedClips;
    /// The loaded sounds GetHandle may share, by a hash of their data, mode and sub-sound: the
    /// search answers what the oldest-first walk of the loaded list would, without the walk.
    std::unordered_multimap<uint64_t, SoundHandle::Instance*> m_SharingIndex;
    /// Rises with every entry onto the loaded list; the lowest of several matches is the oldest.
    uint64_t m_LoadedSerial = 0;
};

/// The audio manager's sound manager; null while the kit is not running.
SoundManager* GetSoundManagerPtr();
