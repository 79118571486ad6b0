/*
 * Re-lays finished default quads, slot by slot, into a vertex layout of the caller's stride. The
 * particle's prepared stream row is copied to the stack, its per-particle values are patched once
 * and its per-corner values four times, and the patched row is then placed between the fixed
 * attributes of the vertex. The destination table serves purely as a set of offsets, so the shared
 * rows are read and not written. `quads` and `order` must come from the same generator run,
 * because a slot number ties a quad to its particle.
 */
#include "Runtime/Particles/Geometry/ParticleCustomVertices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Particles/Storage/ParticleSystemParticles.h"

namespace
{
// 45 streams of at most four floats.
constexpr uint32_t kMaxParticleRowBytes = 45 * 16;
constexpr float kDegenerateTangentLength = 1e-30f;

// `places` points into the first row of `rows`, so subtracting `rows` gives an offset that holds
// for the stack copy of whichever particle is being written. A stream without a place is skipped.
void PutRowValue(uint8_t* row, const uint8_t* rows, const ParticleStreamDestinations& d, uint32_t stream, const void* value, size_t bytes)
{
    if (d.places[stream] != nullptr)
        std::memcpy(row + (d.places[stream] - rows), value, bytes);
}
} // namespace

// The sum must follow the write order in the corner loop below. Normal and colour with a 24-byte
// row give 12 + 12 + 4 + 24 = 52 bytes.
uint32_t GetParticleCustomVertexBytes(const ParticleStreamDestinations& d, uint32_t rowBytes)
{
    return 12u + (d.Has(kParticleStreamNormal) ? 12u : 0u) + (d.Has(kParticleStreamColor) ? 4u : 0u) + rowBytes +
        (d.Has(kParticleStreamTangent) ? 16u : 0u);
}

void WriteParticleCustomVertices(uint8_t* out, uint32_t vertexStride, const ParticleBillboardVertex* quads,
    const ParticleSortEntry* order, const ParticleSystemParticles& particles, const Matrix4x4f& simulationToWorld,
    const uint8_t* rows, uint32_t rowBytes, const ParticleStreamDestinations& d, const ParticleBillboardSheet* sheet)
{
    const uint32_t count = uint32_t(particles.GetParticleCount());
    // A list the layout packed differently from the rows would write past the item.
    if (count == 0 || rowBytes > kMaxParticleRowBytes || vertexStride < GetParticleCustomVertexBytes(d, rowBytes))
        return;
    // Five particles fill eight slots, so `quads` must hold 32 vertices and `out` must have room
    // for 32 strides.
    const uint32_t slots = (count + 3u) & ~3u;
    uint8_t row[kMaxParticleRowBytes];
    for (uint32_t slot = 0; slot < slots; ++slot)
    {
        // Without an order the padding slots repeat the last particle, matching the quads. With
        // one, the list itself has to be padded to `slots` entries.
        const uint32_t i = order != nullptr ? order[slot].index : std::min(slot, count - 1u);
        if (rowBytes != 0)
            std::memcpy(row, rows + size_t(i) * rowBytes, rowBytes);
        const Vector3f position(particles.position.x[i], particles.position.y[i], particles.position.z[i]);
        const Vector3f centre = simulationToWorld.MultiplyPoint3(position);
        PutRowValue(row, rows, d, kParticleStreamCenter, &centre, sizeof(centre));
        if (d.Has(kParticleStreamVelocity) || d.Has(kParticleStreamSpeed))
        {
            const Vector3f world = simulationToWorld.MultiplyVector3(Vector3f(particles.velocity.x[i] + particles.moduleVelocity.x[i],
                particles.velocity.y[i] + particles.moduleVelocity.y[i], particles.velocity.z[i] + particles.moduleVelocity.z[i]));
            const float speed = Magnitude(world);
            PutRowValue(row, rows, d, kParticleStreamVelocity, &world, sizeof(world));
            PutRowValue(row, rows, d, kParticleStreamSpeed, &speed, sizeof(speed));
        }
        const ParticleBillboardVertex* quad = quads + size_t(slot) * 4u;
        // The tangent follows the quad's top edge, from top left to top right. A quad without
        // width gets a zero tangent rather than a division by zero.
        Vector3f tangent = quad[1].position - quad[0].position;
        const float squared = SqrMagnitude(tangent);
        tangent = squared > kDegenerateTangentLength ? tangent * (1.0f / std::sqrt(squared)) : Vector3f(0.0f, 0.0f, 0.0f);
        const float tangent4[4] = {tangent.x, tangent.y, tangent.z, -1.0f};
        const float zero[2] = {0.0f, 0.0f};
        // The frame the shader blends towards, turned by the particle's flips as UV0 is.
        float next[4][2];
        const bool nextFrame = sheet != nullptr && sheet->frames != nullptr && d.Has(kParticleStreamUV + 1);
        if (nextFrame)
            GetParticleSheetCorners(*sheet, particles, i, true, next);
        for (uint32_t corner = 0; corner < 4; ++corner)
        {
            const ParticleBillboardVertex& source = quad[corner];
            uint8_t* vertex = out + (size_t(slot) * 4u + corner) * vertexStride;
            std::memcpy(vertex, &source.position, 12);
            vertex += 12;
            if (d.Has(kParticleStreamNormal))
            {
                std::memcpy(vertex, &source.normal, 12);
                vertex += 12;
            }
            if (d.Has(kParticleStreamColor))
            {
                std::memcpy(vertex, &source.color, 4);
                vertex += 4;
            }
            if (rowBytes != 0)
            {
                // Without sheet animation the next frame's cell is the current one; UV2 and UV3
                // carry nothing of a billboard.
                PutRowValue(row, rows, d, kParticleStreamUV, source.uv, sizeof(source.uv));
                // The row buffer is shared by the four corners, so the per-corner places are
                // overwritten before each copy into the vertex.
                PutRowValue(row, rows, d, kParticleStreamUV + 1, nextFrame ? next[corner] : source.uv, sizeof(source.uv));
                PutRowValue(row, rows, d, kParticleStreamUV + 2, zero, sizeof(zero));
                PutRowValue(row, rows, d, kParticleStreamUV4, zero, sizeof(zero));
                const float cornerIndex = float(corner);
                PutRowValue(row, rows, d, kParticleStreamCornerIndex, &cornerIndex, sizeof(cornerIndex));
                std::memcpy(vertex, row, rowBytes);
                vertex += rowBytes;
            }
            if (d.Has(kParticleStreamTangent))
                std::memcpy(vertex, tangent4, sizeof(tangent4));
        }
    }
}
