#include "Runtime/Particles/Modules/ClampVelocityModule.h"

#include <cmath>
#include <limits>
#include <xmmintrin.h>  // the reciprocal square root estimate of the magnitude limit

#include "Runtime/Particles/AnimatedProperties/ParticleSystemAnimationBinding.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"

#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"

ClampVelocityModule::ClampVelocityModule() : ParticleSystemModule(kParticleModuleClampVelocity)
{
    Reset();
}

void ClampVelocityModule::Reset()
{
    // The four limits keep what they hold: the block builds them at the constant 1.
    SetEnabled(false);
    inWorldSpace = false;
    separateAxis = false;
    multiplyDragByParticleSize = true;
    multiplyDragByParticleVelocity = true;
    dampen = 0.0f;
    drag.Reset(kMinMaxCurveScalar, 0.0f);
    NotifyReset();
}

void ClampVelocityModule::CheckConsistency()
{
    dampen = ClampToRange(dampen, 0.0f, 1.0f);
    RaiseCurveScalar(x, 0.0f);
    RaiseCurveScalar(y, 0.0f);
    RaiseCurveScalar(z, 0.0f);
    RaiseCurveScalar(magnitude, 0.0f);
    ClampCurveScalar(drag, 0.0f, 100000.0f);
}


namespace
{
constexpr float kAgeToTime = 0.01f;
constexpr float kParticlePi = 3.14159265358979f;

const char* const kClampPropertyNames[ClampVelocityModule::kAnimatedPropertyCount] = {"ClampVelocityModule.enabled",
    "ClampVelocityModule.x.scalar", "ClampVelocityModule.x.minScalar", "ClampVelocityModule.y.scalar",
    "ClampVelocityModule.y.minScalar", "ClampVelocityModule.z.scalar", "ClampVelocityModule.z.minScalar",
    "ClampVelocityModule.magnitude.scalar", "ClampVelocityModule.magnitude.minScalar", "ClampVelocityModule.dampen",
    "ClampVelocityModule.drag.scalar", "ClampVelocityModule.drag.minScalar"};
const bool kClampPropertyIsBoolean[ClampVelocityModule::kAnimatedPropertyCount] = {true};

// The reciprocal length of four squared speeds: the estimate, scaled so it never overshoots,
// capped at the largest float (a zero speed) and refined once.
void ReciprocalLengths4(const float squared[4], float out[4])
{
    const __m128 s2 = _mm_loadu_ps(squared);
    __m128 e = _mm_mul_ps(_mm_rsqrt_ps(s2), _mm_set1_ps(0.99999982f));
    e = _mm_min_ps(e, _mm_set1_ps(std::numeric_limits<float>::max()));
    const __m128 refined = _mm_mul_ps(_mm_mul_ps(e, _mm_set1_ps(0.5f)),
        _mm_sub_ps(_mm_set1_ps(3.0000002f), _mm_mul_ps(s2, _mm_mul_ps(e, e))));
    _mm_storeu_ps(out, refined);
}

// The limit moves a value above it toward it by the part d; a value at or below it stays.
float Dampened(float value, float limit, float d)
{
    return limit < value ? value + (limit - value) * d : value;
}

ParticleModuleSpace Rows3(const Matrix4x4f& m)
{
    ParticleModuleSpace s;
    for (int c = 0; c < 3; ++c)
        s.column[c] = Vector3f(m.Get(0, c), m.Get(1, c), m.Get(2, c));
    return s;
}
} // namespace

