#include "Runtime/Particles/Modules/RotationBySpeedModule.h"

#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"
#include <cmath>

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
