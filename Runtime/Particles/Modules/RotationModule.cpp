#include "Runtime/Particles/Modules/RotationModule.h"

#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"

RotationModule::RotationModule() : ParticleSystemModule(kParticleModuleRotation)
{
    Reset();
}

void RotationModule::Reset()
{
    SetEnabled(false);
    x.Reset(kMinMaxCurveScalar, 0.0f);
    y.Reset(kMinMaxCurveScalar, 0.0f);
    curve.Reset(kMinMaxCurveScalar, 0.7853982f);
    separateAxes = false;
    NotifyReset();
}

template<class TransferFunction>
void RotationModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(curve, "curve");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(RotationModule)
