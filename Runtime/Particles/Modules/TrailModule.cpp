#include "Runtime/Particles/Modules/TrailModule.h"

#include <algorithm>

#include "Runtime/Particles/AnimatedProperties/ParticleSystemAnimationBinding.h"
#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"

TrailModule::TrailModule() : ParticleSystemModule(kParticleModuleTrail)
{
    Reset();
}

void TrailModule::Reset()
{
    SetEnabled(false);
    ratio = 1.0f;
    lifetime.Reset(kMinMaxCurveScalar, 1.0f);
    minVertexDistance = 0.2f;
    textureMode = 0;
    worldSpace = false;
    dieWithParticles = true;
    sizeAffectsWidth = true;
    sizeAffectsLifetime = false;
    inheritParticleColor = true;
    generateLightingData = false;
    colorOverLifetime.Reset(kMinMaxGradientColor);
    widthOverTrail.Reset(kMinMaxCurveScalar, 1.0f);
    colorOverTrail.Reset(kMinMaxGradientColor);
    // The clock starts again, so points stamped by the old one would outlive their trail: the
    // next update empties the rings.
    trailClock = 0.0f;
    worldSpaceChanged = true;
    NotifyReset();
}

void TrailModule::SetWorldSpace(bool value)
{
    if (worldSpace == value)
        return;
    worldSpace = value;
    worldSpaceChanged = true;
}

void TrailModule::Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
    ParticleSystemParticles& p, size_t first, float step)
{
    if (!p.UsesTrailRings())
        return;
    ParticleTrailRings& rings = p.trailPositions;
    if (worldSpaceChanged)
    {
        rings.ClearSlots(0, rings.GetRingCapacity());
        worldSpaceChanged = false;
    }
    const float d2 = minVertexDistance * minVertexDistance;
    trailClock += step;
    if (trailClock >= kClockRebase)
    {
        trailClock -= kClockRebase;
        for (size_t slot = 0; slot < rings.GetRingCapacity(); ++slot)
        {
            const uint64_t length = rings.GetRingLength();
            for (uint64_t k = 0; k < rings.GetCount(slot); ++k)
                rings.GetEntry(slot, size_t((rings.GetStart(slot) + k) % length)).time -= kClockRebase;
        }
    }
    const float now = trailClock;
    const bool toWorld = worldSpace && settings.moveWithTransform != kParticleSimulationWorld;
    const ParticleFloat3Arrays& sizes = p.UsesCurrentSize() ? p.currentSize : p.size;
    const bool sizes3D = p.UsesSize3D();
    const bool constantLife = lifetime.GetMode() == kMinMaxCurveScalar;
    const bool everyParticle = ratio >= 1.0f;
    const size_t count = p.GetParticleCount();
    if (count > rings.GetRingCapacity())
        rings.Layout(count);
    // Plain pointers: the point stores would otherwise make the compiler reload every array.
    ParticleTrailPosition* entries = rings.GetEntries();
    uint64_t* heads = rings.GetHeads();
    uint64_t* tails = rings.GetStarts();
    uint64_t* counts = rings.GetCounts();
    uint64_t length = rings.GetRingLength();
    // Ring lengths are powers of two: a mask in place of a division.
    uint64_t mask = length - 1;
    const float* ages = p.agePercent.data();
    const float* inverseLifetimes = p.inverseStartLifetime.data();
    const uint32_t* seeds = p.randomSeed.data();
    const float* xs = p.position.x.data();
    const float* ys = p.position.y.data();
    const float* zs = p.position.z.data();
    for (size_t i = first; i < count; ++i)
    {
        const float age = ages[i];
        float life = constantLife ? lifetime.GetScalar() : lifetime.Evaluate(age * 0.01f, GetParticleRandomValue(seeds[i], kRandomLifetime));
        if (sizeAffectsLifetime)
        {
            float size = sizes.x[i];
            if (sizes3D)
                size = std::max(size, std::max(sizes.y[i], sizes.z[i]));
            life *= size;
        }
        life /= inverseLifetimes[i];

        ParticleTrailPosition* ring = entries + i * length;
        uint64_t head = heads[i];
        uint64_t tail = tails[i];
        uint64_t n = counts[i];
        while (n > 0 && now > ring[tail].time + life)
        {
            tail = (tail + 1) & mask;
            --n;
        }
        tails[i] = tail;
        counts[i] = n;

        // A particle is trailed when its draw is at most the ratio; a NaN ratio trails none.
        // Every draw is at most 1, so a ratio of 1 or more needs none.
        if (ratio == 0.0f || (!everyParticle && !(GetParticleRandomValue(seeds[i], 0u - kRandomSelection) <= ratio)))
            continue;
        if (age >= 100.0f)
            continue;
        Vector3f position(xs[i], ys[i], zs[i]);
        if (toWorld)
            position = state.localToWorld.MultiplyPoint3(position);
        if (n > 0)
        {
            const ParticleTrailPosition& newest = ring[head];
            const float dx = position.x - newest.x;
            const float dy = position.y - newest.y;
            const float dz = position.z - newest.z;
            if (!(dx * dx + dy * dy + dz * dz > d2))
                continue;
        }
        if (n == length)
        {
            if (rings.Grow(count))
            {
                entries = rings.GetEntries();
                heads = rings.GetHeads();
                tails = rings.GetStarts();
                counts = rings.GetCounts();
                length = rings.GetRingLength();
                mask = length - 1;
                ring = entries + i * length;
                head = heads[i];
                tail = tails[i];
            }
            else
            {
                // At the longest ring the oldest point makes room.
                tail = (tail + 1) & mask;
                --n;
                tails[i] = tail;
            }
        }
        head = (head + 1) & mask;
        ring[head] = ParticleTrailPosition{position.x, position.y, position.z, now};
        heads[i] = head;
        counts[i] = n + 1;
    }
}

