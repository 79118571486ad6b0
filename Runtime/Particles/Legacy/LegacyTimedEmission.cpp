/*
 * Turns an emitter's settings and one frame's length into two numbers: the capacity to reserve and
 * the particles to append. The planned maximum comes first, because it limits both the drawn rate
 * and, together with the present capacity, the room for new particles. The caller has to grow its
 * array to the returned reserve before appending, and hand the same emissionFraction back on the
 * next frame.
 */
#include "Runtime/Particles/Legacy/LegacyTimedEmission.h"

#include <algorithm>

#include "Runtime/Particles/Legacy/LegacyParticle.h"
#include "Runtime/Particles/Legacy/LegacyParticleRandom.h"

namespace
{
// The largest float below 1: a whole-numbered product plus this rounds up to the next integer.
constexpr float kEmissionJustBelowOne = 0.99999994f;

int EmissionWholePart(float value)
{
    // `!(value > 0)` also catches NaN, which a stored rate or lifetime may hold.
    return !(value > 0.0f) ? 0 : static_cast<int>(value);
}
} // namespace

int LegacyPlannedMaxParticles(const LegacyEmissionSettings& settings)
{
    const float cap = static_cast<float>(kMaxLegacyParticleCount);
    if (settings.oneShot)
    {
        if (!(settings.maxEmission >= 0.0f))
            return 0;
        return EmissionWholePart(std::min(settings.maxEmission, cap) + 0.5f);
    }
    const float product = settings.maxEmission * settings.maxEnergy;
    // Two acceptable factors can still multiply to NaN, as 0 times infinity does, so the product
    // is tested as well.
    if (!(settings.maxEmission >= 0.0f) || !(settings.maxEnergy >= 0.0f) || !(product >= 0.0f))
        return 0;
    return EmissionWholePart(std::min(product, cap) + kEmissionJustBelowOne);
}

LegacyTimedEmission PlanLegacyTimedEmission(const LegacyEmissionSettings& settings, float deltaTime,
    size_t particleCount, size_t capacity, Rand& random, float& emissionFraction)
{
    LegacyTimedEmission plan;
    plan.reserve = LegacyPlannedMaxParticles(settings);
    const size_t reservedCapacity = std::max(capacity, static_cast<size_t>(plan.reserve));

    // The reserve also limits the rate: 50 per second with a life of 0.5 s reserves 26, so such a
    // stream yields at most 26 per second.
    const float emission = std::min(static_cast<float>(plan.reserve),
        LegacyRangedRandom(random, settings.minEmission, settings.maxEmission));

    int toEmit = 0;
    if (settings.oneShot)
    {
        toEmit = particleCount != 0 ? 0 : EmissionWholePart(emission + 0.5f);
    }
    else
    {
        // At 50 per second and a 0.03 s frame, 1.5 new plus 0.75 carried makes 2.25: 2 are emitted
        // and 0.25 is kept.
        const float e = emission * deltaTime + emissionFraction;
        toEmit = EmissionWholePart(e);
        emissionFraction = e - static_cast<float>(toEmit);
    }
    // Both values are unsigned, so a count above the capacity would wrap to a huge room without
    // this test.
    const size_t room = reservedCapacity > particleCount ? reservedCapacity - particleCount : 0;
    plan.toEmit = static_cast<int>(std::min(static_cast<size_t>(toEmit), room));
    return plan;
}
