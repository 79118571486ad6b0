/*
 * Sizes and fills the shared index list, then cuts a long system into draws that each restart it
 * at a later vertex offset.
 */
#include "Runtime/Particles/Geometry/ParticleQuadIndices.h"

#include <algorithm>
#include <cstdint>
#include <limits>

uint32_t GetParticleQuadIndexCount(uint32_t particleCount)
{
    // The sum is 64-bit so that a count near the 32-bit top does not wrap to 0. 5 particles give 8
    // quads, 48 indices.
    const uint64_t quads = (uint64_t(particleCount) + 3u) & ~uint64_t(3);
    return uint32_t(std::min<uint64_t>(quads, kMaxParticleQuadsPerRun) * 6u);
}

void WriteParticleQuadIndices(uint16_t* out, uint32_t indexCount)
{
    // Two thirds of the indices, lowered to whole groups of four quads: 4k vertices for 6k indices.
    const uint32_t limit = uint32_t((uint64_t(indexCount) * 2u / 3u) & ~uint64_t(3));
    // 48 indices give a limit of 32 vertices, so 8 passes of 4.
    for (uint32_t base = 0; base < limit; base += 4)
    {
        const uint16_t b = uint16_t(base);
        out[0] = b;
        out[1] = uint16_t(b + 1);
        out[2] = uint16_t(b + 2);
        out[3] = b;
        out[4] = uint16_t(b + 2);
        out[5] = uint16_t(b + 3);
        out += 6;
    }
}

uint32_t AppendParticleDrawRuns(uint32_t stride, uint32_t vertexByteOffset, uint32_t indexByteOffset,
    uint32_t particleCount, TransientGeometryDrawRange* out, uint32_t capacity)
{
    constexpr uint64_t kFieldLimit = uint64_t(std::numeric_limits<int32_t>::max());
    const uint64_t runs = (uint64_t(particleCount) + kMaxParticleQuadsPerRun - 1u) / kMaxParticleQuadsPerRun;
    const uint64_t lastOffset = uint64_t(vertexByteOffset) + 4u * uint64_t(stride) * uint64_t(particleCount);
    if (runs > capacity || lastOffset > kFieldLimit || stride > kFieldLimit || indexByteOffset > kFieldLimit)
        return 0;
    uint64_t offset = vertexByteOffset;
    uint32_t left = particleCount;
    uint32_t written = 0;
    while (left > 0)
    {
        const uint32_t u = std::min(left, kMaxParticleQuadsPerRun);
        // 20000 particles make runs of 16384 and 3616. The second starts 65536 vertices later and
        // counts from index 0 again, because its offset lies in the vertex field.
        out[written++] = {int32_t(stride), int32_t(offset), int32_t(4u * u), int32_t(indexByteOffset), int32_t(6u * u)};
        offset += 4u * uint64_t(stride) * u;
        left -= u;
    }
    return written;
}
