// A playback's audio tracks: which source each one feeds, the sample providers the sources make,
// the writes into their rings, and what seeks and vanished sources do to them.
#include <algorithm>
#include <mutex>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Video/Decoding/VideoMediaDecoder.h"
#include "Runtime/Video/Decoding/VideoMediaInfo.h"
#include "Runtime/Video/Output/VideoMediaMemoryOutput.h"
#include "Runtime/Video/Playback/VideoAudioSourceServices.h"
#include "Runtime/Video/Playback/VideoMediaPlayback.h"

namespace
{
// The rings the sources make hold this range of formats; a file asking for more gets no audio.
constexpr uint16_t kMaxRingChannels = 8;
// Both bounds are inclusive: ConfigureAudioTrack accepts 8000 and 192000 themselves.
constexpr int32_t kMinRingRate = 8000;
constexpr int32_t kMaxRingRate = 192000;
}

void VideoMediaPlayback::SetTargetAudioSource(uint16_t track, bool enabled, int32_t sourceInstanceID)
{
    // Each track has one bit in the 64-bit m_DecodedTracks, so index 63 is the last that fits.
    if (track >= kMaxAudioTracks)
        return;
    // Routing track 3 first grows the array to four entries; 0 to 2 get the defaults, disabled and
    // without a source. The reference below is taken after the resize, which may move the entries.
    if (m_AudioTracks.size() < size_t(track) + 1)
        m_AudioTracks.resize_initialized(size_t(track) + 1, VideoPlaybackAudioTrack());
    VideoPlaybackAudioTrack& entry = m_AudioTracks[track];
    // A provider of the previous source would otherwise stay attached to it, fed by nobody.
    if (entry.provider != nullptr && (entry.targetSource != sourceInstanceID || !enabled))
        ReleaseAudioProvider(entry);
    // Stored only after the release above, which still needs the previous ID to find the source
    // holding the provider.
    entry.targetSource = sourceInstanceID;
    entry.enabled = enabled;
    ConfigureAudioTrack(track);
}

// Brings the decoder, the decoded-track mask and the provider in line with the track's stored
// routing. Before the open completes it does nothing, so it must run again afterwards for earlier
// choices to take effect.
void VideoMediaPlayback::ConfigureAudioTrack(uint16_t track)
{
    if (m_Decoder == nullptr || !IsOpened() || track >= kMaxAudioTracks)
        return;
    const VideoMediaInfo* info = m_Decoder->GetInfo();
    const uint16_t channels = info != nullptr ? info->GetAudioChannelCount(track) : 0;
    const int32_t rate = info != nullptr ? info->GetAudioSampleRate(track) : 0;
    const bool playable = channels >= 1 && channels <= kMaxRingChannels && rate >= kMinRingRate && rate <= kMaxRingRate;
    // Null for a track nobody has routed. `routed` is then false, so the code past the early
    // return can use `entry` unchecked.
    VideoPlaybackAudioTrack* entry = track < m_AudioTracks.size() ? &m_AudioTracks[track] : nullptr;
    VideoAudioSourceServices* sources = GetVideoAudioSourceServices();
    const bool routed = entry != nullptr && entry->enabled && entry->targetSource != 0 && sources != nullptr &&
        sources->SourceExists(entry->targetSource);
    // The decoder is the decode threads' while they hold the playback.
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    // The shift needs a 64-bit operand: track 40 would not fit in a 32-bit one.
    const uint64_t bit = uint64_t(1) << track;
    if (!playable || !routed)
    {
        m_Decoder->SetAudioTrackEnabled(track, false);
        m_DecodedTracks.fetch_and(~bit);
        return;
    }
    m_Decoder->SetAudioTrackEnabled(track, true);
    m_DecodedTracks.fetch_or(bit);
    entry->channelCount = channels;
    // An existing provider is kept, so configuring the same routing again does not attach a second
    // one.
    if (entry->provider == nullptr)
        entry->provider = sources->AddSampleProvider(entry->targetSource, channels, rate);
}

