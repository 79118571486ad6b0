// The rings other parts of the engine feed a source through: each plays through a "Video Audio"
// generator whose channel sounds in the source's dry group with the source's settings.
#include <cstdio>
#include <new>

#include "Modules/Audio/Kit/Channel.h"
#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Public/AudioKitCall.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
constexpr const char* kProviderUnit = "Modules/Audio/Public/AudioSource";

// The provider's kit side: its channel stopped and its unit released.
void ReleaseProviderKitObjects(AudioSampleProvider& provider)
{
    // The channel stops before its unit is released, so nothing is still playing the unit when it
    // goes. Both members are then reset, which makes a second call harmless.
    if (SoundChannelInstance* instance = provider.channel.GetInstance())
        instance->Stop();
    provider.channel = SoundChannel();
    if (provider.dsp != nullptr)
        CheckAudioKitCall(provider.dsp->release(), kProviderUnit, __LINE__, "dsp->release()");
    provider.dsp = nullptr;
}

// The generator channel of `provider`, started; false when the kit refused it.
bool StartProviderChannel(FMOD::System& system, AudioSampleProvider& provider)
{
    // The generator produces the provider's samples through ReadCallback, with as many channels as
    // the provider was given.
    FMOD_DSP_DESCRIPTION description{};
    snprintf(description.name, sizeof(description.name), "%s", "Video Audio");
    description.channels = provider.channelCount;
    description.read = &AudioSampleProvider::ReadCallback;
    FMOD::DSP* generator = nullptr;
    if (!CheckAudioKitCall(system.createDSP(&description, &generator), kProviderUnit, __LINE__, "system->createDSP(&dspDesc, &customdsp)") ||
        generator == nullptr)
        return false;
    // Set before playDSP, so the provider is already attached to the unit when a channel starts to
    // pull from it.
    generator->setUserData(&provider);
    FMOD::Channel* kitChannel = nullptr;
    // Starts paused (the third argument), so mode and frequency are in place before the first
    // sample is heard.
    if (!CheckAudioKitCall(system.playDSP(FMOD_CHANNEL_FREE, generator, true, &kitChannel), kProviderUnit, __LINE__,
            "system->playDSP(FMOD_CHANNEL_FREE, customdsp, true, &customchannel)") ||
        kitChannel == nullptr)
    {
        generator->release();
        return false;
    }
    CheckAudioKitCall(kitChannel->setMode(FMOD_LOOP_NORMAL | FMOD_3D | FMOD_SOFTWARE), kProviderUnit, __LINE__,
        "customchannel->setMode(mode)");
    CheckAudioKitCall(kitChannel->setFrequency(static_cast<float>(provider.sampleRate)), kProviderUnit, __LINE__,
        "customchannel->setFrequency(sampleRate)");
    // Stored before the instance is checked, because the failure path below releases the unit
    // through provider.dsp.
    provider.dsp = generator;
    provider.channel = SoundChannel::Create(SoundHandle(), true);
    SoundChannelInstance* instance = provider.channel.GetInstance();
    if (instance == nullptr)
    {
        // The instance does not own the kit channel yet, so ReleaseProviderKitObjects could not
        // stop it.
        kitChannel->stop();
        ReleaseProviderKitObjects(provider);
        return false;
    }
    instance->SetFMODChannel(kitChannel);
    instance->m_Paused = false;
    instance->UpdatePauseState();
    return true;
}
} // namespace

