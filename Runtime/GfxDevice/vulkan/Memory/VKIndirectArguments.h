#pragma once
// The argument records of indirect draws and dispatches, and the check every indirect call makes
// before recording: Vulkan requires the offset to be a multiple of 4 and the whole record to lie
// inside the buffer, and a driver may read anywhere otherwise. Offsets come from scripts, so a
// bad one skips the call. Pure functions, any thread.
#include <cstdint>

/// vkCmdDrawIndirect: vertex count, instance count, first vertex, first instance.
constexpr uint32_t kVKDrawIndirectBytes = 16;
/// vkCmdDrawIndexedIndirect: index count, instance count, first index, vertex offset, first instance.
constexpr uint32_t kVKDrawIndexedIndirectBytes = 20;
/// vkCmdDispatchIndirect: the three group counts.
constexpr uint32_t kVKDispatchIndirectBytes = 12;

/// Whether `argumentBytes` bytes at `offset` may be read as one record from a buffer of `bufferSize` bytes.
inline bool IsIndirectArgumentRangeValid(uint64_t bufferSize, uint64_t offset, uint32_t argumentBytes)
{
    return (offset & 3u) == 0 && offset <= bufferSize && bufferSize - offset >= argumentBytes;
}
