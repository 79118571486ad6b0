#include "Runtime/Particles/Modules/ForceModule.h"

#include "Runtime/Particles/Modules/ParticleModuleExtents.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"

ForceModule::ForceModule() : ParticleSystemModule(kParticleModuleForce)
{
    SeedRandom4(random, 0);
    Reset();
}

void ForceModule::Reset()
{
    // The generator keeps its state: only a play or a load reseeds it.
    SetEnabled(false);
    x.Reset(kMinMaxCurveScalar, 0.0f);
    y.Reset(kMinMaxCurveScalar, 0.0f);
    z.Reset(kMinMaxCurveScalar, 0.0f);
    inWorldSpace = false;
    randomizePerFrame = false;
    NotifyReset();
}

MinMaxAABB ForceModule::GetExtent(const Matrix4x4f& worldToLocal, float lifetime) const
{
    const ParticleValueRange rx = x.GetDoubleIntegratedRange();
    const ParticleValueRange ry = y.GetDoubleIntegratedRange();
    const ParticleValueRange rz = z.GetDoubleIntegratedRange();
    const float squared = lifetime * lifetime;
    MinMaxAABB box(Vector3f(rx.minimum, ry.minimum, rz.minimum) * squared, Vector3f(rx.maximum, ry.maximum, rz.maximum) * squared);
    if (!inWorldSpace)
        return box;
    return TurnIntoSimulationSpace(box, worldToLocal);
}

template<class TransferFunction>
void ForceModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(randomizePerFrame, "randomizePerFrame");
    transfer.Align();
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(ForceModule)