void ClampVelocityModule::Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
    ParticleSystemParticles& p, size_t begin, size_t end, const float deltaTimes[4]) const
{
    const bool limit = dampen > 0.0f;
    const float dragScalar = drag.GetScalar();
    const bool dragging = dragScalar != 0.0f;  // a NaN scalar drags too
    if (!limit && !dragging)
        return;
    // One power per lane per call: the steps are the same for every block.
    float d[4];
    for (int lane = 0; lane < 4; ++lane)
        d[lane] = 1.0f - std::pow(1.0f - dampen, 30.0f * deltaTimes[lane]);

    const bool worldSimulation = settings.moveWithTransform == kParticleSimulationWorld;
    const bool convert = separateAxis && worldSimulation != inWorldSpace;
    const ParticleModuleSpace into = Rows3(worldSimulation ? state.worldToLocal : state.localToWorld);
    const ParticleModuleSpace back = Rows3(worldSimulation ? state.localToWorld : state.worldToLocal);
    const MinMaxCurve* axes[3] = {&x, &y, &z};
    const bool bySize = multiplyDragByParticleSize;
    const bool bySpeed = multiplyDragByParticleVelocity;
    const bool currentSizes = p.UsesCurrentSize();
    const bool sizes3D = p.UsesSize3D();
    const ParticleFloat3Arrays& size = currentSizes ? p.currentSize : p.size;
    // The random picks cost more than the rest of a constant limit: drawn only for the modes that use them.
    const auto picks = [](const MinMaxCurve& curve) {
        return curve.GetMode() == kMinMaxCurveTwoScalars || curve.GetMode() == kMinMaxCurveTwoCurves;
    };
    const bool limitsPick = separateAxis ? (picks(x) || picks(y) || picks(z)) : picks(magnitude);
    const bool dragPicks = picks(drag);

    for (size_t first = begin; first < end; first += 4)
    {
        float t[4];
        for (int lane = 0; lane < 4; ++lane)
            t[lane] = p.agePercent[first + lane] * kAgeToTime;
        if (limit)
        {
            // The limits' picks: the magnitude takes the stream's first value, the axes x the third,
            // y the second, z the first.
            float r[3][4] = {};
            if (limitsPick)
            {
                for (int lane = 0; lane < 4; ++lane)
                {
                    ParticleRandomStream stream(p.randomSeed[first + lane], kParticleRandomVelocityLimit);
                    r[2][lane] = stream.GetFloat();
                    r[1][lane] = stream.GetFloat();
                    r[0][lane] = stream.GetFloat();
                }
            }
            if (!separateAxis)
            {
                float limits[4];
                magnitude.Evaluate4(t, r[2], limits);
                float squared[4];
                float vx[4];
                float vy[4];
                float vz[4];
                for (int lane = 0; lane < 4; ++lane)
                {
                    const size_t i = first + lane;
                    vx[lane] = p.velocity.x[i] + p.moduleVelocity.x[i];
                    vy[lane] = p.velocity.y[i] + p.moduleVelocity.y[i];
                    vz[lane] = p.velocity.z[i] + p.moduleVelocity.z[i];
                    squared[lane] = vx[lane] * vx[lane] + vy[lane] * vy[lane] + vz[lane] * vz[lane];
                }
                float inverse[4];
                ReciprocalLengths4(squared, inverse);
                for (int lane = 0; lane < 4; ++lane)
                {
                    const size_t i = first + lane;
                    const float speed = squared[lane] * inverse[lane];
                    const float scale = squared[lane] <= 1e-30f ? 0.0f : inverse[lane] * Dampened(speed, limits[lane], d[lane]);
                    p.velocity.x[i] = vx[lane] * scale - p.moduleVelocity.x[i];
                    p.velocity.y[i] = vy[lane] * scale - p.moduleVelocity.y[i];
                    p.velocity.z[i] = vz[lane] * scale - p.moduleVelocity.z[i];
                }
            }
            else
            {
                float limits[3][4];
                for (int a = 0; a < 3; ++a)
                    axes[a]->Evaluate4(t, r[a], limits[a]);
                for (int lane = 0; lane < 4; ++lane)
                {
                    const size_t i = first + lane;
                    Vector3f w(p.velocity.x[i] + p.moduleVelocity.x[i], p.velocity.y[i] + p.moduleVelocity.y[i],
                        p.velocity.z[i] + p.moduleVelocity.z[i]);
                    if (convert)
                        w = into.Apply(w.x, w.y, w.z);
                    float c[3] = {w.x, w.y, w.z};
                    for (int a = 0; a < 3; ++a)
                    {
                        const float m = std::fabs(c[a]);
                        const float sign = c[a] > 0.0f ? 1.0f : (c[a] < 0.0f ? -1.0f : 0.0f);
                        c[a] = Dampened(m, limits[a][lane], d[lane]) * sign;
                    }
                    w = Vector3f(c[0], c[1], c[2]);
                    if (convert)
                        w = back.Apply(w.x, w.y, w.z);
                    p.velocity.x[i] = w.x - p.moduleVelocity.x[i];
                    p.velocity.y[i] = w.y - p.moduleVelocity.y[i];
                    p.velocity.z[i] = w.z - p.moduleVelocity.z[i];
                }
            }
        }
        if (dragging)
        {
            float r[4] = {};
            if (dragPicks)
            {
                for (int lane = 0; lane < 4; ++lane)
                    r[lane] = GetParticleRandomValue(p.randomSeed[first + lane], kParticleRandomDrag);
            }
            float coefficients[4];
            drag.Evaluate4(t, r, coefficients);
            for (int lane = 0; lane < 4; ++lane)
            {
                const size_t i = first + lane;
                const float vx = p.velocity.x[i] + p.moduleVelocity.x[i];
                const float vy = p.velocity.y[i] + p.moduleVelocity.y[i];
                const float vz = p.velocity.z[i] + p.moduleVelocity.z[i];
                const float squared = vx * vx + vy * vy + vz * vz;
                const float speed = std::sqrt(squared);
                float k = coefficients[lane];
                if (bySize)
                {
                    float s = size.x[i];
                    if (sizes3D)
                        s = std::fmax(s, std::fmax(size.y[i], size.z[i]));
                    const float half = s * 0.5f;
                    k *= kParticlePi * half * half;
                }
                if (bySpeed)
                    k *= squared;
                k *= deltaTimes[lane];
                const float slowed = std::fmax(0.0f, speed - k);
                const float scale = speed <= 1e-15f ? 0.0f : slowed / speed;
                p.velocity.x[i] = vx * scale - p.moduleVelocity.x[i];
                p.velocity.y[i] = vy * scale - p.moduleVelocity.y[i];
                p.velocity.z[i] = vz * scale - p.moduleVelocity.z[i];
            }
        }
    }
}

