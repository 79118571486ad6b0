#include "Runtime/Particles/Modules/SizeModule.h"

#include <cmath>

#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"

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
    const MinMaxCurve* curves[3] = {&curve, separateAxes ? &y : &curve, separateAxes ? &z : &curve};
    ParticleFloat3Arrays& current = p.currentSize;
    const ParticleFloat3Arrays& start = p.size;
    for (size_t i = first; i < last; ++i)
    {
        const float t = p.agePercent[i] * 0.01f;
        const float r = GetParticleRandomValue(p.randomSeed[i], kRandomProperty);
        current.x[i] = start.x[i] * std::fmax(0.0f, curves[0]->Evaluate(t, r));
        if (threeAxes)
        {
            current.y[i] = start.y[i] * std::fmax(0.0f, curves[1]->Evaluate(t, r));
            current.z[i] = start.z[i] * std::fmax(0.0f, curves[2]->Evaluate(t, r));
        }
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
