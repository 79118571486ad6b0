#pragma once
// The state a master hands its slaves each frame, in this order: the script random generator's
// four state words, the input manager's snapshot, the time manager's snapshot and the cluster
// input frame block; native (little-endian) order, no header, no length. A section whose manager
// the process lacks is left out, so master and slaves must run the same game. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

/// Replaces `bytes` with the frame state.
void WriteClusterFrameState(dynamic_array<uint8_t>& bytes);

/// The reader's buffers, kept by their owner between frames so that a warm frame allocates
/// nothing (label ClusterRenderer).
struct ClusterFrameStateScratch
{
    dynamic_array<uint8_t> backup{kMemClusterRenderer};
    dynamic_array<uint8_t> incoming{kMemClusterRenderer};
};

/// Applies a frame state of `size` bytes. A state that breaks off or that one of its sections refuses is
/// refused whole: every record is put back as it was, and the answer is false. With `requiredFrame`,
/// a state whose time section carries another frame count is refused the same way and
/// `ofAnotherFrame` (when given) says so; a process without a time manager has no frame to check.
bool ReadClusterFrameState(const uint8_t* data, size_t size, ClusterFrameStateScratch& scratch, const int32_t* requiredFrame = nullptr,
    bool* ofAnotherFrame = nullptr);
