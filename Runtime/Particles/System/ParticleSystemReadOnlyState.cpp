#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"

namespace
{
// Clamps into [low, high]; NaN, which compares false with everything, becomes low.
float ClampSetting(float value, float low, float high)
{
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}
} // namespace

void ParticleSystemReadOnlyState::Reset()
{
    startDelay.Reset(kMinMaxCurveScalar, 0.0f);
    lengthInSec = 5.0f;
    simulationSpeed = 1.0f;
    randomSeed = 0;
    autoRandomSeed = true;
    looping = true;
    prewarm = false;
    playOnAwake = true;
    useUnscaledTime = false;
    useRigidbodyForVelocity = true;
    stopAction = kParticleStopActionNone;
    moveWithTransform = kParticleSimulationLocal;
    scalingMode = 1;
    moveWithCustomTransform = 0;
}

void ParticleSystemReadOnlyState::CheckConsistency()
{
    lengthInSec = ClampSetting(lengthInSec, kMinimumLength, kMaximumLength);
    startDelay.SetScalar(ClampSetting(startDelay.GetScalar(), 0.0f, INFINITY));
    startDelay.RefreshOptimizedFlag();
    simulationSpeed = ClampSetting(simulationSpeed, 0.0f, kMaximumSimulationSpeed);
    if (!looping)
        prewarm = false;
    if (prewarm)
        startDelay.Reset(kMinMaxCurveScalar, 0.0f);
}
