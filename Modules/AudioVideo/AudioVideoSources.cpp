#include "Modules/AudioVideo/AudioVideoSources.h"

#include <new>

#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/SampleRingBuffer.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Video/Playback/VideoAudioSourceServices.h"

namespace
{
// One provider as both sides see it: the video side is handed `video`, the audio source holds
// `audio`, whose generator reads `video.ring`.
struct BridgedProvider
{
    VideoAudioSampleProvider video;
    AudioSampleProvider* audio = nullptr;
    int32_t sourceInstanceID = 0;
};

BridgedProvider& BridgeOf(VideoAudioSampleProvider* provider)
{
    // `video` is the first member of a standard-layout record.
    return *reinterpret_cast<BridgedProvider*>(provider);
}

// What a seek asked to drop goes first.
size_t ReadFeed(void* context, float* out, size_t floats, int channels)
{
    VideoAudioSampleProvider& provider = static_cast<BridgedProvider*>(context)->video;
    const uint32_t frameFloats = static_cast<uint32_t>(channels);
    DropSkippedVideoAudio(provider.ring);
    const uint32_t limit = floats > UINT32_MAX ? UINT32_MAX : uint32_t(floats);
    return ReadVideoAudioSamples(provider.ring, out, limit, frameFloats);
}

void FeedDetached(void* context)
{
    static_cast<BridgedProvider*>(context)->video.detached.store(true, std::memory_order_release);
}

void FreeBridged(BridgedProvider* bridged)
{
    if (bridged->video.ring.data != nullptr)
        FreeMemory(bridged->video.ring.data, static_cast<MemLabelIdentifier>(bridged->video.ring.dataLabel));
    bridged->~BridgedProvider();
    FreeMemory(bridged, kMemVideo);
}

AudioSource* FindAudioSource(int32_t instanceID)
{
    return dynamic_cast<AudioSource*>(ResolveInstanceID(instanceID));
}

class AudioVideoSources final : public VideoAudioSourceServices
{
public:
    bool SourceExists(int32_t sourceInstanceID) override { return FindAudioSource(sourceInstanceID) != nullptr; }

    bool IsSourceActive(int32_t sourceInstanceID) override
    {
        const AudioSource* source = FindAudioSource(sourceInstanceID);
        if (source == nullptr || !source->GetEnabled())
            return false;
        const GameObject* gameObject = source->GetGameObjectPtr();
        return gameObject != nullptr && gameObject->IsActiveInHierarchy();
    }

    VideoAudioSampleProvider* AddSampleProvider(int32_t sourceInstanceID, int32_t channels, int32_t sampleRate) override
    {
        AudioSource* source = FindAudioSource(sourceInstanceID);
        // The ring is sized as the source's own would be, and refused for the same layouts.
        const uint32_t capacity = SampleRingBuffer::CapacityFor(channels, sampleRate);
        if (source == nullptr || capacity == 0)
            return nullptr;
        void* memory = AllocateMemory(sizeof(BridgedProvider), 16, kMemVideo, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
        if (memory == nullptr)
            return nullptr;
        auto* bridged = new (memory) BridgedProvider();
        VideoAudioSampleRing& ring = bridged->video.ring;
        ring.data = static_cast<float*>(AllocateMemory(capacity, 16, kMemAudio, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        ring.ownsData = true;
        ring.dataLabel = kMemAudio;
        ring.capacity = capacity;
        bridged->video.channelCount = channels;
        bridged->video.sampleRate = sampleRate;
        bridged->sourceInstanceID = sourceInstanceID;
        AudioSampleFeed feed;
        feed.context = bridged;
        feed.read = &ReadFeed;
        feed.detached = &FeedDetached;
        if (ring.data == nullptr || (bridged->audio = source->AddSampleProvider(channels, sampleRate, &feed)) == nullptr)
        {
            FreeBridged(bridged);
            return nullptr;
        }
        return &bridged->video;
    }

    void RemoveSampleProvider(int32_t, VideoAudioSampleProvider* provider) override
    {
        // The source that made it is the one it goes back to, whatever ID the caller holds now.
        ReleaseSampleProvider(provider);
    }

    void ReleaseSampleProvider(VideoAudioSampleProvider* provider) override
    {
        if (provider == nullptr)
            return;
        BridgedProvider& bridged = BridgeOf(provider);
        if (bridged.audio != nullptr)
        {
            // A provider its source still lists is taken off the source (which frees it); one the
            // source let go of is only a record left to free.
            // A destroyed source let it go: only a registered one can still list it.
            auto* source = dynamic_cast<AudioSource*>(FindRegisteredObject(bridged.sourceInstanceID));
            if (source != nullptr && !bridged.audio->detached.load(std::memory_order_acquire))
                source->RemoveSampleProvider(bridged.audio);
            else
                AudioSampleProvider::Free(bridged.audio);
            bridged.audio = nullptr;
        }
        FreeBridged(&bridged);
    }
};

AudioVideoSources s_Sources;
} // namespace

void InstallAudioVideoSources(bool installed)
{
    SetVideoAudioSourceServices(installed ? &s_Sources : nullptr);
}
