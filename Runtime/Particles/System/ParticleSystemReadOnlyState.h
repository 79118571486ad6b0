#pragma once
// The main settings of a particle system: what the update jobs read and never write. Stored
// systems bring theirs from files, so every load runs CheckConsistency, which brings each value
// into its range. Main thread changes it (after waiting for the system's jobs).
#include <cstdint>

#include "Runtime/Particles/Curves/MinMaxCurve.h"

class TypeCheckedReadTransfer;

/// "stopAction": what happens when a system has stopped.
enum ParticleStopAction : int32_t
{
    kParticleStopActionNone = 0,
    kParticleStopActionDisable = 1,
    kParticleStopActionDestroy = 2,
};

/// "moveWithTransform": the simulation space.
/// How the Transform's scale applies: all of the hierarchy's to the simulation, only the local
/// scale, or only to the emission's shape.
enum ParticleScalingMode : int32_t
{
    kParticleScalingHierarchy = 0,
    kParticleScalingLocal = 1,
    kParticleScalingShape = 2,
};

enum ParticleSimulationSpace : int32_t
{
    kParticleSimulationLocal = 0,
    kParticleSimulationWorld = 1,
    kParticleSimulationCustom = 2,
};

struct ParticleSystemReadOnlyState
{
    static constexpr float kMinimumLength = 0.1f;
    static constexpr float kMaximumLength = 100000.0f;
    static constexpr float kMaximumSimulationSpeed = 100.0f;

    /// Delay before emission starts, drawn once per play.
    MinMaxCurve startDelay;
    /// Seconds of one cycle.
    float lengthInSec = 5.0f;
    float simulationSpeed = 1.0f;
    uint32_t randomSeed = 0;
    bool autoRandomSeed = true;
    bool looping = true;
    bool prewarm = false;
    bool playOnAwake = true;
    bool useUnscaledTime = false;
    bool useRigidbodyForVelocity = true;
    int32_t stopAction = kParticleStopActionNone;
    int32_t moveWithTransform = kParticleSimulationLocal;
    int32_t scalingMode = 1;
    /// Instance ID of the Transform of the custom simulation space (0 for none).
    int32_t moveWithCustomTransform = 0;

    ParticleSystemReadOnlyState() { startDelay.Reset(kMinMaxCurveScalar, 0.0f); }

    /// Every setting back to its default.
    void Reset();
    /// Brings loaded values into range: the length into [0.1, 100000], the simulation speed into
    /// [0, 100] and the start delay to at least 0 (a value that is not a number to the lower
    /// end); a system that does not loop does not prewarm, and one that prewarms starts at once.
    void CheckConsistency();
    /// The type-checked read's conversions of older particle system data (the open node is the
    /// system's): a plain "startDelay" float (version 1 and older), a "moveWithTransform" bool
    /// that meant local (4 and older), a fixed scaling mode of 2 (1 and older) and a "randomSeed"
    /// of 0 meaning automatic seeding (3 and older). An old field the data lacks changes nothing.
    void ConvertOlderForms(TypeCheckedReadTransfer& transfer);
};
