/*
 * Turns emission settings into particle counts, and loads, saves, repairs and animates those
 * settings. EmitOverTime adds a rate amount to the bursts that CountBursts finds in the same time
 * window, while EmitOverDistance scales its rate by speed. Both draw from the emission state's
 * random generator, so the number and order of draws affect later results. Transfer reads the
 * current layout and hands older ones to ConvertOldForms. CheckConsistency brings burst values
 * into the ranges the counting code relies on. The animated property functions share one index
 * order with the name table.
 */
#include "Runtime/Particles/Modules/EmissionModule.h"

#include <cmath>
#include <string>

#include "Runtime/Particles/AnimatedProperties/ParticleSystemAnimationBinding.h"
#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"

namespace
{
// The stored "m_Bursts" vector over the module's fixed slots. Its size is the stored element
// count, which a damaged file may put past the eight slots: elements past them are read into one
// scratch burst and dropped, so the stream stays aligned and nothing outside the slots is written.
struct ParticleBurstSlots
{
    using value_type = ParticleBurst;

    // Dereferencing goes through the owner's operator[], so a walk over a stored size of 11 visits
    // slots 0 to 7 and then the scratch burst three times.
    struct Iterator
    {
        ParticleBurstSlots* owner;
        size_t index;
        ParticleBurst& operator*() const { return (*owner)[index]; }
        Iterator& operator++()
        {
            ++index;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return index != other.index; }
        bool operator==(const Iterator& other) const { return index == other.index; }
    };

    // Borrowed from the module, not owned; the wrapper must not outlive the burst array it points
    // at.
    ParticleBurst* slots;
    size_t count;
    ParticleBurst scratch;

    // The count must not be negative, because the cast to size_t would turn -1 into a huge size.
    // Transfer clamps it before constructing.
    ParticleBurstSlots(ParticleBurst* s, int32_t c) : slots(s), count(size_t(c)) { scratch.Reset(); }

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    ParticleBurst& operator[](size_t index) { return index < size_t(EmissionModule::kMaxBursts) ? slots[index] : scratch; }
    Iterator begin() { return Iterator{this, 0}; }
    Iterator end() { return Iterator{this, count}; }
    // The number the module may keep as its burst count: a stored size of 11 gives 8, a size of 3
    // stays 3.
    int32_t SlotsInUse() const { return count > size_t(EmissionModule::kMaxBursts) ? EmissionModule::kMaxBursts : int32_t(count); }
};

int32_t ClampBurstCount(int32_t count)
{
    // Keeps loops over the fixed burst array in bounds: -3 becomes 0 and 12 becomes 8.
    return count < 0 ? 0 : (count > EmissionModule::kMaxBursts ? EmissionModule::kMaxBursts : count);
}

// A count as the simulation fires it: whole, never negative, 0 for NaN or past 32 bits.
float WholeBurstCount(float value)
{
    // The negated comparison is what catches NaN, since NaN fails every ordered test. The upper
    // bound is 2^31, so the result always fits an int32_t.
    if (!(value >= 0.0f) || value >= 2147483648.0f)
        return 0.0f;
    return std::trunc(value);
}
// A stored count as the old forms held it: whole and never negative.
int64_t TruncateToCount(float value)
{
    // The bound is 2^32 here, not 2^31, because the first burst form holds its counts as uint32_t
    // and the caller casts the result to that.
    if (!(value >= 0.0f) || value >= 4294967296.0f)
        return 0;
    return int64_t(value);
}

// The count curve of an old burst: one count, or a random count between two.
void SetBurstCountRange(MinMaxCurve& curve, float low, float high, bool single)
{
    if (single)
    {
        curve.Reset(kMinMaxCurveScalar, low);
        return;
    }
    // Reset selects the mode first, then both ends are stored and the flag is refreshed last, once
    // the final scalars are in place. Counts 5 and 10 give a minimum scalar of 5 and a scalar of
    // 10.
    curve.Reset(kMinMaxCurveTwoScalars, 1.0f);
    curve.SetMinScalar(low);
    curve.SetScalar(high);
    curve.RefreshOptimizedFlag();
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
    // Only records the size; nothing is allocated or cleared, so slots keep their earlier values
    // until elements are read into them.
    static void ResizeSTLStyleArray(ParticleBurstSlots& data, size_t count) { data.count = count; }
};

// The default is a single firing of 30 particles at time 0. The interval matches the 0.01 floor in
// CheckConsistency and has no effect while the cycle count is 1.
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
    if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
    {
        if (transfer.IsVersionAtMost(1))
        {
            // The first burst form kept a whole range of counts. A count the file lacks starts at
            // the curve's own, so an element without either leaves its curve alone.
            const bool range = countCurve.GetMode() == kMinMaxCurveTwoScalars;
            // The minimum starts from the minimum scalar only in two-scalar mode; otherwise both
            // ends start from the one scalar. Stored counts of 5 and 10 then make a range, while 7
            // and 7 collapse to a single count.
            uint32_t minCount = uint32_t(TruncateToCount(range ? countCurve.GetMinScalar() : countCurve.GetScalar()));
            uint32_t maxCount = uint32_t(TruncateToCount(countCurve.GetScalar()));
            transfer.Transfer(minCount, "minCount");
            // Has to be asked before the next Transfer call, since it reports on the last field
            // only.
            bool found = transfer.DidReadLastField();
            transfer.Transfer(maxCount, "maxCount");
            found = found || transfer.DidReadLastField();
            if (found)
                SetBurstCountRange(countCurve, float(minCount), float(maxCount), minCount == maxCount);
        }
    }
}

