#pragma once
// The ring of interleaved float samples through which a playback's decoded audio reaches an audio
// source: one writer (the playback, under its own lock), one reader (the audio mixer's thread),
// no lock between them. Positions are free-running byte counts (wrapping at 2^32); a position's
// offset into the data is position & (capacity - 1). Whole frames only: when the bytes left before
// the end of the data cannot hold a frame, both sides skip them, so a frame never straddles the
// wrap point. The audio side allocates and owns the data.
#include <atomic>
#include <cstdint>

struct VideoAudioSampleRing
{
    float* data = nullptr;
    bool ownsData = false;
    /// The label the data was allocated with, for whoever frees it.
    int32_t dataLabel = 0;
    /// Bytes; a power of two.
    uint32_t capacity = 0;
    std::atomic<uint32_t> readPosition {0};
    std::atomic<uint32_t> writePosition {0};
    /// 0, or kVideoAudioSkipMarked with the write position below it through which the reader drops
    /// what it has not read (everything written before a seek). A position, not a count: a second
    /// seek before the reader came, or a read between the writer's look and its mark, must not make
    /// the reader drop what was written after the seek.
    std::atomic<uint64_t> skipThrough {0};
};

inline constexpr uint64_t kVideoAudioSkipMarked = uint64_t(1) << 32;

/// Stores what fits of `sampleCount` interleaved samples of `channels` channels in at most two
/// copies; answers the samples stored. Never allocates. The writer's side only.
uint32_t WriteVideoAudioSamples(VideoAudioSampleRing& ring, const float* samples, uint32_t sampleCount, uint32_t channels);
/// The reader's side: takes up to `sampleCount` samples (whole frames), skipping a tail that
/// cannot hold a frame as the writer does; answers the samples taken.
uint32_t ReadVideoAudioSamples(VideoAudioSampleRing& ring, float* samples, uint32_t sampleCount, uint32_t channels);
/// The writer's side: the reader drops everything written so far before it reads again.
void SkipWrittenVideoAudio(VideoAudioSampleRing& ring);
/// The reader's side, before a read: drops what a mark asks for (nothing when the reader is already
/// past it) and clears the mark unless a newer one came meanwhile.
void DropSkippedVideoAudio(VideoAudioSampleRing& ring);
/// Whole frames the ring can take now.
uint32_t GetVideoAudioFreeFrames(const VideoAudioSampleRing& ring, uint32_t channels);
/// Whole frames written and not read yet (a tail skipped at the wrap point counts as a frame's bytes).
uint32_t GetVideoAudioBufferedFrames(const VideoAudioSampleRing& ring, uint32_t channels);
