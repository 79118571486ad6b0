/*
 * Supplies the default settings, pulls values into their valid ranges and converts data stored in
 * older layouts. The version tests in ConvertOlderForms are cumulative and not exclusive: version
 * 1 data goes through every step, version 3 data through the simulation space and the seed,
 * version 4 data through the simulation space alone.
 */
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"

#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"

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
    // Has to run before the prewarm test below: a system with prewarm on, looping off and a delay
    // of 2 loses the prewarm and keeps its delay.
    if (!looping)
        prewarm = false;
    if (prewarm)
        startDelay.Reset(kMinMaxCurveScalar, 0.0f);
}

void ParticleSystemReadOnlyState::ConvertOlderForms(TypeCheckedReadTransfer& transfer)
{
    if (transfer.IsVersionAtMost(1))
    {
        float delay = startDelay.GetScalar();
        // Older data holds a plain float under the name the curve now has. The curve is replaced
        // only if that field was read, otherwise it stays as it is.
        transfer.Transfer(delay, "startDelay");
        if (transfer.DidReadLastField())
            startDelay.Reset(kMinMaxCurveScalar, delay);
    }
    if (transfer.IsVersionAtMost(4))
    {
        // The first simulation-space switch was on for local space.
        bool local = moveWithTransform == kParticleSimulationLocal;
        transfer.Transfer(local, "moveWithTransform");
        if (transfer.DidReadLastField())
            moveWithTransform = local ? kParticleSimulationLocal : kParticleSimulationWorld;
    }
    if (transfer.IsVersionAtMost(1))
        scalingMode = kParticleScalingShape;
    if (transfer.IsVersionAtMost(3))
    {
        int32_t seed = int32_t(randomSeed);
        transfer.Transfer(seed, "randomSeed");
        if (transfer.DidReadLastField())
        {
            // In this form a seed of 0 asked for an automatic one. Negative seeds keep their bits,
            // so -1 becomes 4294967295.
            autoRandomSeed = seed == 0;
            randomSeed = uint32_t(seed);
        }
    }
}
