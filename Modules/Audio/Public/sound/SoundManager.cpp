/*
 * Moves each sound instance along three lists, opening, loaded and queued for disposal, and starts
 * the channels that wait on it. GetHandle answers from the sharing index or has
 * CreateFMODSoundInstance open a kit sound, which IntegrateFMODSound then sorts onto the loading
 * or the loaded list. Update drives the rest: it polls opening sounds, starts their waiting
 * channels and frees the disposed ones that have finished opening. Teardown and UnloadClip
 * therefore run Update in a loop until the lists they wait for are empty. The sharing index has to
 * change together with the loaded list, which is the work of MoveToLoaded and ForgetLoaded.
 */
#include "Modules/Audio/Public/sound/SoundManager.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>

#include "Modules/Audio/Kit/Channel.h"
#include "Modules/Audio/Kit/Sound.h"
#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Public/AudioKitCall.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/sound/SoundClipInterface.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
constexpr const char* kSoundManagerUnit = "Modules/Audio/Public/sound/SoundManager";
// Sources are compiled in batches: the macro is this unit's own and is undone at the end.
#define QUELT_SOUND_MANAGER_CHECKED(call) CheckAudioKitCall((call), kSoundManagerUnit, __LINE__, #call)

// The kit's type numbers: a bank, and none (the content decides).
constexpr int kSoundTypeHintFSB = 8;
// A clip of this compression format starts with 2112 priming samples that a loop skips.
constexpr int32_t kCompressionFormatWithPriming = 7;
constexpr unsigned int kPrimingSamples = 2112;

void CheckSoundManagerThread(const char* signature)
{
    (void)AudioManager::IsOffMainThread(signature);
}

// Failure counts as finished too: a failed sound may be deleted and needs no more polls.
// kLoadStateNone and both loading states do not count.
bool HasFinishedOpening(SoundHandleShared::LoadState state)
{
    return state == SoundHandleShared::kLoadStateLoaded || state == SoundHandleShared::kLoadStateFailed;
}

// Running out of channels and a stream that is not ready are warnings, any other result is an
// error. Without a clip the report carries context 0.
void ReportChannelStartFailure(FMOD_RESULT result, SoundClipInterface* clip)
{
    char message[256];
    const int32_t context = clip != nullptr ? clip->GetSoundClipInstanceID() : 0;
    if (result == FMOD_ERR_CHANNEL_ALLOC)
        ReportFixedPlace("Ran out of virtual channels. Sound will not be played.", kLogModeWarning, "", 0, context);
    else if (result == FMOD_ERR_NOTREADY)
    {
        snprintf(message, sizeof(message), "Streaming system overload -- deferring playback. FMOD Error: %s",
            AudioKitErrorText(result));
        ReportFixedPlace(message, kLogModeWarning, "", 0, context);
    }
    else
    {
        snprintf(message, sizeof(message), "Sound could not be played. FMOD Error: %s", AudioKitErrorText(result));
        ReportFixedPlace(message, kLogModeError, "", 0, context);
    }
}
}

SoundManager::SoundManager(FMOD::System& system) : m_System(system)
{
}

// The order matters: Update turns opening sounds into loaded or disposed ones, so the loading list
// has to drain before the loaded list is queued, and the flush comes last to free what both steps
// queued.
SoundManager::~SoundManager()
{
    // Sounds still opening can't be released: wait for the kit to finish them.
    while (!m_LoadingSounds.Empty())
    {
        Update();
        m_System.update();
    }
    m_LoadedSounds.ForEachOldestFirst([this](SoundHandle::Instance& instance) { DisposeSound(&instance); });
    FlushDisposedSounds();
    m_Channels.UnlinkAll();
    m_ModifiedClips.UnlinkAll();
}

