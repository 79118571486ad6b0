/*
 * Turns particles by a rate curve over their life, in two ways. Update adds the rate at the
 * current age to the angular velocity of a span of particles; UpdateAnalytic adds the whole turn
 * since birth to the rotation of all of them, using the curve's integral. Both draw the pick
 * between constants or curves and the direction from the particle's seed with the same keys, so a
 * particle keeps its choices from step to step. Both add to the stored values, so UpdateAnalytic
 * needs angles that do not yet contain this turn.
 */
#include "Runtime/Particles/Modules/RotationModule.h"

#include <xmmintrin.h>

#include "Runtime/Particles/Curves/MinMaxPolyCurves.h"
#include "Runtime/Particles/Modules/ParticleCurveModuleProperties.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"

RotationModule::RotationModule() : ParticleSystemModule(kParticleModuleRotation)
{
    Reset();
}

void RotationModule::Reset()
{
    SetEnabled(false);
    x.Reset(kMinMaxCurveScalar, 0.0f);
    y.Reset(kMinMaxCurveScalar, 0.0f);
    curve.Reset(kMinMaxCurveScalar, 0.7853982f);
    separateAxes = false;
    // Comes last, so an observer is told only when every setting has its default.
    NotifyReset();
}

template<class TransferFunction>
void RotationModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(curve, "curve");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(RotationModule)

namespace
{
// The integral over normalised age 0 .. t of a curve's value with the particle's factor r.
struct RotationIntegral
{
    // Held by reference: the curve must outlive this object and keep its mode and optimized flag,
    // because At asks for both again.
    const MinMaxCurve& curve;
    MinMaxOptimizedPolyCurves optimized;
    MinMaxPolyCurves general;

    explicit RotationIntegral(const MinMaxCurve& c) : curve(c)
    {
        const int16_t mode = c.GetMode();
        // Constants need no polynomials; At multiplies them by t directly.
        if (mode != kMinMaxCurveCurve && mode != kMinMaxCurveTwoCurves)
            return;
        // Only one of the two forms is filled, and At picks it by the same flag.
        if (c.IsOptimized())
        {
            optimized.FromMinMaxCurve(c);
            optimized.Integrate();
        }
        else
        {
            general.FromMinMaxCurve(c);
            general.Integrate();
        }
    }
    // For constants 1 and 3 with r = 0.5, half a life gives 0.5 * (1 + 2 * 0.5) = 1. The result is
    // per unit of lifetime; the caller scales it.
    float At(float t, float r) const
    {
        switch (curve.GetMode())
        {
            case kMinMaxCurveScalar: return t * curve.GetScalar();
            case kMinMaxCurveTwoScalars: return t * (curve.GetMinScalar() + (curve.GetScalar() - curve.GetMinScalar()) * r);
            default: break;
        }
        const bool fast = curve.IsOptimized();
        const float high = fast ? optimized.max.EvaluateIntegrated(t) : general.max.EvaluateIntegrated(t);
        const float low = fast ? optimized.min.EvaluateIntegrated(t) : general.min.EvaluateIntegrated(t);
        // Blending the two integrals equals integrating the blended curve, because r stays the
        // same for the particle's whole life.
        return low + (high - low) * r;
    }
};

// Depends on the seed and fraction alone, so the direction is stable without being stored. With
// flipFraction 0.3, draws up to and including 0.3 turn backwards.
inline float TurningDirection(uint32_t seed, float flipFraction)
{
    return flipFraction < GetParticleRandomValue(seed, RotationModule::kRandomDirection) ? 1.0f : -1.0f;
}
} // namespace

