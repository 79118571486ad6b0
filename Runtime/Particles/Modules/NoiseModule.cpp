/*
 * Holds the noise settings of a particle system, keeps them in range, stores them, exposes them to
 * animation and starts the noise work of each step. Update moves the scroll position first and
 * then hands the whole module to the noise jobs, so they see the new position. UpdateSize is a
 * later stage that uses the noise vectors Update left in the particle storage. The animation
 * functions share one numbering of properties, set by the name table, and the getter, the setter
 * and the curve lookup must all agree with it.
 */
#include "Runtime/Particles/Modules/NoiseModule.h"

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Particles/AnimatedProperties/ParticleSystemAnimationBinding.h"
#include "Runtime/Particles/Modules/Noise/NoiseUpdateJob.h"
#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"

namespace
{
// The remap default: the straight line from -1 at time 0 to 1 at time 1.
void ResetRemap(MinMaxCurve& remap)
{
    remap.Reset(kMinMaxCurveCurve, 1.0f);
    AnimationCurveFloat& line = remap.EditMaxCurve();
    line = AnimationCurveFloat();
    // The slope is the rise over the run, (1 - -1) / (1 - 0) = 2, on the inner side of both keys.
    // With tangents equal to the chord the cubic segment is a straight line, so time 0.5 gives 0.
    // The outer slopes of 0 lie outside the segment and do not bend it.
    line.AddKey(Keyframe<float>(0.0f, -1.0f, 0.0f, 2.0f));
    line.AddKey(Keyframe<float>(1.0f, 1.0f, 2.0f, 0.0f));
    // Comes after both keys are in, so the flag is worked out for the finished line and not for an
    // empty curve.
    remap.RefreshOptimizedFlag();
}
} // namespace

NoiseModule::NoiseModule() : ParticleSystemModule(kParticleModuleNoise)
{
    // The plain fields have initialisers in the class, but the curves get their default modes and
    // scalars only through this call.
    Reset();
}

void NoiseModule::Reset()
{
    SetEnabled(false);
    strength.Reset(kMinMaxCurveScalar, 1.0f);
    strengthY.Reset(kMinMaxCurveScalar, 1.0f);
    strengthZ.Reset(kMinMaxCurveScalar, 1.0f);
    separateAxes = false;
    frequency = 0.5f;
    damping = true;
    octaves = 1;
    octaveMultiplier = 0.5f;
    octaveScale = 2.0f;
    quality = 2;
    scrollSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    ResetRemap(remapX);
    ResetRemap(remapY);
    ResetRemap(remapZ);
    remapEnabled = false;
    positionAmount.Reset(kMinMaxCurveScalar, 1.0f);
    rotationAmount.Reset(kMinMaxCurveScalar, 0.0f);
    sizeAmount.Reset(kMinMaxCurveScalar, 0.0f);
    // The scroll position is run state and not a setting, yet it goes back too, so a reset module
    // samples the field from its start.
    runningValue = 0.0f;
    NotifyReset();
}

// Values outside a range move to its nearest end: octaves 0 becomes 1 and 9 becomes 4. The lower
// bound keeps the frequency above zero, and the bounds on quality keep it within what Update
// accepts. The position, rotation and size amounts are left as they are.
void NoiseModule::CheckConsistency()
{
    ClampCurveScalar(strength, -100000.0f, 100000.0f);
    ClampCurveScalar(strengthY, -100000.0f, 100000.0f);
    ClampCurveScalar(strengthZ, -100000.0f, 100000.0f);
    frequency = ClampToRange(frequency, 0.0001f, 100000.0f);
    octaves = octaves < 1 ? 1 : (octaves > 4 ? 4 : octaves);
    octaveMultiplier = ClampToRange(octaveMultiplier, 0.0f, 1.0f);
    octaveScale = ClampToRange(octaveScale, 1.0f, 4.0f);
    quality = quality < 0 ? 0 : (quality > 2 ? 2 : quality);
    ClampCurveScalar(scrollSpeed, -100000.0f, 100000.0f);
    ClampCurveScalar(remapX, -100000.0f, 100000.0f);
    ClampCurveScalar(remapY, -100000.0f, 100000.0f);
    ClampCurveScalar(remapZ, -100000.0f, 100000.0f);
}

