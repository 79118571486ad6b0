#include "Runtime/Particles/Modules/SizeBySpeedModule.h"

#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"

SizeBySpeedModule::SizeBySpeedModule() : ParticleSystemModule(kParticleModuleSizeBySpeed)
{
    Reset();
}

void SizeBySpeedModule::Reset()
{
    SetEnabled(false);
    curve.Reset(kMinMaxCurveCurve, 1.0f);
    y.Reset(kMinMaxCurveCurve, 1.0f);
    z.Reset(kMinMaxCurveCurve, 1.0f);
    range = Vector2f(0.0f, 1.0f);
    separateAxes = false;
    NotifyReset();
}

void SizeBySpeedModule::CheckConsistency()
{
    const float upper = range.y - 0.001f;
    if (upper < range.x)
        range.x = upper;
}

template<class TransferFunction>
void SizeBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(curve, "curve");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(range, "range");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(SizeBySpeedModule)