EmissionModule::EmissionModule() : ParticleSystemModule(kParticleModuleEmission)
{
    Reset();
}

// Resets all the slots, not just those in use, so raising the burst count later exposes default
// bursts.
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

// Returns rate particles plus burst particles for the window from t0 to t1, and passes the rate
// part alone back through rateCount. A t0 above t1 means the window wrapped past the end of the
// duration.
uint64_t EmissionModule::EmitOverTime(ParticleEmissionState& emission, uint64_t& rateCount, float t0, float t1, float duration) const
{
    // Drawn even when the rate is zero, so the burst draws that follow sit at the same place in
    // the random sequence either way.
    const float r = emission.random.GetFloat();
    const float a = t0 > 0.0f ? t0 : 0.0f;
    const float b = t1 > 0.0f ? t1 : 0.0f;
    float amount = 0.0f;
    if (rateOverTime.GetScalar() > 0.0f)
    {
        const auto rate = [&](float u) { return NonNegative(rateOverTime.Evaluate(u, r)); };
        // The rate is sampled at the window's end and multiplied by its length. A wrapped window
        // adds two pieces: with duration 5, t0 4.9, t1 0.1 and a constant rate of 10, that is 10 ×
        // 0.1 + 10 × 0.1 = 2 particles.
        amount = a <= b ? rate(b / duration) * (b - a) : rate(b / duration) * b + rate(duration / duration) * (duration - a);
    }
    int32_t burstParticles = 0;
    if (a <= b)
        burstParticles = CountBursts(emission.random, true, duration, a, b);
    else
    {
        // The part after the wrap is counted before the tail; swapping the two calls would hand
        // the random draws to different bursts.
        const int32_t first = CountBursts(emission.random, true, duration, 0.0f, b);
        // The extra 0.0001 lets a burst placed exactly at the duration fire, since CountBursts
        // excludes the window's end: with duration 5, a time of 5 passes 5 < 5.0001. Repeats are
        // off for this tail, so only first firings count here.
        const int32_t second = CountBursts(emission.random, false, duration, a, duration + 0.0001f);
        // Both counts are at least 0, so the subtraction in this test cannot overflow.
        burstParticles = first > INT32_MAX - second ? INT32_MAX : first + second;
    }
    rateCount = emission.Accumulate(amount);
    // Each window's sum is at most INT32_MAX and never negative; a rate count near the top of its
    // range (an enormous rate) saturates rather than wrap below itself.
    const uint64_t bursts = uint64_t(int64_t(burstParticles));
    return rateCount > UINT64_MAX - bursts ? UINT64_MAX : rateCount + bursts;
}