// The order of the calls and the name strings make up the stored layout, so a new field or a swap
// changes how existing data is read. Each Align follows a bool, so that the wider field after it
// starts on an aligned offset.
template<class TransferFunction>
void NoiseModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(strength, "strength");
    transfer.Transfer(strengthY, "strengthY");
    transfer.Transfer(strengthZ, "strengthZ");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
    transfer.Transfer(frequency, "frequency");
    transfer.Transfer(damping, "damping");
    transfer.Align();
    transfer.Transfer(octaves, "octaves");
    transfer.Transfer(octaveMultiplier, "octaveMultiplier");
    transfer.Transfer(octaveScale, "octaveScale");
    transfer.Transfer(quality, "quality");
    transfer.Transfer(scrollSpeed, "scrollSpeed");
    // The x remap is stored under the plain name "remap"; the animated property names use the same
    // spelling.
    transfer.Transfer(remapX, "remap");
    transfer.Transfer(remapY, "remapY");
    transfer.Transfer(remapZ, "remapZ");
    transfer.Transfer(remapEnabled, "remapEnabled");
    transfer.Align();
    transfer.Transfer(positionAmount, "positionAmount");
    transfer.Transfer(rotationAmount, "rotationAmount");
    transfer.Transfer(sizeAmount, "sizeAmount");
}
// The template body is visible only in this source file, so the versions other files link against
// have to be instantiated here.
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(NoiseModule)

void NoiseModule::Update(float lengthInSec, uint32_t randomSeed, ParticleSystemParticles& particles, size_t first, size_t last,
    float deltaTime, float systemTime, bool advanceScroll)
{
    // The curve is read at the normalised time, so lengthInSec must not be 0. A constant speed of
    // 2 with a deltaTime of 0.02 moves the scroll by 0.04.
    if (advanceScroll)
        runningValue += scrollSpeed.Evaluate(systemTime / lengthInSec, 1.0f) * deltaTime;
    // Tested after the scroll step, so the scroll has moved on even when the quality is refused.
    if (quality < 0 || quality > 2)
    {
        ReportLogEntry("Unexpected number of dimensions passed to particle noise", 0, "", 0, kLogModeError, 0);
        return;
    }
    // Quality counts from 0 and the selection takes dimensions, so quality 2 asks for the
    // three-dimensional job. Any octave count above 1 picks the same variant; the count itself
    // reaches the job through the module.
    const NoiseJobMember member = SelectNoiseJobMember(quality + 1, octaves > 1, separateAxes);
    ScheduleNoiseJobs(member, *this, particles, randomSeed, first, last, deltaTime);
}

void NoiseModule::UpdateSize(ParticleSystemParticles& particles, bool sizeAlreadySet, size_t first, size_t last) const
{
    if (sizeAmount.GetScalar() == 0.0f || !particles.UsesNoiseValue() || !particles.UsesCurrentSize())
        return;
    ApplyNoiseSize(sizeAmount, particles, sizeAlreadySet, first, last);
}

