#include "Runtime/Particles/Modules/InheritVelocityModule.h"

#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"

InheritVelocityModule::InheritVelocityModule() : ParticleSystemModule(kParticleModuleInheritVelocity)
{
    Reset();
}

void InheritVelocityModule::Reset()
{
    SetEnabled(false);
    mode = 0;
    curve.Reset(kMinMaxCurveScalar, 0.0f);
    NotifyReset();
}

void InheritVelocityModule::CheckConsistency()
{
    ClampCurveScalar(curve, -100000.0f, 100000.0f);
}

template<class TransferFunction>
void InheritVelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(mode, "m_Mode");
    transfer.Transfer(curve, "m_Curve");
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(InheritVelocityModule)
