#include "Runtime/Particles/Modules/LightsModule.h"

#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"

LightsModule::LightsModule() : ParticleSystemModule(kParticleModuleLights)
{
    Reset();
}

void LightsModule::Reset()
{
    SetEnabled(false);
    ratio = 0.0f;
    light = 0;
    randomDistribution = true;
    useParticleColor = true;
    sizeAffectsRange = true;
    alphaAffectsIntensity = true;
    rangeCurve.Reset(kMinMaxCurveScalar, 1.0f);
    intensityCurve.Reset(kMinMaxCurveScalar, 1.0f);
    maxLights = 20;
    random.InitState(0);
    lightCounter = 0;
    createdLights.clear();
    visibleLights.clear();
    NotifyReset();
}

void LightsModule::CheckConsistency()
{
    ratio = ClampToRange(ratio, 0.0f, 1.0f);
    RaiseCurveScalar(rangeCurve, 0.0f);
    RaiseCurveScalar(intensityCurve, 0.0f);
    maxLights = maxLights < 0 ? 0 : maxLights;
}

template<class TransferFunction>
void LightsModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(ratio, "ratio");
    TransferParticleReference<LightReferenceNames>(transfer, light, "light");
    transfer.Transfer(randomDistribution, "randomDistribution");
    transfer.Transfer(useParticleColor, "color");
    transfer.Transfer(sizeAffectsRange, "range");
    transfer.Transfer(alphaAffectsIntensity, "intensity");
    transfer.Transfer(rangeCurve, "rangeCurve");
    transfer.Transfer(intensityCurve, "intensityCurve");
    transfer.Transfer(maxLights, "maxLights");
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(LightsModule)

void LightsModule::SelectNewParticles(ParticleSystemParticles& particles, size_t first, size_t count)
{
    if (!particles.UsesLightFlags())
        return;
    for (size_t i = first; i < first + count; ++i)
    {
        bool chosen = false;
        if (randomDistribution)
            chosen = ratio != 0.0f && random.GetFloat() <= ratio;
        else
        {
            selectionAccumulator += ratio;
            chosen = selectionAccumulator >= 1.0f;
            if (chosen)
                selectionAccumulator -= 1.0f;
        }
        particles.lightFlags.Assign(i, chosen);
    }
}
