#pragma once
// What a media output asks of the playback it serves: its timing, its audio tracks, and the seek it
// requests when the decoded frames fall too far behind the clock. The playback implements it; the
// output never sees the rest of the player.
#include <cstdint>

class VideoMediaOutputPlayback
{
public:
    virtual ~VideoMediaOutputPlayback() = default;
    virtual bool IsPlaying() const = 0;
    virtual bool GetLooping() const = 0;
    virtual double GetFrameRate() const = 0;
    virtual double GetLength() const = 0;
    virtual int64_t GetFrameCount() const = 0;
    virtual double GetPlaybackSpeed() const = 0;
    virtual uint16_t GetAudioTrackCount() const = 0;
    virtual bool IsAudioTrackEnabled(uint16_t track) const = 0;
    /// Seeks the decoder to the time while the clock keeps running.
    virtual void SeekToTimeKeepClock(double time) = 0;
};
