#include "Runtime/Particles/Modules/ClampVelocityModule.h"

#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"

ClampVelocityModule::ClampVelocityModule() : ParticleSystemModule(kParticleModuleClampVelocity)
{
    Reset();
}

void ClampVelocityModule::Reset()
{
    // The four limits keep what they hold: the block builds them at the constant 1.
    SetEnabled(false);
    inWorldSpace = false;
    separateAxis = false;
    multiplyDragByParticleSize = true;
    multiplyDragByParticleVelocity = true;
    dampen = 0.0f;
    drag.Reset(kMinMaxCurveScalar, 0.0f);
    NotifyReset();
}

void ClampVelocityModule::CheckConsistency()
{
    dampen = ClampToRange(dampen, 0.0f, 1.0f);
    RaiseCurveScalar(x, 0.0f);
    RaiseCurveScalar(y, 0.0f);
    RaiseCurveScalar(z, 0.0f);
    RaiseCurveScalar(magnitude, 0.0f);
    ClampCurveScalar(drag, 0.0f, 100000.0f);
}

template<class TransferFunction>
void ClampVelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(magnitude, "magnitude");
    transfer.Transfer(separateAxis, "separateAxis");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(multiplyDragByParticleSize, "multiplyDragByParticleSize");
    transfer.Transfer(multiplyDragByParticleVelocity, "multiplyDragByParticleVelocity");
    transfer.Align();
    transfer.Transfer(dampen, "dampen");
    transfer.Transfer(drag, "drag");
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(ClampVelocityModule)