namespace
{
const char* const kTrailPropertyNames[TrailModule::kAnimatedPropertyCount] = {"TrailModule.enabled", "TrailModule.ratio",
    "TrailModule.lifetime.scalar", "TrailModule.lifetime.minScalar", "TrailModule.minVertexDistance",
    "TrailModule.dieWithParticles", "TrailModule.sizeAffectsWidth", "TrailModule.sizeAffectsLifetime",
    "TrailModule.inheritParticleColor", "TrailModule.colorOverLifetime.minColor.r", "TrailModule.colorOverLifetime.minColor.g",
    "TrailModule.colorOverLifetime.minColor.b", "TrailModule.colorOverLifetime.minColor.a",
    "TrailModule.colorOverLifetime.maxColor.r", "TrailModule.colorOverLifetime.maxColor.g",
    "TrailModule.colorOverLifetime.maxColor.b", "TrailModule.colorOverLifetime.maxColor.a", "TrailModule.widthOverTrail.scalar",
    "TrailModule.widthOverTrail.minScalar", "TrailModule.colorOverTrail.minColor.r", "TrailModule.colorOverTrail.minColor.g",
    "TrailModule.colorOverTrail.minColor.b", "TrailModule.colorOverTrail.minColor.a", "TrailModule.colorOverTrail.maxColor.r",
    "TrailModule.colorOverTrail.maxColor.g", "TrailModule.colorOverTrail.maxColor.b", "TrailModule.colorOverTrail.maxColor.a"};
const bool kTrailPropertyIsBoolean[TrailModule::kAnimatedPropertyCount] = {
    true, false, false, false, false, true, true, true, true};

bool* TrailFlag(TrailModule& m, uint32_t index)
{
    switch (index)
    {
        case 5: return &m.dieWithParticles;
        case 6: return &m.sizeAffectsWidth;
        case 7: return &m.sizeAffectsLifetime;
        case 8: return &m.inheritParticleColor;
        default: return nullptr;
    }
}

// The two colours of each gradient, four channels each, from index 9 and from index 19.
MinMaxGradient* TrailGradient(TrailModule& m, uint32_t index, uint32_t& channel)
{
    if (index >= 9 && index <= 16)
    {
        channel = index - 9;
        return &m.colorOverLifetime;
    }
    if (index >= 19 && index <= 26)
    {
        channel = index - 19;
        return &m.colorOverTrail;
    }
    return nullptr;
}
} // namespace

