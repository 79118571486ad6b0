#include "Runtime/Particles/Modules/TrailModule.h"

#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"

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
    NotifyReset();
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