namespace
{
// A position in this table is the property index used by NoiseCurve, GetAnimatedProperty and
// SetAnimatedProperty. An entry added in the middle shifts the later ones and needs all three
// changed with it. Entries 0 and 8, the enabled and damping switches, are the booleans.
struct NoisePropertyNames
{
    const char* names[NoiseModule::kAnimatedPropertyCount] = {"NoiseModule.enabled", "NoiseModule.strength.scalar",
        "NoiseModule.strength.minScalar", "NoiseModule.strengthY.scalar", "NoiseModule.strengthY.minScalar",
        "NoiseModule.strengthZ.scalar", "NoiseModule.strengthZ.minScalar", "NoiseModule.frequency", "NoiseModule.damping",
        "NoiseModule.octaveMultiplier", "NoiseModule.octaveScale", "NoiseModule.scrollSpeed.scalar",
        "NoiseModule.scrollSpeed.minScalar", "NoiseModule.remap.scalar", "NoiseModule.remap.minScalar",
        "NoiseModule.remapY.scalar", "NoiseModule.remapY.minScalar", "NoiseModule.remapZ.scalar",
        "NoiseModule.remapZ.minScalar", "NoiseModule.positionAmount.scalar", "NoiseModule.positionAmount.minScalar",
        "NoiseModule.rotationAmount.scalar", "NoiseModule.rotationAmount.minScalar", "NoiseModule.sizeAmount.scalar",
        "NoiseModule.sizeAmount.minScalar"};
    bool isBoolean[NoiseModule::kAnimatedPropertyCount] = {};
    NoisePropertyNames() { isBoolean[0] = isBoolean[8] = true; }
};

// The curve of a curve property index (1-6 and 11-24), null for the others.
MinMaxCurve* NoiseCurve(NoiseModule& m, uint32_t index)
{
    // Each curve takes two neighbouring indices, scalar first, and both runs begin at an odd
    // number. Integer division finds the curve and the parity tells the scalar from the minimum:
    // index 4 gives (4 - 1) / 2 = 1, strengthY's minimum, and index 15 gives (15 - 11) / 2 = 2,
    // remapY's scalar.
    MinMaxCurve* const first[3] = {&m.strength, &m.strengthY, &m.strengthZ};
    MinMaxCurve* const later[7] = {&m.scrollSpeed, &m.remapX, &m.remapY, &m.remapZ, &m.positionAmount, &m.rotationAmount, &m.sizeAmount};
    if (index >= 1 && index <= 6)
        return first[(index - 1) / 2];
    if (index >= 11 && index <= 24)
        return later[(index - 11) / 2];
    return nullptr;
}
} // namespace

void NoiseModule::CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries)
{
    // Built on the first call and kept until the program ends, so the name pointers stay valid
    // after this returns.
    static const NoisePropertyNames names;
    AppendAnimatedProperties(self, entries, names.names, int32_t(kAnimatedPropertyCount), names.isBoolean);
}

float NoiseModule::GetAnimatedProperty(ParticleSystem& system, uint32_t index)
{
    NoiseModule& m = system.GetModules().noise;
    if (const MinMaxCurve* curve = NoiseCurve(m, index))
        return (index % 2 == 1) ? curve->GetScalar() : curve->GetMinScalar();
    switch (index)
    {
        case 0: return m.GetEnabled() ? 1.0f : 0.0f;
        case 7: return m.frequency;
        case 8: return m.damping ? 1.0f : 0.0f;
        case 9: return m.octaveMultiplier;
        case 10: return m.octaveScale;
        default: return 0.0f;
    }
}

void NoiseModule::SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value)
{
    // Leaves before the sync, so an index outside the table costs no wait.
    if (index >= kAnimatedPropertyCount)
        return;
    // Has to precede the first write, because the noise jobs are given the module itself and read
    // its settings.
    system.SyncJobs(true);
    NoiseModule& m = system.GetModules().noise;
    if (MinMaxCurve* curve = NoiseCurve(m, index))
    {
        if (index % 2 == 1)
        {
            curve->SetScalar(value);
            curve->RefreshOptimizedFlag();
        }
        else
            curve->SetMinScalar(value);
        return;
    }
    switch (index)
    {
        case 0: m.SetEnabled(AnimatedPropertyFlag(value)); break;
        // Animated numbers are stored as given, without the ranges CheckConsistency applies.
        case 7: m.frequency = value; break;
        // Any value but 0 damps (NaN too).
        case 8: m.damping = value != 0.0f; break;
        case 9: m.octaveMultiplier = value; break;
        case 10: m.octaveScale = value; break;
        default: break;
    }
}