uint64_t EmissionModule::EmitOverDistance(ParticleEmissionState& emission, const Vector3f& velocity, float t, float step, float duration) const
{
    // Leaves before the draw and the accumulator, so a zero distance rate consumes no random
    // number and leaves the carried state untouched.
    if (rateOverDistance.GetScalar() == 0.0f)
        return 0;
    const float r = emission.random.GetFloat();
    const float rate = NonNegative(rateOverDistance.Evaluate(t / duration, r));
    // This is the velocity's length; multiplying by step makes it a distance. With velocity (3, 0,
    // 4), step 0.02 and rate 10, the amount is 0.02 × 10 × 5 = 1.
    const float distance = std::sqrt((velocity.x * velocity.x + velocity.y * velocity.y) + velocity.z * velocity.z);
    return emission.Accumulate((step * rate) * distance);
}

// Sums the bursts that fire in the half-open window [t0, t1), so a burst on the border of two
// adjoining windows fires in the later one only. Each burst fires at most once per call. With
// repeats false, only first firings are considered.
int32_t EmissionModule::CountBursts(ParticleRandom& random, bool repeats, float duration, float t0, float t1) const
{
    const float u = t1 / duration;
    const int32_t used = ClampBurstCount(burstCount);
    // A firing below none (a negative count curve) adds nothing; the sum saturates rather than wrap.
    int64_t sum = 0;
    const auto fire = [&](const ParticleBurst& burst) {
        const int32_t count = EvaluateBurstCount(random, burst.countCurve, u);
        sum += count > 0 ? count : 0;
    };
    for (int32_t i = 0; i < used; ++i)
    {
        const ParticleBurst& burst = bursts[i];
        if (t0 <= burst.time && burst.time < t1)
        {
            fire(burst);
            continue;
        }
        // What remains is a burst whose first firing lies before the window and which may repeat;
        // a time at or beyond t1 fails the last test.
        if (!repeats || burst.cycleCount == 1 || !(burst.time < t0))
            continue;
        // Intervals elapsed since the first firing, at the window's start. The division relies on
        // the positive interval that CheckConsistency enforces.
        const float f = (t0 - burst.time) / burst.repeatInterval;
        // A cycle count of 0 repeats without limit. A count of 3 includes the first firing, so
        // repeats stop once two intervals have passed.
        if (burst.cycleCount != 0 && !(float(burst.cycleCount - 1) > f))
            continue;
        // Fires when the window crosses into a new interval. For time 1, interval 0.5 and window
        // 1.4 to 1.6, the quotients 0.8 and 1.2 truncate to 0 and 1, so the repeat at 1.5 fires.
        if (TruncateToInt((t1 - burst.time) / burst.repeatInterval) > TruncateToInt(f))
            fire(burst);
    }
    return sum > INT32_MAX ? INT32_MAX : int32_t(sum);
}

