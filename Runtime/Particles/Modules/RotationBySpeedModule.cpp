/*
 * Adds a rate, read from a curve at each particle's current speed, to its angular velocity. Update
 * builds the speed remap once, then for each axis combines the speed fraction, a seeded pick and a
 * seeded direction sign, in blocks of four with a scalar tail. The result is added to what the
 * storage holds, so a second call over the same particles counts the rate twice. The animated
 * properties reach the same settings by index, and the writer waits for the system's jobs first.
 */
#include "Runtime/Particles/Modules/RotationBySpeedModule.h"

#include <cmath>

#include "Runtime/Particles/Modules/ParticleCurveModuleProperties.h"
#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"
#include "Runtime/Particles/Modules/ParticleSpeedRemap.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"

RotationBySpeedModule::RotationBySpeedModule() : ParticleSystemModule(kParticleModuleRotationBySpeed)
{
    // Construction goes through Reset, so an observer already set hears a reset for a new module
    // too.
    Reset();
}

void RotationBySpeedModule::Reset()
{
    SetEnabled(false);
    x.Reset(kMinMaxCurveScalar, 0.0f);
    y.Reset(kMinMaxCurveScalar, 0.0f);
    curve.Reset(kMinMaxCurveScalar, 0.7853982f);
    separateAxes = false;
    range = Vector2f(0.0f, 1.0f);
    NotifyReset();
}

void RotationBySpeedModule::CheckConsistency()
{
    // A range of (2, 1) becomes (2, 2.001). A NaN range.y is replaced as well, since fmax returns
    // its other argument. At a large range.x the 0.001 is lost to rounding and the ends meet,
    // which the remap handles as a step.
    range.y = std::fmax(range.y, range.x + 0.001f);
}

template<class TransferFunction>
void RotationBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(curve, "curve");
    transfer.Transfer(separateAxes, "separateAxes");
    // Pads after the one-byte switch so that the floats of "range" start on a multiple of four.
    transfer.Align();
    transfer.Transfer(range, "range");
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(RotationBySpeedModule)

void RotationBySpeedModule::Update(ParticleSystemParticles& p, float flipFraction, size_t first, size_t last) const
{
    if (!p.UsesAngularVelocity())
        return;
    // A range of (2, 6) gives scale 0.25 and offset -0.5, so speed 3 reads the curve at 0.25.
    const ParticleSpeedRemap remap = BuildParticleSpeedRemap(range);
    const bool three = separateAxes && p.UsesRotation3D();
    const MinMaxCurve* curves[3] = {&x, &y, &curve};
    dynamic_array<float>* rates[3] = {&p.angularVelocity.x, &p.angularVelocity.y, &p.angularVelocity.z};
    // Without separate axes and 3D rotation the loop starts at 2: "curve" drives z alone, and the
    // x and y rates stay untouched.
    for (int axis = three ? 0 : 2; axis < 3; ++axis)
    {
        const MinMaxCurve& c = *curves[axis];
        // The constant modes do not depend on time, so they get 0 and skip the speed's square
        // root.
        const bool bySpeed = c.GetMode() == kMinMaxCurveCurve || c.GetMode() == kMinMaxCurveTwoCurves;
        float* rate = rates[axis]->data();
        const auto fraction = [&](size_t i) {
            if (!bySpeed)
                return 0.0f;
            const float vx = p.velocity.x[i] + p.moduleVelocity.x[i];
            const float vy = p.velocity.y[i] + p.moduleVelocity.y[i];
            const float vz = p.velocity.z[i] + p.moduleVelocity.z[i];
            return ParticleSpeedFraction(remap, std::sqrt(vx * vx + vy * vy + vz * vz));
        };
        // The comparison is strict: with flipFraction 0.25 a draw of 0.6 gives 1, a draw of
        // exactly 0.25 gives -1. The key is RotationModule's, so both modules turn a particle the
        // same way for the same fraction.
        const auto direction = [&](size_t i) {
            return flipFraction < GetParticleRandomValue(p.randomSeed[i], RotationModule::kRandomDirection) ? 1.0f : -1.0f;
        };
        const float* const velocity[3] = {p.velocity.x.data(), p.velocity.y.data(), p.velocity.z.data()};
        const float* const module[3] = {p.moduleVelocity.x.data(), p.moduleVelocity.y.data(), p.moduleVelocity.z.data()};
        const uint32_t* const seeds = p.randomSeed.data();
        const __m128 flip = _mm_set1_ps(flipFraction);
        size_t i = first;
        // Takes whole blocks only and leaves i for the tail: from 0 to 10 it handles 0 to 7. Loads
        // and stores are unaligned, so `first` need not be a multiple of four.
        for (; i + 4 <= last; i += 4)
        {
            // Whole vectors in and out: the curve reads its inputs back as one vector, which
            // lane-by-lane stores would stall.
            float u[4], r[4], value[4], turn[4];
            _mm_storeu_ps(u, bySpeed ? ParticleSpeedFractions4(remap, velocity[0] + i, velocity[1] + i, velocity[2] + i,
                                           module[0] + i, module[1] + i, module[2] + i)
                                     : _mm_setzero_ps());
            GetParticleRandomValues4(seeds + i, kRandomValue, r);
            GetParticleRandomValues4(seeds + i, RotationModule::kRandomDirection, turn);
            c.Evaluate4(u, r, value);
            const __m128 forward = _mm_cmplt_ps(flip, _mm_loadu_ps(turn));
            // Selects by mask: lanes where the comparison held take 1, the others -1, as the
            // scalar `direction` does.
            const __m128 sign = _mm_or_ps(_mm_and_ps(forward, _mm_set1_ps(1.0f)), _mm_andnot_ps(forward, _mm_set1_ps(-1.0f)));
            _mm_storeu_ps(rate + i, _mm_add_ps(_mm_loadu_ps(rate + i), _mm_mul_ps(_mm_loadu_ps(value), sign)));
        }
        for (; i < last; ++i)
            rate[i] += c.Evaluate(fraction(i), GetParticleRandomValue(p.randomSeed[i], kRandomValue)) * direction(i);
    }
}

