#pragma once
// The 120-byte form in which scripts exchange one particle by value. Its layout is the managed
// struct's, field for field, so the offsets below are fixed at that boundary.
#include <cstddef>
#include <cstdint>

/// One particle as scripts see it: thirty 4-byte fields.
struct ParticleRecord
{
    float position[3];
    float velocity[3];
    float moduleVelocity[3];
    float inheritedVelocity[3];
    float rotationAxis[3];
    float rotation[3];
    float angularVelocity[3];
    float size[3];
    /// Packed colour, r in the lowest byte.
    uint32_t color;
    uint32_t randomSeed;
    float remainingLifetime;
    float startLifetime;
    float emissionAccumulator[2];
};

static_assert(sizeof(ParticleRecord) == 120, "the script-side particle is 120 bytes");
static_assert(offsetof(ParticleRecord, velocity) == 12);
static_assert(offsetof(ParticleRecord, moduleVelocity) == 24);
static_assert(offsetof(ParticleRecord, inheritedVelocity) == 36);
static_assert(offsetof(ParticleRecord, rotationAxis) == 48);
static_assert(offsetof(ParticleRecord, rotation) == 60);
static_assert(offsetof(ParticleRecord, angularVelocity) == 72);
static_assert(offsetof(ParticleRecord, size) == 84);
static_assert(offsetof(ParticleRecord, color) == 96);
static_assert(offsetof(ParticleRecord, randomSeed) == 100);
static_assert(offsetof(ParticleRecord, remainingLifetime) == 104);
static_assert(offsetof(ParticleRecord, startLifetime) == 108);
static_assert(offsetof(ParticleRecord, emissionAccumulator) == 112);
