/*
 * Packs a batch's root, instance array and records into one allocation that callers address by the
 * instance pointer alone. Strips are laid end to end by passing the same running byte offset
 * through successive placements. Scheduling then hands the instance array to the device and
 * returns the chunk it filled in.
 */
#include "Runtime/Rendering/Lines/LineGeometryBatch.h"

#include <limits>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
constexpr size_t kLineBatchAlignment = 16;
// The device draws each strip of a batch as one triangle strip.
constexpr int32_t kLineStripTopology = 1;

size_t RoundUpToLineStride(size_t value, size_t multiple)
{
    // Works for any non-zero multiple, not just powers of two, as vertex strides need: 100 with a
    // stride of 24 gives 120.
    return (value + multiple - 1) / multiple * multiple;
}
} // namespace

TransientGeometryJobData* AllocateLineGeometryBatch(size_t count, size_t recordSize)
{
    const size_t instancesBytes = RoundUpToLineStride(sizeof(TransientGeometryJobData) * count, kLineBatchAlignment);
    // Rounds each record rather than the total, so every record can start 16-byte aligned: three
    // 40-byte records take 144 bytes, not 128.
    const size_t recordsBytes = RoundUpToLineStride(recordSize, kLineBatchAlignment) * count;
    uint8_t* block = static_cast<uint8_t*>(
        AllocateMemory(sizeof(LineGeometryBatchRoot) + instancesBytes + recordsBytes, kLineBatchAlignment, kMemTempJobAlloc));
    if (block == nullptr)
        return nullptr;
    LineGeometryBatchRoot* root = new (block) LineGeometryBatchRoot();
    root->records = block + sizeof(LineGeometryBatchRoot) + instancesBytes;
    root->recordCount = 0;
    root->padding = 0;
    return reinterpret_cast<TransientGeometryJobData*>(block + sizeof(LineGeometryBatchRoot));
}

LineGeometryBatchRoot& GetLineGeometryBatchRoot(void* instances)
{
    // Valid only for the pointer the allocation returned; a pointer to a later instance would land
    // inside the array.
    return *reinterpret_cast<LineGeometryBatchRoot*>(static_cast<uint8_t*>(instances) - sizeof(LineGeometryBatchRoot));
}

void FreeLineGeometryBatch(void* instances)
{
    if (instances != nullptr)
        FreeMemory(&GetLineGeometryBatchRoot(instances), kMemTempJobAlloc);
}

bool PlaceLineGeometry(uint64_t& byteOffset, int64_t vertices, uint32_t stride, uint32_t& outFirstByte)
{
    const uint64_t first = RoundUpToLineStride(size_t(byteOffset), stride);
    // Offsets and counts travel as 32-bit values: a strip past them is left out, not wrapped.
    if (vertices <= 0 || uint64_t(vertices) > uint64_t(std::numeric_limits<int32_t>::max()) / stride)
        return false;
    // From offset 100, four 24-byte vertices start at 120 and end at 216, which becomes the next
    // strip's offset.
    const uint64_t end = first + uint64_t(vertices) * stride;
    if (end > uint64_t(std::numeric_limits<int32_t>::max()))
        return false;
    outFirstByte = uint32_t(first);
    byteOffset = end;
    return true;
}

TransientGeometryChunk ScheduleLineGeometryBatch(GfxDevice& device, TransientGeometryJobFunction* job,
    GeometryJobCombineFunction* release, TransientGeometryJobData* instances, uint32_t count)
{
    TransientGeometryChunk chunk;
    device.ScheduleDynamicVBOGeometryJobs(job, release, nullptr, instances, count, kLineStripTopology, &chunk);
    return chunk;
}
