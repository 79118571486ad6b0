/*
 * Turns a list of stream numbers into interleaved rows, one per particle, by walking the list once
 * and filling one stream's column across all particles before moving to the next. A running byte
 * offset, advanced by each packed stream's float count, fixes where that column starts in the row.
 * Plain component arrays go through one helper and computed values through a second that calls
 * back per particle; both zero what has no source. Streams that differ per corner get their space
 * reserved and their address recorded in the destination table.
 */
#include "Runtime/Particles/Streams/ParticleVertexStreamWriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"

namespace
{
constexpr uint32_t kStableParticleRandomOffset = 1068538453u;
// A presence marker for the fixed streams when no row is needed: never dereferenced.
uint8_t g_FixedParticleStreamMarker;

// Writes `width` floats of every particle from component arrays (null: zeros).
void WriteStreamColumns(uint8_t* place, uint32_t stride, size_t count, const float* const* columns, int width)
{
    for (size_t k = 0; k < count; ++k)
    {
        // Four floats is the widest stream, so width never exceeds this buffer. The caller's
        // columns array needs at least width entries.
        float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int c = 0; c < width; ++c)
            values[c] = columns[c] != nullptr ? columns[c][k] : 0.0f;
        // Copies only width floats, so neighbouring streams in the same row keep their bytes.
        std::memcpy(place + k * stride, values, sizeof(float) * size_t(width));
    }
}

// trunc(age percent × 100000) as a 32-bit word; an age from a file may be no number or past any
// integer, and then moves nothing.
uint32_t AgeRandomShift(float agePercent)
{
    // An age of 50 percent gives 5000000; -1 percent gives -100000, which wraps to 4294867296 in
    // the final cast.
    const float scaled = agePercent * 100000.0f;
    // Written as a negated range test because every comparison with NaN is false, so NaN also
    // lands here. The bounds sit just inside the 64-bit range, as converting a float beyond it is
    // undefined.
    if (!(scaled > -9.2e18f && scaled < 9.2e18f))
        return 0u;
    return uint32_t(int64_t(scaled));
}

// The callback receives zeroed values and may return without writing, which stores zeros for that
// particle.
template<class Value>
void WriteStreamEach(uint8_t* place, uint32_t stride, size_t count, int width, Value&& value)
{
    for (size_t k = 0; k < count; ++k)
    {
        float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        value(k, values);
        std::memcpy(place + k * stride, values, sizeof(float) * size_t(width));
    }
}
} // namespace

