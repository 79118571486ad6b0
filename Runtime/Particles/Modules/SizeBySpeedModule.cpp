/*
 * Scales particle sizes by curves that are read at each particle's speed, mapped through a speed
 * range. UpdateCurrentSizes does this for a span of stored particles, first in SIMD blocks and
 * then one by one, while GetCurrentSize repeats the calculation for a single record; the two must
 * stay in step to give the same size. Both take the random value from the particle's own seed, so
 * it is the same on every call. The rest resets, checks, stores and animates the curves and the
 * range.
 */
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"

#include <cmath>

#include "Runtime/Particles/Modules/ParticleCurveModuleProperties.h"
#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"
#include "Runtime/Particles/Modules/ParticleSizeFactors.h"
#include "Runtime/Particles/Modules/ParticleSpeedRemap.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleRecord.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"

SizeBySpeedModule::SizeBySpeedModule() : ParticleSystemModule(kParticleModuleSizeBySpeed)
{
    Reset();
}

void SizeBySpeedModule::Reset()
{
    SetEnabled(false);
    // All three curves get the same defaults, so switching on separate axes at first changes
    // nothing.
    curve.Reset(kMinMaxCurveCurve, 1.0f);
    y.Reset(kMinMaxCurveCurve, 1.0f);
    z.Reset(kMinMaxCurveCurve, 1.0f);
    range = Vector2f(0.0f, 1.0f);
    separateAxes = false;
    NotifyReset();
}

void SizeBySpeedModule::CheckConsistency()
{
    // Keeps the range at least about 0.001 wide by lowering its start, never by moving its end:
    // (2, 1) becomes (0.999, 1). An empty or reversed range would leave no span to place a speed
    // in.
    const float upper = range.y - 0.001f;
    if (upper < range.x)
        range.x = upper;
}

template<class TransferFunction>
void SizeBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(curve, "curve");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(range, "range");
    transfer.Transfer(separateAxes, "separateAxes");
    // Pads the stream after the single-byte flag, so that whatever follows starts aligned.
    transfer.Align();
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(SizeBySpeedModule)

void SizeBySpeedModule::UpdateCurrentSizes(ParticleSystemParticles& p, size_t first, size_t last, bool sizeWritten) const
{
    const ParticleSpeedRemap remap = BuildParticleSpeedRemap(range);
    // With one size per particle, only the x arrays are written and only the first curve counts,
    // even when separate axes are on.
    const int axes = p.UsesSize3D() ? 3 : 1;
    // Without separate axes the first curve drives all three, so a particle with a 3D size keeps
    // its proportions.
    const MinMaxCurve* curves[3] = {&curve, separateAxes ? &y : &curve, separateAxes ? &z : &curve};
    // If a size was already written in this update, the factor multiplies that result; otherwise
    // it starts from the particle's base size. Starting from the current size without that would
    // compound the factor from update to update.
    const ParticleFloat3Arrays& source = sizeWritten ? p.currentSize : p.size;
    const dynamic_array<float>* sources[3] = {&source.x, &source.y, &source.z};
    dynamic_array<float>* currents[3] = {&p.currentSize.x, &p.currentSize.y, &p.currentSize.z};
    const auto fraction = [&](size_t i) {
        // The speed is that of the combined motion: a velocity of (3, 0, 0) and a module velocity
        // of (0, 4, 0) count as 5.
        const float vx = p.velocity.x[i] + p.moduleVelocity.x[i];
        const float vy = p.velocity.y[i] + p.moduleVelocity.y[i];
        const float vz = p.velocity.z[i] + p.moduleVelocity.z[i];
        return ParticleSpeedFraction(remap, std::sqrt(vx * vx + vy * vy + vz * vz));
    };
    // Raw pointers: without strict aliasing each store would reload them from the storage.
    const float* const velocity[3] = {p.velocity.x.data(), p.velocity.y.data(), p.velocity.z.data()};
    const float* const module[3] = {p.moduleVelocity.x.data(), p.moduleVelocity.y.data(), p.moduleVelocity.z.data()};
    const float* const from[3] = {sources[0]->data(), sources[1]->data(), sources[2]->data()};
    float* const to[3] = {currents[0]->data(), currents[1]->data(), currents[2]->data()};
    const uint32_t* const seeds = p.randomSeed.data();
    const MinMaxCurveLanes lanes[3] = {MinMaxCurveLanes(*curves[0]), MinMaxCurveLanes(*curves[1]), MinMaxCurveLanes(*curves[2])};
    // Supplies the curve position and the random value for four neighbouring particles, the block
    // form of what the loop below works out singly.
    const auto block = [&](size_t at, __m128& u, __m128& random) {
        float r[4];
        u = ParticleSpeedFractions4(remap, velocity[0] + at, velocity[1] + at, velocity[2] + at, module[0] + at, module[1] + at,
            module[2] + at);
        // Uses the same property key as the single-particle code, so a particle's random value
        // doesn't depend on whether it falls in a block or in the remainder.
        GetParticleRandomValues4(seeds + at, kRandomProperty, r);
        random = _mm_loadu_ps(r);
    };
    // Returns the index where the blocks stopped; the loop below finishes the particles up to
    // last.
    size_t i = ScaleSizesByCurveBlocks(lanes, axes, from, to, first, last, block);
    for (; i < last; ++i)
    {
        const float u = fraction(i);
        const float r = GetParticleRandomValue(p.randomSeed[i], kRandomProperty);
        for (int axis = 0; axis < axes; ++axis)
        {
            // Negative factors become 0, and so does NaN, because its comparison fails. A size of
            // 2 with a factor of 1.5 gives 3, with -0.5 it gives 0.
            const float factor = curves[axis]->Evaluate(u, r);
            (*currents[axis])[i] = (*sources[axis])[i] * (factor > 0.0f ? factor : 0.0f);
        }
    }
}