void TrailModule::CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries)
{
    AppendAnimatedProperties(self, entries, kTrailPropertyNames, int32_t(kAnimatedPropertyCount), kTrailPropertyIsBoolean);
}

float TrailModule::GetAnimatedProperty(ParticleSystem& system, uint32_t index)
{
    TrailModule& m = system.GetModules().trail;
    uint32_t channel = 0;
    if (index == 0)
        return m.GetEnabled() ? 1.0f : 0.0f;
    if (const bool* flag = TrailFlag(m, index))
        return *flag ? 1.0f : 0.0f;
    if (const MinMaxGradient* gradient = TrailGradient(m, index, channel))
        return GetGradientColorChannel(*gradient, channel);
    switch (index)
    {
        case 1: return m.ratio;
        case 2: return m.lifetime.GetScalar();
        case 3: return m.lifetime.GetMinScalar();
        case 4: return m.minVertexDistance;
        case 17: return m.widthOverTrail.GetScalar();
        case 18: return m.widthOverTrail.GetMinScalar();
        default: return 0.0f;
    }
}

void TrailModule::SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value)
{
    if (index >= kAnimatedPropertyCount)
        return;
    system.SyncJobs(true);
    TrailModule& m = system.GetModules().trail;
    uint32_t channel = 0;
    if (index == 0)
        m.SetEnabled(AnimatedPropertyFlag(value));
    else if (bool* flag = TrailFlag(m, index))
        *flag = AnimatedPropertyFlag(value);
    else if (MinMaxGradient* gradient = TrailGradient(m, index, channel))
        SetGradientColorChannel(*gradient, channel, value);
    else if (index == 1)
        m.ratio = value;
    else if (index == 2)
    {
        m.lifetime.SetScalar(value);
        m.lifetime.RefreshOptimizedFlag();
    }
    else if (index == 3)
        m.lifetime.SetMinScalar(value);
    else if (index == 4)
        m.minVertexDistance = value;
    else if (index == 17)
    {
        m.widthOverTrail.SetScalar(value);
        m.widthOverTrail.RefreshOptimizedFlag();
    }
    else if (index == 18)
        m.widthOverTrail.SetMinScalar(value);
}

void TrailModule::CheckConsistency()
{
    ratio = ClampToRange(ratio, 0.0f, 1.0f);
    ClampCurveScalar(lifetime, 0.0f, 1.0f);
    minVertexDistance = AtLeast(minVertexDistance, 0.0f);
    RaiseCurveScalar(widthOverTrail, 0.0f);
}

template<class TransferFunction>
void TrailModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(ratio, "ratio");
    transfer.Transfer(lifetime, "lifetime");
    transfer.Transfer(minVertexDistance, "minVertexDistance");
    transfer.Transfer(textureMode, "textureMode");
    const bool wasWorldSpace = worldSpace;
    transfer.Transfer(worldSpace, "worldSpace");
    transfer.Transfer(dieWithParticles, "dieWithParticles");
    transfer.Transfer(sizeAffectsWidth, "sizeAffectsWidth");
    transfer.Transfer(sizeAffectsLifetime, "sizeAffectsLifetime");
    transfer.Transfer(inheritParticleColor, "inheritParticleColor");
    transfer.Transfer(generateLightingData, "generateLightingData");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
    {
        if (worldSpace != wasWorldSpace)
            worldSpaceChanged = true;
    }
    transfer.Transfer(colorOverLifetime, "colorOverLifetime");
    transfer.Transfer(widthOverTrail, "widthOverTrail");
    transfer.Transfer(colorOverTrail, "colorOverTrail");
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(TrailModule)
