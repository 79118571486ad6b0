#include "Runtime/Particles/Modules/InitialModule.h"

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"
#include "Runtime/Serialization/MathTypes/ColorTransfer.h"

namespace
{
constexpr float kParticleDefaultGravity = -9.81f;
// The text keeps its two spaces before "of": scripts and tools match it as it is.
constexpr const char* kParticleStrippedPhysicsWarning =
    "The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default value  of "
    "9.81m/sec/sec for gravity. Disable stripping in Player Settings to fix this.";
} // namespace

InitialModule::InitialModule() : ParticleSystemModule(kParticleModuleInitial)
{
    Reset();
}

void InitialModule::Reset()
{
    // The generator keeps its state: only a play or a load reseeds it.
    SetEnabled(true);
    startLifetime.Reset(kMinMaxCurveScalar, 5.0f);
    startSpeed.Reset(kMinMaxCurveScalar, 5.0f);
    startColor.Reset(kMinMaxGradientColor);
    startSize.Reset(kMinMaxCurveScalar, 1.0f);
    startSizeY.Reset(kMinMaxCurveScalar, 1.0f);
    startSizeZ.Reset(kMinMaxCurveScalar, 1.0f);
    startRotationX.Reset(kMinMaxCurveScalar, 0.0f);
    startRotationY.Reset(kMinMaxCurveScalar, 0.0f);
    startRotation.Reset(kMinMaxCurveScalar, 0.0f);
    gravityModifier.Reset(kMinMaxCurveScalar, 0.0f);
    randomizeRotationDirection = 0.0f;
    maxNumParticles = kDefaultMaxNumParticles;
    size3D = false;
    rotation3D = false;
    NotifyReset();
}

void InitialModule::CheckConsistency()
{
    ClampCurveScalar(startLifetime, 0.05f, 100000.0f);
    ClampCurveScalar(startSpeed, -100000.0f, 100000.0f);
    ClampCurveScalar(startSize, 0.0f, 100000.0f);
    ClampCurveScalar(startSizeY, 0.0f, 100000.0f);
    ClampCurveScalar(startSizeZ, 0.0f, 100000.0f);
    ClampCurveScalar(gravityModifier, -100000.0f, 100000.0f);
    SetMaxNumParticles(maxNumParticles);
    randomizeRotationDirection = ClampToRange(randomizeRotationDirection, 0.0f, 1.0f);
}

template<class TransferFunction>
void InitialModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    ParticleSystemModule::Transfer(transfer);
    // The main module always runs, whatever older data stored.
    SetEnabled(true);
    transfer.Transfer(startLifetime, "startLifetime");
    transfer.Transfer(startSpeed, "startSpeed");
    transfer.Transfer(startColor, "startColor");
    transfer.Transfer(startSize, "startSize");
    transfer.Transfer(startSizeY, "startSizeY");
    transfer.Transfer(startSizeZ, "startSizeZ");
    transfer.Transfer(startRotationX, "startRotationX");
    transfer.Transfer(startRotationY, "startRotationY");
    transfer.Transfer(startRotation, "startRotation");
    transfer.Transfer(randomizeRotationDirection, "randomizeRotationDirection");
    transfer.Transfer(maxNumParticles, "maxNumParticles");
    transfer.Transfer(size3D, "size3D");
    transfer.Transfer(rotation3D, "rotation3D");
    transfer.Align();
    transfer.Transfer(gravityModifier, "gravityModifier");
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(InitialModule)

Vector3f InitialModule::GetGravity() const
{
    if (gravityModifier.GetScalar() == 0.0f)
        return Vector3f();
    Vector3f gravity;
    if (GetPhysicsModuleInterface().GetGravity(gravity))
        return gravity;
    LogOnce(core::string(kParticleStrippedPhysicsWarning), kLogModeWarning, 0);
    return Vector3f(0.0f, kParticleDefaultGravity, 0.0f);
}