// Multiplies into values, so the caller has to fill in the starting size first. Without threeAxes
// the second and third entries are left as they were.
void SizeBySpeedModule::GetCurrentSize(const ParticleRecord& record, bool threeAxes, float values[3]) const
{
    const ParticleSpeedRemap remap = BuildParticleSpeedRemap(range);
    float squared = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float v = record.velocity[axis] + record.moduleVelocity[axis];
        squared += v * v;
    }
    const float u = ParticleSpeedFraction(remap, std::sqrt(squared));
    const float r = GetParticleRandomValue(record.randomSeed, kRandomProperty);
    // The same choice of curves as in UpdateCurrentSizes; a change to one has to be made in the
    // other.
    const MinMaxCurve* curves[3] = {&curve, separateAxes ? &y : &curve, separateAxes ? &z : &curve};
    for (int axis = 0; axis < (threeAxes ? 3 : 1); ++axis)
    {
        const float factor = curves[axis]->Evaluate(u, r);
        values[axis] *= factor > 0.0f ? factor : 0.0f;
    }
}

namespace
{
struct SizeBySpeedPropertyNames
{
    const char* names[SizeBySpeedModule::kAnimatedPropertyCount] = {"SizeBySpeedModule.enabled",
        "SizeBySpeedModule.curve.scalar", "SizeBySpeedModule.curve.minScalar", "SizeBySpeedModule.y.scalar",
        "SizeBySpeedModule.y.minScalar", "SizeBySpeedModule.z.scalar", "SizeBySpeedModule.z.minScalar",
        "SizeBySpeedModule.range.x", "SizeBySpeedModule.range.y"};
    // The initialiser marks the first entry, the enabled switch; the remaining entries become
    // false.
    bool isBoolean[SizeBySpeedModule::kAnimatedPropertyCount] = {true};
};
} // namespace

void SizeBySpeedModule::CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries)
{
    static const SizeBySpeedPropertyNames names;
    AppendAnimatedProperties(self, entries, names.names, int32_t(kAnimatedPropertyCount), names.isBoolean);
}

float SizeBySpeedModule::GetAnimatedProperty(ParticleSystem& system, uint32_t index)
{
    SizeBySpeedModule& m = system.GetModules().sizeBySpeed;
    // The curves and then the range ends are listed in the order of the property names, since the
    // index alone selects the value.
    MinMaxCurve* curves[3] = {&m.curve, &m.y, &m.z};
    float* floats[2] = {&m.range.x, &m.range.y};
    return GetCurveModuleProperty(m, curves, 3, floats, 2, index);
}

void SizeBySpeedModule::SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value)
{
    // An unknown index leaves before the sync, and the sync comes before the module is changed.
    if (index >= kAnimatedPropertyCount)
        return;
    system.SyncJobs(true);
    SizeBySpeedModule& m = system.GetModules().sizeBySpeed;
    MinMaxCurve* curves[3] = {&m.curve, &m.y, &m.z};
    float* floats[2] = {&m.range.x, &m.range.y};
    SetCurveModuleProperty(m, curves, 3, floats, 2, index, value);
}
