#include "Runtime/Particles/Modules/VelocityModule.h"

#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"
#include "Runtime/Particles/Modules/ParticleModuleExtents.h"

VelocityModule::VelocityModule() : ParticleSystemModule(kParticleModuleVelocity)
{
    Reset();
}

void VelocityModule::Reset()
{
    SetEnabled(false);
    x.Reset(kMinMaxCurveScalar, 0.0f);
    y.Reset(kMinMaxCurveScalar, 0.0f);
    z.Reset(kMinMaxCurveScalar, 0.0f);
    inWorldSpace = false;
    NotifyReset();
}

MinMaxAABB VelocityModule::GetExtent(const Matrix4x4f& worldToLocal, float lifetime) const
{
    const ParticleValueRange rx = x.GetIntegratedRange();
    const ParticleValueRange ry = y.GetIntegratedRange();
    const ParticleValueRange rz = z.GetIntegratedRange();
    MinMaxAABB box(Vector3f(rx.minimum, ry.minimum, rz.minimum) * lifetime, Vector3f(rx.maximum, ry.maximum, rz.maximum) * lifetime);
    if (!inWorldSpace)
        return box;
    return TurnIntoSimulationSpace(box, worldToLocal);
}

template<class TransferFunction>
void VelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Align();
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(VelocityModule)
