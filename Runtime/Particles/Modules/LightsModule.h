#pragma once
// Lights carried by particles. New particles are picked to carry one (SelectNewParticles); every
// update the instances of the template light follow them (ResolveTemplateLight when the update
// is scheduled, on the main thread, Update after the step), and each view's light culling takes
// them (CullLights).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Lights/ParticleLightInstances.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"
#include "Runtime/Particles/Random/ParticleRandom.h"

class ParticleSystem;
class ParticleSystemParticles;
struct AnimatedPropertyEntry;
struct ParticleSystemUpdateContext;
struct ModulePropertyBinding;

class LightsModule : public ParticleSystemModule
{
public:
    LightsModule();
    /// Every setting back to its default (switched off), the template light kept; the instances
    /// and the template's record are let go.
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        visit(rangeCurve);
        visit(intensityCurve);
    }

    /// Share of new particles that carry a light.
    float ratio = 0.0f;
    /// Instance ID of the template Light (0 for none).
    int32_t light = 0;
    bool randomDistribution = true;
    bool useParticleColor = true;
    bool sizeAffectsRange = true;
    bool alphaAffectsIntensity = true;
    MinMaxCurve rangeCurve;
    MinMaxCurve intensityCurve;
    int32_t maxLights = 20;
    ParticleRandom random;
    /// The placed lights and the template's record; not stored.
    ParticleLightInstances instances;

    /// Grows by "ratio" with every new particle when the lights are spread evenly; not stored.
    float selectionAccumulator = 0.0f;

    /// Reseeds the draws from the system's seed and restarts the even spread.
    void OnPlay(uint32_t seed)
    {
        random.InitState(seed);
        selectionAccumulator = 0.0f;
    }

    /// Resolves "light" into `context`: a counted reference to the Light's current record
    /// (refreshed by the light manager first), or none when "light" names no Light, and the
    /// renderer's size rule. Main thread, when the update is scheduled; the module is not touched,
    /// since the system's previous job may still run.
    void ResolveTemplateLight(const ParticleSystem& system, ParticleSystemUpdateContext& context) const;
    /// The template resolved into the update's context becomes the instances' (another Light than
    /// before discards them), then the instances are placed on the light-carrying particles. After
    /// the step, in the system's update (its job or the main thread).
    void Update(const ParticleSystem& system);
    /// Hands the instances of `lightType` that the view sees to its list, at most "maxLights" (0:
    /// all). Returns the number added. Main thread, after the view's light culling.
    int32_t CullLights(int32_t lightType, const LightCullingCamera& camera, const CullingParameters& parameters,
        CullResults& results);
    /// Lets go of the template and every instance (the system is destroyed).
    void ReleaseLights() { instances.Release(); }

    /// The ten animated properties: "LightsModule.enabled", ".ratio", ".randomDistribution",
    /// ".useParticleColor", ".sizeAffectsRange", ".alphaAffectsIntensity", ".rangeCurve.scalar",
    /// ".rangeCurve.minScalar", ".intensityCurve.scalar", ".intensityCurve.minScalar".
    static constexpr uint32_t kAnimatedPropertyCount = 10;
    static void CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries);
    static float GetAnimatedProperty(ParticleSystem& system, uint32_t index);
    static void SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value);

    /// Marks which of the `count` particles from `first` carry a light: with "randomDistribution"
    /// each whose draw of the module's generator is at most "ratio" (none at a ratio of 0), else
    /// every particle at which the even spread reaches 1. Nothing without light flags in the storage.
    void SelectNewParticles(ParticleSystemParticles& particles, size_t first, size_t count);

    /// "ratio" into [0, 1], the range and intensity scalars and "maxLights" not below 0.
    void CheckConsistency();

    static const char* GetTypeString() { return "LightsModule"; }
    /// "enabled", then "ratio", "light", "randomDistribution", "color", "range", "intensity" (the last four the flags above), "rangeCurve", "intensityCurve", "maxLights".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
