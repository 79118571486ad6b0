/*
 * Stands in for a real decoder and a real playback with values a test can predict and change
 * through public fields. One counter, m_Next, drives the decoder: seeks, skips and rewinds move
 * it, and a successful decode writes it into the image and then steps it on. Audio is derived from
 * the same counter, so it must be taken after the decode it belongs to. The playback returns its
 * fields unchanged and logs seeks without acting on them.
 */
#pragma once
// A scripted decoder and playback for the memory output's tests: the decoder hands out frames
// 0, 1, 2 ... at the times the test lists (or at index / rate), writes the index into every plane
// byte and queues one audio sample per enabled track; the playback records the seeks it is asked for.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Runtime/Video/Decoding/VideoMediaDecoder.h"
#include "Runtime/Video/Decoding/VideoMediaInfo.h"
#include "Runtime/Video/Output/VideoMediaOutputPlayback.h"

class FakeVideoMediaInfo : public VideoMediaInfo
{
public:
    int32_t GetMediaKind() const override { return m_Kind; }
    int32_t m_Kind = 4;
};

class FakeVideoMediaDecoder : public VideoMediaDecoder
{
public:
    // The rate must not be zero, because frames without a listed time are placed at index / rate.
    FakeVideoMediaDecoder(int32_t width, int32_t height, int64_t frameCount, float rate = 30.0f)
    {
        m_Info.SetSize(width, height);
        m_Info.SetFrameCount(frameCount);
        m_Info.SetFrameRate(rate);
    }

    const VideoMediaInfo* GetInfo() const override { return &m_Info; }
    void SetAudioTrackEnabled(uint16_t, bool) override {}
    bool TakeAudioSamples(uint16_t track, dynamic_array<float>& samples) override
    {
        // The decode has already stepped m_Next, hence the minus one. After frame 3, track 2 gives
        // 3 + 2 * 1000 = 2003, so a sample shows both its frame and its track.
        samples.push_back(static_cast<float>(m_Next - 1) + track * 1000.0f);
        return true;
    }
    bool SeekToFrame(int64_t frame) override
    {
        // No range check: a seek to the frame count or beyond succeeds, and it is the next decode
        // that fails.
        m_Next = frame;
        return true;
    }
    int64_t GetFrameCount() const override { return m_Info.GetFrameCount(); }
    const core::string& GetPath() const override { return m_Path; }
    bool OpenRange(const core::string&, int64_t, int64_t, char, const VideoMediaInfo*) override { return true; }
    void Close() override {}
    using VideoMediaDecoder::DecodeNextFrameRGBA;
    // The using declaration above keeps the base class's other overloads of this name visible,
    // which this override would otherwise hide.
    bool DecodeNextFrameRGBA(VideoImage& image, VideoFrameInfo& frame) override { return Decode(&image, 1, frame); }
    bool DecodeNextFramePlanes(VideoImage& y, VideoImage& u, VideoImage& v, VideoFrameInfo& frame) override
    {
        VideoImage* images[] = {&y, &u, &v};
        return Decode(images[0], 3, frame, images);
    }
    bool SkipFrames(int64_t count) override
    {
        m_Next += count;
        return true;
    }
    bool Rewind() override
    {
        m_Next = 0;
        return true;
    }
    bool ProducesPlanarYuv() const override { return m_Planar; }

    FakeVideoMediaInfo m_Info;
    core::string m_Path;
    std::vector<double> m_Times;  // the time of frame i when listed, else i / rate
    // Makes one decode fail. The failure clears it and leaves m_Next alone, so the following call
    // delivers the same frame.
    bool m_FailNext = false;
    bool m_Planar = true;
    int64_t m_Next = 0;

private:
    bool Decode(VideoImage* first, int count, VideoFrameInfo& frame, VideoImage** all = nullptr)
    {
        if (m_FailNext || m_Next >= GetFrameCount())
        {
            m_FailNext = false;
            return false;
        }
        for (int i = 0; i < count; ++i)
        {
            // Three-plane calls pass the array, which then takes precedence over the first image.
            // An image without data is skipped, yet the frame still counts as decoded.
            VideoImage* image = all != nullptr ? all[i] : first;
            if (image->data == nullptr)
                continue;
            // Fills the whole stride, including any padding after the visible width. The byte
            // wraps at 256, so frame 300 is written as 44.
            for (int32_t row = 0; row < image->height; ++row)
                for (int32_t x = 0; x < image->rowStride; ++x)
                    image->data[row * image->rowStride + x] = static_cast<uint8_t>(m_Next);
        }
        frame.frame = m_Next;
        // With times {0.0, 0.5} at 30 frames per second, frame 1 is at 0.5 and frame 2 falls back
        // to 2 / 30.
        frame.time = static_cast<size_t>(m_Next) < m_Times.size() ? m_Times[m_Next] : static_cast<double>(m_Next) / static_cast<double>(m_Info.GetFrameRate());
        ++m_Next;
        return true;
    }
};

class FakeVideoMediaOutputPlayback : public VideoMediaOutputPlayback
{
public:
    bool IsPlaying() const override { return m_Playing; }
    bool GetLooping() const override { return m_Looping; }
    double GetFrameRate() const override { return m_FrameRate; }
    double GetLength() const override { return m_Length; }
    int64_t GetFrameCount() const override { return m_FrameCount; }
    double GetPlaybackSpeed() const override { return m_Speed; }
    uint16_t GetAudioTrackCount() const override { return m_AudioTracks; }
    // The mask has 32 bits, and the range check keeps the shift defined for higher tracks. A mask
    // of 5 enables tracks 0 and 2.
    bool IsAudioTrackEnabled(uint16_t track) const override { return track < 32 && (m_EnabledTracks >> track & 1u) != 0; }
    void SeekToTimeKeepClock(double time) override
    {
        // Guards the list against seeks from another thread; a reader running at the same time
        // needs the same mutex.
        std::lock_guard<std::mutex> lock(m_SeekMutex);
        m_Seeks.push_back(time);
    }

    bool m_Playing = true;
    bool m_Looping = false;
    double m_FrameRate = 30.0;
    double m_Length = 10.0;
    // Agrees with the other defaults: 10 seconds at 30 frames per second. A test that changes one
    // of the three should adjust the others.
    int64_t m_FrameCount = 300;
    double m_Speed = 1.0;
    uint16_t m_AudioTracks = 0;
    uint32_t m_EnabledTracks = 0;
    std::mutex m_SeekMutex;
    std::vector<double> m_Seeks;
};
