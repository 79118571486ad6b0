#pragma once
// Trails behind particles: each step records, per trailed particle, a point of its path stamped
// with the module's clock, and forgets the points older than the trail's lifetime. The points live
// in the particle storage's rings, which the trail geometry reads after the update.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Curves/MinMaxGradient.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleSystem;
class ParticleSystemParticles;
struct AnimatedPropertyEntry;
struct ModulePropertyBinding;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

class TrailModule : public ParticleSystemModule
{
public:
    TrailModule();
    /// Every setting back to its default (switched off, every particle trailed for its whole life).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        visit(lifetime);
        visit(widthOverTrail);
    }

    /// Share of particles that get a trail.
    float ratio = 1.0f;
    /// Life of a trail point as a share of the particle's start lifetime.
    MinMaxCurve lifetime;
    float minVertexDistance = 0.2f;
    int32_t textureMode = 0;
    bool worldSpace = false;
    bool dieWithParticles = true;
    bool sizeAffectsWidth = true;
    bool sizeAffectsLifetime = false;
    bool inheritParticleColor = true;
    bool generateLightingData = false;
    MinMaxGradient colorOverLifetime;
    MinMaxCurve widthOverTrail;
    MinMaxGradient colorOverTrail;
    /// A read or a setter changed "worldSpace": the recorded points are in the other space, and
    /// the next update empties every trail.
    bool worldSpaceChanged = false;
    /// The sum of the steps the updates were given, less whole rebases (below): the time stamp of
    /// every new point.
    float trailClock = 0.0f;

    /// Past this the clock and every stored time step back by it together. A float sum of frame
    /// steps stops advancing after days of play, and its points would never expire; one this
    /// small keeps the steps' precision, and the subtraction is exact for every point still alive.
    static constexpr float kClockRebase = 65536.0f;

    /// Stores the value, and marks the change when it differs.
    void SetWorldSpace(bool value);

    /// One step's recording for particles first .. count - 1: expiry, selection, a point where a
    /// particle has moved farther than the minimum distance, ring growth when a ring is full.
    void Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleSystemParticles& p,
        size_t first, float step);

    /// The per-particle draw of the trail lifetime, and the selection draw's seed offset.
    static constexpr uint32_t kRandomLifetime = 0x34BBAB1Bu;
    static constexpr uint32_t kRandomSelection = 0x75400CA0u;

    static constexpr uint32_t kAnimatedPropertyCount = 27;
    static void CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries);
    static float GetAnimatedProperty(ParticleSystem& system, uint32_t index);
    static void SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value);

    /// "ratio" and the lifetime scalar into [0, 1], "minVertexDistance" and the width scalar not below 0.
    void CheckConsistency();

    static const char* GetTypeString() { return "TrailModule"; }
    /// "enabled", then "ratio", "lifetime", "minVertexDistance", "textureMode", the six flags (aligned), "colorOverLifetime", "widthOverTrail", "colorOverTrail".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
