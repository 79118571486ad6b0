#pragma once
// The ring through which a decoder hands interleaved float frames to the mixer: one writer thread
// and one reader thread, each advancing only its own free-running byte position (atomically) and
// reading the other's. Its capacity is 2^floor(log2(channels x rate x 8 - 1)) bytes, about two
// seconds of sound. Frames never straddle the ring's end: a tail shorter than a frame is stepped
// over by both sides. Made only for 1-8 channels at 8-192 kHz (anything else answers null, since
// the size would come from a file's numbers).
#include <atomic>
#include <cstddef>
#include <cstdint>

class SampleRingBuffer
{
public:
    /// Null for channels outside 1-8 or a rate outside 8000-192000 Hz, or without memory.
    static SampleRingBuffer* Create(int channels, int sampleRate);
    static void Destroy(SampleRingBuffer* ring);

    /// The ring's bytes for that layout (0 outside the ranges Create takes).
    static uint32_t CapacityFor(int channels, int sampleRate);

    /// Writer: whole frames from `frames` (interleaved, `count` frames); how many fit.
    size_t Write(const float* frames, size_t count);
    /// Reader: up to `floats` floats (whole frames) into `out`; the floats delivered. The rest of
    /// `out` is left to the caller.
    size_t Read(float* out, size_t floats);
    /// Reader: drops up to `frames` frames; how many were dropped.
    uint64_t Skip(uint64_t frames);

    uint32_t GetCapacity() const { return m_Capacity; }
    int GetChannels() const { return m_Channels; }
    /// Bytes written and not yet read.
    uint32_t GetAvailableBytes() const;

private:
    SampleRingBuffer() = default;
    uint32_t FrameBytes() const { return static_cast<uint32_t>(m_Channels) * sizeof(float); }

    uint8_t* m_Data = nullptr;
    uint32_t m_Capacity = 0;
    int m_Channels = 0;
    std::atomic<uint32_t> m_ReadPosition{0};
    std::atomic<uint32_t> m_WritePosition{0};
};