// On success the kit sound sits in m_FSB, whether or not it has sub-sounds, and this method puts
// the instance on no list; IntegrateFMODSound settles both. On failure the instance is deleted and
// the result is never FMOD_OK.
FMOD_RESULT SoundManager::CreateFMODSoundInstance(SoundHandle::Instance** out, const char* name, FMOD_MODE mode,
    SoundClipInterface* clip, uint32_t size, uint64_t offset, FMOD_CREATESOUNDEXINFO* info)
{
    if (out == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    FMOD_CREATESOUNDEXINFO local{};
    const bool ownInfo = info == nullptr;
    if (ownInfo)
    {
        local.cbsize = sizeof(local);
        local.length = size;
        local.fileoffset = offset;
        // The hint goes with a blocking open only, because the second try below depends on
        // createSound itself returning the format error. A non-blocking open reports such an error
        // later, through its open state.
        if ((mode & FMOD_NONBLOCKING) == 0)
            local.suggestedsoundtype = kSoundTypeHintFSB;
        info = &local;
    }
    SoundHandle::Instance* instance = SoundHandle::Instance::Create(mode, clip);
    if (instance == nullptr)
    {
        *out = nullptr;
        return FMOD_ERR_MEMORY;
    }
    instance->m_Manager = this;
    // The kit keeps this pointer into the instance, so the instance has to exist before the kit
    // sound and keep its address while the kit can hand the pointer out. The field is overwritten
    // in a caller's own info as well.
    info->userdata = &instance->m_UserData;
    FMOD::Sound* sound = nullptr;
    FMOD_RESULT result = m_System.createSound(name, mode, info, &sound);
    // Only the info built here gets a second try; a caller's info is used once, with its own type
    // choice. Since info points at local, the cleared hint reaches the second call.
    if (result == FMOD_ERR_FORMAT && ownInfo)
    {
        // The hint is only a first guess: the content decides on the second try.
        local.suggestedsoundtype = 0;
        result = m_System.createSound(name, mode, info, &sound);
    }
    if (result == FMOD_OK && sound != nullptr)
    {
        instance->m_FSB = sound;
        instance->m_Sound = nullptr;
        *out = instance;
        return FMOD_OK;
    }
    // A sound over its own file callbacks (a download) is named by an object, not by text; not
    // ready means its first bytes are still on the way, and its clip asks again.
    const bool ownFile = info->useropen != nullptr;
    if (!(ownFile && result == FMOD_ERR_NOTREADY))
    {
        char message[1024];
        snprintf(message, sizeof(message), "Error: Cannot create FMOD::Sound instance for resource %s, (%s)",
            ownFile ? "(download)" : (name != nullptr ? name : ""), AudioKitErrorText(result));
        ReportError(message);
    }
    SoundHandle::Instance::Delete(instance);
    *out = nullptr;
    // FMOD_OK without a sound also ends here and becomes FMOD_ERR_INTERNAL, so a caller may take
    // FMOD_OK to mean that the instance is set.
    return result != FMOD_OK ? result : FMOD_ERR_INTERNAL;
}

SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource,
    uint32_t flags, int subSoundIndex, SoundHandleShared::LoadState state)
{
    CheckSoundManagerThread("SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance*, const "
                            "StreamedResource&, UInt32, int, SoundHandleShared::LoadState)");
    if (instance == nullptr)
        return SoundHandle();
    instance->m_Manager = this;
    // A blocking open is already complete, so it is resolved here instead of being polled. With a
    // bank of 3 sub-sounds, index 1 sets m_Sound to that sub-sound and keeps the bank in m_FSB.
    // Index -1, or a sub-sound the kit does not give, makes the whole sound the one to play and
    // leaves m_FSB null.
    if (state == SoundHandleShared::kLoadStateLoadingContainer && (instance->m_Mode & FMOD_NONBLOCKING) == 0)
    {
        int numSubSounds = 0;
        FMOD::Sound* sound = instance->m_FSB;
        QUELT_SOUND_MANAGER_CHECKED(sound->getNumSubSounds(&numSubSounds));
        FMOD::Sound* subSound = nullptr;
        if (numSubSounds >= 1 && subSoundIndex >= 0 && sound->getSubSound(subSoundIndex, &subSound) == FMOD_OK &&
            subSound != nullptr)
            instance->m_Sound = subSound;
        else
        {
            instance->m_Sound = instance->m_FSB;
            instance->m_FSB = nullptr;
        }
        state = SoundHandleShared::kLoadStateLoaded;
    }
    // These fields must be set before MoveToLoaded, which builds the sharing key from the
    // resource, index and mode and reads the per-channel flag. They must not change while the
    // instance is indexed, or ForgetLoaded would search under a different key.
    instance->m_SubsoundIndex = subSoundIndex;
    instance->m_LoadState = state;
    instance->m_Flags = flags;
    instance->m_Resource = resource;
    // A sub-sound is a kit object of its own, while createSound attached the user data to the
    // container, so the pointer is set again on the sound that will play.
    if (instance->m_Sound != nullptr)
        QUELT_SOUND_MANAGER_CHECKED(instance->m_Sound->setUserData(&instance->m_UserData));
    if (state == SoundHandleShared::kLoadStateLoaded)
        MoveToLoaded(*instance);
    else
        m_LoadingSounds.PushFront(instance->m_ListNode);
    SoundClipInterface* clip = instance->GetSampleClip();
    if (clip != nullptr && clip->GetSoundCompressionFormat() == kCompressionFormatWithPriming)
    {
        if (FMOD::Sound* kitSound = instance->GetKitSound())
        {
            // Frequency times length gives the clip's frames, and the priming samples shift the
            // end by as much as the start. A clip of 2 seconds at 44100 Hz loops from 2112 to
            // 88200 + 2112 = 90312.
            const unsigned int end =
                static_cast<unsigned int>(clip->GetSoundFrequency() * clip->GetSoundLength() + kPrimingSamples);
            kitSound->setLoopPoints(kPrimingSamples, FMOD_TIMEUNIT_PCM, end, FMOD_TIMEUNIT_PCM);
        }
    }
    return SoundHandle(instance);
}

SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int subSoundIndex, FMOD_MODE mode,
    uint32_t flags, SoundClipInterface* clip, bool forceNew)
{
    CheckSoundManagerThread(
        "SoundHandle SoundManager::GetHandle(const StreamedResource&, int, FMOD_MODE, UInt32, SampleClip*, bool)");
    // A request for a sound of per-channel instances is never served from a shared one either:
    // its channels would otherwise share one stream.
    if (!forceNew && (flags & kSoundFlagInstancePerChannel) == 0)
    {
        // Only loaded sounds are indexed, so a second request made while the first is still
        // opening creates its own instance. Different data can hash to the same key, hence the
        // full comparison of each candidate; the lowest serial then picks the one loaded longest
        // ago.
        SoundHandle::Instance* found = nullptr;
        const auto range = m_SharingIndex.equal_range(SharingKey(resource, subSoundIndex, mode));
        for (auto at = range.first; at != range.second; ++at)
        {
            SoundHandle::Instance& instance = *at->second;
            if (instance.m_SubsoundIndex == subSoundIndex && instance.m_Mode == mode &&
                instance.m_Resource == resource && (found == nullptr || instance.m_LoadedSerial < found->m_LoadedSerial))
                found = &instance;
        }
        if (found != nullptr)
            return SoundHandle(found);
    }
    // The kit takes a sound's start anywhere in its file but its length in 32 bits: a longer one
    // (or a range that wraps) would be read cut short or from the wrong place.
    if (resource.m_Size > UINT32_MAX || resource.m_Offset > UINT64_MAX - resource.m_Size)
    {
        // A size of exactly UINT32_MAX still passes. The offset is compared with a difference
        // because a sum could itself wrap: offset UINT64_MAX - 10 with size 20 is refused.
        char message[1024];
        snprintf(message, sizeof(message),
            "Error: Cannot create FMOD::Sound instance for resource %s, (the data is longer than 4 GiB)",
            resource.m_Source.c_str());
        ReportError(message);
        return SoundHandle();
    }
    SoundHandle::Instance* instance = nullptr;
    if (CreateFMODSoundInstance(&instance, resource.m_Source.c_str(), mode, clip,
            static_cast<uint32_t>(resource.m_Size), resource.m_Offset, nullptr) != FMOD_OK)
        return SoundHandle();
    // The state is given as loading for either mode: a blocking open becomes loaded inside the
    // call, a non-blocking one joins the loading list and is finished by Update.
    return IntegrateFMODSound(instance, resource, flags, subSoundIndex, SoundHandleShared::kLoadStateLoadingContainer);
}

SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t flags,
    SoundClipInterface* clip)
{
    CheckSoundManagerThread(
        "SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance*, UInt32, SampleClip*)");
    (void)clip;
    if (instance == nullptr || (instance->m_FSB == nullptr && instance->m_Sound == nullptr))
        return SoundHandle();
    FMOD::Sound* kitSound = instance->GetKitSound();
    SoundHandle::Instance* found = nullptr;
    // The sharing index is keyed by resource and cannot find a kit sound by its pointer, so this
    // walks the whole loaded list.
    m_LoadedSounds.ForEachOldestFirst([&](SoundHandle::Instance& loaded) {
        if (found == nullptr && &loaded != instance && loaded.m_Sound == kitSound)
            found = &loaded;
    });
    if (found != nullptr)
        return SoundHandle(found);
    // Puts the instance in the form CreateFMODSoundInstance leaves behind, with the sound in
    // m_FSB, which IntegrateFMODSound expects for a container. Index -1 then selects the whole
    // sound.
    instance->m_FSB = kitSound;
    instance->m_Sound = nullptr;
    return IntegrateFMODSound(instance, StreamedResource(), flags, -1, SoundHandleShared::kLoadStateLoadingContainer);
}

FMOD_RESULT SoundManager::CreateSoundInternal(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* info,
    SoundHandle& out, uint32_t flags, SoundClipInterface* clip)
{
    CheckSoundManagerThread("FMOD_RESULT SoundManager::CreateSoundInternal(const char*, FMOD_MODE, "
                            "FMOD_CREATESOUNDEXINFO*, SoundHandle&, UInt32, SampleClip*)");
    SoundHandle::Instance* instance = nullptr;
    FMOD_RESULT result = CreateFMODSoundInstance(&instance, name, mode, clip, 0, 0, info);
    if (result != FMOD_OK)
    {
        out.Release();
        return result;
    }
    // Passing the loaded state skips the container step of IntegrateFMODSound, so the sound has to
    // be moved to m_Sound here; playSound is given m_Sound.
    instance->m_Sound = instance->m_FSB;
    instance->m_FSB = nullptr;
    out = IntegrateFMODSound(instance, StreamedResource(), flags, -1, SoundHandleShared::kLoadStateLoaded);
    return FMOD_OK;
}

FMOD_RESULT SoundManager::StartPendingChannel(SoundHandle::Instance& instance, SoundChannelInstance& channel,
    bool quiet)
{
    FMOD::Channel* kitChannel = nullptr;
    // Started paused, so that the buffered parameters and the volume are in place before anything
    // is heard; UpdatePauseState comes last and settles whether it runs.
    FMOD_RESULT result = m_System.playSound(FMOD_CHANNEL_FREE, instance.m_Sound, true, &kitChannel);
    if (result == FMOD_OK && kitChannel != nullptr)
    {
        channel.m_RetryStart = false;
        instance.m_PendingChannels.Remove(channel.m_PendingNode);
        channel.SetFMODChannel(kitChannel);
        channel.ApplyBufferedParameters();
        channel.UpdateVolume();
        channel.UpdatePauseState();
        return FMOD_OK;
    }
    if (result == FMOD_OK)
        result = FMOD_ERR_INTERNAL;
    if (!quiet)
        ReportChannelStartFailure(result, instance.GetSampleClip());
    // Only this refusal marks the channel for another try. After any failure the channel stays on
    // the instance's pending list.
    if (result == FMOD_ERR_NOTREADY)
    {
        channel.m_RetryStart = true;
        ++m_PendingRetries;
    }
    return result;
}

void SoundManager::RetryPendingChannels()
{
    if (m_PendingRetries == 0)
        return;
    // Cleared before the walk because StartPendingChannel counts each channel that is refused
    // again. The count only tells whether a walk is worthwhile; m_RetryStart selects the channels.
    // These tries are quiet, so one overload is not reported every frame.
    m_PendingRetries = 0;
    m_LoadedSounds.ForEachOldestFirst([&](SoundHandle::Instance& instance) {
        instance.m_PendingChannels.ForEachOldestFirst([&](SoundChannelInstance& channel) {
            if (channel.m_RetryStart)
                StartPendingChannel(instance, channel, true);
        });
    });
}

