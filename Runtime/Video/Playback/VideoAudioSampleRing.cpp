/*
 * Moves whole audio frames through a ring between one writer and one reader without a lock. Each
 * side loads its own position relaxed and the other side's with acquire, then publishes its own
 * with release, so a position is seen only after the bytes or the space it stands for are ready. A
 * seek does not touch the read position from the writer's side: it leaves a mark, and the reader
 * jumps to it when it next drops skipped audio.
 */
#include "Runtime/Video/Playback/VideoAudioSampleRing.h"

#include <algorithm>
#include <cstring>

namespace
{
// For stereo (8-byte frames) 30 bytes become 24. A frameBytes of 0 would divide by zero, so
// callers return early on 0 channels.
uint32_t RoundDownToAudioFrames(uint32_t bytes, uint32_t frameBytes)
{
    return bytes - bytes % frameBytes;
}

// Compared in 64 bits before narrowing, so a byte count past 2^32 becomes the capacity instead of
// wrapping to a small number.
uint32_t ClampToRingCapacity(uint64_t bytes, const VideoAudioSampleRing& ring)
{
    return bytes > ring.capacity ? ring.capacity : uint32_t(bytes);
}
}

// Both sides walk the same way: a tail too short for a frame is passed over, then whole frames are
// copied up to the end of the data, then from its start. So at most two copies, and the reader
// finds every frame where the writer put it.
uint32_t WriteVideoAudioSamples(VideoAudioSampleRing& ring, const float* samples, uint32_t sampleCount, uint32_t channels)
{
    if (ring.data == nullptr || ring.capacity == 0 || channels == 0 || sampleCount == 0)
        return 0;
    const uint32_t frameBytes = 4u * channels;
    const uint32_t mask = ring.capacity - 1;
    auto* bytes = reinterpret_cast<uint8_t*>(ring.data);
    const auto* source = reinterpret_cast<const uint8_t*>(samples);
    uint32_t remaining = RoundDownToAudioFrames(ClampToRingCapacity(uint64_t(sampleCount) * 4u, ring), frameBytes);
    uint32_t stored = 0;
    uint32_t write = ring.writePosition.load(std::memory_order_relaxed);
    const uint32_t read = ring.readPosition.load(std::memory_order_acquire);
    // Three steps cover the longest walk. With 3 channels and 64 bytes, offset 48 takes one
    // 12-byte frame, the 4-byte tail at 60 is passed over, and the last step copies from offset 0.
    for (int step = 0; step < 3 && remaining > 0; ++step)
    {
        // Unsigned subtraction holds across the wrap: write 16 and read 2^32 - 16 give 32 bytes in
        // use.
        const uint32_t free = ring.capacity - (write - read);
        const uint32_t offset = write & mask;
        const uint32_t tail = ring.capacity - offset;
        if (tail < frameBytes)
        {
            // Skipped bytes count as used until the reader passes them, so the skip needs room
            // too, or write would get more than a capacity ahead of read.
            if (free < tail)
                break;
            write += tail;
            ring.writePosition.store(write, std::memory_order_release);
            continue;
        }
        const uint32_t chunk = RoundDownToAudioFrames(std::min({free, tail, remaining}), frameBytes);
        if (chunk == 0)
            break;
        std::memcpy(bytes + offset, source + stored, chunk);
        stored += chunk;
        remaining -= chunk;
        write += chunk;
        // Published only after the copy: the reader never sees bytes before they are there.
        ring.writePosition.store(write, std::memory_order_release);
    }
    return stored / 4u;
}

uint32_t ReadVideoAudioSamples(VideoAudioSampleRing& ring, float* samples, uint32_t sampleCount, uint32_t channels)
{
    if (ring.data == nullptr || ring.capacity == 0 || channels == 0)
        return 0;
    const uint32_t frameBytes = 4u * channels;
    const uint32_t mask = ring.capacity - 1;
    const auto* bytes = reinterpret_cast<const uint8_t*>(ring.data);
    auto* target = reinterpret_cast<uint8_t*>(samples);
    uint32_t remaining = RoundDownToAudioFrames(ClampToRingCapacity(uint64_t(sampleCount) * 4u, ring), frameBytes);
    uint32_t taken = 0;
    uint32_t read = ring.readPosition.load(std::memory_order_relaxed);
    const uint32_t write = ring.writePosition.load(std::memory_order_acquire);
    for (int step = 0; step < 3 && remaining > 0; ++step)
    {
        const uint32_t available = write - read;
        const uint32_t offset = read & mask;
        const uint32_t tail = ring.capacity - offset;
        if (tail < frameBytes)
        {
            // An empty ring ends here as well: read must not overtake write.
            if (available < tail)
                break;
            read += tail;
            continue;
        }
        const uint32_t chunk = RoundDownToAudioFrames(std::min({available, tail, remaining}), frameBytes);
        if (chunk == 0)
            break;
        std::memcpy(target + taken, bytes + offset, chunk);
        taken += chunk;
        remaining -= chunk;
        read += chunk;
    }
    // Stored after the last copy, because the writer may overwrite these bytes as soon as it sees
    // the new position.
    ring.readPosition.store(read, std::memory_order_release);
    return taken / 4u;
}

void SkipWrittenVideoAudio(VideoAudioSampleRing& ring)
{
    // The mark bit lies above the 32 position bits, so a mark at position 0 still differs from no
    // mark.
    ring.skipThrough.store(kVideoAudioSkipMarked | ring.writePosition.load(std::memory_order_acquire), std::memory_order_release);
}

void DropSkippedVideoAudio(VideoAudioSampleRing& ring)
{
    const uint64_t mark = ring.skipThrough.load(std::memory_order_acquire);
    if (mark == 0)
        return;
    // Every write position is a frame boundary the writer walked to (past any tail at the wrap
    // point), so the reader can go on from it directly.
    const uint32_t through = uint32_t(mark);
    const uint32_t read = ring.readPosition.load(std::memory_order_relaxed);
    const uint32_t write = ring.writePosition.load(std::memory_order_acquire);
    // With read 100 and write 300, a mark at 200 gives 100 <= 200 and is taken; a mark at 50 wraps
    // to a huge distance and is ignored.
    if (through - read <= write - read)
        ring.readPosition.store(through, std::memory_order_release);
    uint64_t expected = mark;
    ring.skipThrough.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
}

uint32_t GetVideoAudioFreeFrames(const VideoAudioSampleRing& ring, uint32_t channels)
{
    if (channels == 0)
        return 0;
    // The acquire is on the reader's position here, as this is the writer's view; the buffered
    // count below is the reader's view and has it the other way round.
    const uint32_t used = ring.writePosition.load(std::memory_order_relaxed) - ring.readPosition.load(std::memory_order_acquire);
    return (ring.capacity - used) / (4u * channels);
}

uint32_t GetVideoAudioBufferedFrames(const VideoAudioSampleRing& ring, uint32_t channels)
{
    if (channels == 0)
        return 0;
    const uint32_t used = ring.writePosition.load(std::memory_order_acquire) - ring.readPosition.load(std::memory_order_relaxed);
    return used / (4u * channels);
}
