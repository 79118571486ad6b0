#pragma once
// The seam through which a playback hands its decoded audio tracks to audio sources: the audio
// module is above this one, so it installs VideoAudioSourceServices (a services seam, listed in
// Runtime/Core/Services/README.md). A source makes one sample provider per track it plays; the
// playback writes into the provider's ring, the audio mixer reads it. Nothing installed: no source
// is ever found, so every track stays silent (the decoder does not even decode it).
//
// Sources are named by instance ID. Main thread, except that a provider's ring and its skip mark are
// shared with the audio side as VideoAudioSampleRing.h says.
#include <atomic>
#include <cstdint>

#include "Runtime/Video/Playback/VideoAudioSampleRing.h"

/// The side of a source's sample provider the playback writes to; the audio side's provider holds
/// it (and whatever plays the ring).
struct VideoAudioSampleProvider
{
    VideoAudioSampleRing ring;
    int32_t channelCount = 0;
    int32_t sampleRate = 0;
    /// Set by the audio side once the provider feeds no source any more; the writer stops.
    std::atomic<bool> detached {false};
};

class VideoAudioSourceServices
{
public:
    /// The source exists (loaded or loadable).
    virtual bool SourceExists(int32_t sourceInstanceID) = 0;
    /// The source exists, is enabled and its game object is active in the hierarchy.
    virtual bool IsSourceActive(int32_t sourceInstanceID) = 0;
    /// A started provider of the source for `channels` × `sampleRate` audio; null when audio is off.
    virtual VideoAudioSampleProvider* AddSampleProvider(int32_t sourceInstanceID, int32_t channels, int32_t sampleRate) = 0;
    /// Gives a provider back to the source that made it (which stops and frees it).
    virtual void RemoveSampleProvider(int32_t sourceInstanceID, VideoAudioSampleProvider* provider) = 0;
    /// Frees a provider whose source let go of it (detached, or its source gone).
    virtual void ReleaseSampleProvider(VideoAudioSampleProvider* provider) = 0;

protected:
    ~VideoAudioSourceServices() = default;
};

/// The installed services, or null.
VideoAudioSourceServices* GetVideoAudioSourceServices();
/// Installs the services (kept alive by the installer while installed); null uninstalls.
void SetVideoAudioSourceServices(VideoAudioSourceServices* services);
