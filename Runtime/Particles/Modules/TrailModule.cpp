#include "Runtime/Particles/Modules/TrailModule.h"

#include <algorithm>
#include <emmintrin.h>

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

namespace
{
// How many particles the lifetime and selection work is done for before their rings are visited.
constexpr size_t kTrailBlock = 64;

// The rings' arrays as plain values: the tree builds without strict aliasing, so each point store
// would otherwise make the compiler read them (and every module field) again.
struct TrailRingArrays
{
    ParticleTrailPosition* entries;
    uint64_t* heads;
    uint64_t* tails;
    uint64_t* counts;
    uint64_t length;

    explicit TrailRingArrays(ParticleTrailRings& rings)
        : entries(rings.GetEntries()), heads(rings.GetHeads()), tails(rings.GetStarts()), counts(rings.GetCounts()),
          length(rings.GetRingLength())
    {
    }
};

// What a block's ring visits need of each particle, worked out before any ring is touched.
struct TrailBlock
{
    size_t start = 0;
    size_t count = 0;
    alignas(16) float lives[kTrailBlock];
    // Bit k: particle start + k is trailed and alive, so it may record a point.
    uint64_t records = 0;
    // The point each particle would record, stamped with this step's time, so that the ring loop
    // reads and writes it as one 16-byte value.
    alignas(16) ParticleTrailPosition points[kTrailBlock];
};

// Squared distance in the order x, y, z, as the one-at-a-time sum rounds it (no fused steps).
inline float TrailDistanceSquared(__m128 a, __m128 b)
{
    __m128 d = _mm_sub_ps(a, b);
    d = _mm_mul_ps(d, d);
    const __m128 xy = _mm_add_ss(d, _mm_shuffle_ps(d, d, _MM_SHUFFLE(1, 1, 1, 1)));
    return _mm_cvtss_f32(_mm_add_ss(xy, _mm_movehl_ps(d, d)));
}

// Expiry and recording for the block's particles from `from` on, up to the first one that needs a
// point while its ring is full (returned, with its expiry done; the block's count when none):
// growth reallocates every ring, and is left to the caller so that this loop makes no call.
// `kEveryRecords`: every particle of the block may record, so no particle's bit is read. Most of
// the loop's time goes to the distance test and the expiry, not to the rings' size (a quarter of
// the particles costs as much per point), so every instruction and branch taken out of it counts.
template<bool kEveryRecords>
size_t RecordUntilFullRing(const TrailRingArrays rings, const TrailBlock& block, size_t from, float now, float d2)
{
    const uint64_t mask = rings.length - 1;  // ring lengths are powers of two
    const uint64_t length = rings.length;
    // Locals again: without strict aliasing every store would make the block's fields be re-read.
    const size_t end = block.count;
    const float* lives = block.lives;
    const uint64_t recordBits = block.records;
    const ParticleTrailPosition* points = block.points;
    uint64_t* tails = rings.tails + block.start;
    uint64_t* counts = rings.counts + block.start;
    uint64_t* heads = rings.heads + block.start;
    ParticleTrailPosition* ring = rings.entries + (block.start + from) * length;
    for (size_t k = from; k < end; ++k, ring += length)
    {
        const float life = lives[k];
        uint64_t tail = tails[k];
        uint64_t n = counts[k];
        // The usual step drops no point or the oldest alone: both tests without a branch, the
        // loop only when the second oldest goes too.
        const uint64_t second = (tail + 1) & mask;
        const bool dropOldest = n > 0 && now > ring[tail].time + life;
        const bool dropSecond = n > 1 && now > ring[second].time + life;
        if (dropOldest && dropSecond) [[unlikely]]
        {
            tail = second;
            n -= 1;
            do
            {
                tail = (tail + 1) & mask;
                --n;
            } while (n > 0 && now > ring[tail].time + life);
        }
        else
        {
            tail = dropOldest ? second : tail;
            n -= uint64_t(dropOldest);
        }
        tails[k] = tail;
        // The count is stored once, after the point if there is one: a store fewer per point.
        bool records = true;
        if constexpr (!kEveryRecords)
            records = (recordBits >> k) & 1u;
        const __m128 point = _mm_load_ps(&points[k].x);
        const uint64_t head = heads[k];
        if (records && n > 0)
            records = TrailDistanceSquared(point, _mm_loadu_ps(&ring[head].x)) > d2;
        if (records)
        {
            if (n == length)
            {
                counts[k] = n;
                return k;
            }
            const uint64_t next = (head + 1) & mask;
            _mm_storeu_ps(&ring[next].x, point);
            heads[k] = next;
            ++n;
        }
        counts[k] = n;
    }
    return end;
}

size_t RecordUntilFullRing(const TrailRingArrays rings, const TrailBlock& block, size_t from, float now, float d2)
{
    const uint64_t every = block.count == kTrailBlock ? ~uint64_t(0) : (uint64_t(1) << block.count) - 1;
    return block.records == every ? RecordUntilFullRing<true>(rings, block, from, now, d2)
                                  : RecordUntilFullRing<false>(rings, block, from, now, d2);
}
} // namespace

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
    // A particle is trailed when its draw is at most the ratio; a NaN ratio trails none. Every
    // draw is at most 1, so a ratio of 1 or more needs none.
    const bool noneTrailed = ratio == 0.0f;
    const bool everyParticle = ratio >= 1.0f;
    // Particles the rings could not be grown to cover record nothing this step (the next tries again).
    const size_t particleCount = p.GetParticleCount();
    const size_t count = particleCount <= rings.GetRingCapacity() || rings.Layout(particleCount)
        ? particleCount
        : rings.GetRingCapacity();
    const float* ages = p.agePercent.data();
    const float* inverseLifetimes = p.inverseStartLifetime.data();
    const uint32_t* seeds = p.randomSeed.data();

    TrailBlock block;
    for (block.start = first; block.start < count; block.start += kTrailBlock)
    {
        block.count = std::min(kTrailBlock, count - block.start);
        const size_t s = block.start;
        const size_t m = block.count;
        size_t k = 0;
        if (constantLife && !sizeAffectsLifetime)
        {
            const __m128 life = _mm_set1_ps(lifetime.GetScalar());
            for (; k + 4 <= m; k += 4)
                _mm_store_ps(block.lives + k, _mm_div_ps(life, _mm_loadu_ps(inverseLifetimes + s + k)));
            for (; k < m; ++k)
                block.lives[k] = lifetime.GetScalar() / inverseLifetimes[s + k];
        }
        else
        {
            for (k = 0; k < m; ++k)
            {
                const size_t i = s + k;
                block.lives[k] = constantLife ? lifetime.GetScalar()
                                              : lifetime.Evaluate(ages[i] * 0.01f, GetParticleRandomValue(seeds[i], kRandomLifetime));
            }
            if (sizeAffectsLifetime)
            {
                for (k = 0; k < m; ++k)
                {
                    float size = sizes.x[s + k];
                    if (sizes3D)
                        size = std::max(size, std::max(sizes.y[s + k], sizes.z[s + k]));
                    block.lives[k] *= size;
                }
            }
            // Into seconds four at a time: the same correctly rounded quotients as one division each.
            for (k = 0; k + 4 <= m; k += 4)
                _mm_store_ps(block.lives + k, _mm_div_ps(_mm_load_ps(block.lives + k), _mm_loadu_ps(inverseLifetimes + s + k)));
            for (; k < m; ++k)
                block.lives[k] /= inverseLifetimes[s + k];
        }
        // Particles at the end of their life, or dead ones kept for their trail, record nothing.
        // Four age tests to a vector compare; bits past the block's end are never read. The
        // test is "not at least 100", so an age that is no number still records, as it always has.
        block.records = 0;
        if (!noneTrailed)
        {
            const __m128 end = _mm_set1_ps(100.0f);
            for (k = 0; k < m; k += 4)
            {
                const __m128 age = k + 4 <= m ? _mm_loadu_ps(ages + s + k) : _mm_setr_ps(ages[s + k], k + 1 < m ? ages[s + k + 1] : 0.0f,
                    k + 2 < m ? ages[s + k + 2] : 0.0f, 0.0f);
                block.records |= uint64_t(_mm_movemask_ps(_mm_cmpnge_ps(age, end))) << k;
            }
            if (!everyParticle)
            {
                for (k = 0; k < m; ++k)
                {
                    if (!(GetParticleRandomValue(seeds[s + k], 0u - kRandomSelection) <= ratio))
                        block.records &= ~(uint64_t(1) << k);
                }
            }
        }
        const __m128 stamp = _mm_set1_ps(now);
        if (toWorld)
        {
            for (k = 0; k < m; ++k)
            {
                const Vector3f world = state.localToWorld.MultiplyPoint3(
                    Vector3f(p.position.x[s + k], p.position.y[s + k], p.position.z[s + k]));
                block.points[k] = ParticleTrailPosition{world.x, world.y, world.z, now};
            }
        }
        else
        {
            const float* xs = p.position.x.data() + s;
            const float* ys = p.position.y.data() + s;
            const float* zs = p.position.z.data() + s;
            for (k = 0; k + 4 <= m; k += 4)
            {
                __m128 px = _mm_loadu_ps(xs + k);
                __m128 py = _mm_loadu_ps(ys + k);
                __m128 pz = _mm_loadu_ps(zs + k);
                __m128 pt = stamp;
                _MM_TRANSPOSE4_PS(px, py, pz, pt);
                _mm_store_ps(&block.points[k].x, px);
                _mm_store_ps(&block.points[k + 1].x, py);
                _mm_store_ps(&block.points[k + 2].x, pz);
                _mm_store_ps(&block.points[k + 3].x, pt);
            }
            for (; k < m; ++k)
                block.points[k] = ParticleTrailPosition{xs[k], ys[k], zs[k], now};
        }

        for (k = RecordUntilFullRing(TrailRingArrays(rings), block, 0, now, d2); k < m;
             k = RecordUntilFullRing(TrailRingArrays(rings), block, k + 1, now, d2))
        {
            // A full ring doubles every particle's ring; at the longest ring, or when the doubled
            // block cannot be had, the oldest point makes room instead.
            const size_t i = s + k;
            if (!rings.Grow(count))
            {
                uint64_t* tails = rings.GetStarts();
                tails[i] = (tails[i] + 1) & (rings.GetRingLength() - 1);
                rings.GetCounts()[i] -= 1;
            }
            const TrailRingArrays grown(rings);
            const uint64_t head = (grown.heads[i] + 1) & (grown.length - 1);
            grown.entries[i * grown.length + head] = block.points[k];
            grown.heads[i] = head;
            grown.counts[i] += 1;
        }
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
