#include "Runtime/Particles/Streams/ParticleVertexStreams.h"

#include <algorithm>
#include <cstdio>

#include <xxhash.h>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"

namespace
{
constexpr uint32_t kStreamListHashSeed = 0x8F37154Bu;

// Floats of streams 0 to 44; the fixed ones (0 to 3) are 0 here, their channels say their size.
constexpr uint8_t kPackedFloats[kParticleVertexStreamEnd] = {
    0, 0, 0, 0,             // position, normal, tangent, colour
    2, 2, 2, 2,             // UV0 to UV3
    1, 1,                   // frame blend, frame
    3, 1,                   // centre, vertex index
    1, 2, 3,                // size x, xy, xyz
    1, 3, 1, 3,             // rotation, rotation 3D, rotation speed, rotation speed 3D
    3, 1, 1, 1,             // velocity, speed, age percent, inverse start lifetime
    1, 2, 3, 4,             // stable random x to xyzw
    1, 2, 3, 4,             // varying random x to xyzw
    1, 2, 3, 4,             // custom data 1
    1, 2, 3, 4,             // custom data 2
    1, 2, 3,                // noise sum
    1, 2, 3,                // noise value
};

// Position, normal, tangent and colour: each has a channel of its own.
struct FixedStream
{
    int32_t channel;
    uint8_t format;
    uint8_t dimension;
    uint32_t bytes;
};
constexpr FixedStream kFixedStreams[4] = {{kVertexChannelVertex, kVertexFormatFloat, 3, 12},
    {kVertexChannelNormal, kVertexFormatFloat, 3, 12}, {kVertexChannelTangent, kVertexFormatFloat, 4, 16},
    {kVertexChannelColor, kVertexFormatColor, 4, 4}};

void DescribeChannel(ParticleVertexStreamLayout& layout, int32_t channel, uint8_t format, uint8_t dimension)
{
    layout.channelMask |= 1u << channel;
    layout.formats.channels[channel] = {format, dimension};
}
} // namespace

int32_t GetParticleStreamPackedFloats(uint32_t stream)
{
    return stream < kParticleVertexStreamEnd ? kPackedFloats[stream] : 0;
}

ParticleVertexStreamLayout PackParticleVertexStreams(const uint8_t* streams, int32_t instanceID)
{
    ParticleVertexStreamLayout layout;
    uint32_t fixedBytes = 0;
    uint32_t extraBytes = 0;
    int32_t pending = 0;
    int32_t completed = 0;
    for (int32_t i = 0; i < kParticleVertexStreamEnd && streams[i] != kParticleVertexStreamEnd; ++i)
    {
        const uint8_t stream = streams[i];
        if (stream <= kParticleStreamColor)
        {
            const FixedStream& fixed = kFixedStreams[stream];
            DescribeChannel(layout, fixed.channel, fixed.format, fixed.dimension);
            fixedBytes += fixed.bytes;
            continue;
        }
        if (stream > kParticleVertexStreamEnd)
        {
            char message[64];
            std::snprintf(message, sizeof(message), "Unexpected Particle System vertex stream (%d)", int(stream));
            ReportFixedPlace(message, kLogModeError, "", 0, instanceID);
            continue;
        }
        const int32_t n = kPackedFloats[stream];
        extraBytes += uint32_t(4 * n);
        if (pending + n >= 4)
        {
            DescribeChannel(layout, kVertexChannelTexCoord0 + std::min(completed, 3), kVertexFormatFloat, 4);
            ++completed;
            pending = pending + n - 4;
        }
        else
        {
            pending += n;
        }
        if (stream >= kParticleStreamUV && stream <= kParticleStreamUV4)
            ++layout.texCoordSetCount;
        layout.usesNoiseSumStreams |= stream >= kParticleStreamNoiseSumX && stream <= kParticleStreamNoiseSumXYZ;
        layout.usesNoiseValueStreams |= stream >= kParticleStreamNoiseImpulseX && stream <= kParticleStreamNoiseImpulseXYZ;
    }
    if (pending > 0)
        DescribeChannel(layout, kVertexChannelTexCoord0 + std::min(completed, 3), kVertexFormatFloat, uint8_t(pending));
    // 45 streams of at most 16 bytes each: the sum fits 16 bits.
    layout.extraStreamBytes = uint16_t(extraBytes);
    layout.vertexStride = uint16_t(fixedBytes + extraBytes);
    return layout;
}

uint32_t HashParticleVertexStreams(const uint8_t* streams)
{
    return XXH32(streams, kParticleVertexStreamListBytes, kStreamListHashSeed);
}