void ClampVelocityModule::CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries)
{
    AppendAnimatedProperties(self, entries, kClampPropertyNames, int32_t(kAnimatedPropertyCount), kClampPropertyIsBoolean);
}

float ClampVelocityModule::GetAnimatedProperty(ParticleSystem& system, uint32_t index)
{
    const ClampVelocityModule& m = system.GetModules().clampVelocity;
    const MinMaxCurve* curves[4] = {&m.x, &m.y, &m.z, &m.magnitude};
    if (index == 0)
        return m.GetEnabled() ? 1.0f : 0.0f;
    if (index <= 8)
    {
        const MinMaxCurve& curve = *curves[(index - 1) / 2];
        return index % 2 == 1 ? curve.GetScalar() : curve.GetMinScalar();
    }
    if (index == 9)
        return m.dampen;
    if (index == 10)
        return m.drag.GetScalar();
    if (index == 11)
        return m.drag.GetMinScalar();
    return 0.0f;
}

void ClampVelocityModule::SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value)
{
    if (index >= kAnimatedPropertyCount)
        return;
    system.SyncJobs(true);
    ClampVelocityModule& m = system.GetModules().clampVelocity;
    MinMaxCurve* curves[5] = {&m.x, &m.y, &m.z, &m.magnitude, &m.drag};
    if (index == 0)
        m.SetEnabled(AnimatedPropertyFlag(value));
    else if (index == 9)
        m.dampen = value;
    else
    {
        MinMaxCurve& curve = *curves[index <= 8 ? (index - 1) / 2 : 4];
        const bool scalar = index <= 8 ? index % 2 == 1 : index == 10;
        if (scalar)
        {
            curve.SetScalar(value);
            curve.RefreshOptimizedFlag();
        }
        else
            curve.SetMinScalar(value);
    }
}

template<class TransferFunction>
void ClampVelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(magnitude, "magnitude");
    transfer.Transfer(separateAxis, "separateAxis");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(multiplyDragByParticleSize, "multiplyDragByParticleSize");
    transfer.Transfer(multiplyDragByParticleVelocity, "multiplyDragByParticleVelocity");
    transfer.Align();
    transfer.Transfer(dampen, "dampen");
    transfer.Transfer(drag, "drag");
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(ClampVelocityModule)
