#include "Runtime/Particles/Modules/SizeModule.h"

#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"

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