void VideoMediaPlayback::PushAudio(const VideoMediaFrame* frame)
{
    const VideoMediaInfo* info = m_Decoder != nullptr ? m_Decoder->GetInfo() : nullptr;
    if (info == nullptr || m_Output == nullptr)
        return;
    // A clip with two tracks and five configured entries gives 2, so both lookups below stay in
    // range.
    const uint16_t tracks = uint16_t(std::min<size_t>(GetAudioTrackCount(), m_AudioTracks.size()));
    const double speed = GetPlaybackSpeed();
    for (uint16_t track = 0; track < tracks; ++track)
    {
        if (!m_AudioTracks[track].enabled)
            continue;
        const dynamic_array<float>* samples = m_Output->GetFrameAudio(frame, track);
        const uint16_t channels = info->GetAudioChannelCount(track);
        if (samples == nullptr || samples->empty() || channels == 0)
            continue;
        // The samples are interleaved: 2048 stereo floats are 1024 frames. At speed 2 the first
        // 512 are written, at speed 1 or below all of them.
        uint32_t frames = uint32_t(samples->size() / channels);
        // Faster than real time only the start of each block is heard; the rest would pile up.
        if (speed > 1.0)
            frames = uint32_t(double(frames) / speed);
        // The result is ignored so that a track without an active target does not hold up the
        // others.
        WriteAudio(track, samples->data(), frames);
    }
}

bool VideoMediaPlayback::WriteAudio(uint16_t track, const float* samples, uint32_t frames)
{
    if (track >= m_AudioTracks.size())
        return false;
    VideoPlaybackAudioTrack& entry = m_AudioTracks[track];
    if (!entry.targetActive || entry.provider == nullptr || entry.provider->detached.load() || entry.channelCount == 0)
        return false;
    const uint32_t wanted = frames * entry.channelCount;
    if (wanted == 0)
        return true;
    // If 2048 stereo samples are wanted and 1536 stored, the warning reports (2048 - 1536) / 2 =
    // 256 frames. An overflow still returns true, as the target exists.
    const uint32_t stored = WriteVideoAudioSamples(entry.provider->ring, samples, wanted, entry.channelCount);
    if (stored < wanted)
        ReportWarning(FormatString("VideoPlayback audio buffer overflow.  %u sample frames discarded.",
            (wanted - stored) / entry.channelCount).c_str());
    return true;
}

void VideoMediaPlayback::SkipBufferedAudio()
{
    for (VideoPlaybackAudioTrack& entry : m_AudioTracks)
        if (entry.provider != nullptr && entry.channelCount != 0)
            SkipWrittenVideoAudio(entry.provider->ring);
}

void VideoMediaPlayback::RefreshAudioTracks()
{
    VideoAudioSourceServices* sources = GetVideoAudioSourceServices();
    for (VideoPlaybackAudioTrack& entry : m_AudioTracks)
    {
        if (entry.provider == nullptr)
            continue;
        // Without source services every track with a provider counts as inactive, and WriteAudio
        // refuses it.
        entry.targetActive = sources != nullptr && sources->IsSourceActive(entry.targetSource);
        if (entry.provider->detached.load())
        {
            if (sources != nullptr)
                sources->ReleaseSampleProvider(entry.provider);
            // Cleared so the provider is not released twice. The routing stays in the entry, from
            // which ConfigureAudioTrack can add a new one.
            entry.provider = nullptr;
        }
    }
}

// The entry must have a provider; the callers check this.
void VideoMediaPlayback::ReleaseAudioProvider(VideoPlaybackAudioTrack& entry)
{
    VideoAudioSourceServices* sources = GetVideoAudioSourceServices();
    if (sources != nullptr)
    {
        // Only a provider still attached to an existing source is removed through that source;
        // otherwise it is released directly.
        if (!entry.provider->detached.load() && sources->SourceExists(entry.targetSource))
            sources->RemoveSampleProvider(entry.targetSource, entry.provider);
        else
            sources->ReleaseSampleProvider(entry.provider);
    }
    entry.provider = nullptr;
}

void VideoMediaPlayback::ReleaseAudioProviders()
{
    for (VideoPlaybackAudioTrack& entry : m_AudioTracks)
        if (entry.provider != nullptr)
            ReleaseAudioProvider(entry);
}
