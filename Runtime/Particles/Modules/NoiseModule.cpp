#include "Runtime/Particles/Modules/NoiseModule.h"

#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"

namespace
{
// The remap default: the straight line from -1 at time 0 to 1 at time 1.
void ResetRemap(MinMaxCurve& remap)
{
    remap.Reset(kMinMaxCurveCurve, 1.0f);
    AnimationCurveFloat& line = remap.EditMaxCurve();
    line = AnimationCurveFloat();
    line.AddKey(Keyframe<float>(0.0f, -1.0f, 0.0f, 2.0f));
    line.AddKey(Keyframe<float>(1.0f, 1.0f, 2.0f, 0.0f));
    remap.RefreshOptimizedFlag();
}
} // namespace

NoiseModule::NoiseModule() : ParticleSystemModule(kParticleModuleNoise)
{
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
    runningValue = 0.0f;
    NotifyReset();
}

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
    transfer.Transfer(remapX, "remap");
    transfer.Transfer(remapY, "remapY");
    transfer.Transfer(remapZ, "remapZ");
    transfer.Transfer(remapEnabled, "remapEnabled");
    transfer.Align();
    transfer.Transfer(positionAmount, "positionAmount");
    transfer.Transfer(rotationAmount, "rotationAmount");
    transfer.Transfer(sizeAmount, "sizeAmount");
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(NoiseModule)