// The number of draws depends on the mode: none for a scalar, at most one for two scalars, one for
// curves. Changing that shifts the random values used by everything evaluated afterwards.
int32_t EmissionModule::EvaluateBurstCount(ParticleRandom& random, const MinMaxCurve& count, float normalizedTime)
{
    switch (count.GetMode())
    {
        case kMinMaxCurveScalar: return TruncateToInt(count.GetScalar());
        case kMinMaxCurveTwoScalars:
        {
            // The two scalars may be stored in either order; fmin and fmax sort them before
            // truncation.
            const int32_t lo = TruncateToInt(std::fmin(count.GetScalar(), count.GetMinScalar()));
            const int32_t top = TruncateToInt(std::fmax(count.GetScalar(), count.GetMinScalar()));
            // The + 1 wraps only at the top of the range.
            const int32_t hi = int32_t(uint32_t(top) + 1u);
            // One possible count needs no draw.
            if (lo == hi || uint32_t(hi) - uint32_t(lo) == 1u)
                return lo;
            const uint32_t w = random.Get();
            // The upper count is included: 5 and 10 give hi = 11, and w % 6 adds 0 to 5. Unsigned
            // arithmetic keeps the span correct even when it exceeds INT32_MAX.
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
    // Must come before the loop, which uses this count to index the fixed array.
    burstCount = ClampBurstCount(burstCount);
    for (int32_t i = 0; i < burstCount; ++i)
    {
        ParticleBurst& burst = bursts[i];
        // Confines the time to 0 through the duration, NaN becoming 0. A burst moved to exactly
        // the duration is still reached by the tail window in EmitOverTime.
        burst.time = burst.time < 0.0f || std::isnan(burst.time) ? 0.0f : std::fmin(duration, burst.time);
        burst.countCurve.SetScalar(WholeBurstCount(burst.countCurve.GetScalar()));
        burst.countCurve.RefreshOptimizedFlag();
        burst.countCurve.SetMinScalar(WholeBurstCount(burst.countCurve.GetMinScalar()));
        // A set top bit is how a negative count looks in an unsigned field: -1 is stored as
        // 0xFFFFFFFF and becomes 0, which means unlimited repeats.
        if ((burst.cycleCount & 0x80000000u) != 0)
            burst.cycleCount = 0;
        // Written as a negation so that NaN also takes the floor. CountBursts divides by this
        // value.
        if (!(burst.repeatInterval >= 0.01f))
            burst.repeatInterval = 0.01f;
    }
}

// The order of fields and the Align calls define the stored layout, so reading and writing must
// keep the same sequence.
template<class TransferFunction>
void EmissionModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(4);
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(rateOverTime, "rateOverTime");
    transfer.Transfer(rateOverDistance, "rateOverDistance");
    int32_t storedCount = ClampBurstCount(burstCount);
    transfer.Transfer(storedCount, "m_BurstCount");
    transfer.Align();
    // The stored count is only the starting size, and reading the array replaces it. If no array
    // is read, this count stays and still decides how many bursts are in use.
    ParticleBurstSlots slots(bursts, ClampBurstCount(storedCount));
    transfer.Transfer(slots, "m_Bursts");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
    {
        // The array's own size wins over a stored count that disagrees with it.
        burstCount = slots.SlotsInUse();
    }
    if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
        ConvertOldForms(transfer);
}

// The blocks are cumulative: version 3 data takes only the fixed-burst block, version 2 also the
// single rate, and version 1 all three. The single-count block has to run last because it
// overrides the range built before it.
void EmissionModule::ConvertOldForms(TypeCheckedReadTransfer& transfer)
{
    // Every old field starts at what the module holds, so one the file lacks changes nothing.
    if (transfer.IsVersionAtMost(2))
    {
        // One rate, over time or over distance by its type.
        int32_t type = 0;
        transfer.Transfer(type, "m_Type");
        MinMaxCurve rate = type == 0 ? rateOverTime : rateOverDistance;
        transfer.Transfer(rate, "rate");
        // Without a stored rate neither curve is touched, whatever the type says.
        if (transfer.DidReadLastField())
        {
            if (type == 0)
            {
                rateOverTime = rate;
                rateOverDistance.Reset(kMinMaxCurveScalar, 0.0f);
            }
            else
            {
                rateOverDistance = rate;
                rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
                // Data that emitted by distance keeps no active bursts; the slots may still be
                // filled below but are not counted.
                burstCount = 0;
            }
        }
    }
    static const char* const kCountNames[4] = {"cnt0", "cnt1", "cnt2", "cnt3"};
    static const char* const kMaxCountNames[4] = {"cntmax0", "cntmax1", "cntmax2", "cntmax3"};
    static const char* const kTimeNames[4] = {"time0", "time1", "time2", "time3"};
    if (transfer.IsVersionAtMost(3))
    {
        // Four fixed bursts, whatever the count in use.
        int32_t counts[4];
        int32_t maxCounts[4];
        bool found[4];
        for (int i = 0; i < 4; ++i)
        {
            const MinMaxCurve& curve = bursts[i].countCurve;
            const bool range = curve.GetMode() == kMinMaxCurveTwoScalars;
            counts[i] = int32_t(TruncateToInt(range ? curve.GetMinScalar() : curve.GetScalar()));
            // Starts from the curve's scalar, so data holding only a lower count keeps the
            // existing value as its upper end.
            maxCounts[i] = int32_t(TruncateToInt(curve.GetScalar()));
            transfer.Transfer(counts[i], kCountNames[i]);
            found[i] = transfer.DidReadLastField();
        }
        for (int i = 0; i < 4; ++i)
        {
            transfer.Transfer(maxCounts[i], kMaxCountNames[i]);
            found[i] = found[i] || transfer.DidReadLastField();
        }
        for (int i = 0; i < 4; ++i)
        {
            if (found[i])
                SetBurstCountRange(bursts[i].countCurve, float(counts[i]), float(maxCounts[i]), counts[i] == maxCounts[i]);
        }
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(bursts[i].time, kTimeNames[i]);
    }
    if (transfer.IsVersionAtMost(1))
    {
        // The first form had single counts only.
        for (int i = 0; i < 4; ++i)
        {
            // Replaces the range made above. With a default curve of 30 and a stored count of 20,
            // the earlier block builds 20 to 30, and this one reduces it to a plain 20.
            int32_t count = int32_t(TruncateToInt(bursts[i].countCurve.GetScalar()));
            transfer.Transfer(count, kCountNames[i]);
            if (transfer.DidReadLastField())
                bursts[i].countCurve.Reset(kMinMaxCurveScalar, float(count));
        }
    }
}

QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(EmissionModule)

namespace
{
// The names in index order, built once.
struct EmissionPropertyNames
{
    // Owns the text that the names array points into, so a copied table would still point at the
    // original's strings.
    std::string storage[EmissionModule::kAnimatedPropertyCount];
    const char* names[EmissionModule::kAnimatedPropertyCount];
    bool isBoolean[EmissionModule::kAnimatedPropertyCount] = {};

    EmissionPropertyNames()
    {
        const std::string module = "EmissionModule.";
        const auto slot = [&](int i) { return module + "m_Bursts.Array.data[" + std::to_string(i) + "]."; };
        int n = 0;
        storage[n++] = module + "enabled";
        storage[n++] = module + "rateOverTime.scalar";
        storage[n++] = module + "rateOverTime.minScalar";
        storage[n++] = module + "rateOverDistance.scalar";
        storage[n++] = module + "rateOverDistance.minScalar";
        // Scalar and minimum alternate per slot from index 5, so slot 2 has indices 9 and 10. In
        // total 5 + 16 + 8 + 8 + 8 + 1 = 46 names fill indices 0 to 45; GetAnimatedProperty and
        // SetAnimatedProperty hard-code these ranges and must change with them.
        for (int i = 0; i < EmissionModule::kMaxBursts; ++i)
        {
            storage[n++] = slot(i) + "countCurve.scalar";
            storage[n++] = slot(i) + "countCurve.minScalar";
        }
        for (int i = 0; i < EmissionModule::kMaxBursts; ++i)
            storage[n++] = slot(i) + "time";
        for (int i = 0; i < EmissionModule::kMaxBursts; ++i)
            storage[n++] = slot(i) + "cycleCount";
        for (int i = 0; i < EmissionModule::kMaxBursts; ++i)
            storage[n++] = slot(i) + "repeatInterval";
        storage[n++] = module + "m_BurstCount";
        // Pointers are taken only once every string is final, because assigning to a string can
        // move its buffer.
        for (int i = 0; i < n; ++i)
            names[i] = storage[i].c_str();
        isBoolean[0] = true;
    }
};

void SetAnimatedScalar(MinMaxCurve& curve, float value)
{
    curve.SetScalar(value);
    curve.RefreshOptimizedFlag();
}
} // namespace

void EmissionModule::CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries)
{
    // Static storage keeps the name pointers valid after this call returns.
    static const EmissionPropertyNames names;
    AppendAnimatedProperties(self, entries, names.names, int32_t(kAnimatedPropertyCount), names.isBoolean);
}