// The list is read up to its terminator or 45 entries. A null `rows` suits only a list of fixed
// streams, since packed streams are written through it; stride must cover the sum of their bytes.
void WriteParticleVertexStreams(const uint8_t* streams, uint8_t* rows, uint32_t stride, bool rotation3D, float frameCount,
    const ParticleSystemParticles& p, const float* frames, ParticleStreamDestinations& destinations)
{
    // Cleared first so that Has answers false for streams the list does not name.
    std::memset(destinations.places, 0, sizeof(destinations.places));
    const size_t count = p.GetParticleCount();
    // Without 3D size, all three axes read the x array, so a uniform size repeats in y and z.
    const float* sizeX = p.UsesCurrentSize() ? p.currentSize.x.data() : p.size.x.data();
    const float* sizeY = sizeX;
    const float* sizeZ = sizeX;
    if (p.UsesSize3D())
    {
        sizeY = p.UsesCurrentSize() ? p.currentSize.y.data() : p.size.y.data();
        sizeZ = p.UsesCurrentSize() ? p.currentSize.z.data() : p.size.z.data();
    }
    const bool all3D = rotation3D && p.UsesRotation3D();
    // Counts packed streams only. For the list 0, 3, 4, 12 the texture coordinates start at byte 0
    // and the size at byte 8.
    uint32_t offset = 0;
    for (int32_t i = 0; i < kMaxParticleVertexStreams; ++i)
    {
        const uint8_t v = streams[i];
        if (v == kParticleVertexStreamEnd)
            break;
        // Must come before the table is indexed: places has 45 entries, and these numbers would
        // run past it.
        if (v > kParticleVertexStreamEnd)
        {
            char message[64];
            std::snprintf(message, sizeof(message), "Unexpected Particle System vertex stream (%d)", int(v));
            ReportFixedPlace(message, kLogModeError, "", 0, 0);
            continue;
        }
        if (v <= kParticleStreamColor)
        {
            destinations.places[v] = rows != nullptr ? rows : &g_FixedParticleStreamMarker;
            continue;
        }
        uint8_t* place = rows + offset;
        const int width = GetParticleStreamPackedFloats(v);
        offset += uint32_t(4 * width);
        if ((v >= kParticleStreamUV && v <= kParticleStreamUV4) || v == kParticleStreamCenter || v == kParticleStreamCornerIndex)
        {
            destinations.places[v] = place;
            continue;
        }
        if (v == kParticleStreamFrameBlend || v == kParticleStreamFrameIndex)
        {
            WriteStreamEach(place, stride, count, 1, [&](size_t k, float* out) {
                if (frames == nullptr)
                    return;
                // With 8 frames, 0.3 becomes 2.4: the index stream stores 2.4, fraction included,
                // and the blend stream 0.4.
                const float frame = frames[k] * frameCount;
                out[0] = v == kParticleStreamFrameIndex ? frame : frame - std::trunc(frame);
            });
        }
        else if (v >= kParticleStreamSizeX && v <= kParticleStreamSizeX + 2)
        {
            // The width picks the prefix: stream 12 writes x, 13 writes x and y, 14 all three.
            const float* columns[3] = {sizeX, sizeY, sizeZ};
            WriteStreamColumns(place, stride, count, columns, width);
        }
        else if (v == kParticleStreamRotationZ || v == kParticleStreamRotation3D)
        {
            const float* columns[3] = {nullptr, nullptr, p.rotation.z.data()};
            if (all3D)
            {
                columns[0] = p.rotation.x.data();
                columns[1] = p.rotation.y.data();
            }
            // The one-float stream starts two columns in, so its single value is z rather than x.
            WriteStreamColumns(place, stride, count, v == kParticleStreamRotationZ ? columns + 2 : columns, width);
        }
        else if (v == kParticleStreamRotationSpeedZ || v == kParticleStreamRotationSpeed3D)
        {
            const bool kept = p.UsesAngularVelocity();
            // Null columns become zeros when no angular velocity is kept, and the stream still
            // fills its place so later offsets hold.
            const float* columns[3] = {nullptr, nullptr, kept ? p.angularVelocity.z.data() : nullptr};
            if (kept && all3D)
            {
                columns[0] = p.angularVelocity.x.data();
                columns[1] = p.angularVelocity.y.data();
            }
            WriteStreamColumns(place, stride, count, v == kParticleStreamRotationSpeedZ ? columns + 2 : columns, width);
        }
        else if (v == kParticleStreamVelocity || v == kParticleStreamSpeed)
        {
            // Unlike the other streams written here, these two also publish their address,
            // although their values are already in the rows.
            destinations.places[v] = place;
            WriteStreamEach(place, stride, count, width, [&](size_t k, float* out) {
                // Both streams use the sum of the particle's own and its module velocity; a total
                // of (3, 4, 0) gives speed 5.
                const float x = p.velocity.x[k] + p.moduleVelocity.x[k];
                const float y = p.velocity.y[k] + p.moduleVelocity.y[k];
                const float z = p.velocity.z[k] + p.moduleVelocity.z[k];
                if (v == kParticleStreamSpeed)
                {
                    out[0] = std::sqrt(x * x + y * y + z * z);
                    return;
                }
                out[0] = x;
                out[1] = y;
                out[2] = z;
            });
        }
        else if (v == kParticleStreamNormalizedAge)
        {
            WriteStreamEach(place, stride, count, 1, [&](size_t k, float* out) { out[0] = p.agePercent[k] * 0.01f; });
        }
        else if (v == kParticleStreamInverseStartLifetime)
        {
            const float* columns[1] = {p.inverseStartLifetime.data()};
            WriteStreamColumns(place, stride, count, columns, 1);
        }
        else if (v >= kParticleStreamStableRandomX && v < kParticleStreamAgeRandomX + 4)
        {
            const bool byAge = v >= kParticleStreamAgeRandomX;
            // Component c draws at base + c, so a wider stream begins with the same values as a
            // narrower one of its kind. The unsigned sum may wrap harmlessly.
            WriteStreamEach(place, stride, count, width, [&](size_t k, float* out) {
                // The age's share moves the draw as the particle ages; the stable one never moves.
                const uint32_t base = kStableParticleRandomOffset + (byAge ? AgeRandomShift(p.agePercent[k]) : 0u);
                for (int c = 0; c < width; ++c)
                    out[c] = GetParticleRandomValue(p.randomSeed[k], base + uint32_t(c));
            });
        }
        else if (v >= kParticleStreamCustom1X && v < kParticleStreamNoiseSumX)
        {
            // Streams 31 to 34 read set 0, and 35 to 38 read set 1.
            const int32_t set = v >= kParticleStreamCustom2X ? 1 : 0;
            const bool kept = p.UsesCustomData(set);
            const ParticleFloat4Arrays& data = p.customData[set];
            const float* columns[4] = {kept ? data.x.data() : nullptr, kept ? data.y.data() : nullptr,
                kept ? data.z.data() : nullptr, kept ? data.w.data() : nullptr};
            WriteStreamColumns(place, stride, count, columns, width);
        }
        else
        {
            // Only 39 to 44 reach this branch: up to 41 the noise sum, from 42 the noise value. A
            // kind the storage does not keep is written as zeros.
            const bool accumulated = v < kParticleStreamNoiseImpulseX;
            const bool kept = accumulated ? p.UsesNoiseSum() : p.UsesNoiseValue();
            const ParticleFloat3Arrays& noise = accumulated ? p.noiseSum : p.noiseValue;
            const float* columns[3] = {kept ? noise.x.data() : nullptr, kept ? noise.y.data() : nullptr,
                kept ? noise.z.data() : nullptr};
            WriteStreamColumns(place, stride, count, columns, width);
        }
    }
}
