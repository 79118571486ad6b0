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
    transfer.Align();
    transfer.Transfer(range, "range");
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(RotationBySpeedModule)

void RotationBySpeedModule::Update(ParticleSystemParticles& p, float flipFraction, size_t first, size_t last) const
{
    if (!p.UsesAngularVelocity())
        return;
    const ParticleSpeedRemap remap = BuildParticleSpeedRemap(range);
    const bool three = separateAxes && p.UsesRotation3D();
    const MinMaxCurve* curves[3] = {&x, &y, &curve};
    dynamic_array<float>* rates[3] = {&p.angularVelocity.x, &p.angularVelocity.y, &p.angularVelocity.z};
    for (int axis = three ? 0 : 2; axis < 3; ++axis)
    {
        const MinMaxCurve& c = *curves[axis];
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
        const auto direction = [&](size_t i) {
            return flipFraction < GetParticleRandomValue(p.randomSeed[i], RotationModule::kRandomDirection) ? 1.0f : -1.0f;
        };
        size_t i = first;
        for (; i + 4 <= last; i += 4)
        {
            float u[4], r[4], value[4], turn[4];
            for (int lane = 0; lane < 4; ++lane)
                u[lane] = fraction(i + size_t(lane));
            GetParticleRandomValues4(p.randomSeed.data() + i, kRandomValue, r);
            GetParticleRandomValues4(p.randomSeed.data() + i, RotationModule::kRandomDirection, turn);
            c.Evaluate4(u, r, value);
            for (int lane = 0; lane < 4; ++lane)
                rate[i + size_t(lane)] += value[lane] * (flipFraction < turn[lane] ? 1.0f : -1.0f);
        }
        for (; i < last; ++i)
            rate[i] += c.Evaluate(fraction(i), GetParticleRandomValue(p.randomSeed[i], kRandomValue)) * direction(i);
    }
}

namespace
{
struct RotationBySpeedPropertyNames
{
    const char* names[RotationBySpeedModule::kAnimatedPropertyCount] = {"RotationBySpeedModule.enabled",
        "RotationBySpeedModule.x.scalar", "RotationBySpeedModule.x.minScalar", "RotationBySpeedModule.y.scalar",
        "RotationBySpeedModule.y.minScalar", "RotationBySpeedModule.curve.scalar", "RotationBySpeedModule.curve.minScalar",
        "RotationBySpeedModule.range.x", "RotationBySpeedModule.range.y"};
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
    system.SyncJobs(true);
    RotationBySpeedModule& m = system.GetModules().rotationBySpeed;
    MinMaxCurve* curves[3] = {&m.x, &m.y, &m.curve};
    float* floats[2] = {&m.range.x, &m.range.y};
    SetCurveModuleProperty(m, curves, 3, floats, 2, index, value);
}
