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

uint32_t EmissionModule::AccumulateRateOverTime(ParticleEmissionState& emission, float t0, float step, float duration) const
{
    const float random = emission.random.GetFloat();
    const float rate = rateOverTime.Evaluate(duration > 0.0f ? t0 / duration : 0.0f, random);
    const float due = rate * step;
    if (!(due > 0.0f))
        return 0;
    emission.accumulator += due;
    const float whole = std::floor(emission.accumulator);
    emission.accumulator -= whole;
    const uint32_t count = whole < 4294967295.0f ? static_cast<uint32_t>(whole) : 4294967295u;
    emission.counter += count;
    return count;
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
