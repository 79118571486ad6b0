/*
 * Estimates how many particles a system will hold and makes room for them in its storage. One
 * reservation covers the expected total. For each emission batch, room is then opened at a
 * 4-aligned index, and after the caller has filled it the new particles are moved down to close
 * the gap and the padding is cut off.
 */
#include "Runtime/Particles/System/ParticleCapacity.h"

#include <cmath>

#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"

namespace
{
constexpr size_t kCapacityStep = 32;

// Rounds up to a multiple of 4: 5 becomes 8 and 8 stays 8.
size_t AlignToFour(size_t count)
{
    return (count + 3) & ~size_t(3);
}

size_t AlignToCapacityStep(size_t count)
{
    return (count + kCapacityStep - 1) / kCapacityStep * kCapacityStep;
}

// A particle count from a float product: 0 for nothing, NaN or less, the ceiling otherwise, held
// below a bound no reservation reaches so the conversion stays defined.
uint64_t CountFromFloat(double value)
{
    if (!(value > 0.0))
        return 0;
    const double ceiling = std::ceil(value);
    return ceiling >= 1e18 ? uint64_t(1e18) : static_cast<uint64_t>(ceiling);
}
} // namespace

uint64_t EstimateMaxParticles(const ParticleSystemModules& modules)
{
    const float lifetime = modules.initial.startLifetime.GetValueRange().maximum;
    const EmissionModule& emission = modules.emission;
    const float rate = emission.rateOverTime.GetValueRange().maximum + emission.rateOverDistance.GetValueRange().maximum;
    const uint64_t base = CountFromFloat(static_cast<double>(rate) * lifetime);

    // Held to the size of the burst array, since the loops below index it.
    const int32_t bursts = emission.burstCount < 0 ? 0
        : (emission.burstCount > EmissionModule::kMaxBursts ? EmissionModule::kMaxBursts : emission.burstCount);
    uint64_t largest = 0;
    for (int32_t i = 0; i < bursts; ++i)
    {
        const float end = emission.bursts[i].time + lifetime;
        uint64_t sum = CountFromFloat(emission.bursts[i].countCurve.GetScalar());
        // Stops at the first burst past the end, so it relies on bursts sorted by time. With a
        // lifetime of 2 and bursts at 0, 1 and 3, the groups are 0 with 1, and 1 with 3.
        for (int32_t j = i + 1; j < bursts && emission.bursts[j].time <= end; ++j)
            sum += CountFromFloat(emission.bursts[j].countCurve.GetScalar());
        largest = sum > largest ? sum : largest;
    }
    return base + largest;
}

size_t ReserveExpectedParticles(ParticleSystemParticles& particles, const ParticleSystemModules& modules)
{
    uint64_t count = EstimateMaxParticles(modules);
    const int32_t limit = modules.initial.maxNumParticles;
    const uint64_t maximum = limit < 0 ? 0 : static_cast<uint64_t>(limit);
    count = count < maximum ? count : maximum;
    count = count < kMaxReservedParticles ? count : kMaxReservedParticles;
    // Rounding comes after the limits, so the capacity can pass them slightly: 50000 becomes
    // 50016.
    const size_t capacity = AlignToCapacityStep(static_cast<size_t>(count));
    particles.Reserve(capacity);
    return capacity;
}

size_t ReserveNewParticles(ParticleSystemParticles& particles, int64_t maxParticles, size_t requested, size_t& granted)
{
    const size_t count = particles.GetParticleCount();
    // A limit below the count (lowered by a script, or stored so) makes no room and cuts nothing here.
    const size_t limit = maxParticles < 0 ? 0 : static_cast<size_t>(maxParticles);
    // Never below the count, so the unsigned subtraction that follows cannot wrap.
    const size_t ceiling = limit > count ? limit : count;
    const size_t allowed = ceiling - count;
    granted = requested < allowed ? requested : allowed;
    // With 5 particles and 3 granted this is 8 + 3 = 11, raised to 12. The new ones start at 8,
    // and 5 to 7 are the gap to compact.
    const size_t newCount = AlignToFour(AlignToFour(count) + granted);
    particles.Reserve(AlignToCapacityStep(newCount));
    particles.Resize(newCount);
    return AlignToFour(count);
}

void CompactNewParticles(ParticleSystemParticles& particles, size_t source, size_t destination, size_t count)
{
    if (source != destination)
    {
        const size_t live = particles.GetParticleCount();
        // Going upwards with the destination below the source, each particle is read before its
        // slot is overwritten.
        for (size_t i = 0; i < count && source + i < live; ++i)
            particles.CopyParticle(destination + i, source + i);
    }
    // Comes after the copies, because shrinking first would cut off the particles still to be
    // moved.
    particles.Resize(destination + count);
}