int SoundManager::Update()
{
    CheckSoundManagerThread("int SoundManager::Update()");
    m_Channels.ForEachOldestFirst([](SoundChannelInstance& channel) { channel.Update(); });
    // A channel the kit refused as not ready would otherwise wait for ever on a loaded sound.
    RetryPendingChannels();
    int loading = 0;
    // Both outcomes move the entry to another list during the walk, which works because the walk
    // has already read its next step. The state is loaded before the waiting channels start, so
    // m_Sound can be played.
    m_LoadingSounds.ForEachOldestFirst([&](SoundHandle::Instance& instance) {
        ++loading;
        ++instance.m_UpdateCount;
        instance.UpdateLoadState();
        if (instance.m_LoadState == SoundHandleShared::kLoadStateLoaded)
        {
            instance.m_PendingChannels.ForEachOldestFirst(
                [&](SoundChannelInstance& channel) { StartPendingChannel(instance, channel, false); });
            MoveToLoaded(instance);
        }
        else if (instance.m_LoadState == SoundHandleShared::kLoadStateFailed)
            DisposeSound(&instance);
    });
    int disposed = 0;
    int pending = 0;
    // Runs after the loading walk, so a sound that failed there is freed in the same update. One
    // still opening is polled and stays; even if this poll finishes it, it is deleted by the next
    // update at the earliest.
    m_DisposedSounds.ForEachOldestFirst([&](SoundHandle::Instance& instance) {
        ++disposed;
        if (HasFinishedOpening(instance.m_LoadState))
            SoundHandle::Instance::Delete(&instance);
        else
        {
            instance.UpdateLoadState();
            ++pending;
        }
    });
    // The loading count is the number polled, including sounds that finished in this pass, and the
    // disposed count includes the pending ones. The loaded count is read from the list after the
    // moves.
    m_LoadingCount = loading;
    m_LoadedCount = static_cast<int32_t>(m_LoadedSounds.Count());
    m_DisposedCount = disposed;
    m_DisposePendingCount = pending;
    return m_LoadingCount;
}

// Each turn does a whole frame's work, so channels may start and other sounds may finish loading
// during the flush. It sleeps only while something is left; a queue of finished sounds goes in one
// turn.
void SoundManager::FlushDisposedSounds()
{
    CheckSoundManagerThread("void SoundManager::FlushDisposedSounds()");
    while (!m_DisposedSounds.Empty())
    {
        Update();
        m_System.update();
        if (!m_DisposedSounds.Empty())
            Thread::Sleep(0.01);
    }
}

// Works from whatever list holds the instance, as PushFront unlinks it first. Leaving the index at
// once keeps GetHandle from sharing a sound that waits for deletion. A repeated call does nothing.
void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    if (instance == nullptr || instance->m_Disposed)
        return;
    ForgetLoaded(*instance);
    m_DisposedSounds.PushFront(instance->m_ListNode);
    instance->m_Disposed = true;
}

// True does not mean loaded: a null instance and a sound still opening after two polls also give
// true. The instance stays on its list even when a poll finishes it; the next Update moves it and
// starts its channels.
bool SoundManager::AwaitLoading(SoundHandle::Instance* instance)
{
    CheckSoundManagerThread("bool SoundManager::AwaitLoading(SoundHandle::Instance*)");
    if (instance == nullptr)
        return true;
    for (int poll = 0; poll < 2 && !HasFinishedOpening(instance->m_LoadState); ++poll)
        instance->UpdateLoadState();
    return instance->m_LoadState != SoundHandleShared::kLoadStateFailed;
}

