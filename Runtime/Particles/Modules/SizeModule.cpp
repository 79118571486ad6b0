/*
 * Scales particle start sizes by curves over their lifetime, either for a range of stored
 * particles or for a single particle record. Both paths evaluate the same curves with the same
 * per-particle random draw, and both turn a factor that is not above 0 into 0.
 * GetParticleRecordCurrentSize chains the record path with the size-by-speed module, each
 * multiplying the values left by the one before. The animated-property functions reach the
 * settings by index, so the name table and the curve arrays must keep the same order.
 */
#include "Runtime/Particles/Modules/SizeModule.h"

#include <xmmintrin.h>

#include "Runtime/Particles/Modules/ParticleCurveModuleProperties.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"
#include "Runtime/Particles/Modules/ParticleSizeFactors.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleRecord.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"

SizeModule::SizeModule() : ParticleSystemModule(kParticleModuleSize)
{
    Reset();
}

void SizeModule::Reset()
{
    SetEnabled(false);
    curve.Reset(kMinMaxCurveCurve, 1.0f);
    y.Reset(kMinMaxCurveCurve, 1.0f);
    z.Reset(kMinMaxCurveCurve, 1.0f);
    separateAxes = false;
    NotifyReset();
}

void SizeModule::UpdateCurrentSizes(ParticleSystemParticles& p, size_t first, size_t last) const
{
    const bool threeAxes = p.UsesSize3D();
    // Without separateAxes all three slots point at the one curve; y and z keep their settings but
    // take no part.
    const MinMaxCurve* curves[3] = {&curve, separateAxes ? &y : &curve, separateAxes ? &z : &curve};
    const int axes = threeAxes ? 3 : 1;
    const dynamic_array<float>* starts[3] = {&p.size.x, &p.size.y, &p.size.z};
    dynamic_array<float>* currents[3] = {&p.currentSize.x, &p.currentSize.y, &p.currentSize.z};
    // A negative factor (or none at all) gives no size.
    const auto scaled = [](float start, float factor) { return start * (factor > 0.0f ? factor : 0.0f); };
    // Raw pointers: without strict aliasing each store would reload them from the storage.
    const float* const from[3] = {starts[0]->data(), starts[1]->data(), starts[2]->data()};
    float* const to[3] = {currents[0]->data(), currents[1]->data(), currents[2]->data()};
    const float* const ages = p.agePercent.data();
    const uint32_t* const seeds = p.randomSeed.data();
    const MinMaxCurveLanes lanes[3] = {MinMaxCurveLanes(*curves[0]), MinMaxCurveLanes(*curves[1]), MinMaxCurveLanes(*curves[2])};
    const auto block = [&](size_t at, __m128& t, __m128& random) {
        float r[4];
        // Ages are stored as percentages and curves take a fraction: an age of 25 becomes time
        // 0.25.
        t = _mm_mul_ps(_mm_loadu_ps(ages + at), _mm_set1_ps(0.01f));
        GetParticleRandomValues4(seeds + at, kRandomProperty, r);
        random = _mm_loadu_ps(r);
    };
    // The returned index is where the scalar loop takes over, so the particles left after the
    // blocks are finished one at a time with the same time, draw and clamp.
    size_t i = ScaleSizesByCurveBlocks(lanes, axes, from, to, first, last, block);
    for (; i < last; ++i)
    {
        const float t = p.agePercent[i] * 0.01f;
        const float r = GetParticleRandomValue(p.randomSeed[i], kRandomProperty);
        for (int axis = 0; axis < axes; ++axis)
            (*currents[axis])[i] = scaled((*starts[axis])[i], curves[axis]->Evaluate(t, r));
    }
}

template<class TransferFunction>
void SizeModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(curve, "curve");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(SizeModule)

void SizeModule::GetCurrentSize(const ParticleRecord& record, bool threeAxes, float values[3]) const
{
    // With a start lifetime of 4 and 1 remaining, the time is (4 - 1) / 4 = 0.75. The test for
    // zero keeps the division from producing NaN or infinity.
    const float t = record.startLifetime != 0.0f ? (record.startLifetime - record.remainingLifetime) / record.startLifetime : 0.0f;
    const float r = GetParticleRandomValue(record.randomSeed, kRandomProperty);
    const MinMaxCurve* curves[3] = {&curve, separateAxes ? &y : &curve, separateAxes ? &z : &curve};
    for (int axis = 0; axis < (threeAxes ? 3 : 1); ++axis)
    {
        const float factor = curves[axis]->Evaluate(t, r);
        // The comparison is also false for a NaN factor, so that gives size 0 too.
        values[axis] *= factor > 0.0f ? factor : 0.0f;
    }
}

void GetParticleRecordCurrentSize(const ParticleSystemModules& modules, bool storageHas3DSize, const ParticleRecord& record,
    bool threeAxes, float out[3])
{
    for (int axis = 0; axis < 3; ++axis)
        out[axis] = record.size[axis];
    // Both modules multiply in place: a size of 2 with a lifetime factor of 0.5 and a speed factor
    // of 3 ends as 3.
    if (modules.size.GetEnabled())
        modules.size.GetCurrentSize(record, threeAxes, out);
    if (modules.sizeBySpeed.GetEnabled())
        modules.sizeBySpeed.GetCurrentSize(record, threeAxes, out);
    // This comes last so that the first axis is copied with both factors already in it.
    if (threeAxes && !storageHas3DSize)
        out[1] = out[2] = out[0];
}

namespace
{
struct SizePropertyNames
{
    // The order is the index order of the getter and setter: the switch first, then two values for
    // each of the three curves, 1 + 3 * 2 = 7.
    const char* names[SizeModule::kAnimatedPropertyCount] = {"SizeModule.enabled", "SizeModule.curve.scalar",
        "SizeModule.curve.minScalar", "SizeModule.y.scalar", "SizeModule.y.minScalar", "SizeModule.z.scalar",
        "SizeModule.z.minScalar"};
    // Only the first flag is given; the remaining ones are initialised to false.
    bool isBoolean[SizeModule::kAnimatedPropertyCount] = {true};
};
} // namespace

void SizeModule::CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries)
{
    static const SizePropertyNames names;
    AppendAnimatedProperties(self, entries, names.names, int32_t(kAnimatedPropertyCount), names.isBoolean);
}

float SizeModule::GetAnimatedProperty(ParticleSystem& system, uint32_t index)
{
    SizeModule& m = system.GetModules().size;
    MinMaxCurve* curves[3] = {&m.curve, &m.y, &m.z};
    return GetCurveModuleProperty(m, curves, 3, nullptr, 0, index);
}

void SizeModule::SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value)
{
    // The range test comes before the sync, so an unknown index neither waits for jobs nor touches
    // the module.
    if (index >= kAnimatedPropertyCount)
        return;
    system.SyncJobs(true);
    SizeModule& m = system.GetModules().size;
    MinMaxCurve* curves[3] = {&m.curve, &m.y, &m.z};
    SetCurveModuleProperty(m, curves, 3, nullptr, 0, index, value);
}
