#pragma once
// A renderer's dynamic geometry as the buffer pool sees it, for the pool's tests and benchmarks:
// each of 600 frames acquires a frame's worth of vertex, index and uniform buffers, writes them,
// records their use and releases them, then advances the frame.
//
//     const size_t sizes[kPooledBufferFrameCount] = {48 * 1024, 16 * 1024, 4096, 256, 256, 1024};
//     uint64_t liveMax = 0;
//     const uint64_t heldMax = RunPooledBufferFrames(manager, sizes, true, liveMax);
//
// Main thread, with the manager's context current.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "Runtime/GfxDevice/opengles/Buffers/BufferManagerGLES.h"

/// Buffers acquired in each frame: two dynamic geometry buffers, three uniform buffers, a stream.
constexpr size_t kPooledBufferFrameCount = 6;

/// Runs the 600 frames with the given base sizes (varied by up to a quarter from frame to frame
/// when varyingSizes). Gives back the most bytes the manager held after a frame; liveMax receives
/// the most bytes live in one frame.
inline uint64_t RunPooledBufferFrames(BufferManagerGLES& manager, const size_t (&baseSizes)[kPooledBufferFrameCount],
    bool varyingSizes, uint64_t& liveMax)
{
    const uint32_t usages[kPooledBufferFrameCount] = {kDataBufferDynamicVertex, kDataBufferDynamicIndex,
        kDataBufferUniform, kDataBufferUniform, kDataBufferUniform, kDataBufferStreamVertex};
    uint64_t heldMax = 0;
    liveMax = 0;
    std::vector<DataBufferGLES*> frameBuffers;
    for (uint32_t frame = 0; frame < 600; ++frame)
    {
        uint64_t live = 0;
        frameBuffers.clear();
        for (size_t i = 0; i < std::size(baseSizes); ++i)
        {
            const size_t size = baseSizes[i] + (varyingSizes ? (frame * 37 + i * 101) % (baseSizes[i] / 4 + 1) : 0);
            DataBufferGLES* buffer = manager.AcquireBuffer(size, usages[i], false);
            buffer->Upload(0, size, nullptr);
            buffer->RecordUse();
            live += buffer->GetSize();
            frameBuffers.push_back(buffer);
        }
        for (DataBufferGLES* buffer : frameBuffers)
            buffer->Release();
        liveMax = std::max(liveMax, live);
        heldMax = std::max(heldMax, manager.GetHeldBytes());
        manager.AdvanceFrame();
    }
    return heldMax;
}
