/*
 * Converts between stored particles and script records in both directions, changing angle units
 * and colour format on the way. Writing clamps the count, rebuilds the bounds and compacts the
 * array as it goes; reading checks the whole range before touching the destination, so it copies
 * everything or nothing.
 */
#include "Runtime/Particles/Legacy/LegacyScriptParticles.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/Core/Logging/ReportError.h"

namespace
{
constexpr float kScriptRecordPi = 3.1415927f;

float ScriptDegreesToRadians(float degrees)
{
    return degrees / 360.0f * 2.0f * kScriptRecordPi;
}

float ScriptRadiansToDegrees(float radians)
{
    return radians * 0.5f / kScriptRecordPi * 360.0f;
}

uint8_t ScriptColorByte(float c)
{
    // `!(c >= 0)` also sends NaN to 0, so the cast below always sees a value in [0.5, 255.5].
    const float clamped = !(c >= 0.0f) ? 0.0f : std::min(c, 1.0f);
    // Adding 0.5 rounds to the nearest byte: 0.5 becomes 127.5 + 0.5 = 128.
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}
} // namespace

void WriteLegacyScriptParticles(const LegacyScriptParticle* source, int count, dynamic_array<LegacyParticle>& particles,
    MinMaxAABB& bounds)
{
    if (count > kMaxLegacyParticleCount)
    {
        char message[80];
        std::snprintf(message, sizeof(message), "You are assigning more than %d particles", kMaxLegacyParticleCount);
        ReportError(message);
        // Records beyond the cap are never visited, so they do not widen the bounds either.
        count = kMaxLegacyParticleCount;
    }
    if (count < 0 || source == nullptr)
        count = 0;

    bounds.Init();
    particles.resize_uninitialized(static_cast<size_t>(count));
    size_t kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const LegacyScriptParticle& record = source[i];
        // A record without energy is written too, but kept does not move, so the next one
        // overwrites its slot. Energies 1, 0, 2 leave two particles, the third record in slot 1.
        LegacyParticle& particle = particles[kept];
        particle.position = record.position;
        bounds.Encapsulate(record.position);
        particle.velocity = record.velocity;
        particle.size = record.size;
        particle.rotation = ScriptDegreesToRadians(record.rotation);
        particle.angularVelocity = ScriptDegreesToRadians(record.angularVelocity);
        particle.energy = record.energy;
        // Keeps energy / startEnergy at 1 or below, even when a script sets energy 5 with
        // startEnergy 3.
        particle.startEnergy = std::max(record.energy, record.startEnergy);
        particle.color = ColorRGBA32(ScriptColorByte(record.color[0]), ScriptColorByte(record.color[1]), ScriptColorByte(record.color[2]),
            ScriptColorByte(record.color[3]));
        if (record.energy > 0.0f)
            ++kept;
    }
    // Cuts off the slots past the last kept particle, which hold stale or unwritten data.
    particles.resize_uninitialized(kept);
}

bool ReadLegacyScriptParticles(const dynamic_array<LegacyParticle>& particles, int first, int count,
    LegacyScriptParticle* destination)
{
    // In 64 bits so that first + count cannot overflow.
    if (first < 0 || count < 0 || int64_t(first) + int64_t(count) > int64_t(particles.size()))
    {
        ReportError("Reading out of bounds particles");
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        const LegacyParticle& particle = particles[static_cast<size_t>(first + i)];
        LegacyScriptParticle& record = destination[i];
        record.position = particle.position;
        record.velocity = particle.velocity;
        record.size = particle.size;
        record.rotation = ScriptRadiansToDegrees(particle.rotation);
        record.angularVelocity = ScriptRadiansToDegrees(particle.angularVelocity);
        record.energy = particle.energy;
        record.startEnergy = particle.startEnergy;
        // Dividing by 255 survives a round trip: byte 128 becomes about 0.50196, which
        // ScriptColorByte turns back into 128.
        record.color[0] = particle.color.r / 255.0f;
        record.color[1] = particle.color.g / 255.0f;
        record.color[2] = particle.color.b / 255.0f;
        record.color[3] = particle.color.a / 255.0f;
    }
    return true;
}
