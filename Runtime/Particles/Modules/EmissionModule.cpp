#include "Runtime/Particles/Modules/EmissionModule.h"

#include <cmath>

#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"

namespace
{
// The stored "m_Bursts" vector over the module's fixed slots: a read resizes it to at most the
// eight slots, so stored elements past them are never written anywhere.
struct ParticleBurstSlots
{
    using value_type = ParticleBurst;

    ParticleBurst* slots;
    int32_t count;

    size_t size() const { return size_t(count); }
    bool empty() const { return count == 0; }
    ParticleBurst& operator[](size_t index) { return slots[index]; }
    ParticleBurst* begin() { return slots; }
    ParticleBurst* end() { return slots + count; }
    ParticleBurst* data() { return slots; }
    const ParticleBurst* data() const { return slots; }
};

// A count as the simulation fires it: whole, never negative, 0 for NaN or past 32 bits.
float WholeBurstCount(float value)
{
    if (!(value >= 0.0f) || value >= 2147483648.0f)
        return 0.0f;
    return std::trunc(value);
}
} // namespace

template<>
struct SerializeTraits<ParticleBurstSlots>
{
    static const char* GetTypeString() { return "vector"; }
    template<class TransferFunction>
    static void Transfer(ParticleBurstSlots& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
    }
    static void ResizeSTLStyleArray(ParticleBurstSlots& data, size_t count)
    {
        data.count = count > size_t(EmissionModule::kMaxBursts) ? EmissionModule::kMaxBursts : int32_t(count);
    }
};

void ParticleBurst::Reset()
{
    time = 0.0f;
    countCurve.Reset(kMinMaxCurveScalar, 30.0f);
    cycleCount = 1;
    repeatInterval = 0.01f;
}

template<class TransferFunction>
void ParticleBurst::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(time, "time");
    transfer.Transfer(countCurve, "countCurve");
    transfer.Transfer(cycleCount, "cycleCount");
    transfer.Transfer(repeatInterval, "repeatInterval");
}

EmissionModule::EmissionModule() : ParticleSystemModule(kParticleModuleEmission)
{
    Reset();
}

void EmissionModule::Reset()
{
    SetEnabled(true);
    rateOverTime.Reset(kMinMaxCurveScalar, 10.0f);
    rateOverDistance.Reset(kMinMaxCurveScalar, 0.0f);
    burstCount = 0;
    for (ParticleBurst& burst : bursts)
        burst.Reset();
    NotifyReset();
}

namespace
{
// A rate as emission reads it: never below 0, 0 for NaN.
float NonNegative(float value)
{
    return value > 0.0f ? value : 0.0f;
}

int32_t TruncateToInt(float value)
{
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return 0;
    return int32_t(value);
}
} // namespace

uint64_t EmissionModule::EmitOverTime(ParticleEmissionState& emission, uint64_t& rateCount, float t0, float t1, float duration) const
{
    const float r = emission.random.GetFloat();
    const float a = t0 > 0.0f ? t0 : 0.0f;
    const float b = t1 > 0.0f ? t1 : 0.0f;
    float amount = 0.0f;
    if (rateOverTime.GetScalar() > 0.0f)
    {
        const auto rate = [&](float u) { return NonNegative(rateOverTime.Evaluate(u, r)); };
        amount = a <= b ? rate(b / duration) * (b - a) : rate(b / duration) * b + rate(duration / duration) * (duration - a);
    }
    int32_t burstParticles = 0;
    if (a <= b)
        burstParticles = CountBursts(emission.random, true, duration, a, b);
    else
    {
        burstParticles = CountBursts(emission.random, true, duration, 0.0f, b);
        burstParticles += CountBursts(emission.random, false, duration, a, duration + 0.0001f);
    }
    rateCount = emission.Accumulate(amount);
    if (burstParticles >= 0)
        return rateCount + uint64_t(burstParticles);
    // A negative count curve takes particles away from the rate's, never below none.
    const uint64_t taken = uint64_t(-int64_t(burstParticles));
    return taken < rateCount ? rateCount - taken : 0;
}