// Adds a provider that is either fed by the caller's callback or has its own ring, never both.
// Returns null on any failure. On success the provider is in the source's list and the source is
// registered with the manager.
AudioSampleProvider* AudioSource::AddSampleProvider(int channels, int sampleRate, const AudioSampleFeed* feed)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr)
        return nullptr;
    // The layout comes from the caller's numbers (a file's): the ring refuses what it cannot hold,
    // and a fed generator takes no more than an own ring would.
    if (SampleRingBuffer::CapacityFor(channels, sampleRate) == 0 || (feed != nullptr && feed->read == nullptr))
        return nullptr;
    // Stays null for a fed provider, which reads through its feed instead.
    SampleRingBuffer* ring = nullptr;
    if (feed == nullptr && (ring = SampleRingBuffer::Create(channels, sampleRate)) == nullptr)
        return nullptr;
    // The dry group has to exist before ApplyToChannel below can put the channel into it.
    SetupGroups();
    void* memory = AllocateMemory(sizeof(AudioSampleProvider), 16, kMemVideo, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (memory == nullptr)
    {
        SampleRingBuffer::Destroy(ring);
        return nullptr;
    }
    auto* provider = new (memory) AudioSampleProvider();
    // From here the ring belongs to the provider, so later failures free the provider instead of
    // the ring.
    provider->buffer = ring;
    if (feed != nullptr)
        provider->feed = *feed;
    provider->channelCount = channels;
    provider->sampleRate = sampleRate;
    if (!StartProviderChannel(*manager->GetFMODSystem(), *provider))
    {
        AudioSampleProvider::Free(provider);
        return nullptr;
    }
    m_SampleProviders.push_back(provider);
    ApplyFilterChain();
    UpdateCache();
    ApplyToChannel(provider->channel, 1.0f);
    manager->AddAudioSource(*this);
    return provider;
}

// A pointer that is not in the list is ignored and never dereferenced, so removing a provider
// after DetachSampleProviders does nothing.
void AudioSource::RemoveSampleProvider(AudioSampleProvider* provider)
{
    size_t index = 0;
    while (index < m_SampleProviders.size() && m_SampleProviders[index] != provider)
        ++index;
    if (index == m_SampleProviders.size())
        return;
    ReleaseProviderKitObjects(*provider);
    // Closes the gap and keeps the order: removing B from A, B, C copies C into slot 1 and cuts
    // the size to 2.
    for (; index + 1 < m_SampleProviders.size(); ++index)
        m_SampleProviders[index] = m_SampleProviders[index + 1];
    m_SampleProviders.resize_uninitialized(m_SampleProviders.size() - 1);
    AudioSampleProvider::Free(provider);
    // The last sound has gone, so the filters leave the group and the manager drops the source.
    if (HasNothingPlaying())
        ReleaseFilterChain();
}

// Cuts the providers loose without freeing them. Each has its channel stopped and unit released
// before the flag is raised, so whoever sees the flag knows that playback has ended.
void AudioSource::DetachSampleProviders()
{
    for (AudioSampleProvider* provider : m_SampleProviders)
    {
        ReleaseProviderKitObjects(*provider);
        provider->detached.store(true, std::memory_order_release);
        if (provider->feed.detached != nullptr)
            provider->feed.detached(provider->feed.context);
    }
    m_SampleProviders.clear();
}

// Silences the channels but leaves them running; ReattachSampleProviders restores the source's own
// mute.
void AudioSource::MuteSampleProviders()
{
    for (AudioSampleProvider* provider : m_SampleProviders)
    {
        if (SoundChannelInstance* instance = provider->channel.GetInstance())
            instance->setMute(true);
    }
}

// Puts surviving providers back into the source's groups, which SetupGroups creates again if they
// were released. With no providers it returns before any group is made.
void AudioSource::ReattachSampleProviders()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (m_SampleProviders.empty() || manager == nullptr)
        return;
    SetupGroups();
    UpdateCache();
    // ApplyToChannel moves each channel into the dry group and sets the source's own mute.
    for (AudioSampleProvider* provider : m_SampleProviders)
        ApplyToChannel(provider->channel, 1.0f);
    ApplyFilterChain();
    manager->AddAudioSource(*this);
}

// Counts the main channel, the one-shots and the providers; all three must be gone before the
// filter chain may be released.
bool AudioSource::HasNothingPlaying() const
{
    return !m_Channel.IsValid() && m_OneShots.empty() && m_SampleProviders.empty();
}
