#include "Runtime/Particles/Modules/InitialModule.h"

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"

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
    SetEnabled(true);
    startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
    startSpeed.Reset(kMinMaxCurveScalar, 1.0f);
    startSize.Reset(kMinMaxCurveScalar, 1.0f);
    startSizeY.Reset(kMinMaxCurveScalar, 1.0f);
    startSizeZ.Reset(kMinMaxCurveScalar, 1.0f);
    startRotationX.Reset(kMinMaxCurveScalar, 1.0f);
    startRotationY.Reset(kMinMaxCurveScalar, 1.0f);
    startRotation.Reset(kMinMaxCurveScalar, 1.0f);
    gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
    startColor.Reset(kMinMaxGradientColor);
    SeedRandom4(random, 0);
    maxNumParticles = kDefaultMaxNumParticles;
    size3D = false;
    NotifyReset();
}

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