float EmissionModule::GetAnimatedProperty(ParticleSystem& system, uint32_t index)
{
    const EmissionModule& m = system.GetModules().emission;
    if (index == 0)
        return m.GetEnabled() ? 1.0f : 0.0f;
    if (index <= 4)
    {
        const MinMaxCurve& curve = index <= 2 ? m.rateOverTime : m.rateOverDistance;
        // Odd indices are scalars and even ones minimums in this range. From index 5 the offset is
        // subtracted first: index 8 gives 3, so slot 1 and its minimum.
        return index % 2 == 1 ? curve.GetScalar() : curve.GetMinScalar();
    }
    if (index <= 20)
    {
        const MinMaxCurve& curve = m.bursts[(index - 5) / 2].countCurve;
        return (index - 5) % 2 == 0 ? curve.GetScalar() : curve.GetMinScalar();
    }
    if (index <= 28)
        return m.bursts[index - 21].time;
    if (index <= 36)
        return float(m.bursts[index - 29].cycleCount);
    if (index <= 44)
        return m.bursts[index - 37].repeatInterval;
    if (index == 45)
        return float(m.burstCount);
    return 0.0f;
}

void EmissionModule::SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value)
{
    // Needed because the final else below takes any remaining index as the burst count.
    if (index >= kAnimatedPropertyCount)
        return;
    // Comes before the modules are fetched and written, so the system's jobs are synced ahead of
    // the change.
    system.SyncJobs(true);
    EmissionModule& m = system.GetModules().emission;
    if (index == 0)
        m.SetEnabled(AnimatedPropertyFlag(value));
    else if (index <= 4)
    {
        MinMaxCurve& curve = index <= 2 ? m.rateOverTime : m.rateOverDistance;
        if (index % 2 == 1)
            SetAnimatedScalar(curve, value);
        else
            curve.SetMinScalar(value);
    }
    else if (index <= 20)
    {
        MinMaxCurve& curve = m.bursts[(index - 5) / 2].countCurve;
        if ((index - 5) % 2 == 0)
            SetAnimatedScalar(curve, value);
        else
            curve.SetMinScalar(value);
    }
    else if (index <= 28)
        m.bursts[index - 21].time = value;
    else if (index <= 36)
    {
        // The low 32 bits of the 64-bit truncation; out of that range (or NaN) counts as 0.
        const int64_t whole = value > -9.2e18f && value < 9.2e18f ? int64_t(value) : 0;
        // Going through uint64_t makes the wrap well defined: -1 is stored as 4294967295, and
        // 4294967296 becomes 0, which repeats without limit.
        m.bursts[index - 29].cycleCount = uint32_t(uint64_t(whole));
    }
    else if (index <= 44)
        m.bursts[index - 37].repeatInterval = value;
    else
    {
        // The counting loops need 0..8: above stores 8, below (and NaN) stores 0.
        const int32_t whole = TruncateToInt(value);
        m.burstCount = ClampBurstCount(whole);
    }
}