void SoundManager::UnloadClip(SoundClipInterface* clip)
{
    CheckSoundManagerThread("void SoundManager::UnloadClip(SampleClip*)");
    if (clip == nullptr)
        return;
    // A sound with a living clip is matched by that clip alone, so another clip's sound on the
    // same resource is left. The resource decides only for sounds whose clip is gone.
    auto disposeOfClip = [clip](SoundHandle::Instance& instance) {
        SoundClipInterface* owner = instance.GetSampleClip();
        if (owner == clip || (owner == nullptr && instance.m_Resource == clip->GetSoundResource()))
            instance.Dispose();
    };
    m_LoadingSounds.ForEachOldestFirst(disposeOfClip);
    m_LoadedSounds.ForEachOldestFirst(disposeOfClip);
    // Waits for every queued sound, not only those of this clip.
    FlushDisposedSounds();
    m_ModifiedClips.Remove(clip->m_ModifiedListNode);
}

// Registering a clip again moves it to the front instead of listing it twice, since its single
// node is unlinked first.
void SoundManager::RegisterModifiedClip(SoundClipInterface* clip)
{
    CheckSoundManagerThread("void SoundManager::RegisterModifiedClip(SampleClip*)");
    if (clip != nullptr)
        m_ModifiedClips.PushFront(clip->m_ModifiedListNode);
}

void SoundManager::OnExitPlayMode()
{
    CheckSoundManagerThread("void SoundManager::OnExitPlayMode()");
    // Each clip leaves the list on the way (unloading one unlinks it), so the list empties.
    while (SoundClipInterface* clip = m_ModifiedClips.Oldest())
    {
        if (clip->GetSoundPreloadAudioData())
        {
            m_ModifiedClips.Remove(clip->m_ModifiedListNode);
            clip->RevertSoundModifications();
        }
        else
        {
            clip->UnloadSoundAudioData();
            // Does nothing when unloading already took the clip off, since Remove ignores a node
            // that is not on this list.
            m_ModifiedClips.Remove(clip->m_ModifiedListNode);
        }
    }
}

void SoundManager::OnExitPlayModeStatic()
{
    if (SoundManager* manager = GetSoundManagerPtr())
        manager->OnExitPlayMode();
}

// Equal inputs give equal keys, but equal keys do not prove equal inputs, so users of the index
// compare further. Each value is mixed into the result of the one before, which makes their order
// part of the key.
uint64_t SoundManager::SharingKey(const StreamedResource& resource, int subSoundIndex, FMOD_MODE mode)
{
    uint64_t key = std::hash<std::string_view>()(std::string_view(resource.m_Source.c_str(), resource.m_Source.size()));
    for (const uint64_t value :
        {resource.m_Offset, resource.m_Size, static_cast<uint64_t>(static_cast<uint32_t>(subSoundIndex)), uint64_t(mode)})
        key = (key ^ value) * 0x100000001B3ull + (key >> 29);
    return key;
}

// The instance must carry its final flags, resource, index and mode by now. The m_Indexed check
// keeps it from being entered twice, and per-channel sounds stay out so that GetHandle cannot find
// them.
void SoundManager::MoveToLoaded(SoundHandle::Instance& instance)
{
    m_LoadedSounds.PushFront(instance.m_ListNode);
    instance.m_LoadedSerial = ++m_LoadedSerial;
    if (!instance.m_Indexed && (instance.m_Flags & kSoundFlagInstancePerChannel) == 0)
    {
        m_SharingIndex.emplace(SharingKey(instance.m_Resource, instance.m_SubsoundIndex, instance.m_Mode), &instance);
        instance.m_Indexed = true;
    }
}

void SoundManager::ForgetLoaded(SoundHandle::Instance& instance)
{
    if (!instance.m_Indexed)
        return;
    const auto range =
        m_SharingIndex.equal_range(SharingKey(instance.m_Resource, instance.m_SubsoundIndex, instance.m_Mode));
    // Several instances can share one key, for example after forceNew, so the entry is found by
    // its pointer. The loop has to stop after erase, which invalidates the iterator.
    for (auto at = range.first; at != range.second; ++at)
    {
        if (at->second == &instance)
        {
            m_SharingIndex.erase(at);
            break;
        }
    }
    instance.m_Indexed = false;
}

SoundManager* GetSoundManagerPtr()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetSoundManager() : nullptr;
}

#undef QUELT_SOUND_MANAGER_CHECKED