namespace
{
struct RotationBySpeedPropertyNames
{
    // A name's place is its index in GetCurveModuleProperty and must follow that layout. Index 5
    // is curve 2's scalar ((5 - 1) / 2 = 2, even), and index 7 is the first float, range.x.
    const char* names[RotationBySpeedModule::kAnimatedPropertyCount] = {"RotationBySpeedModule.enabled",
        "RotationBySpeedModule.x.scalar", "RotationBySpeedModule.x.minScalar", "RotationBySpeedModule.y.scalar",
        "RotationBySpeedModule.y.minScalar", "RotationBySpeedModule.curve.scalar", "RotationBySpeedModule.curve.minScalar",
        "RotationBySpeedModule.range.x", "RotationBySpeedModule.range.y"};
    // Only the switch is boolean; the remaining elements are initialised to false.
    bool isBoolean[RotationBySpeedModule::kAnimatedPropertyCount] = {true};
};
} // namespace

void RotationBySpeedModule::CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries)
{
    static const RotationBySpeedPropertyNames names;
    AppendAnimatedProperties(self, entries, names.names, int32_t(kAnimatedPropertyCount), names.isBoolean);
}

float RotationBySpeedModule::GetAnimatedProperty(ParticleSystem& system, uint32_t index)
{
    RotationBySpeedModule& m = system.GetModules().rotationBySpeed;
    MinMaxCurve* curves[3] = {&m.x, &m.y, &m.curve};
    float* floats[2] = {&m.range.x, &m.range.y};
    return GetCurveModuleProperty(m, curves, 3, floats, 2, index);
}

void RotationBySpeedModule::SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value)
{
    if (index >= kAnimatedPropertyCount)
        return;
    // Jobs read the module, so they must finish before the value changes. An index out of range
    // has returned by now and costs no wait.
    system.SyncJobs(true);
    RotationBySpeedModule& m = system.GetModules().rotationBySpeed;
    MinMaxCurve* curves[3] = {&m.x, &m.y, &m.curve};
    float* floats[2] = {&m.range.x, &m.range.y};
    // range.x and range.y are stored without CheckConsistency, so Update can meet equal or
    // reversed ends.
    SetCurveModuleProperty(m, curves, 3, floats, 2, index, value);
}
