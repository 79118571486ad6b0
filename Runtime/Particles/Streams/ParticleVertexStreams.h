#pragma once
// The numbered pieces a particle vertex is made of (position, normal, tangent, colour, then 41
// kinds of per-particle data) and the vertex layout a stream list packs to. Position, normal,
// tangent and colour have channels of their own; every other stream is packed, in list order,
// into four-float texture-coordinate channels, so any list fits the fixed channel set.
#include <cstdint>

#include "Runtime/Rendering/Meshes/VertexFormat.h"

/// A list's bytes: up to 45 stream numbers, then this terminator (entries after it are unused).
constexpr uint8_t kParticleVertexStreamEnd = 45;
constexpr int32_t kParticleVertexStreamListBytes = 46;
constexpr int32_t kMaxParticleVertexStreams = 45;

enum ParticleVertexStream : uint8_t
{
    kParticleStreamPosition = 0,
    kParticleStreamNormal = 1,
    kParticleStreamTangent = 2,
    kParticleStreamColor = 3,
    kParticleStreamUV = 4,
    kParticleStreamUV4 = 7,
    kParticleStreamFrameBlend = 8,
    kParticleStreamFrameIndex = 9,
    kParticleStreamCenter = 10,
    kParticleStreamCornerIndex = 11,
    kParticleStreamSizeX = 12,
    kParticleStreamRotationZ = 15,
    kParticleStreamRotation3D = 16,
    kParticleStreamRotationSpeedZ = 17,
    kParticleStreamRotationSpeed3D = 18,
    kParticleStreamVelocity = 19,
    kParticleStreamSpeed = 20,
    kParticleStreamNormalizedAge = 21,
    kParticleStreamInverseStartLifetime = 22,
    kParticleStreamStableRandomX = 23,
    kParticleStreamAgeRandomX = 27,
    kParticleStreamCustom1X = 31,
    kParticleStreamCustom2X = 35,
    kParticleStreamNoiseSumX = 39,
    kParticleStreamNoiseSumXYZ = 41,
    kParticleStreamNoiseImpulseX = 42,
    kParticleStreamNoiseImpulseXYZ = 44,
};

/// Floats a packed stream adds to the texture channels; 0 for the four fixed streams and for
/// numbers that name no stream.
int32_t GetParticleStreamPackedFloats(uint32_t stream);

/// What a stream list packs to.
struct ParticleVertexStreamLayout
{
    uint32_t channelMask = 0;
    VertexChannelFormats formats{};
    /// Bytes per vertex: the fixed streams plus every packed float.
    uint16_t vertexStride = 0;
    /// Bytes of the packed streams.
    uint16_t extraStreamBytes = 0;
    /// Texture-coordinate sets among the packed streams (streams 4 to 7).
    uint16_t texCoordSetCount = 0;
    bool usesNoiseSumStreams = false;
    bool usesNoiseValueStreams = false;
};

/// Packs the list (its first 45 entries at most, up to the terminator). Channels past the fourth
/// texture channel are described as that channel again while the stride counts every float. Each
/// number above 45 is reported as "Unexpected Particle System vertex stream (%d)" against
/// `instanceID` and skipped.
ParticleVertexStreamLayout PackParticleVertexStreams(const uint8_t* streams, int32_t instanceID);

/// The batch key of a custom list: xxHash32 of all 46 bytes, seed 0x8F37154B.
uint32_t HashParticleVertexStreams(const uint8_t* streams);
