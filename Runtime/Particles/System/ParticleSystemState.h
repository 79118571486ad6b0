#pragma once
// The runtime state of a particle system: not stored in files, rebuilt on every load and play.
// Main thread and the system's own update job write it, one after the other.
#include <cstdint>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Particles/System/ParticleEmissionEvent.h"
#include "Runtime/Particles/System/ParticleEmissionState.h"

/// "playState".
enum ParticlePlayState : int32_t
{
    kParticleStopped = 0,
    kParticlePlaying = 1,
    kParticlePaused = 2,
};

struct ParticleSystemUpdateContext;

struct ParticleSystemState
{
    /// Scaled time still to be simulated.
    float accumulatedTime = 0.0f;
    /// The step the stepping loop is taking, 0 between steps: the accumulated time still counts
    /// it until the step is done, so what is left after it is the difference.
    float currentStep = 0.0f;
    /// The start delay drawn for the current play.
    float startDelay = 0.0f;
    int32_t playState = kParticleStopped;
    /// The next play starts from the beginning; false after a pause, so that play resumes.
    bool needRestart = true;
    /// Emission has stopped; the particles still live out.
    bool stopEmitting = false;
    /// The world-collision queries this update may still make (a multiple of 4), and the first
    /// particle of the next queried window; both carry from one collision step to the next.
    uint64_t raycastQuota = 0;
    uint64_t collisionQueryStart = 0;
    bool isSubEmitter = false;
    /// The motion has a closed form, so the system may stop simulating while invisible.
    bool supportsProcedural = true;
    /// A script or a parent changed the system since the last restart or load: never culled then.
    bool scriptModified = false;
    bool transformDirty = false;
    bool scripted3DRotation = false;
    bool scriptedNonUniformSize = false;
    /// Simulation suspended while invisible.
    bool culled = false;
    bool firstUpdate = true;
    /// The time manager's current time when the system was culled, and when emission last stopped.
    double cullTime = 0.0;
    double stopTime = 0.0;
    int32_t cycleCount = 0;
    Matrix4x4f localToWorld = Matrix4x4f().SetIdentity();
    Matrix4x4f emitterToSimulation = Matrix4x4f().SetIdentity();
    Matrix4x4f worldToLocal = Matrix4x4f().SetIdentity();
    Matrix3x3f rotation = Matrix3x3f().SetIdentity();
    Vector3f previousPosition;
    Vector3f emitterVelocity;
    Vector3f emitterScale{1.0f, 1.0f, 1.0f};
    Vector3f simulationScale{1.0f, 1.0f, 1.0f};
    bool rigidbodyTracked = false;
    Vector3f rigidbodyPreviousPosition;
    Vector3f rigidbodyPosition;
    Vector3f rigidbodyVelocity;
    /// Simulation-space bounds of the particles.
    Vector3f boundsMin;
    Vector3f boundsMax;
    /// The largest particle size seen: a floor for the bounds margin.
    float maxSize = 0.0f;
    /// Playback position inside the cycle, 0 to "lengthInSec".
    float time = 0.0f;
    /// Emissions of a sub-emitter still to be made (freed with the state).
    dynamic_array<ParticleEmissionEvent> emissionEvents{kMemParticles};
    ParticleEmissionState emissionState;
    /// Forces on the colliders that particles hit this frame, applied on the main thread.
    dynamic_array<PhysicsParticleForce> colliderForces{kMemParticles};
    /// Particles a parent's update handed over since this system's last update: those from
    /// `handedOverFrom` on, each with the parent's time still to come after its birth. They are
    /// aged to their parent's step already, so this system's own steps leave each alone for the
    /// part of its frame that lay before that. During the steps the ones still waiting stand at
    /// the front of the store, `handedOverTimeLeft` holding theirs in store order.
    size_t handedOverFrom = SIZE_MAX;
    dynamic_array<float> handedOverTimeLeft{kMemParticles};
    /// The context of the update that runs now (its sub-emitters), null between updates.
    const ParticleSystemUpdateContext* updateContext = nullptr;

    /// Moves the cycle time on by `dt`: a looping system past the end of its cycle (strictly)
    /// wraps once and counts the cycle, so a step longer than a cycle is wrapped further by later
    /// calls; one that does not loop stops at the end (a NaN time stays NaN).
    void AdvanceTime(bool looping, float lengthInSec, float dt)
    {
        time += dt;
        if (!(time > lengthInSec))
            return;
        if (looping)
        {
            time -= lengthInSec;
            ++cycleCount;
        }
        else
        {
            time = lengthInSec;
        }
    }
};