void RotationModule::Update(ParticleSystemParticles& p, float flipFraction, size_t first, size_t last) const
{
    if (!p.UsesAngularVelocity())
        return;
    const bool three = separateAxes && p.UsesRotation3D();
    const MinMaxCurve* curves[3] = {&x, &y, &curve};
    dynamic_array<float>* rates[3] = {&p.angularVelocity.x, &p.angularVelocity.y, &p.angularVelocity.z};
    // Only z is turned, by "curve", unless the axes are separate and the storage has 3D rotation.
    for (int axis = three ? 0 : 2; axis < 3; ++axis)
    {
        const MinMaxCurve& c = *curves[axis];
        float* rate = rates[axis]->data();
        const float* const ages = p.agePercent.data();
        const uint32_t* const seeds = p.randomSeed.data();
        const __m128 flip = _mm_set1_ps(flipFraction);
        size_t i = first;
        for (; i + 4 <= last; i += 4)
        {
            // Whole vectors in and out: the curve reads its times back as one vector, which
            // lane-by-lane stores would stall.
            float t[4], r[4], value[4], turn[4];
            // Ages are stored in percent, so 50 becomes time 0.5. The tail multiplies by the same
            // constant to get the same time.
            _mm_storeu_ps(t, _mm_mul_ps(_mm_loadu_ps(ages + i), _mm_set1_ps(0.01f)));
            GetParticleRandomValues4(seeds + i, kRandomValue, r);
            GetParticleRandomValues4(seeds + i, kRandomDirection, turn);
            c.Evaluate4(t, r, value);
            const __m128 forward = _mm_cmplt_ps(flip, _mm_loadu_ps(turn));
            // Builds 1 or -1 per lane from the comparison mask, matching TurningDirection.
            const __m128 sign = _mm_or_ps(_mm_and_ps(forward, _mm_set1_ps(1.0f)), _mm_andnot_ps(forward, _mm_set1_ps(-1.0f)));
            _mm_storeu_ps(rate + i, _mm_add_ps(_mm_loadu_ps(rate + i), _mm_mul_ps(_mm_loadu_ps(value), sign)));
        }
        // Handles the up to three particles that do not fill a block.
        for (; i < last; ++i)
        {
            const uint32_t seed = p.randomSeed[i];
            rate[i] += c.Evaluate(p.agePercent[i] * 0.01f, GetParticleRandomValue(seed, kRandomValue)) * TurningDirection(seed, flipFraction);
        }
    }
}

// Writes angles rather than rates, so it does not ask for angular velocities in the storage.
void RotationModule::UpdateAnalytic(ParticleSystemParticles& p, float flipFraction) const
{
    const bool three = separateAxes && p.UsesRotation3D();
    const MinMaxCurve* curves[3] = {&x, &y, &curve};
    dynamic_array<float>* angles[3] = {&p.rotation.x, &p.rotation.y, &p.rotation.z};
    const size_t count = p.GetParticleCount();
    for (int axis = three ? 0 : 2; axis < 3; ++axis)
    {
        // Built once per axis, so the integration is not repeated for each particle.
        const RotationIntegral integral(*curves[axis]);
        float* angle = angles[axis]->data();
        for (size_t i = 0; i < count; ++i)
        {
            const uint32_t seed = p.randomSeed[i];
            // The integral runs over normalised age, so the lifetime scales it back. A constant
            // rate 2 at half of lifetime 5 gives 0.5 * 2 * 5 = 5, the same as rate 2 over time
            // 2.5. The stored inverse must not be zero.
            const float lifetime = 1.0f / p.inverseStartLifetime[i];
            const float turned = integral.At(p.agePercent[i] * 0.01f, GetParticleRandomValue(seed, kRandomValue));
            angle[i] += turned * TurningDirection(seed, flipFraction) * lifetime;
        }
    }
}

namespace
{
struct RotationPropertyNames
{
    // The order must match the indices of the shared reader and writer: index 6 is curve 2's
    // minScalar, since 6 - 1 = 5 is odd and 5 / 2 = 2.
    const char* names[RotationModule::kAnimatedPropertyCount] = {"RotationModule.enabled", "RotationModule.x.scalar",
        "RotationModule.x.minScalar", "RotationModule.y.scalar", "RotationModule.y.minScalar", "RotationModule.curve.scalar",
        "RotationModule.curve.minScalar"};
    bool isBoolean[RotationModule::kAnimatedPropertyCount] = {true};
};
} // namespace

void RotationModule::CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries)
{
    // Built on the first call and kept for the rest of the program.
    static const RotationPropertyNames names;
    AppendAnimatedProperties(self, entries, names.names, int32_t(kAnimatedPropertyCount), names.isBoolean);
}

float RotationModule::GetAnimatedProperty(ParticleSystem& system, uint32_t index)
{
    RotationModule& m = system.GetModules().rotation;
    MinMaxCurve* curves[3] = {&m.x, &m.y, &m.curve};
    // There are no plain floats here; with a count of 0 the null list is never read, and index 7
    // or above gives 0.
    return GetCurveModuleProperty(m, curves, 3, nullptr, 0, index);
}

void RotationModule::SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value)
{
    if (index >= kAnimatedPropertyCount)
        return;
    // Waits for the jobs that read the module before changing it.
    system.SyncJobs(true);
    RotationModule& m = system.GetModules().rotation;
    MinMaxCurve* curves[3] = {&m.x, &m.y, &m.curve};
    // Writing a scalar also refreshes the curve's optimized flag, which decides the form
    // RotationIntegral builds.
    SetCurveModuleProperty(m, curves, 3, nullptr, 0, index, value);
}