uint64_t EmissionModule::EmitOverDistance(ParticleEmissionState& emission, const Vector3f& velocity, float t, float step, float duration) const
{
    if (rateOverDistance.GetScalar() == 0.0f)
        return 0;
    const float r = emission.random.GetFloat();
    const float rate = NonNegative(rateOverDistance.Evaluate(t / duration, r));
    const float distance = std::sqrt((velocity.x * velocity.x + velocity.y * velocity.y) + velocity.z * velocity.z);
    return emission.Accumulate((step * rate) * distance);
}

int32_t EmissionModule::CountBursts(ParticleRandom& random, bool repeats, float duration, float t0, float t1) const
{
    const float u = t1 / duration;
    const int32_t used = burstCount < 0 ? 0 : (burstCount > kMaxBursts ? kMaxBursts : burstCount);
    int32_t sum = 0;
    for (int32_t i = 0; i < used; ++i)
    {
        const ParticleBurst& burst = bursts[i];
        if (t0 <= burst.time && burst.time < t1)
        {
            sum += EvaluateBurstCount(random, burst.countCurve, u);
            continue;
        }
        if (!repeats || burst.cycleCount == 1 || !(burst.time < t0))
            continue;
        const float f = (t0 - burst.time) / burst.repeatInterval;
        if (burst.cycleCount != 0 && !(float(burst.cycleCount - 1) > f))
            continue;
        if (TruncateToInt((t1 - burst.time) / burst.repeatInterval) > TruncateToInt(f))
            sum += EvaluateBurstCount(random, burst.countCurve, u);
    }
    return sum;
}

int32_t EmissionModule::EvaluateBurstCount(ParticleRandom& random, const MinMaxCurve& count, float normalizedTime)
{
    switch (count.GetMode())
    {
        case kMinMaxCurveScalar: return TruncateToInt(count.GetScalar());
        case kMinMaxCurveTwoScalars:
        {
            const int32_t lo = TruncateToInt(std::fmin(count.GetScalar(), count.GetMinScalar()));
            const int32_t top = TruncateToInt(std::fmax(count.GetScalar(), count.GetMinScalar()));
            // The + 1 wraps only at the top of the range.
            const int32_t hi = int32_t(uint32_t(top) + 1u);
            // One possible count needs no draw.
            if (lo == hi || uint32_t(hi) - uint32_t(lo) == 1u)
                return lo;
            const uint32_t w = random.Get();
            if (lo < hi)
                return int32_t(uint32_t(lo) + w % (uint32_t(hi) - uint32_t(lo)));
            return int32_t(uint32_t(lo) - w % (uint32_t(lo) - uint32_t(hi)));
        }
        default:
        {
            const float r = random.GetFloat();
            return TruncateToInt(count.Evaluate(normalizedTime, r));
        }
    }
}

void EmissionModule::CheckConsistency(float duration)
{
    RaiseCurveScalar(rateOverTime, 0.0f);
    RaiseCurveScalar(rateOverDistance, 0.0f);
    burstCount = burstCount < 0 ? 0 : (burstCount > kMaxBursts ? kMaxBursts : burstCount);
    for (int32_t i = 0; i < burstCount; ++i)
    {
        ParticleBurst& burst = bursts[i];
        burst.time = burst.time < 0.0f || std::isnan(burst.time) ? 0.0f : std::fmin(duration, burst.time);
        burst.countCurve.SetScalar(WholeBurstCount(burst.countCurve.GetScalar()));
        burst.countCurve.RefreshOptimizedFlag();
        burst.countCurve.SetMinScalar(WholeBurstCount(burst.countCurve.GetMinScalar()));
        if ((burst.cycleCount & 0x80000000u) != 0)
            burst.cycleCount = 0;
        if (!(burst.repeatInterval >= 0.01f))
            burst.repeatInterval = 0.01f;
    }
}

template<class TransferFunction>
void EmissionModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(4);
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(rateOverTime, "rateOverTime");
    transfer.Transfer(rateOverDistance, "rateOverDistance");
    int32_t storedCount = burstCount < 0 ? 0 : (burstCount > kMaxBursts ? kMaxBursts : burstCount);
    transfer.Transfer(storedCount, "m_BurstCount");
    transfer.Align();
    ParticleBurstSlots slots{bursts, storedCount < 0 ? 0 : (storedCount > kMaxBursts ? kMaxBursts : storedCount)};
    transfer.Transfer(slots, "m_Bursts");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
        burstCount = slots.count;
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(EmissionModule)
